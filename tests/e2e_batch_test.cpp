// End-to-end batches of the real module inside hostsim: the log line by line, the walks,
// the status texts and the MIF files that the host wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "hostsim/core/params.h"
#include "hostsim/formats/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Batch : public E2eTest {};

TEST_F(Batch, LogOfConvertedSkippedAndUnopenableDocuments)
{
    WriteDoc("Reports/alpha.fm", 12);
    WriteDoc("Reports/beta.fm", 3);
    WriteFile("Reports/beta.mif", "an older MIF file\n");
    WriteFile("Reports/gamma.fm", "this is not a document\n");

    Strings log = Convert("Reports");
    EXPECT_EQ(lastExit, hostsim::kExitOk);
    fs::path folder = root() / "Reports";
    // The results dialog shows the log with slashes for backslashes.
    Strings expected = {
        "Counting documents...",
        "3 documents found",
        "Converting documents...",
        "Converting document 'alpha.fm'",
        "Document 'alpha.fm' (12 body pages) converted successfully",
        "Converting document 'beta.fm'",
        "File '" + ShownName(folder / "beta.mif") + "' already exists",
        "Converting document 'gamma.fm'",
        "Can't open the document",
        "1 of 3 documents (12 body pages) converted successfully",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(MifBodyPages(folder / "alpha.mif"), 12);
    EXPECT_EQ(ReadFile(folder / "beta.mif"), "an older MIF file\n");
    EXPECT_FALSE(fs::exists(folder / "gamma.mif"));
    EXPECT_EQ(host().documents().opened, 1);
    EXPECT_EQ(host().documents().closed, 1);
}

TEST_F(Batch, FolderWithoutDocuments)
{
    WriteFile("empty/notes.txt", "x");
    WriteFile("empty/old.mif", "x");
    Strings log = Convert("empty");
    EXPECT_EQ(log, (Strings{"Counting documents...", "0 documents found", "Converting documents...",
                            "0 of 0 documents (0 body pages) converted successfully"}));
    // While the results dialog is open the status still shows the converting walk's text.
    ASSERT_FALSE(host().dialogs().empty());
    const hostsim::DialogRecord& choose = host().dialogs().front();
    ASSERT_EQ(choose.resource, "choose");
    EXPECT_EQ(host().textHistory("choose", 9),
              (Strings{"Idle", "Counting documents...", "Converting documents...", "Idle"}));
}

TEST_F(Batch, WhichEntriesAreDocuments)
{
    for (const char* name : {"a.FM", "b.fm", "c.Fm", "d.fM"})
        WriteDoc(std::string("names/") + name, 1);
    for (const char* name : {"e.fmx", "ffm", "g.mif"})
        WriteFile(std::string("names/") + name, "not a document");
    // Only the path name's ending counts: a file called ".fm" is handed to the host.
    WriteFile("names/.fm", "not a document");
    Strings log = Convert("names");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "5 documents found");
    EXPECT_EQ(log[3], "Converting document '.fm'");
    EXPECT_EQ(log[4], "Can't open the document");
    EXPECT_EQ(log.back(), "4 of 5 documents (4 body pages) converted successfully");
    // Every MIF name ends in lower-case .mif, whatever the case of the FM file.
    for (const char* name : {"a.mif", "b.mif", "c.mif", "d.mif"})
        EXPECT_EQ(MifBodyPages(root() / "names" / name), 1) << name;
}

TEST_F(Batch, RecursionOffAndOn)
{
    // Names whose order is the same in byte order and without regard to case, so that
    // the listings of both platforms agree.
    WriteDoc("top/x.fm", 1);
    WriteDoc("top/sub/s.fm", 2);
    MakeFolder("top/Chapter.fm");

    // Recursion off: subfolders are not walked, and a folder named like a document is
    // handed to the host, which cannot open it.
    Strings off = Convert("top", false);
    EXPECT_EQ(off, (Strings{"Counting documents...", "2 documents found", "Converting documents...",
                            "Converting document 'Chapter.fm'", "Can't open the document",
                            "Converting document 'x.fm'",
                            "Document 'x.fm' (1 body page) converted successfully",
                            "1 of 2 documents (1 body page) converted successfully"}));
    EXPECT_FALSE(fs::exists(root() / "top/sub/s.mif"));

    // Recursion on: the folder is walked into; x.mif exists from the first batch.
    Load();
    Strings on = Convert("top", true);
    EXPECT_EQ(on, (Strings{"Counting documents...", "2 documents found", "Converting documents...",
                           "Converting document 's.fm'",
                           "Document 's.fm' (2 body pages) converted successfully",
                           "Converting document 'x.fm'",
                           "File '" + ShownName(root() / "top/x.mif") + "' already exists",
                           "1 of 2 documents (2 body pages) converted successfully"}));
    EXPECT_EQ(MifBodyPages(root() / "top/sub/s.mif"), 2);
}

