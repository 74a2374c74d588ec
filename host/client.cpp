// The client kit's connection to the host: the body of F_ApiClientInit, the callback object
// that it registers, and the registration list read from the module's own version block.
#include "host/client.h"

#include <cstring>

#include "host/host_calls.h"
#include "host/host_test_hooks.h"
#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"
#include "host/module_resources.h"

namespace {

// The plug-in's entry points; KitClientInit sets them, zero until then.
PluginEntries gPluginEntries = {};

// ---- the callback entries ---------------------------------------------------------------

void OnInitialize(int32_t code)
{
    if (gPluginEntries.initialize != nullptr)
        gPluginEntries.initialize(code);
}

void OnCommand(int32_t command)
{
    if (gPluginEntries.command != nullptr)
        gPluginEntries.command(command);
}

void OnDialogEvent(int32_t dialog, int32_t item, int32_t modifiers)
{
    if (gPluginEntries.dialogEvent != nullptr)
        gPluginEntries.dialogEvent(dialog, item, modifiers);
}

// The plug-in handles no messages or notifications and has no work at quitting.
void OnMessage(int32_t, int32_t, int32_t) {}
void OnNotify(int32_t, int32_t, int32_t, int32_t) {}
void OnQuit() {}

int32_t OnGetResource(int32_t type, const char* name, void* buffer, int32_t capacity)
{
    if (type == TV_RESOURCE_TYPE_PATH)
        return GetModulePath(static_cast<char*>(buffer), capacity);
    return GetModuleResource(type, name, buffer, capacity);
}

void OnGetKitCounters(TvKitCounters* out)
{
    if (out == nullptr)
        return;
    *out = KitLiveCounters();
}

void OnSetKitFault(int32_t kind, int32_t n)
{
    if (kind >= 1 && kind <= kKitFaultKinds)
        KitFailNth(static_cast<KitFaultKind>(kind), n);
}

constinit const TvTestHooks kTestHooks = {
    TV_TEST_HOOKS_VERSION,
    sizeof(TvTestHooks),
    OnGetKitCounters,
    OnSetKitFault,
};

const void* OnGetExtension(const char* name, uint32_t version)
{
    if (name != nullptr && std::strcmp(name, TV_TEST_HOOKS_NAME) == 0 &&
        version == TV_TEST_HOOKS_VERSION)
        return &kTestHooks;
    return nullptr;
}

// Constant-initialized: registering it runs nothing at load time.
constinit const TvClientCallbacks kCallbacks = {
    TV_CLIENT_CALLBACKS_VERSION,
    sizeof(TvClientCallbacks),
    OnInitialize,
    OnCommand,
    OnDialogEvent,
    OnMessage,
    OnNotify,
    OnQuit,
    OnGetResource,
    OnGetExtension,
};

// ---- the registration list --------------------------------------------------------------

// The keys of the version block, in the order looked up; key i registers under number i + 2.
constexpr const char* kRegistrationKeys[] = {
    "ClientName",     "ClientType",   "FileDescription", "ClientProducts", "ClientFacet",
    "ClientFormatId", "ClientVendor", "ClientSuffix",    "ClientInFormat", "ClientOutFormat",
};
constexpr int32_t kRegistrationKeyCount = sizeof kRegistrationKeys / sizeof kRegistrationKeys[0];
constexpr int32_t kFirstRegistrationNumber = 2;
constexpr uint32_t kMaxVersionData = 4096;

} // namespace

// A table of this version at least as long as its first table but shorter than the module's
// own is an older host's: the operations it lacks fail as failed host calls do
// (HOST_TABLE_HAS), and nothing beyond its end is called. A shorter one is refused.
int32_t KitClientInit(void* instance, const TvHostInterface* host, void* /*companion*/,
                      const TvRegistrationList* registration, const PluginEntries* entries)
{
    if (host == nullptr || host->version != TV_HOST_INTERFACE_VERSION ||
        host->size < TV_HOST_INTERFACE_FIRST_SIZE || host->RegisterClient == nullptr)
        return -1;

    gPluginEntries = entries != nullptr ? *entries : PluginEntries{};
    SetHostInterface(host);

    // The host copies the list while registering, so it may live on this stack.
    alignas(4) char versionData[kMaxVersionData];
    const char* values[kRegistrationKeyCount];
    TvRegistrationEntry built[kRegistrationKeyCount];
    TvRegistrationList builtList = {0, built};
    const TvRegistrationList* list = registration;
    if (list == nullptr && instance != nullptr &&
        ReadModuleVersionStrings(kRegistrationKeys, kRegistrationKeyCount, values, versionData,
                                 sizeof versionData) == 0) {
        for (int32_t i = 0; i < kRegistrationKeyCount; i++) {
            if (values[i] != nullptr)
                built[builtList.count++] = {kFirstRegistrationNumber + i, values[i]};
        }
        if (builtList.count > 0)
            list = &builtList;
    }

    if (host->RegisterClient(host->host, &kCallbacks, TV_CLIENT_VERSION_WORD, list) != 0) {
        SetHostInterface(nullptr);
        return -1;
    }
    return 0;
}
