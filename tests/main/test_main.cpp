// The main of every GoogleTest executable: runs the tests, then lets threads that are still
// starting (GoogleTest's own watcher of the main thread, say) get going before the process ends.
#include "tests/main/thread_start_gate.h"

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!torvane::test::WaitForStartingThreads())
        std::fprintf(stderr, "test main: a thread is still starting after 10 s\n");
    return status;
}
