// End-to-end: every host operation and every kind of kit operation made to fail on its
// Nth call, for N = 1, 2, ... until nothing fails, over a small batch that saves its log.
// Each run must end cleanly: nothing leaked, no document open, no dialog left open, no
// temporary log left, every FM file as it was.
#include <gtest/gtest.h>

#include "hostsim/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

class Faults : public E2eTest {
  protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        WriteDoc("f/a.fm", 2);
        WriteDoc("f/sub/b.fm", 1);
        WriteFile("f/c.fm", "not a document");
    }

    std::string Script() const
    {
        return ChooseAndType(root() / "f") +
               "tick 4\n"
               "tick 5\n"
               "click 14\n"
               "answer " +
               hostsim::ScriptQuote((root() / "saved.log").string()) +
               "\n"
               "click 3\n"
               "click 2\n"
               "click 15\n";
    }

    // One batch with the fault armed; true when the fault fired.
    bool RunWithFault(const hostsim::Fault& fault)
    {
        hostsim::HostOptions options;
        options.faults.push_back(fault);
        hostsim::Host& h = Load(options);
        int status = h.runScript(Script());
        // A failed host call may close a dialog early, so the script may not get to its
        // end, but the module must never break the host contract.
        EXPECT_NE(status, hostsim::kExitModuleFault) << ::testing::PrintToString(h.faults());
        bool fired = h.callCount(fault.operation) >= fault.call;
        CheckClean(fault.operation == "CloseObject");
        return fired;
    }
};

TEST_F(Faults, EveryHostOperationOnEveryCall)
{
    const char* operations[] = {
        "SetHostSwitch",     "GetNamedObject",    "GetIdProperty",      "GetIntProperty",
        "SetIntProperty",    "GetStringProperty", "SetStringProperty",  "IsInMenu",
        "AddToMenu",         "AddMenuCommand",    "OpenDialogResource", "RunModalDialog",
        "GetDialogItem",     "CloseObject",       "ShowAlert",          "SetEventResult",
        "AskForPath",        "OpenDocument",      "SaveDocument",       "DefaultOpenParams",
        "DefaultSaveParams", "FindParam",
    };
    for (const char* op : operations) {
        int n = 1;
        for (; n < 500; ++n) {
            SCOPED_TRACE(std::string(op) + ":" + std::to_string(n));
            if (!RunWithFault({op, n, false}))
                break;
        }
        EXPECT_LT(n, 500) << op << " still failing a run after 500 calls";
    }
}

TEST_F(Faults, EveryKitOperationOnEveryCall)
{
    struct Kind {
        const char* name;
        int32_t kind;
    } kinds[] = {
        {"alloc", TV_KIT_FAULT_ALLOC},
        {"path", TV_KIT_FAULT_PATH},
        {"listing", TV_KIT_FAULT_LISTING},
        {"channel", TV_KIT_FAULT_CHANNEL},
    };
    for (const Kind& k : kinds) {
        int n = 1;
        for (; n < 2000; ++n) {
            SCOPED_TRACE(std::string(k.name) + ":" + std::to_string(n));
            hostsim::HostOptions options;
            options.kitFaults.push_back({k.kind, n});
            hostsim::Host& h = Load(options);
            int status = h.runScript(Script());
            EXPECT_NE(status, hostsim::kExitModuleFault) << ::testing::PrintToString(h.faults());
            bool fired = h.kitCounters().faultsFired > 0;
            CheckClean();
            if (!fired)
                break;
        }
        EXPECT_LT(n, 2000) << k.name << " still failing a run after 2000 operations";
        EXPECT_GT(n, 1) << k.name << " never fired";
    }
}

} // namespace
} // namespace e2e
