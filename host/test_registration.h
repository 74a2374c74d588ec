// For the tests that register a module with a host of their own: a host interface whose only
// operation is RegisterClient, which copies what the module registered while the call ran.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_interface.h"

// What the test host's RegisterClient saw, copied while the call ran.
struct Registration {
    int calls = 0;
    int32_t answer = 0; // what RegisterClient returns
    const TvClientCallbacks* callbacks = nullptr;
    int32_t versionWord = 0;
    const TvRegistrationList* list = nullptr;
    std::vector<std::pair<int32_t, std::string>> entries;
    std::vector<std::string> operations; // of a recording host, but RegisterClient
};

inline int32_t RecordRegistration(void* host, const TvClientCallbacks* callbacks,
                                  int32_t versionWord, const TvRegistrationList* list)
{
    Registration& r = *static_cast<Registration*>(host);
    r.calls++;
    r.callbacks = callbacks;
    r.versionWord = versionWord;
    r.list = list;
    r.entries.clear();
    if (list != nullptr)
        for (uint32_t i = 0; i < list->count; i++)
            r.entries.emplace_back(list->entries[i].number, list->entries[i].value);
    return r.answer;
}

// A host interface of this version and size that has RegisterClient alone.
inline TvHostInterface TestHost(Registration* r)
{
    TvHostInterface h = {};
    h.version = TV_HOST_INTERFACE_VERSION;
    h.size = sizeof(TvHostInterface);
    h.host = r;
    h.RegisterClient = RecordRegistration;
    return h;
}
