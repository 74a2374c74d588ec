// End-to-end: "Cancel" landing at every point of a running batch. The user's click is
// posted to the thread's queue when something observable happens, and reaches the module
// at its next message pump, as a real click would.
#include <gtest/gtest.h>

#include "hostsim/formats/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Cancel : public E2eTest {
  protected:
    // Three documents a.fm, b.fm, c.fm of 1, 2 and 3 body pages.
    void SetUp() override
    {
        E2eTest::SetUp();
        WriteDoc("c/a.fm", 1);
        WriteDoc("c/b.fm", 2);
        WriteDoc("c/c.fm", 3);
    }

    // Runs one batch over the tree with the given triggers; returns the log shown.
    Strings RunWith(const std::string& triggers)
    {
        hostsim::Host& h = Load();
        std::string script =
            triggers + ChooseAndType(root() / "c") + "click 14\n" + "click 2\n" + "click 15\n";
        EXPECT_EQ(h.runScript(script), hostsim::kExitOk)
            << ::testing::PrintToString(h.scriptErrors());
        // The dialog stayed open through the batch and closed only on the last "Cancel".
        EXPECT_EQ(h.dialogs().front().runs, std::vector<int32_t>{1});
        EXPECT_EQ(h.textHistory("choose", 9).back(), "Idle");
        EXPECT_EQ(h.enabledHistory("choose", 14), (std::vector<int32_t>{0, 1}));
        return h.resultsTexts().empty() ? Strings() : Lines(h.resultsTexts().back());
    }
};

// Each row posts "Cancel" (twice in the last) when its trigger fires and checks where the
// batch stopped: the log shown, what the host opened, closed and saved, and which MIF files
// were written.
TEST_F(Cancel, AtEveryPointOfTheBatch)
{
    const Strings stoppedAfterA = {"Counting documents...",
                                   "3 documents found",
                                   "Converting documents...",
                                   "Converting document 'a.fm'",
                                   "Document 'a.fm' (1 body page) converted successfully",
                                   "Converting document 'b.fm'",
                                   "1 of 3 documents (1 body page) converted successfully",
                                   "Cancelled"};
    struct Counts {
        int openCalls, opened, closed, saveCalls;
    };
    struct Case {
        const char* name;
        const char* triggers;
        Strings log;
        Counts counts;
        Strings mifs; // the MIF files written
    } cases[] = {
        // Posted when the first document is counted; the next entry is still counted.
        {"during the counting walk",
         "on text 9 \"Counting documents... 0\" click 15\n",
         {"Counting documents...", "2 documents found", "Cancelled"},
         {0, 0, 0, 0},
         {}},
        // Posted as the converting walk starts: its first entry is handed over, then the
        // document conversion stops before opening it.
        {"between the walks",
         "on text 9 \"Converting documents...\" click 15\n",
         {"Counting documents...", "3 documents found", "Converting documents...",
          "Converting document 'a.fm'", "0 of 3 documents (0 body pages) converted successfully",
          "Cancelled"},
         {0, 0, 0, 0},
         {}},
        {"just before a document is opened",
         "on text 13 \"b.fm\" click 15\n",
         stoppedAfterA,
         {1, 1, 1, 1},
         {"a.mif"}},
        // The document is closed unsaved and gets no outcome line.
        {"while a document is open",
         "on call OpenDocument 2 click 15\n",
         stoppedAfterA,
         {2, 2, 2, 1},
         {"a.mif"}},
        // Two clicks posted after the first document's save: the same as one.
        {"between documents, twice",
         "on call SaveDocument 1 click 15\non call SaveDocument 1 click 15\n",
         stoppedAfterA,
         {1, 1, 1, 1},
         {"a.mif"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        for (const char* mif : {"a.mif", "b.mif", "c.mif"})
            fs::remove(root() / "c" / mif);
        EXPECT_EQ(RunWith(tc.triggers), tc.log);
        const hostsim::DocumentCounts& n = host().documents();
        EXPECT_EQ(host().callCount("OpenDocument"), tc.counts.openCalls);
        EXPECT_EQ(n.opened, tc.counts.opened);
        EXPECT_EQ(n.closed, tc.counts.closed);
        EXPECT_EQ(n.saveCalls, tc.counts.saveCalls);
        Strings written;
        for (const char* mif : {"a.mif", "b.mif", "c.mif"}) {
            if (fs::exists(root() / "c" / mif))
                written.push_back(mif);
        }
        EXPECT_EQ(written, tc.mifs);
        CheckClean();
    }
}

TEST_F(Cancel, OptionsChangedDuringABatchApplyToTheNextOne)
{
    WriteFile("c/b.mif", "keep me");
    Strings log = RunWith("on text 13 \"a.fm\" tick 5\n");
    EXPECT_EQ(log[6], "File '" + ShownName(root() / "c/b.mif") + "' already exists");
    EXPECT_EQ(ReadFile(root() / "c/b.mif"), "keep me");
}

TEST_F(Cancel, CancelOutsideABatchClosesTheDialog)
{
    hostsim::Host& h = Load();
    EXPECT_EQ(h.runScript("choose \"Convert FM files to MIF files...\"\nclick 15\n"
                          "expect dialog none\n"),
              hostsim::kExitOk)
        << ::testing::PrintToString(h.scriptErrors());
    EXPECT_TRUE(h.dialogs().front().closed);
}

} // namespace
} // namespace e2e
