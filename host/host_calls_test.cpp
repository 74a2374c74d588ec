// Tests of the host operations' forwarding, with a small fake host that keeps its own
// memory and records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/host_calls.h"
#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"
#include "host/message_queue.h"

namespace {

// The fake host's state; the host cookie of the interface points at it.
struct FakeHost {
    // Each entry appends its name and some of its arguments as one string. Tests compare whole
    // logs, so an extra, missing or reordered host call fails them, and so does a change to the
    // wording built in MakeInterface.
    std::vector<std::string> calls;
    std::set<void*> outstanding; // host memory handed to the module, not yet given back
    // Served by DefaultOpenParams and DefaultSaveParams alike. HostList copies the strings to the
    // heap, so literals may stand here although the list is later freed.
    std::vector<TvParam> defaults;
    std::vector<TvParam> returns; // the return list of OpenDocument and SaveDocument
    // Null makes GetStringProperty return null without allocating, so the caller then has nothing
    // to release.
    const char* stringProperty = "D:\\A";
    const char* chosen = "D:\\B";
    // Independent of chosen, so a test can stage a failing result that still leaves an answer
    // behind.
    int32_t askResult = 0;
    // Returned as it stands, without a look at the list, so a test can make the host name an index
    // that does not exist.
    int32_t findResult = 0;
    // A shallow copy of the list header the host was last given, with null recorded as {0,
    // nullptr}. Its entries pointer belongs to the caller and is good for comparison only; it
    // dangles once that list is released.
    TvParamList seenParams = {0, nullptr};
    bool brokenLists = false; // the lists it hands out have a count but no entries
};

// Gets the state back from the cookie that each table entry receives first. This holds only
// because MakeInterface stores a FakeHost pointer there.
FakeHost& Fake(void* host)
{
    return *static_cast<FakeHost*>(host);
}

// Makes a heap copy and enters it in outstanding. The entry leaves the set through
// ReleaseMemoryFn, or through FreeParamsFn when the string belongs to a list.
char* HostString(FakeHost& fake, const char* s)
{
    char* copy = static_cast<char*>(std::malloc(std::strlen(s) + 1));
    std::strcpy(copy, s);
    fake.outstanding.insert(copy);
    return copy;
}

// Builds a list the way the host hands one over: a struct, an entry array and strings, each from
// malloc. The struct and the strings are entered in outstanding; the array is not, because
// FreeParamsFn frees it along with the struct.
TvParamList* HostList(FakeHost& fake, const std::vector<TvParam>& entries)
{
    TvParamList* list = static_cast<TvParamList*>(std::malloc(sizeof(TvParamList)));
    fake.outstanding.insert(list);
    list->count = static_cast<uint32_t>(entries.size());
    // The struct is already in outstanding here, so a broken list has to be given back like a
    // sound one. The count of 3 over a null array crashes a reader that trusts the count alone.
    if (fake.brokenLists) {
        list->count = 3;
        list->entries = nullptr;
        return list;
    }
    // The extra byte keeps the request above zero for an empty vector, where malloc(0) would be
    // allowed to return null.
    list->entries = static_cast<TvParam*>(std::malloc(entries.size() * sizeof(TvParam) + 1));
    for (size_t i = 0; i < entries.size(); i++) {
        list->entries[i] = entries[i];
        // The assignment above copied the test's own pointer, often to a literal, which
        // FreeParamsFn must not free. The test is on the pointer and not on the type, so the stray
        // string of an integer entry is duplicated too.
        if (entries[i].stringValue != nullptr)
            list->entries[i].stringValue = HostString(fake, entries[i].stringValue);
    }
    return list;
}

// erase returns 1 for memory handed out and still held, and 0 for a foreign pointer or a second
// release. ASSERT_EQ then returns from the function, so such a pointer does not reach free.
void ReleaseMemoryFn(void* host, void* memory)
{
    FakeHost& fake = Fake(host);
    fake.calls.push_back("ReleaseMemory");
    ASSERT_EQ(fake.outstanding.erase(memory), 1u) << "not the host's memory";
    std::free(memory);
}

// Releases a list in one call, strings and array included; the module must not release its strings
// one by one beforehand, or they would be freed twice.
void FreeParamsFn(void* host, TvParamList* list)
{
    FakeHost& fake = Fake(host);
    fake.calls.push_back("FreeParams");
    ASSERT_EQ(fake.outstanding.erase(list), 1u) << "not the host's list";
    // The null check is for broken lists, whose count is 3 with no array; free accepts the null
    // pointer after the loop.
    for (uint32_t i = 0; list->entries != nullptr && i < list->count; i++) {
        if (list->entries[i].stringValue != nullptr) {
            fake.outstanding.erase(list->entries[i].stringValue);
            std::free(list->entries[i].stringValue);
        }
    }
    std::free(list->entries);
    std::free(list);
}

// Fills the table with lambdas that capture nothing, since only those convert to plain function
// pointers; all state therefore travels through the cookie. The table keeps the address of fake,
// which must outlive it. Results are fixed numbers, so a test can tell a forwarded result from the
// 0 of a failed call.
TvHostInterface MakeInterface(FakeHost* fake)
{
    TvHostInterface h = {};
    h.version = TV_HOST_INTERFACE_VERSION;
    // The full size lets HOST_TABLE_HAS pass for each operation that is filled in.
    // NoHostFailsCleanly shrinks it to close the table.
    h.size = sizeof(TvHostInterface);
    h.host = fake;
    h.SetHostSwitch = [](void* host, int32_t code, int32_t state) {
        Fake(host).calls.push_back("SetHostSwitch " + std::to_string(code) + " " +
                                   std::to_string(state));
        return 1;
    };
    h.GetNamedObject = [](void* host, TvHostId context, int32_t type, const char* name) {
        Fake(host).calls.push_back("GetNamedObject " + std::to_string(context) + " " +
                                   std::to_string(type) + " " + name);
        return TvHostId{0x37000001};
    };
    h.GetIdProperty = [](void* host, TvHostId context, TvHostId object, int32_t property) {
        Fake(host).calls.push_back("GetIdProperty " + std::to_string(context) + " " +
                                   std::to_string(object) + " " + std::to_string(property));
        return TvHostId{77};
    };
    h.GetIntProperty = [](void* host, TvHostId context, TvHostId object, int32_t property) {
        Fake(host).calls.push_back("GetIntProperty " + std::to_string(context) + " " +
                                   std::to_string(object) + " " + std::to_string(property));
        // A negative result shows that the sign survives the forwarding.
        return int32_t{-5};
    };
    h.SetIntProperty = [](void* host, TvHostId context, TvHostId object, int32_t property,
                          int32_t value) {
        Fake(host).calls.push_back("SetIntProperty " + std::to_string(context) + " " +
                                   std::to_string(object) + " " + std::to_string(property) + " " +
                                   std::to_string(value));
    };
    // The string handed over is a new host allocation each time, so the caller owes one
    // ReleaseMemory for each result that is not null.
    h.GetStringProperty = [](void* host, TvHostId, TvHostId, int32_t property) -> char* {
        FakeHost& fake = Fake(host);
        fake.calls.push_back("GetStringProperty " + std::to_string(property));
        return fake.stringProperty != nullptr ? HostString(fake, fake.stringProperty) : nullptr;
    };
    // The context is left out of the record, which is why the expected log reads
    // "SetStringProperty 9 1701 D:/A" for a call with context 6. The value is joined to a
    // std::string and must not be null.
    h.SetStringProperty = [](void* host, TvHostId, TvHostId object, int32_t property,
                             const char* value) {
        Fake(host).calls.push_back("SetStringProperty " + std::to_string(object) + " " +
                                   std::to_string(property) + " " + value);
    };
    h.IsInMenu = [](void* host, TvHostId menu, TvHostId item, int32_t flags) {
        Fake(host).calls.push_back("IsInMenu " + std::to_string(menu) + " " + std::to_string(item) +
                                   " " + std::to_string(flags));
        return 1;
    };
    h.AddToMenu = [](void* host, TvHostId menu, TvHostId item) {
        Fake(host).calls.push_back("AddToMenu " + std::to_string(menu) + " " +
                                   std::to_string(item));
        return 2;
    };
    h.AddMenuCommand = [](void* host, int32_t command, TvHostId menu, const char* name,
                          const char* label, const char* shortcut) {
        // The brackets make an empty shortcut visible in the log, as "[]".
        Fake(host).calls.push_back("AddMenuCommand " + std::to_string(command) + " " +
                                   std::to_string(menu) + " " + name + " " + label + " [" +
                                   shortcut + "]");
        return TvHostId{0x11000001};
    };
    h.OpenDialogResource = [](void* host, int32_t kind, const char* name) {
        Fake(host).calls.push_back("OpenDialogResource " + std::to_string(kind) + " " + name);
        return TvHostId{0x22000001};
    };
    h.RunModalDialog = [](void* host, int32_t number, TvHostId dialog) {
        Fake(host).calls.push_back("RunModalDialog " + std::to_string(number) + " " +
                                   std::to_string(dialog));
        return 3;
    };
    h.GetDialogItem = [](void* host, TvHostId dialog, int32_t item) {
        Fake(host).calls.push_back("GetDialogItem " + std::to_string(dialog) + " " +
                                   std::to_string(item));
        return TvHostId{0x23000114};
    };
    h.CloseObject = [](void* host, TvHostId object, int32_t flags) {
        Fake(host).calls.push_back("CloseObject " + std::to_string(object) + " " +
                                   std::to_string(flags));
        return 4;
    };
    h.ShowAlert = [](void* host, const char* message, int32_t kind) {
        Fake(host).calls.push_back(std::string("ShowAlert ") + message + " " +
                                   std::to_string(kind));
        return 5;
    };
    h.SetEventResult = [](void* host, int32_t result) {
        Fake(host).calls.push_back("SetEventResult " + std::to_string(result));
    };
    // Writes the answer whatever the result is, so a cancelled or failed call can still leave host
    // memory that has to go back.
    h.AskForPath = [](void* host, char** answer, const char* title, const char*, const char*,
                      int32_t mode, const char*) {
        FakeHost& fake = Fake(host);
        fake.calls.push_back(std::string("AskForPath ") + title + " " + std::to_string(mode));
        *answer = fake.chosen != nullptr ? HostString(fake, fake.chosen) : nullptr;
        return fake.askResult;
    };
    // Writes through returned without a check, so the forwarding code has to pass a real address
    // even when its own caller gave none. A list comes back even if returns is empty, and it needs
    // releasing as well.
    h.OpenDocument = [](void* host, const char* path, const TvParamList* params,
                        TvParamList** returned) {
        FakeHost& fake = Fake(host);
        fake.calls.push_back(std::string("OpenDocument ") + path);
        fake.seenParams = params != nullptr ? *params : TvParamList{0, nullptr};
        *returned = HostList(fake, fake.returns);
        return TvHostId{0x44000001};
    };
    h.SaveDocument = [](void* host, TvHostId document, const char* path, const TvParamList* params,
                        TvParamList** returned) {
        FakeHost& fake = Fake(host);
        fake.calls.push_back("SaveDocument " + std::to_string(document) + " " + path);
        fake.seenParams = params != nullptr ? *params : TvParamList{0, nullptr};
        *returned = HostList(fake, fake.returns);
        return int32_t{1};
    };
    h.DefaultOpenParams = [](void* host) {
        FakeHost& fake = Fake(host);
        fake.calls.push_back("DefaultOpenParams");
        return HostList(fake, fake.defaults);
    };
    h.DefaultSaveParams = [](void* host) {
        FakeHost& fake = Fake(host);
        fake.calls.push_back("DefaultSaveParams");
        return HostList(fake, fake.defaults);
    };
    // Reads through list unconditionally, so a null list must be stopped before the host is
    // called.
    h.FindParam = [](void* host, const TvParamList* list, int32_t property) {
        FakeHost& fake = Fake(host);
        fake.calls.push_back("FindParam " + std::to_string(property));
        fake.seenParams = *list;
        return fake.findResult;
    };
    h.FreeParams = FreeParamsFn;
    h.ReleaseMemory = ReleaseMemoryFn;
    // Answers 0 and leaves the message untouched, as for an empty queue.
    h.PeekQueueMessage = [](void* host, TvMessage*, uintptr_t, uint32_t, uint32_t, uint32_t) {
        Fake(host).calls.push_back("PeekQueueMessage");
        return int32_t{0};
    };
    h.TranslateQueueMessage = [](void* host, const TvMessage*) {
        Fake(host).calls.push_back("TranslateQueueMessage");
        return int32_t{0};
    };
    h.DispatchQueueMessage = [](void* host, const TvMessage*) {
        Fake(host).calls.push_back("DispatchQueueMessage");
        return intptr_t{0};
    };
    return h;
}

// Connects a fresh fake host for each test and checks afterwards that both sides are even: no host
// memory still held by the module, and no module object left alive.
class HostCallsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Taken before anything is connected, so that tests can state counts as differences, such
        // as strings + 1, and TearDown can compare the live objects with the start.
        before_ = KitLiveCounters();
        // Tests address these by position: index 0 holds property 1 and index 3 holds property 4.
        // A change in number or order also changes the counts of 4 and the valid index range
        // expected below.
        fake_.defaults = {
            {1, TV_PARAM_INT, 10, nullptr},
            {2, TV_PARAM_STRING, 0, const_cast<char*>("ask")},
            {3, TV_PARAM_STRING, 0, nullptr}, // a string entry with no value
            // An integer entry whose string pointer the module must not keep.
            {4, TV_PARAM_INT, 7, const_cast<char*>("stray")},
        };
        host_ = MakeInterface(&fake_);
        SetHostInterface(&host_);
    }
    void TearDown() override
    {
        // The connected pointer refers to host_, a member of this fixture, so it has to be cleared
        // before the fixture is destroyed.
        SetHostInterface(nullptr);
        // Clears a fault that was armed but not reached, as the last pass of
        // DefaultListCopyFailures leaves one; otherwise it could strike in a later test.
        KitFailNth(kKitFaultAlloc, 0);
        // Many tests lean on this check instead of looking at the releases themselves, the failed
        // copies among them.
        EXPECT_TRUE(fake_.outstanding.empty()) << "host memory not given back";
        EXPECT_TRUE(TvKitSameLiveObjects(KitLiveCounters(), before_)) << "a kit object was leaked";
    }

    FakeHost fake_;
    TvHostInterface host_{};
    KitCounters before_{};
};

