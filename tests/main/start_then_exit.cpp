// Starts threads and ends the process at once. Under 32-bit Wine the process sometimes dies
// of a SIGSEGV (status 139) instead of returning 0. Nothing of torvane's is in it.
#include <windows.h>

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
    return 0;
}
