// The call record: every host operation as the module called it (counts, faults, triggers,
// the trace), and the module's breaches of the contract.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostsim/core/host_impl.h"

namespace hostsim {

namespace {

// Whether a name is that of a row of host/host_operations.def.
bool IsOperation(std::string_view name)
{
    static constexpr std::string_view kNames[] = {
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64) #name,
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
    };
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

} // namespace

Call::Call(HostImpl& host, const char* operation) : host_(host), operation_(operation)
{
    // The counts are kept at hand by the address of the operation's name; otherwise they are
    // looked up by the name as given, and a new map key is made only at an operation's
    // first call.
    HostImpl::CountCache& cache =
        host.countCache[(reinterpret_cast<uintptr_t>(operation) >> 3) % host.countCache.size()];
    if (cache.operation != operation) {
        auto counted = host.callCounts.find(std::string_view(operation));
        if (counted == host.callCounts.end()) {
            // Only a Call opened outside an operation's member function can be named so:
            // its counts and faults would never meet the operation's.
            if (!IsOperation(operation)) {
                std::fprintf(stderr, "hostsim: a call record named '%s', no host operation\n",
                             operation);
                std::abort();
            }
            counted = host.callCounts.emplace(operation, 0).first;
        }
        cache = {operation, &counted->second, nullptr};
    }
    const int n = ++*cache.count;
    for (const Fault& f : host.activeFaults) {
        if (f.operation == operation && (n == f.call || (f.andLater && n > f.call)))
            faulted_ = true;
    }
    line_ = host.options.keepTrace ? host.trace.size() : kNoLine;
    if (line_ != kNoLine)
        host.trace.emplace_back();
    if (host.running) {
        if (cache.runCount == nullptr) {
            auto run = host.runCalls.find(std::string_view(operation));
            if (run == host.runCalls.end())
                run = host.runCalls.emplace(operation, 0).first;
            cache.runCount = &run->second;
        }
        const int n = ++*cache.runCount;
        host.tell([&](RunWatch& w) { w.operationCalled(operation, n); });
    }
}

Call::~Call()
{
    if (line_ == kNoLine)
        return;
    std::string line = std::string(operation_) + "(" + args_ + ")";
    if (!result_.empty())
        line += " -> " + result_;
    if (faulted_ && consulted_)
        line += " [fault]";
    host_.trace[line_] = std::move(line);
}

std::string Call::Format(const TvParamList* list)
{
    return list == nullptr ? std::string("null") : "list(" + std::to_string(list->count) + ")";
}

void HostImpl::addFault(std::string text)
{
    if (options.err != nullptr)
        aroundOutput([&] { *options.err << "hostsim: module fault: " << text << "\n"; });
    faults.push_back(std::move(text));
}

} // namespace hostsim