// Checks the results one by one and then the whole log, which shows that each operation reached
// its own table entry exactly once with its arguments in the right order.
TEST_F(HostCallsTest, PlainOperationsForward)
{
    EXPECT_EQ(CurrentHostInterface(), &host_);
    EXPECT_EQ(SetHostSwitch(8, 1), 1);
    EXPECT_EQ(GetNamedObject(0, TV_OBJECT_MENU, "UtilitiesMenu"), 0x37000001u);
    EXPECT_EQ(GetIdProperty(0, 9, TV_PROP_FIRST_MENU_ITEM), 77u);
    EXPECT_EQ(GetIntProperty(6, 9, TV_PROP_ITEM_STATE), -5);
    SetIntProperty(6, 9, TV_PROP_ITEM_ENABLED, 0);
    SetStringProperty(6, 9, TV_PROP_ITEM_TEXT, "D:/A");
    EXPECT_EQ(IsInMenu(5, 9, 0), 1);
    EXPECT_EQ(AddToMenu(5, 9), 2);
    EXPECT_EQ(AddMenuCommand(1, 5, "torvane", "Convert", ""), 0x11000001u);
    EXPECT_EQ(OpenDialogResource(TV_RESOURCE_KIND_DIALOG, "choose"), 0x22000001u);
    EXPECT_EQ(RunModalDialog(1, 6), 3);
    EXPECT_EQ(GetDialogItem(6, 14), 0x23000114u);
    EXPECT_EQ(CloseObject(6, 1), 4);
    EXPECT_EQ(ShowAlert("No folder", TV_ALERT_NOTE), 5);
    SetEventResult(TV_EVENT_KEEP_DIALOG_OPEN);
    // The log holds the numbers behind the constants, so TV_OBJECT_MENU appears as 55 and
    // TV_PROP_ITEM_STATE as 1702.
    EXPECT_EQ(
        fake_.calls,
        (std::vector<std::string>{
            "SetHostSwitch 8 1", "GetNamedObject 0 55 UtilitiesMenu", "GetIdProperty 0 9 1927",
            "GetIntProperty 6 9 1702", "SetIntProperty 6 9 1708 0", "SetStringProperty 9 1701 D:/A",
            "IsInMenu 5 9 0", "AddToMenu 5 9", "AddMenuCommand 1 5 torvane Convert []",
            "OpenDialogResource 43 choose", "RunModalDialog 1 6", "GetDialogItem 6 14",
            "CloseObject 6 1", "ShowAlert No folder 2", "SetEventResult -10000"}));
}

