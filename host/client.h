// The kit's connection to the host: registration, the callback object, and the module's
// own resources.
#pragma once

#include <cstdint>

#include "host/host_interface.h"

// The plug-in's three entry points, handed to the kit by the exported F_ApiClientInit.
struct PluginEntries {
    void (*initialize)(int32_t code);
    void (*command)(int32_t command);
    void (*dialogEvent)(int32_t dialog, int32_t item, int32_t modifiers);
};

// The body of F_ApiClientInit: 0 when connected, -1 when not (a null host among them).
int32_t KitClientInit(void* instance, const TvHostInterface* host, void* companion,
                      const TvRegistrationList* registration, const PluginEntries* entries);
