// The client connection's callback entries, in process: the host's calls reach the plug-in's
// entries unchanged, and the test hooks reach the kit.
#include "host/client.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host_interface.h"
#include "host/host_test_hooks.h"
#include "host/kit/kit.h"
#include "host/test_registration.h"

namespace {

// Each call is kept as one row: a tag for the entry (1 initialize, 2 command, 3 dialogEvent), then
// its arguments. Comparing the rows checks the entry, the values and the order at once.
struct EntryCalls {
    std::vector<std::vector<int32_t>> calls;
};
// Global because PluginEntries holds plain function pointers, so the lambdas that fill it cannot
// capture anything.
EntryCalls gEntryCalls;

TEST(ClientCallbacks, PassTheHostsValuesUnchanged)
{
    static const PluginEntries entries = {
        [](int32_t code) {
            gEntryCalls.calls.push_back({1, code});
        },
        [](int32_t command) {
            gEntryCalls.calls.push_back({2, command});
        },
        [](int32_t dialog, int32_t item, int32_t modifiers) {
            gEntryCalls.calls.push_back({3, dialog, item, modifiers});
        },
    };
    Registration r;
    TvHostInterface host = TestHost(&r);
    // With both the instance and the registration list null, the kit skips the version block and
    // hands RegisterClient a null list.
    ASSERT_EQ(0, KitClientInit(nullptr, &host, nullptr, nullptr, &entries));
    const TvClientCallbacks* cb = r.callbacks;
    ASSERT_NE(nullptr, cb);

    gEntryCalls.calls.clear();
    cb->Initialize(1);
    cb->Initialize(-7);
    cb->Command(1);
    cb->Command(0x7FFFFFFF);
    cb->DialogEvent(1, 14, 0);
    cb->DialogEvent(3, -2, 0x12345678);
    cb->Message(1, 2, 3);
    cb->Notify(4, 5, 6, 7);
    cb->Quit();
    const std::vector<std::vector<int32_t>> want = {
        {1, 1}, {1, -7}, {2, 1}, {2, 0x7FFFFFFF}, {3, 1, 14, 0}, {3, 3, -2, 0x12345678},
    };
    EXPECT_EQ(want, gEntryCalls.calls) << "Message, Notify and Quit reach no entry";
}

TEST(ClientCallbacks, KitCountersAndFaultsReachTheKit)
{
    // Null entries do not stop the connection; the kit tests each one before calling it.
    static const PluginEntries entries = {nullptr, nullptr, nullptr};
    Registration r;
    TvHostInterface host = TestHost(&r);
    ASSERT_EQ(0, KitClientInit(nullptr, &host, nullptr, nullptr, &entries));
    ASSERT_NE(nullptr, r.callbacks);
    // The test hooks come by name and version only.
    EXPECT_EQ(nullptr, r.callbacks->GetExtension("torvane.unknown", 1));
    EXPECT_EQ(nullptr, r.callbacks->GetExtension(TV_TEST_HOOKS_NAME, TV_TEST_HOOKS_VERSION + 1));
    // The kit tests the name for null before strcmp sees it.
    EXPECT_EQ(nullptr, r.callbacks->GetExtension(nullptr, TV_TEST_HOOKS_VERSION));
    const auto* cb = static_cast<const TvTestHooks*>(
        r.callbacks->GetExtension(TV_TEST_HOOKS_NAME, TV_TEST_HOOKS_VERSION));
    ASSERT_NE(nullptr, cb);
    EXPECT_EQ(TV_TEST_HOOKS_VERSION, cb->version);
    EXPECT_EQ(sizeof(TvTestHooks), cb->size);

    TvKitCounters before = {-1, -1, -1, -1, -1, -1};
    cb->GetKitCounters(&before);
    char* s = AllocString(4);
    ASSERT_NE(nullptr, s);
    TvKitCounters during = {};
    cb->GetKitCounters(&during);
    // Compared as a difference, so strings already live before this test do not matter.
    EXPECT_EQ(before.strings + 1, during.strings);
    EXPECT_EQ(before.paths, during.paths);
    FreeMemory(s);

    // The count starts here: with 2, the first allocation succeeds and the second returns null.
    cb->SetKitFault(TV_KIT_FAULT_ALLOC, 2);
    char* first = AllocString(1);
    char* second = AllocString(1);
    // EXPECT rather than ASSERT, so that a failure still goes on to the frees and to the call that
    // clears the fault.
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second) << "the second allocation was to fail";
    FreeMemory(first);
    FreeMemory(second);
    cb->SetKitFault(TV_KIT_FAULT_ALLOC, 0);
    cb->SetKitFault(99, 1); // no such kind: ignored
    // Succeeds only if neither the zero count nor the unknown kind left a failure pending.
    char* after = AllocString(1);
    EXPECT_NE(nullptr, after);
    FreeMemory(after);
}

} // namespace