TEST_F(HostCallsTest, NoHostFailsCleanly)
{
    // No host at all, a host that fills nothing, and a host whose table is too short.
    TvHostInterface empty = {};
    // Long enough but with null function pointers, so only the null test in HOST_TABLE_HAS holds
    // the calls back.
    empty.version = TV_HOST_INTERFACE_VERSION;
    empty.size = sizeof(TvHostInterface);
    // A copy of host_ with its functions filled in, so only the size test can hold the calls back.
    // The size ends where SetHostSwitch begins, one function pointer short of what that operation
    // needs.
    TvHostInterface shortTable = host_;
    shortTable.size = offsetof(TvHostInterface, SetHostSwitch);
    // The casts give the three elements one common type, without which the braced list could not
    // be deduced.
    for (const TvHostInterface* h :
         {static_cast<const TvHostInterface*>(nullptr), static_cast<const TvHostInterface*>(&empty),
          static_cast<const TvHostInterface*>(&shortTable)}) {
        SCOPED_TRACE(h == nullptr ? "null" : h == &empty ? "empty" : "short");
        SetHostInterface(h);
        EXPECT_EQ(SetHostSwitch(8, 1), 0);
        EXPECT_EQ(GetNamedObject(0, TV_OBJECT_MENU, "UtilitiesMenu"), 0u);
        EXPECT_EQ(GetIdProperty(0, 1, 2), 0u);
        EXPECT_EQ(GetIntProperty(0, 1, 2), 0);
        SetIntProperty(0, 1, 2, 3);
        EXPECT_EQ(GetStringProperty(0, 1, TV_PROP_ITEM_TEXT), nullptr);
        SetStringProperty(0, 1, 2, "x");
        EXPECT_EQ(IsInMenu(1, 2, 0), 0);
        EXPECT_EQ(AddToMenu(1, 2), 0);
        EXPECT_EQ(AddMenuCommand(1, 2, "a", "b", ""), 0u);
        EXPECT_EQ(OpenDialogResource(43, "choose"), 0u);
        EXPECT_EQ(RunModalDialog(1, 2), 0);
        EXPECT_EQ(GetDialogItem(1, 2), 0u);
        EXPECT_EQ(CloseObject(1, 1), 0);
        EXPECT_EQ(ShowAlert("x", 2), 0);
        SetEventResult(-10000);
        // An address that must not be followed. It is there so that the null check below proves
        // the call wrote the answer itself.
        char* answer = reinterpret_cast<char*>(1);
        EXPECT_EQ(AskForPath(&answer, "Save log", "", "", TV_CHOOSE_SAVE_FILE, ""), -1);
        EXPECT_EQ(answer, nullptr);
        // The empty lists made here go on into FindParam, OpenDocument and SaveDocument, as a
        // plug-in without a host would pass them, and releasing them afterwards must do no harm.
        ParamList open = DefaultOpenParams();
        EXPECT_EQ(open.count, 0u);
        EXPECT_EQ(open.entries, nullptr);
        ParamList save = DefaultSaveParams();
        EXPECT_EQ(save.count, 0u);
        EXPECT_EQ(FindParam(&open, 1), TV_PARAM_ABSENT);
        ParamList* returned = reinterpret_cast<ParamList*>(1);
        EXPECT_EQ(OpenDocument("D:\\a.fm", &open, &returned), 0u);
        EXPECT_EQ(returned, nullptr);
        returned = reinterpret_cast<ParamList*>(1);
        EXPECT_EQ(SaveDocument(1, "D:\\a.mif", &save, &returned), 0);
        EXPECT_EQ(returned, nullptr);
        FreeParams(&open);
        FreeParams(&save);
        FreeParams(nullptr);
#ifndef _WIN32
        // Off Windows the host serves the message queue through the same table.
        MSG message = {};
        EXPECT_EQ(PeekMessageA(&message, 0, 0, 0, PM_REMOVE), 0);
        EXPECT_EQ(TranslateMessage(&message), 0);
        EXPECT_EQ(DispatchMessageA(&message), 0);
#endif
    }
    // The short table still carries the cookie of fake_, so a call that slipped past the size test
    // would be logged. The log is not cleared between passes.
    EXPECT_TRUE(fake_.calls.empty()) << "a short table was called beyond its end";
}

