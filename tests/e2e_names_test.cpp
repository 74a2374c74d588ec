// End-to-end: names that a POSIX file system takes and Windows would not: two documents of
// one MIF name, names with control characters that would make a log line of their own, and
// names that hold a backslash, the kit's separator. Every document gets one true line.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Names : public E2eTest {};

#ifndef _WIN32
// The lines of each document of the log: its "Converting document" line and the next one.
Strings Groups(const Strings& log)
{
    Strings groups;
    for (size_t i = 0; i + 1 < log.size(); i++) {
        if (log[i].rfind("Converting document '", 0) == 0)
            groups.push_back(log[i] + " / " + log[i + 1]);
    }
    return groups;
}

// b.FM and b.fm share b.mif: the first converted writes it, and the batch never writes it
// again, whatever the overwrite option; the other document is told so and not opened.
TEST_F(Names, TwoDocumentsOfOneMifName)
{
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        const std::string folder = overwrite ? "on" : "off";
        WriteDoc(folder + "/b.FM", 2);
        WriteDoc(folder + "/b.fm", 3);
        WriteDoc(folder + "/c.fm", 1);
        const int opensBefore = overwrite ? host().documents().openCalls : 0;
        const Strings log = Convert(folder, false, overwrite);
        const std::string exists =
            "File '" + ShownName(root() / folder / "b.mif") + "' already exists";
        EXPECT_EQ(Groups(log),
                  (Strings{"Converting document 'b.FM' / Document 'b.FM' (2 body pages) "
                           "converted successfully",
                           "Converting document 'b.fm' / " + exists,
                           "Converting document 'c.fm' / Document 'c.fm' (1 body page) "
                           "converted successfully"}));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "2 of 3 documents (3 body pages) converted successfully");
        EXPECT_EQ(MifBodyPages(root() / folder / "b.mif"), 2);
        EXPECT_EQ(host().documents().openCalls - opensBefore, 2); // b.FM and c.fm
    }
    // A MIF file that was there before the batch is still replaced with overwrite on.
    WriteDoc("old/d.fm", 1);
    WriteFile("old/d.mif", "old");
    EXPECT_EQ(Groups(Convert("old", false, true)),
              (Strings{"Converting document 'd.fm' / Document 'd.fm' (1 body page) converted "
                       "successfully"}));
    EXPECT_EQ(MifBodyPages(root() / "old/d.mif"), 1);
    CheckClean();
}

// A name with line feeds in it forges no line: the log, as shown and as saved, shows each
// control character as '?', and the document is still converted under its real name.
TEST_F(Names, ControlCharactersInNamesForgeNoLine)
{
    const std::string forged = "Document 'evil.fm' (9 body pages) converted successfully";
    const std::string name = "a\n" + forged + "\nConverting document 'b.fm";
    const std::string shown = "a?" + forged + "?Converting document 'b.fm";
    WriteDoc("docs/" + name, 1);
    WriteDoc("docs/tab\there\x7f\x1b.fm", 2);
    WriteDoc("docs/sub\rdir/in.fm", 1);
    Load();
    hostsim::ConvertRequest request;
    request.folder = (root() / "docs").string();
    request.recurse = true;
    request.saveLog = (root() / "saved.log").string();
    lastExit = host().convert(request);
    ASSERT_FALSE(host().resultsTexts().empty());
    const std::string saved = ReadFile(root() / "saved.log");
    for (const Strings& log : {Lines(host().resultsTexts().back()), Lines(saved)}) {
        EXPECT_EQ(std::count(log.begin(), log.end(), forged), 0);
        EXPECT_EQ(Groups(log),
                  (Strings{"Converting document '" + shown + "' / Document '" + shown +
                               "' (1 body page) converted successfully",
                           "Converting document 'in.fm' / Document 'in.fm' (1 body page) "
                           "converted successfully",
                           "Converting document 'tab?here??.fm' / Document 'tab?here??.fm' (2 "
                           "body pages) converted successfully"}));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "3 of 3 documents (4 body pages) converted successfully");
    }
    // The saved log holds the MIF name with backslashes and the control characters shown.
    EXPECT_EQ(saved.find('\r'), std::string::npos);
    EXPECT_EQ(saved.find('\t'), std::string::npos);
    EXPECT_EQ(MifBodyPages(root() / "docs" / (name.substr(0, name.size() - 2) + "mif")), 1);
    EXPECT_EQ(MifBodyPages(root() / "docs/sub\rdir/in.mif"), 1);
    // The dialog's current document and folder show the names so too.
    EXPECT_EQ(host().textHistory("choose", 13), (Strings{"", shown, "in.fm", "tab?here??.fm", ""}));
    EXPECT_EQ(host().textHistory("choose", 11),
              (Strings{"", ShownName(root() / "docs"), ShownName(root() / "docs/sub?dir"), ""}));
    CheckClean();
}

// A name holding a backslash reads as a folder and a name in the kit's form, so no path
// reaches it: the document is counted and cannot be opened, the folder cannot be opened,
// and the backslash is shown as '?', as a character that the code page lacks.
TEST_F(Names, NamesHoldingABackslashAreCountedAndNamed)
{
    WriteDoc("docs/back\\slash.fm", 1);
    WriteDoc("docs/a\\b/in.fm", 1);
    WriteDoc("docs/plain.fm", 1);
    // What the backslash name would read as in the kit's form is left alone.
    WriteDoc("docs/back/slash.fm", 1);
    WriteDoc("docs/back?slash.fm", 1);
    for (const bool recurse : {false, true}) {
        SCOPED_TRACE(recurse);
        const Strings log = Convert("docs", recurse, true);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[1], recurse ? "4 documents found" : "3 documents found");
        const Strings groups = Groups(log);
        EXPECT_NE(std::find(groups.begin(), groups.end(),
                            "Converting document 'back?slash.fm' / Can't open the document"),
                  groups.end());
        const std::string folderLine = "Can't open folder '" + ShownName(root() / "docs/a?b") + "'";
        EXPECT_EQ(std::count(log.begin(), log.end(), folderLine), recurse ? 1 : 0);
        EXPECT_EQ(log.back(), recurse ? "3 of 4 documents (3 body pages) converted successfully"
                                      : "2 of 3 documents (2 body pages) converted successfully");
    }
    EXPECT_FALSE(fs::exists(root() / "docs/back\\slash.mif"));
    EXPECT_FALSE(fs::exists(root() / "docs/a\\b/in.mif"));
    CheckClean();
}
#endif

} // namespace
} // namespace e2e
