// The thread's message queue off Windows: the host serves it through the host interface.
#include "host/message_queue.h"

#include "host/host_calls.h"

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT flags)
{
    const TvHostInterface* h = CurrentHostInterface();
    if (!HOST_TABLE_HAS(h, PeekQueueMessage))
        return 0;
    return h->PeekQueueMessage(h->host, message, window, first, last, flags);
}

BOOL TranslateMessage(const MSG* message)
{
    const TvHostInterface* h = CurrentHostInterface();
    if (!HOST_TABLE_HAS(h, TranslateQueueMessage))
        return 0;
    return h->TranslateQueueMessage(h->host, message);
}

LRESULT DispatchMessageA(const MSG* message)
{
    const TvHostInterface* h = CurrentHostInterface();
    if (!HOST_TABLE_HAS(h, DispatchQueueMessage))
        return 0;
    return h->DispatchQueueMessage(h->host, message);
}