TEST_F(HostCallsTest, StringPropertyIsCopied)
{
    // The result is module memory: by the time the call returns, the host's own string has been
    // released, and the text must still be readable.
    char* text = GetStringProperty(6, 9, TV_PROP_ITEM_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "D:\\A");
    EXPECT_EQ(KitLiveCounters().strings, before_.strings + 1);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetStringProperty 1701", "ReleaseMemory"}));
    FreeMemory(text);

    fake_.stringProperty = nullptr; // the host has none: nothing to give back
    fake_.calls.clear();
    EXPECT_EQ(GetStringProperty(6, 9, TV_PROP_ITEM_TEXT), nullptr);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"GetStringProperty 1701"}));

    fake_.stringProperty = "x";
    // The release after a failed copy is checked in TearDown, through outstanding.
    KitFailNth(kKitFaultAlloc, 1); // the copy fails: null, and the host's copy goes back
    EXPECT_EQ(GetStringProperty(6, 9, TV_PROP_ITEM_TEXT), nullptr);
}

// Runs the host's result and the host's answer against each other. The caller gets a name only
// when the result is 0 and the copy succeeds, yet the host's string goes back in each case.
TEST_F(HostCallsTest, AskForPathAnswers)
{
    struct Case {
        const char* name;
        int32_t hostResult;
        const char* hostAnswer;
        bool failCopy;
        int32_t result;
        const char* answer; // null: none
    };
    const Case cases[] = {
        {"chosen", 0, "D:\\B", false, 0, "D:\\B"},
        {"chosen, no name", 0, nullptr, false, 0, nullptr},
        {"cancelled", -1, nullptr, false, -1, nullptr},
        {"cancelled with a name left", -1, "D:\\C", false, -1, nullptr},
        {"other failure", 5, "D:\\C", false, -1, nullptr},
        {"copy fails", 0, "D:\\B", true, -1, nullptr},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        fake_.askResult = tc.hostResult;
        fake_.chosen = tc.hostAnswer;
        // Set on each pass: 1 fails the next module allocation, and 0 clears whatever an earlier
        // case armed.
        KitFailNth(kKitFaultAlloc, tc.failCopy ? 1 : 0);
        char* answer = reinterpret_cast<char*>(1);
        EXPECT_EQ(AskForPath(&answer, "Save log", "", "", TV_CHOOSE_SAVE_FILE, ""), tc.result);
        if (tc.answer == nullptr) {
            EXPECT_EQ(answer, nullptr);
        } else {
            ASSERT_NE(answer, nullptr);
            EXPECT_STREQ(answer, tc.answer);
        }
        // Also reached with a null answer, which FreeString has to accept.
        FreeString(&answer);
        EXPECT_TRUE(fake_.outstanding.empty()) << "the host's answer was not given back";
    }
    fake_.calls.clear();
    // With nowhere to put the answer the call fails before the host is asked, so no dialog would
    // open and the log stays empty.
    EXPECT_EQ(AskForPath(nullptr, "Save log", "", "", 2, ""), -1);
    EXPECT_TRUE(fake_.calls.empty());
}

