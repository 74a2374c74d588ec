// Starts threads and ends the process at once. Under 32-bit Wine the process sometimes dies
// of a SIGSEGV (status 139) instead of returning 0. Built twice: as is, with nothing of
// torvane's, and with TORVANE_WAIT, which first waits as every test executable does.
#include <windows.h>

#ifdef TORVANE_WAIT
#include "tests/main/thread_start_gate.h"
#endif

static DWORD WINAPI Idle(void*)
{
    Sleep(INFINITE);
    return 0;
}

int main()
{
    // One thread is enough; more make each run likelier to catch one of them starting.
    for (int i = 0; i < 16; ++i)
        CloseHandle(CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr));
#ifdef TORVANE_WAIT
    if (!torvane::test::WaitForStartingThreads())
        return 2;
#endif
    return 0;
}
