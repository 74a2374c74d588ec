// The message pump that keeps the host drawing and delivering the converter dialog's
// events while a batch runs inside the Convert event.
#include "host/message_queue.h"
#include "plugin/plugin.h"

// Handles every message waiting in the thread's queue, then returns; never waits.
void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE) != 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