// Both default lists go through the same checks, as the fake serves both from the same entries.
TEST_F(HostCallsTest, DefaultListsAreCopied)
{
    for (ParamList (*make)() : {DefaultOpenParams, DefaultSaveParams}) {
        fake_.calls.clear();
        ParamList list = make();
        ASSERT_EQ(list.count, 4u);
        EXPECT_EQ(fake_.calls.back(), "FreeParams"); // the host's list went back at once
        EXPECT_TRUE(fake_.outstanding.empty());
        // A list counts as one object however many entries and strings it holds: four entries
        // here, and the counter rises by one.
        EXPECT_EQ(KitLiveCounters().paramLists, before_.paramLists + 1);
        EXPECT_EQ(list.entries[0].property, 1);
        EXPECT_EQ(list.entries[0].intValue, 10);
        EXPECT_STREQ(list.entries[1].stringValue, "ask"); // module memory, still readable
        EXPECT_EQ(list.entries[2].stringValue, nullptr);
        EXPECT_EQ(list.entries[3].type, TV_PARAM_INT);
        EXPECT_EQ(list.entries[3].stringValue, nullptr); // not a string: not kept
        list.entries[0].intValue = 99;                   // the plug-in's own change
        FreeParams(&list);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.entries, nullptr);
        // The first release left count 0 and a null array, so this one finds nothing to free.
        FreeParams(&list); // twice is harmless
    }
}