// hostsim as the command line runs it keeps no value per folder or document: the batch and
// its log are the same, and the dialogs' records stay as small on any tree.
TEST_F(Batch, WithoutHistoryTheHostKeepsNothingPerFolder)
{
    for (int i = 0; i < 5; i++)
        WriteDoc("tree/f" + std::to_string(i) + "/d.fm", 1);
    auto values = [&] {
        size_t n = 0;
        for (const hostsim::DialogRecord& d : host().dialogs()) {
            for (const auto& [item, texts] : d.texts)
                n += texts.size();
            for (const auto& [item, enabled] : d.enabled)
                n += enabled.size();
            for (const auto& [item, states] : d.states)
                n += states.size();
        }
        return n;
    };
    const Strings kept = Convert("tree", true, true);
    EXPECT_GT(values(), 10u) << "a folder's and a document's texts at least";

    hostsim::HostOptions options;
    options.keepRecords = false;
    options.keepHistory = false;
    Load(std::move(options));
    EXPECT_EQ(Convert("tree", true, true), kept);
    EXPECT_EQ(lastExit, hostsim::kExitOk);
    EXPECT_EQ(values(), 0u);
    EXPECT_TRUE(host().openRecords().empty());
    EXPECT_TRUE(host().saveRecords().empty());
    EXPECT_EQ(kept.size(), 4u + 2 * 5);
}

TEST_F(Batch, DepthFirstOrderAndCurrentFolder)
{
    WriteDoc("A/a1.fm", 1);
    WriteDoc("A/m/s1.fm", 1);
    WriteDoc("A/z2.fm", 1);
    Strings log = Convert("A", true);
    Strings converted;
    for (const std::string& line : log) {
        if (line.rfind("Converting document '", 0) == 0)
            converted.push_back(line);
    }
    EXPECT_EQ(converted, (Strings{"Converting document 'a1.fm'", "Converting document 's1.fm'",
                                  "Converting document 'z2.fm'"}));
    // Item 11 shows the folder entered last, also while z2.fm is converted.
    EXPECT_EQ(host().textHistory("choose", 11),
              (Strings{"", ShownName(root() / "A"), ShownName(root() / "A/m"), ""}));
    EXPECT_EQ(host().textHistory("choose", 13), (Strings{"", "a1.fm", "s1.fm", "z2.fm", ""}));
}

TEST_F(Batch, CountingStatusEveryTenthDocument)
{
    for (int i = 0; i < 25; ++i)
        WriteFile("many/doc" + std::to_string(100 + i) + ".fm", "not a document");
    Strings log = Convert("many");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "25 documents found");
    Strings status = host().textHistory("choose", 9);
    Strings counting(status.begin(), status.begin() + 5);
    EXPECT_EQ(counting, (Strings{"Idle", "Counting documents...", "Counting documents... 0",
                                 "Counting documents... 10", "Counting documents... 20"}));
    EXPECT_EQ(status[5], "Converting documents...");
    // Every document fails, so every one shows the percentage of the first.
    for (size_t i = 6; i < status.size() - 1; ++i)
        EXPECT_EQ(status[i], "Converting documents... 4%") << i;
    EXPECT_EQ(status.size(), 6u + 25u + 1u);
}

TEST_F(Batch, ConvertingPercentagesRepeatAfterFailures)
{
    WriteFile("four/1.fm", "not a document");
    WriteFile("four/2.fm", "not a document");
    WriteDoc("four/3.fm", 1);
    WriteDoc("four/4.fm", 1);
    Convert("four");
    Strings status = host().textHistory("choose", 9);
    Strings converting(status.end() - 5, status.end() - 1);
    EXPECT_EQ(converting, (Strings{"Converting documents... 25%", "Converting documents... 25%",
                                   "Converting documents... 25%", "Converting documents... 50%"}));
}

