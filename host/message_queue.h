// The calling thread's window-message queue. On Windows these are user32's own calls;
// off Windows the host owns the thread's queue and serves the same three calls through
// the host interface.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdint>

#include "host/host_interface.h"

using MSG = TvMessage;
using HWND = uintptr_t;
using UINT = uint32_t;
using BOOL = int32_t;
using LRESULT = intptr_t;
constexpr UINT PM_REMOVE = TV_PM_REMOVE;

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT flags);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
#endif