TEST_F(HostCallsTest, DefaultListCopyFailures)
{
    // Each allocation of the copy in turn: an empty list, the host's list given back.
    for (int n = 1;; n++) {
        SCOPED_TRACE(n);
        KitFailNth(kKitFaultAlloc, n);
        ParamList list = DefaultOpenParams();
        EXPECT_TRUE(fake_.outstanding.empty());
        if (list.count == 4) {
            FreeParams(&list);
            EXPECT_GE(n, 3); // entries and the string value came before
            break;
        }
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.entries, nullptr);
        // A copy that fails halfway must take back what it had already allocated, not just report
        // an empty list.
        EXPECT_TRUE(TvKitSameLiveObjects(KitLiveCounters(), before_));
        FreeParams(&list);
    }
}

// A host list with a count but no entries behind it, default or returned, is refused and
// never read (reading it would follow a null pointer); the host gets it back all the same.
TEST_F(HostCallsTest, ListsWithACountButNoEntriesAreRefused)
{
    fake_.brokenLists = true;
    for (ParamList (*make)() : {DefaultOpenParams, DefaultSaveParams}) {
        ParamList list = make();
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.entries, nullptr);
        EXPECT_TRUE(fake_.outstanding.empty());
        FreeParams(&list);
    }
    ParamList* returned = reinterpret_cast<ParamList*>(1);
    EXPECT_EQ(OpenDocument("D:\\x.fm", nullptr, &returned), 0x44000001u);
    EXPECT_EQ(returned, nullptr);
    returned = reinterpret_cast<ParamList*>(1);
    EXPECT_EQ(SaveDocument(0x44000001u, "D:\\x.mif", nullptr, &returned), 1);
    EXPECT_EQ(returned, nullptr);
    // Any value the fake would not supply will do; finding 7 again shows that nothing was written.
    int32_t value = 7;
    EXPECT_EQ(OpenDocumentReading("D:\\x.fm", nullptr, 1, &value), 0x44000001u);
    EXPECT_EQ(value, 7);
    // One for each of the five calls that received a broken list: two defaults, the open, the save
    // and the reading open. Releasing the module's own empty lists adds none.
    EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "FreeParams"), 5);
    EXPECT_TRUE(fake_.outstanding.empty());
}