TEST_F(Batch, PercentagesOfTheCount)
{
    struct Case {
        const char* name;
        int documents;    // in the folder itself, all convertible
        bool uncounted;   // one more in a subfolder that the counting walk cannot list
        Strings expected; // the first converting texts, in order
    } cases[] = {
        {"three", 3, false, {"33%", "66%", "100%"}},
        {"two hundred", 200, false, {"0%", "1%", "1%", "2%"}},
        {"one more than counted", 4, true, {"25%", "50%", "75%", "100%", "125%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = std::string("pct-") + std::to_string(c.documents);
        for (int i = 0; i < c.documents; ++i)
            WriteDoc(folder + "/d" + std::to_string(1000 + i) + ".fm", 1);
        hostsim::HostOptions options;
        if (c.uncounted) {
            // Listings: the Convert action's test, the counting walk (folder, then "z"
            // last in the listing), the converting walk.
            WriteDoc(folder + "/z/late.fm", 1);
            options.kitFaults.push_back({TV_KIT_FAULT_LISTING, 3});
        }
        hostsim::Host& h = Load(options);
        hostsim::ConvertRequest request;
        request.folder = (root() / folder).string();
        request.recurse = c.uncounted;
        EXPECT_EQ(h.convert(request), hostsim::kExitOk);
        Strings status = h.textHistory("choose", 9);
        auto first = std::find(status.begin(), status.end(), "Converting documents...");
        ASSERT_NE(first, status.end());
        Strings shown;
        for (auto it = first + 1; it != status.end() && shown.size() < c.expected.size(); ++it)
            shown.push_back(it->substr(std::string("Converting documents... ").size()));
        EXPECT_EQ(shown, c.expected);
    }
}

TEST_F(Batch, PageWords)
{
    WriteDoc("pages/a.fm", 0);
    WriteDoc("pages/b.fm", 1);
    Strings one = Convert("pages");
    EXPECT_EQ(one[4], "Document 'a.fm' (0 body pages) converted successfully");
    EXPECT_EQ(one[6], "Document 'b.fm' (1 body page) converted successfully");
    EXPECT_EQ(one.back(), "2 of 2 documents (1 body page) converted successfully");
}

TEST_F(Batch, OverwriteOption)
{
    WriteDoc("ow/Report.FM", 2);
    WriteFile("ow/Report.mif", "old");
    MakeFolder("ow/Other.mif");
    WriteDoc("ow/Other.fm", 1);

    // Overwrite off: the regular MIF file is kept; a folder of the MIF name does not
    // stop the conversion (the host's save then fails on it).
    Strings off = Convert("ow");
    EXPECT_EQ(off[3], "Converting document 'Other.fm'");
    EXPECT_EQ(off[4], "Can't save converted document");
    EXPECT_EQ(off[6], "File '" + ShownName(root() / "ow/Report.mif") + "' already exists");
    EXPECT_EQ(ReadFile(root() / "ow/Report.mif"), "old");

    Load();
    Strings on = Convert("ow", false, true);
    EXPECT_EQ(on[6], "Document 'Report.FM' (2 body pages) converted successfully");
    EXPECT_EQ(MifBodyPages(root() / "ow/Report.mif"), 2);
}

// What the module's lists make the host do. The open asks nothing, goes on past every
// condition that a document can have, shows no window, adds no recent file and refuses a
// non-document at once; the save writes MIF text with the body pages without asking, past
// the document's fonts and cross-references, and replaces an existing file without keeping
// a backup. (That the save is a copy, which leaves the document its own name, shows on the
// user's open document below.)
TEST_F(Batch, WhatTheOpenAndSaveListsMakeTheHostDo)
{
    using hostsim::DocFlag;
    WriteDoc("p/a.fm", 2,
             {DocFlag::OlderVersion, DocFlag::MissingFonts, DocFlag::Locked, DocFlag::MissingRefs,
              DocFlag::RecoveryFile, DocFlag::UnresolvedXrefs, DocFlag::StaleInsets});
    WriteFile("p/b.fm", "not a document\n");
    WriteDoc("p/c.fm", 1);
    WriteFile("p/c.mif", "an older MIF file\n");
    Strings log = Convert("p", false, true);
    EXPECT_EQ(log.back(), "2 of 3 documents (3 body pages) converted successfully");
    EXPECT_EQ(host().questions(), Strings{}) << "the host asked the user";

    std::map<std::string, const hostsim::OpenRecord*> opens;
    for (const hostsim::OpenRecord& r : host().openRecords())
        opens[r.path] = &r;
    struct OpenCase {
        const char* name;
        const char* outcome;
    } openCases[] = {
        {"a.fm", "opened"},
        {"b.fm", "not a document"}, // not "... the host would ask which filter to use"
        {"c.fm", "opened"},
    };
    ASSERT_EQ(opens.size(), std::size(openCases));
    for (const OpenCase& tc : openCases) {
        SCOPED_TRACE(tc.name);
        const auto it = opens.find(ModuleName(root() / "p" / tc.name));
        ASSERT_NE(it, opens.end());
        EXPECT_EQ(it->second->outcome, tc.outcome);
        EXPECT_FALSE(it->second->window) << "shown in a window";
        EXPECT_FALSE(it->second->recent) << "added to the recent files";
    }

    // Each save goes to the MIF name beside its FM file, never to the FM file.
    ASSERT_EQ(host().saveRecords().size(), 2u);
    struct SaveCase {
        const char* name;
        int bodyPages;
    } saveCases[] = {{"a.mif", 2}, {"c.mif", 1}};
    for (const SaveCase& tc : saveCases) {
        SCOPED_TRACE(tc.name);
        const fs::path mif = root() / "p" / tc.name;
        const auto record =
            std::find_if(host().saveRecords().begin(), host().saveRecords().end(),
                         [&](const hostsim::SaveRecord& r) { return r.path == ModuleName(mif); });
        ASSERT_NE(record, host().saveRecords().end());
        EXPECT_EQ(record->outcome, "saved as MIF");
        EXPECT_EQ(ReadFile(mif).rfind("<MIFFile ", 0), 0u) << "MIF text";
        EXPECT_EQ(MifBodyPages(mif), tc.bodyPages);
        EXPECT_FALSE(fs::exists(mif.string() + ".backup"));
    }
    EXPECT_FALSE(fs::exists(root() / "p/b.mif"));

    // The module changes values only: the lists it passes are the host's defaults entry for
    // entry, with the same properties in the same order and the same types, and the string
    // entries still without a string.
    struct ListCase {
        const char* name;
        const hostsim::ParamSnapshot& sent;
        std::vector<hostsim::DefaultParam> defaults;
    } lists[] = {
        {"open",
         host().openRecords()[0].params,
         {hostsim::kDefaultOpenParams.begin(), hostsim::kDefaultOpenParams.end()}},
        {"save",
         host().saveRecords()[0].params,
         {hostsim::kDefaultSaveParams.begin(), hostsim::kDefaultSaveParams.end()}},
    };
    for (const ListCase& tc : lists) {
        SCOPED_TRACE(tc.name);
        ASSERT_EQ(tc.sent.size(), tc.defaults.size());
        for (size_t i = 0; i < tc.sent.size(); i++) {
            SCOPED_TRACE("position " + std::to_string(i));
            EXPECT_EQ(tc.sent[i].property, tc.defaults[i].property);
            EXPECT_EQ(tc.sent[i].type, tc.defaults[i].type);
            EXPECT_FALSE(tc.sent[i].stringValue.has_value());
        }
    }
}

// A change that the host's list has no entry for (FindParam answers "absent"): sending the
// list would make the host do what its default says, so the host is not asked to open, or to
// save. Each list's first and last change.
TEST_F(Batch, AMissingListEntryAsksTheHostNothing)
{
    WriteDoc("m/a.fm", 1);
    const int32_t openChanges = 12; // FindParam calls 1-12: the open list; 13-20: the save list
    const struct Case {
        int call;
        int opens;
        const char* outcome;
    } cases[] = {
        {0, 1, "Document 'a.fm' (1 body page) converted successfully"},
        {1, 0, "Can't open the document"},
        {openChanges, 0, "Can't open the document"},
        {openChanges + 1, 1, "Can't save converted document"},
        {openChanges + 8, 1, "Can't save converted document"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.call);
        fs::remove(root() / "m/a.mif");
        hostsim::HostOptions options;
        if (tc.call > 0)
            options.faults.push_back({"FindParam", tc.call, false});
        hostsim::Host& h = Load(options);
        const Strings log = Convert("m");
        ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[4], tc.outcome);
        // A list is given up at its first missing entry.
        EXPECT_EQ(h.callCount("FindParam"), tc.call == 0 ? openChanges + 8 : tc.call);
        EXPECT_EQ(h.callCount("OpenDocument"), tc.opens);
        EXPECT_EQ(h.callCount("SaveDocument"), tc.call == 0 ? 1 : 0);
    }
}

TEST_F(Batch, DocumentThatWouldMakeTheHostAskIsStillOpened)
{
    // The open list allows the host to go on without asking the user.
    WriteDoc("ask/a.fm", 1, {hostsim::DocFlag::MissingFonts, hostsim::DocFlag::OlderVersion});
    Strings log = Convert("ask");
    EXPECT_EQ(log.back(), "1 of 1 documents (1 body page) converted successfully");
    EXPECT_TRUE(host().questions().empty());
}

TEST_F(Batch, SecondBatchInTheSameDialog)
{
    WriteDoc("twice/a.fm", 1);
    std::string folder = (root() / "twice").string();
    Load();
    std::string script = ChooseAndType(folder) + "click 14\n"
                                                 "click 2\n"
                                                 "click 14\n"
                                                 "click 2\n"
                                                 "click 15\n";
    EXPECT_EQ(host().runScript(script), hostsim::kExitOk)
        << ::testing::PrintToString(host().scriptErrors());
    ASSERT_EQ(host().resultsTexts().size(), 2u);
    EXPECT_EQ(Lines(host().resultsTexts()[1])[4],
              "File '" + ShownName(root() / "twice/a.mif") + "' already exists");
    // "Convert" is disabled for each whole batch and enabled again after it.
    EXPECT_EQ(host().enabledHistory("choose", 14), (std::vector<int32_t>{0, 1, 0, 1}));
}

// A document that the user has open in the host, with changes not saved: the host's open
// hands back that document, and the batch saves its MIF file from it (a copy: the document
// keeps its own name) but leaves it open and unchanged. Closing it would discard the changes.
TEST_F(Batch, TheUsersOpenDocumentStaysOpenAndChanged)
{
    const fs::path mine = WriteDoc("docs/mine.fm", 2);
    WriteDoc("docs/other.fm", 1);
    const fs::path before = WriteDoc("before.fm", 1);
    hostsim::HostOptions options;
    options.userDocuments = {before.string()}; // as with --open-document
    hostsim::Host& h = Load(options);
    hostsim::ConvertRequest request;
    request.folder = (root() / "docs").string();
    request.recurse = true;
    EXPECT_EQ(h.runScript("open " + hostsim::ScriptQuote(mine.string()) + "\n" +
                          hostsim::ConvertScript(request)),
              hostsim::kExitOk)
        << ::testing::PrintToString(h.scriptErrors());
    ASSERT_EQ(h.resultsTexts().size(), 1u);
    EXPECT_EQ(Lines(h.resultsTexts()[0]),
              (Strings{"Counting documents...", "2 documents found", "Converting documents...",
                       "Converting document 'mine.fm'",
                       "Document 'mine.fm' (2 body pages) converted successfully",
                       "Converting document 'other.fm'",
                       "Document 'other.fm' (1 body page) converted successfully",
                       "2 of 2 documents (3 body pages) converted successfully"}));
    EXPECT_EQ(MifBodyPages(root() / "docs/mine.mif"), 2);

    const std::vector<hostsim::OpenDocumentState> open = h.openDocuments();
    ASSERT_EQ(open.size(), 2u) << "the user's documents are still open";
    EXPECT_EQ(open[0].path, before.string());
    EXPECT_EQ(open[1].path, mine.string());
    for (const hostsim::OpenDocumentState& d : open) {
        EXPECT_TRUE(d.byUser) << d.path;
        EXPECT_TRUE(d.changed) << d.path << ": the user's changes are still there, not saved";
        for (const std::string& call : h.trace())
            EXPECT_NE(call.rfind("CloseObject(" + std::to_string(d.id) + ",", 0), 0u) << call;
    }
    EXPECT_EQ(h.documents().userClosed, 0);
    // The batch's own document is closed as before.
    EXPECT_EQ(h.documents().opened, 1);
    EXPECT_EQ(h.documents().closed, 1);
    ASSERT_EQ(h.openRecords().size(), 2u);
    EXPECT_EQ(h.openRecords()[0].outcome, "already open");
}

} // namespace
} // namespace e2e
