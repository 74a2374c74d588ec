// Off Windows a process ends cleanly with threads in any state: nothing to wait for.
#include "tests/main/thread_start_gate.h"

namespace torvane::test {

bool WaitForStartingThreads(int)
{
    return true;
}

} // namespace torvane::test
