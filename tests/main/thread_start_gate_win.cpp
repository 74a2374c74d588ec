// The loader tells each module's TLS callbacks of a new thread before its start routine runs,
// by then past Wine's own setup of the thread: the callback counts the threads that got there.
#include "tests/main/thread_start_gate.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace {

LONG volatile gAttached = 0; // threads past their start and not yet ending; the callback keeps it

void NTAPI CountThread(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH)
        InterlockedIncrement(&gAttached);
    else if (reason == DLL_THREAD_DETACH)
        InterlockedDecrement(&gAttached);
}

// The threads of this process other than the caller, as the system lists them; -1 when the
// list cannot be taken.
long OtherThreads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    long count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self)
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

} // namespace

// The loader calls every pointer in the .CRT$XL* sections of the executable as a TLS callback.
extern "C" __attribute__((section(".CRT$XLT"), used)) const PIMAGE_TLS_CALLBACK tvCountThread =
    CountThread;

namespace torvane::test {

bool WaitForStartingThreads(int timeoutMs)
{
    for (int waited = 0;; ++waited) {
        const long others = OtherThreads();
        // A thread that has told its end is still listed until it is gone: wait for that too.
        if (others >= 0 && others <= gAttached)
            return true;
        if (waited >= timeoutMs)
            return false;
        Sleep(1);
    }
}

} // namespace torvane::test
