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

TEST_F(Cancel, DuringTheCountingWalk)
{
    // Posted when the first document is counted; the next entry is still counted.
    Strings log = RunWith("on text 9 \"Counting documents... 0\" click 15\n");
    EXPECT_EQ(log, (Strings{"Counting documents...", "2 documents found", "Cancelled"}));
    EXPECT_EQ(host().callCount("OpenDocument"), 0);
}

TEST_F(Cancel, BetweenTheWalks)
{
    // Posted as the converting walk starts: its first entry is handed over, then the
    // document conversion stops before opening it.
    Strings log = RunWith("on text 9 \"Converting documents...\" click 15\n");
    EXPECT_EQ(log,
              (Strings{"Counting documents...", "3 documents found", "Converting documents...",
                       "Converting document 'a.fm'",
                       "0 of 3 documents (0 body pages) converted successfully", "Cancelled"}));
    EXPECT_EQ(host().callCount("OpenDocument"), 0);
}

TEST_F(Cancel, JustBeforeADocumentIsOpened)
{
    Strings log = RunWith("on text 13 \"b.fm\" click 15\n");
    EXPECT_EQ(log, (Strings{"Counting documents...", "3 documents found", "Converting documents...",
                            "Converting document 'a.fm'",
                            "Document 'a.fm' (1 body page) converted successfully",
                            "Converting document 'b.fm'",
                            "1 of 3 documents (1 body page) converted successfully", "Cancelled"}));
    EXPECT_EQ(host().callCount("OpenDocument"), 1);
}

TEST_F(Cancel, WhileADocumentIsOpen)
{
    // The document is closed unsaved and gets no outcome line.
    Strings log = RunWith("on call OpenDocument 2 click 15\n");
    EXPECT_EQ(log, (Strings{"Counting documents...", "3 documents found", "Converting documents...",
                            "Converting document 'a.fm'",
                            "Document 'a.fm' (1 body page) converted successfully",
                            "Converting document 'b.fm'",
                            "1 of 3 documents (1 body page) converted successfully", "Cancelled"}));
    EXPECT_EQ(host().documents().opened, 2);
    EXPECT_EQ(host().documents().closed, 2);
    EXPECT_EQ(host().documents().saveCalls, 1);
    EXPECT_FALSE(fs::exists(root() / "c/b.mif"));
}

TEST_F(Cancel, BetweenDocumentsAndTwice)
{
    // Two clicks posted after the first document's save: the same as one.
    Strings log = RunWith("on call SaveDocument 1 click 15\non call SaveDocument 1 click 15\n");
    EXPECT_EQ(log, (Strings{"Counting documents...", "3 documents found", "Converting documents...",
                            "Converting document 'a.fm'",
                            "Document 'a.fm' (1 body page) converted successfully",
                            "Converting document 'b.fm'",
                            "1 of 3 documents (1 body page) converted successfully", "Cancelled"}));
    EXPECT_EQ(host().documents().opened, 1);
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