// The host's index is not taken on trust, since a caller would use it to reach into entries. With
// four entries, 0 to 3 pass through, while 4, 1000 and -1 all become TV_PARAM_ABSENT.
TEST_F(HostCallsTest, FindParamForwardsAndChecksTheIndex)
{
    ParamList list = DefaultOpenParams();
    struct Case {
        int32_t hostResult;
        int32_t result;
    };
    const Case cases[] = {{0, 0},
                          {3, 3},
                          {TV_PARAM_ABSENT, TV_PARAM_ABSENT},
                          {4, TV_PARAM_ABSENT},
                          {-1, TV_PARAM_ABSENT},
                          {1000, TV_PARAM_ABSENT}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.hostResult);
        fake_.findResult = tc.hostResult;
        EXPECT_EQ(FindParam(&list, 2), tc.result);
        EXPECT_EQ(fake_.seenParams.entries, list.entries); // the host read the module's list
        EXPECT_EQ(fake_.seenParams.count, list.count);
    }
    // The fake would crash on a null list, so this also shows that the host is not called.
    EXPECT_EQ(FindParam(nullptr, 2), TV_PARAM_ABSENT);
    FreeParams(&list);
}

// Covers lists returned through an address, where the struct itself is allocated along with its
// contents and one FreeParams has to release both.
TEST_F(HostCallsTest, ReturnedListsAreReleasedWhole)
{
    fake_.returns = {{5, TV_PARAM_STRING, 0, const_cast<char*>("D:\\x.fm")},
                     {6, TV_PARAM_INT, 2, nullptr}};
    ParamList params = DefaultOpenParams();
    ParamList* opened = nullptr;
    const HostId document = OpenDocument("D:\\x.fm", &params, &opened);
    EXPECT_EQ(document, 0x44000001u);
    // The host is given the caller's own array, not a copy of it.
    EXPECT_EQ(fake_.seenParams.entries, params.entries);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->count, 2u);
    EXPECT_STREQ(opened->entries[0].stringValue, "D:\\x.fm");
    EXPECT_EQ(opened->entries[1].intValue, 2);
    EXPECT_TRUE(fake_.outstanding.empty()) << "the host's return list was not given back";

    ParamList* saved = nullptr;
    EXPECT_EQ(SaveDocument(document, "D:\\x.mif", &params, &saved), 1);
    ASSERT_NE(saved, nullptr);
    // Three lists are alive at this point: params, opened and saved.
    EXPECT_EQ(KitLiveCounters().paramLists, before_.paramLists + 3);
    // Released in another order than made; each whole (the sanitizer sees the structs).
    FreeParams(opened);
    FreeParams(saved);
    FreeParams(&params);

    // No return address: the host's list still goes back.
    fake_.calls.clear();
    EXPECT_EQ(OpenDocument("D:\\x.fm", nullptr, nullptr), 0x44000001u);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"OpenDocument D:\\x.fm", "FreeParams"}));

    // The copy fails: no list, the document is still open, the host's list goes back.
    KitFailNth(kKitFaultAlloc, 1);
    opened = reinterpret_cast<ParamList*>(1);
    // A null list does not mean that the open failed; only the returned id tells that, so a caller
    // must still close the document.
    EXPECT_EQ(OpenDocument("D:\\x.fm", nullptr, &opened), 0x44000001u);
    EXPECT_EQ(opened, nullptr);
}

