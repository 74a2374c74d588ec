// Holds a Wine prefix's default desktop open while test processes come and go.
//
// Under Wine the first window that a process asks for starts the desktop's explorer, and a
// process that asks for its first window while that explorer is still starting gets no window
// driver: every window it asks for afterwards fails (Wine's "nodrv_CreateWindow"). The desktop
// closes a second after its last process ends, so a run of short test processes starts it
// again and again, and any two that start close together can meet that race. A holder that
// has made its window before the run and stays until the run ends leaves every test process a
// desktop that is up, with its driver loaded.
//
//   desktop_holder hold SECONDS   makes a message-only window, prints "ready PID" (its own
//                                 process id), then stays until released, or at most SECONDS;
//                                 exits 1 when the window cannot be made, 3 when not released
//   desktop_holder release PID    tells the holder PID to go and waits until it has gone;
//                                 exits 1 when that holder is no longer there
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ReleaseEventName(DWORD holder)
{
    return "torvane.desktop-holder." + std::to_string(holder);
}

int Hold(DWORD seconds)
{
    const std::string name = ReleaseEventName(GetCurrentProcessId());
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (release == nullptr) {
        std::printf("failed: the release event cannot be made (error %lu)\n", GetLastError());
        return 1;
    }
    SetLastError(0);
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        std::printf("failed: no window can be made on the desktop (error %lu)\n", GetLastError());
        CloseHandle(release);
        return 1;
    }
    std::printf("ready %lu\n", GetCurrentProcessId());
    std::fflush(stdout);

    // Messages are served while holding, so that nothing sent to this thread waits on it.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG{seconds} * 1000;
    int status = 3;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        const DWORD woke = MsgWaitForMultipleObjects(
            1, &release, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7fffffff)),
            QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            status = 0;
            break;
        }
        if (woke != WAIT_OBJECT_0 + 1)
            break; // the time is up, or the wait itself failed
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    DestroyWindow(window);
    CloseHandle(release);
    return status;
}

int Release(DWORD holder)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, holder);
    HANDLE release = OpenEventA(EVENT_MODIFY_STATE, FALSE, ReleaseEventName(holder).c_str());
    int status = 1;
    if (process == nullptr || release == nullptr)
        std::fprintf(stderr, "desktop_holder: the holder %lu has already ended\n", holder);
    else if (!SetEvent(release))
        std::fprintf(stderr, "desktop_holder: the holder %lu cannot be released (error %lu)\n",
                     holder, GetLastError());
    else if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0)
        std::fprintf(stderr, "desktop_holder: the holder %lu did not end within 30 s\n", holder);
    else
        status = 0;
    if (release != nullptr)
        CloseHandle(release);
    if (process != nullptr)
        CloseHandle(process);
    return status;
}

// The number argv gives, or 0 when it is not a whole positive number.
DWORD Number(const char* text)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return (end != text && *end == '\0') ? static_cast<DWORD>(value) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const DWORD number = argc == 3 ? Number(argv[2]) : 0;
    if (number != 0 && std::strcmp(argv[1], "hold") == 0)
        return Hold(number);
    if (number != 0 && std::strcmp(argv[1], "release") == 0)
        return Release(number);
    std::fprintf(stderr, "usage: desktop_holder hold SECONDS | release PID\n");
    return 2;
}
