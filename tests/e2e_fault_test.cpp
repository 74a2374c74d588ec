// End-to-end: every host operation and every kind of kit operation made to fail on its
// Nth call, for N = 1, 2, ... until nothing fails, over a small batch that saves its log.
// Each run must end cleanly: nothing leaked, no document open, no dialog left open, no
// temporary log left, every FM file as it was; and the log must not pass over a document in
// silence: each FM file has its group in it, or lies in a folder that a "Can't open folder"
// line names.
#include <gtest/gtest.h>

#include <algorithm>

#include "hostsim/formats/script.h"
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
#ifndef _WIN32
        // A link out of the tree, which the walks resolve and record.
        WriteDoc("outside/e.fm", 1);
        fs::create_directory_symlink(root() / "outside", root() / "f/out");
        documents_.push_back("f/out/e.fm");
#endif
    }

    // The FM files of the tree, by the paths the walks take to them.
    std::vector<std::string> documents_ = {"f/a.fm", "f/c.fm", "f/sub/b.fm"};

    // Help first, so that every run shows an alert and ShowAlert's failure is reached too.
    std::string Script() const
    {
        return ChooseAndType(root() / "f") +
               "click 16\n"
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

    // The log of the run as the results dialog showed it, or as saved when it could not be
    // shown; empty when there is neither.
    std::string LogOfTheRun(hostsim::Host& h) const
    {
        const std::vector<std::string> shown = h.resultsTexts();
        if (!shown.empty() && shown.back().rfind("Counting documents...\n", 0) == 0)
            return shown.back();
        return fs::exists(root() / "saved.log") ? ReadFile(root() / "saved.log") : "";
    }

    // Every FM file of the tree has its "Converting document" line followed by an outcome
    // line, or lies in a folder that a "Can't open folder" line names. A log that says it is
    // incomplete is truthful as it is.
    void CheckEveryDocumentIsAccounted(hostsim::Host& h)
    {
        const std::string text = LogOfTheRun(h);
        if (text.empty()) {
            // No log to read: the batch did not run, or the user was told why it is not shown
            // (by an alert other than the help).
            const std::vector<std::string> alerts = h.alerts();
            const bool told = std::any_of(alerts.begin(), alerts.end(), [](const std::string& a) {
                return a.rfind("Batch converter from FM files to MIF files", 0) != 0;
            });
            EXPECT_TRUE(h.resultsTexts().empty() || told);
            return;
        }
        if (text.find("is incomplete") != std::string::npos)
            return;
        const std::vector<std::string> lines = Lines(text);
        auto named = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        auto isOutcome = [](const std::string& line, const std::string& document) {
            return line == "Can't open the document" || line == "Can't save converted document" ||
                   (line.rfind("File '", 0) == 0 && line.size() > 16 &&
                    line.compare(line.size() - 16, 16, "' already exists") == 0) ||
                   line.rfind("Document '" + document + "' (", 0) == 0;
        };
        // A failed host call can make "Recurse folders" read as clear: the subfolder is then
        // not part of the batch. The first read of a check box's state is that of item 4.
        bool recursed = false;
        for (const std::string& call : h.trace()) {
            if (call.rfind("GetIntProperty(", 0) == 0 &&
                call.find(", " + std::to_string(TV_PROP_ITEM_STATE) + ") ->") !=
                    std::string::npos) {
                recursed = call.size() > 5 && call.compare(call.size() - 5, 5, " -> 1") == 0;
                break;
            }
        }
        for (const std::string& relative : documents_) {
            // As the walk reaches it: through the link, its folder is the link's path.
            const fs::path file = root() / relative;
            if (!recursed && file.parent_path() != root() / "f")
                continue;
            const std::string document = file.filename().string();
            bool accounted = false;
            for (size_t i = 0; i + 1 < lines.size() && !accounted; i++)
                accounted = lines[i] == "Converting document '" + document + "'" &&
                            isOutcome(lines[i + 1], document);
            for (fs::path folder = file.parent_path(); !accounted && folder != root();
                 folder = folder.parent_path())
                accounted = named("Can't open folder '" + ShownName(folder) + "'");
            EXPECT_TRUE(accounted) << relative << " has no line in the log:\n" << text;
        }
    }

    // One batch with the fault armed; true when the fault fired: its call was made and the
    // operation acted on it, which its trace line says with "[fault]".
    bool RunWithFault(const hostsim::Fault& fault)
    {
        hostsim::HostOptions options;
        options.faults.push_back(fault);
        hostsim::Host& h = Load(options);
        fs::remove(root() / "saved.log");
        int status = h.runScript(Script());
        // A failed host call may close a dialog early, so the script may not get to its
        // end, but the module must never break the host contract.
        EXPECT_NE(status, hostsim::kExitModuleFault) << ::testing::PrintToString(h.faults());
        const bool reached = h.callCount(fault.operation) >= fault.call;
        const std::vector<std::string>& trace = h.trace();
        const bool fired = std::any_of(trace.begin(), trace.end(), [&](const std::string& line) {
            return line.rfind(fault.operation + "(", 0) == 0 && line.ends_with(" [fault]");
        });
        EXPECT_EQ(fired, reached) << fault.operation << " was called "
                                  << h.callCount(fault.operation)
                                  << " times, but never acted on its fault";
        CheckEveryDocumentIsAccounted(h);
        CheckClean(fault.operation == "CloseObject");
        return fired;
    }
};

TEST_F(Faults, EveryHostOperationOnEveryCall)
{
    // Every operation that the module calls as it initializes and runs its command; each
    // must fire on its first call, or its loop passes for nothing (an operation whose call
    // record is named wrongly, or that never consults its fault, fails here).
    std::vector<const char*> operations;
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    if (kind == TV_OP_SETUP || kind == TV_OP_RUN)                                                  \
        operations.push_back(#name);
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
    ASSERT_FALSE(operations.empty());
    for (const char* op : operations) {
        int n = 1;
        for (; n < 500; ++n) {
            SCOPED_TRACE(std::string(op) + ":" + std::to_string(n));
            if (!RunWithFault({op, n, false}))
                break;
        }
        EXPECT_LT(n, 500) << op << " still failing a run after 500 calls";
        EXPECT_GT(n, 1) << op << " never fired";
    }
}

TEST_F(Faults, EveryKitOperationOnEveryCall)
{
    struct Kind {
        const char* name;
        int32_t kind;
    } kinds[] = {
#define TV_KIT_FAULT(NAME, Name, word, number, what) {#word, TV_KIT_FAULT_##NAME},
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
    };
    for (const Kind& k : kinds) {
        int n = 1;
        for (; n < 2000; ++n) {
            SCOPED_TRACE(std::string(k.name) + ":" + std::to_string(n));
            hostsim::HostOptions options;
            options.kitFaults.push_back({k.kind, n});
            hostsim::Host& h = Load(options);
            fs::remove(root() / "saved.log");
            int status = h.runScript(Script());
            EXPECT_NE(status, hostsim::kExitModuleFault) << ::testing::PrintToString(h.faults());
            bool fired = h.kitCounters().faultsFired > 0;
            CheckEveryDocumentIsAccounted(h);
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