// One integer of the open's return list, read where the host keeps it: no module memory, so
// it is read even when memory has run out; the host's list goes back either way.
TEST_F(HostCallsTest, OpenReadsOneIntegerOfTheReturnList)
{
    // Property 3 occurs twice, with 1 and then 5, so the result shows which entry wins. The entry
    // for property 2 is a string whose integer field is 0.
    fake_.returns = {{1, TV_PARAM_INT, 0, nullptr},
                     {2, TV_PARAM_STRING, 0, const_cast<char*>("D:\\x.fm")},
                     {3, TV_PARAM_INT, 1, nullptr},
                     {3, TV_PARAM_INT, 5, nullptr}};
    int32_t value = 0;
    // Armed as a tripwire: the first module allocation would fire it, and the unchanged
    // faultsFired below shows that none took place.
    KitFailNth(kKitFaultAlloc, 1);
    EXPECT_EQ(OpenDocumentReading("D:\\x.fm", nullptr, 3, &value), 0x44000001u);
    EXPECT_EQ(value, 1) << "the first entry of the property";
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"OpenDocument D:\\x.fm", "FreeParams"}));
    EXPECT_EQ(KitLiveCounters().faultsFired, before_.faultsFired)
        << "no module memory was asked for";
    KitFailNth(kKitFaultAlloc, 0);

    // No such entry, a string entry, no list at all: the value stays.
    value = 7;
    EXPECT_EQ(OpenDocumentReading("D:\\x.fm", nullptr, 9, &value), 0x44000001u);
    // If the type were ignored, the integer field of this string entry would turn the 7 into 0.
    EXPECT_EQ(OpenDocumentReading("D:\\x.fm", nullptr, 2, &value), 0x44000001u);
    EXPECT_EQ(value, 7);
    // This replacement does not write to the return address, so the caller must have set its
    // pointer to null beforehand. The different id shows that the replacement was the one called.
    host_.OpenDocument = [](void* host, const char*, const TvParamList*, TvParamList**) {
        Fake(host).calls.push_back("OpenDocument, no list");
        return TvHostId{0x44000002};
    };
    EXPECT_EQ(OpenDocumentReading("D:\\x.fm", nullptr, 3, &value), 0x44000002u);
    EXPECT_EQ(value, 7);
}

} // namespace
