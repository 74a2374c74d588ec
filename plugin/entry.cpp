// The module's four exported entry points, and nothing else: setup happens when the host
// calls in, never at load time.
#include "host/client.h"
#include "plugin/plugin.h"

#ifdef _WIN32
#define TORVANE_EXPORT extern "C" __declspec(dllexport)
#else
#define TORVANE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TORVANE_EXPORT void F_ApiInitialize(int32_t code)
{
    InstallCommand(code);
}

TORVANE_EXPORT void F_ApiCommand(int32_t command)
{
    RunCommand(command);
}

TORVANE_EXPORT void F_ApiDialogEvent(int32_t dialog, int32_t item, int32_t modifiers)
{
    DispatchDialogEvent(dialog, item, modifiers);
}

TORVANE_EXPORT int32_t F_ApiClientInit(void* instance, const TvHostInterface* host, void* companion,
                                       const TvRegistrationList* registration)
{
    static const PluginEntries entries = {F_ApiInitialize, F_ApiCommand, F_ApiDialogEvent};
    return KitClientInit(instance, host, companion, registration, &entries);
}
