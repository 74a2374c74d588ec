// The thread's message queue off Windows, which the host serves to the module.
#include <cstring>

#include "hostsim/core/host_impl.h"

namespace hostsim {

namespace {

std::string FormatMessage(const TvMessage* m)
{
    if (m == nullptr)
        return "null";
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about a string literal + a string
    // temporary that cannot overlap, a known false report of that version.
    std::string text = "{";
    text += std::to_string(m->window) + ' ' + std::to_string(m->message) + ' ';
    text += std::to_string(m->wParam) + ' ' + std::to_string(m->lParam) + '}';
    return text;
}

} // namespace

int32_t HostImpl::PeekQueueMessage(TvMessage* message, uintptr_t window, uint32_t first,
                                   uint32_t last, uint32_t flags)
{
    // A pump begins with the first look after the queue was found empty.
    if (lastPeekEmpty_) {
        ++pumps_;
        const int n = pumps_;
        tell([&](RunWatch& w) { w.pumped(n); });
    }
    Call call(*this, __func__);
    if (call.tracing())
        call.args(std::string(message != nullptr ? "&message" : "null"), window, first, last,
                  flags);
    const int32_t found = call.faulted() ? 0 : queue_->peek(message, window, first, last, flags);
    lastPeekEmpty_ = found == 0;
    if (found != 0 && call.tracing())
        return call.result(found, FormatMessage(message));
    return call.result(found);
}

int32_t HostImpl::TranslateQueueMessage(const TvMessage* message)
{
    Call call(*this, __func__);
    if (call.tracing())
        call.args(FormatMessage(message));
    return call.result(call.faulted() ? 0 : queue_->translate(message));
}

intptr_t HostImpl::DispatchQueueMessage(const TvMessage* message)
{
    Call call(*this, __func__);
    if (call.tracing())
        call.args(FormatMessage(message));
    if (call.faulted())
        return call.result(intptr_t{0});
    return call.result(queue_->dispatch(message));
}

} // namespace hostsim
