// The host operations on parameter lists, and host memory handed to the module.
#include <cstring>

#include "hostsim/core/host_impl.h"

namespace hostsim {

// Hands strings and parameter lists to the module and takes them back. newString and newParamList
// enter each block in allocations under the address the module receives, and that map owns it
// until its entry is erased. Lists go back through FreeParams and strings through ReleaseMemory;
// an address the map does not hold, or one of the wrong kind, is reported as a fault. FindParam
// only reads a list and does not consult the map.
char* HostImpl::newString(std::string_view text)
{
    auto memory = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(memory.get(), text.data(), text.size());
    memory[text.size()] = '\0';
    char* raw = memory.get();
    allocations.emplace(raw, std::move(memory));
    return raw;
}

TvParamList* HostImpl::newParamList(const std::vector<ParamEntry>& entries)
{
    auto list = std::make_unique<HostParamList>();
    list->entries.reserve(entries.size());
    for (const ParamEntry& e : entries) {
        TvParam p{e.property, e.type, e.intValue, nullptr};
        if (e.stringValue) {
            auto s = std::make_unique<char[]>(e.stringValue->size() + 1);
            // The extra byte takes the terminating null along. Each string has a heap block of its
            // own, so the pointer in the entry stays good when the strings vector grows.
            std::memcpy(s.get(), e.stringValue->c_str(), e.stringValue->size() + 1);
            p.stringValue = s.get();
            list->strings.push_back(std::move(s));
        }
        list->entries.push_back(p);
    }
    list->header.count = static_cast<uint32_t>(list->entries.size());
    // Taken only after the last push_back, since the header points straight into the vector's
    // storage.
    list->header.entries = list->entries.empty() ? nullptr : list->entries.data();
    TvParamList* raw = &list->header;
    allocations.emplace(raw, std::move(list));
    return raw;
}

template <size_t N>
TvParamList* HostImpl::defaultList(Call& call, const std::array<DefaultParam, N>& table)
{
    call.args();
    std::vector<ParamEntry> entries;
    // After a fault the caller still gets a list, not null, but one with count 0.
    if (!call.faulted()) {
        entries.reserve(N);
        for (const DefaultParam& d : table)
            entries.push_back({d.property, d.type, d.type == TV_PARAM_INT ? d.value : 0, {}});
    }
    TvParamList* list = newParamList(entries);
    if (call.tracing())
        call.note("list(" + std::to_string(list->count) + ")");
    return list;
}

TvParamList* HostImpl::DefaultOpenParams()
{
    Call call(*this, __func__);
    return defaultList(call, kDefaultOpenParams);
}

TvParamList* HostImpl::DefaultSaveParams()
{
    Call call(*this, __func__);
    return defaultList(call, kDefaultSaveParams);
}

int32_t HostImpl::FindParam(const TvParamList* list, int32_t property)
{
    Call call(*this, __func__);
    call.args(list, property);
    // An unreadable list and an absent property both give -4. A count of 4096 is still searched,
    // 4097 is not, and of duplicate properties the first index wins.
    if (call.faulted() || list == nullptr || list->count > kMaxParamEntries ||
        (list->count > 0 && list->entries == nullptr))
        return call.result(-4);
    for (uint32_t i = 0; i < list->count; i++) {
        if (list->entries[i].property == property)
            return call.result(static_cast<int32_t>(i));
    }
    return call.result(-4);
}

void HostImpl::FreeParams(TvParamList* list)
{
    Call call(*this, __func__);
    call.args(list);
    if (list == nullptr)
        return;
    const auto it = allocations.find(list);
    // A string's address is in the map too, so the kind is checked as well; a string passed here
    // stays allocated.
    if (it == allocations.end() ||
        !std::holds_alternative<std::unique_ptr<HostParamList>>(it->second)) {
        addFault("FreeParams of a list that the host did not hand out (or already released)");
        return;
    }
    allocations.erase(it);
}

void HostImpl::ReleaseMemory(void* memory)
{
    Call call(*this, __func__);
    const auto it = allocations.find(memory);
    if (memory == nullptr) {
        call.args(std::string("null"));
        return;
    }
    if (it == allocations.end()) {
        call.args(std::string("unknown"));
        addFault("ReleaseMemory of memory that the host did not hand out (or already released)");
        return;
    }
    if (const auto* s = std::get_if<std::unique_ptr<char[]>>(&it->second)) {
        if (call.tracing())
            call.args(Quote(s->get()));
    } else {
        call.args(std::string("list"));
        addFault("ReleaseMemory of a parameter list (FreeParams releases lists)");
    }
    // Reached for a list as well: the fault is recorded, yet the list is released, so a second
    // release of it counts as unknown memory.
    allocations.erase(it);
}

} // namespace hostsim
