// End-to-end: the menu command, the converter dialog's alerts and items, and the
// module's registration, with the real module inside hostsim.
#include <gtest/gtest.h>

#include <algorithm>

#include "hostsim/formats/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

const char kHelpText[] =
    "Batch converter from FM files to MIF files by Brisquel.\n\nChoose folder containing FM "
    "files you want to convert to MIF files. For every FM file MIF file of same name will be "
    "created in the same folder. All FM files will remain unchanged.\n\nTo also convert FM "
    "files in all subfolders, check 'Recurse folders' check box. If you want to overwrite "
    "existing MIF files, check 'Overwrite existing MIF files'.";

const char kNotAccessible[] = "This folder can't be accessed. Please make sure you use slashes, "
                              "not backslashes, e.g. \"C:/My folder\"";

class Dialog : public E2eTest {};

TEST_F(Dialog, Registration)
{
    hostsim::Host& h = Load();
    const hostsim::Registration& r = h.registration();
    EXPECT_TRUE(r.registered);
    EXPECT_EQ(r.versionWord, 0x6000000);
    using Entry = std::pair<int32_t, std::string>;
    EXPECT_EQ(r.entries, (std::vector<Entry>{{2, "Brisquel TORVANE"}, {3, "Standard"}}));
}

TEST_F(Dialog, AlertsThatRefuseToStartABatch)
{
    WriteFile("file.txt", "x");
    struct Case {
        const char* name;
        std::string folder; // as typed
        std::string alert;
    } cases[] = {
        {"empty", "", "Please choose folder to convert."},
        {"missing", (root() / "no such folder").string(), kNotAccessible},
        {"a file", (root() / "file.txt").string(), kNotAccessible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostsim::Host& h = Load();
        hostsim::ConvertRequest request;
        request.folder = c.folder;
        EXPECT_EQ(h.convert(request), hostsim::kExitRefused);
        EXPECT_EQ(h.alerts(), Strings{c.alert});
        EXPECT_TRUE(h.resultsTexts().empty());
        EXPECT_EQ(h.callCount("OpenDocument"), 0);
        // The dialog stayed open after the alert: the user's "Cancel" closed it.
        ASSERT_EQ(h.dialogs().size(), 1u);
        EXPECT_TRUE(h.dialogs()[0].closed);
    }
}

TEST_F(Dialog, UnlistableFolder)
{
    // As root, permission bits do not stop a listing: the kit is made to fail instead.
    MakeFolder("locked");
    hostsim::HostOptions options;
    options.kitFaults.push_back({TV_KIT_FAULT_LISTING, 1});
    hostsim::Host& h = Load(options);
    hostsim::ConvertRequest request;
    request.folder = (root() / "locked").string();
    EXPECT_EQ(h.convert(request), hostsim::kExitRefused);
    EXPECT_EQ(h.alerts(), Strings{kNotAccessible});
}

TEST_F(Dialog, FolderTypedWithSlashesOrBackslashes)
{
    WriteDoc("Docs/Sub/a.fm", 1);
    for (bool backslashes : {false, true}) {
        SCOPED_TRACE(backslashes);
        hostsim::Host& h = Load();
        hostsim::ConvertRequest request;
        request.folder =
            backslashes ? ModuleName(root() / "Docs/Sub") : ShownName(root() / "Docs/Sub");
        request.overwrite = true;
        EXPECT_EQ(h.convert(request), hostsim::kExitOk);
        EXPECT_EQ(h.textHistory("choose", 11)[1], ShownName(root() / "Docs/Sub"));
    }
}

// Windows' "Copy as path" puts double quotes around the path. Where no name can hold one, a
// folder text wrapped in one pair is read without it; anything else with quotes is a name no
// folder has. On Linux a double quote is a name's own character: the text is read as typed,
// so a folder named with quotes is the one converted, never the folder without them.
TEST_F(Dialog, FolderPastedWithDoubleQuotes)
{
    WriteDoc("q/a.fm", 1);
    std::vector<std::string> mifs = {"q/a.mif"};
#ifndef _WIN32
    WriteDoc("\"q\"/b.fm", 1);
    mifs.push_back("\"q\"/b.mif");
    const fs::path saved = fs::current_path();
    fs::current_path(root()); // so that a name wrapped in quotes can be a folder's
#endif
    const std::string folder = ModuleName(root() / "q");
    const auto quoted = [](const std::string& text) {
        return std::string(1, '"').append(text).append(1, '"');
    };
    const struct Case {
        const char* name;
        std::string typed;
        std::string alert;     // none: a batch ran
        std::string converted; // the MIF file written, relative to root()
        std::string shown;     // the folder that the batch showed
    } cases[] = {
#ifdef _WIN32
        {"quoted", quoted(folder), "", "q/a.mif", ShownName(root() / "q")},
        {"quoted, with slashes", quoted(ShownName(root() / "q")), "", "q/a.mif",
         ShownName(root() / "q")},
        {"only the quotes", "\"\"", "Please choose folder to convert.", "", ""},
        {"an opening quote only", "\"" + folder, kNotAccessible, "", ""},
        {"a closing quote only", folder + "\"", kNotAccessible, "", ""},
        {"two pairs", quoted(quoted(folder)), kNotAccessible, "", ""},
        {"a quote inside", quoted(folder + "\"\\x"), kNotAccessible, "", ""},
#else
        {"quoted", quoted(folder), kNotAccessible, "", ""},
        {"a folder named with quotes", "\"q\"", "", "\"q\"/b.mif", "\"q\""},
        {"only the quotes", "\"\"", kNotAccessible, "", ""},
#endif
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        hostsim::Host& h = Load();
        hostsim::ConvertRequest request;
        request.folder = tc.typed;
        const int status = h.convert(request);
        if (tc.alert.empty()) {
            EXPECT_EQ(status, hostsim::kExitOk);
            EXPECT_EQ(h.alerts(), Strings{});
            const Strings shown = h.textHistory("choose", 11);
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(shown[1], tc.shown);
        } else {
            EXPECT_EQ(status, hostsim::kExitRefused);
            EXPECT_EQ(h.alerts(), Strings{tc.alert});
        }
        for (const std::string& mif : mifs) {
            EXPECT_EQ(fs::exists(root() / mif), tc.converted == mif) << mif;
            fs::remove(root() / mif);
        }
    }
#ifndef _WIN32
    fs::current_path(saved);
#endif
}

TEST_F(Dialog, MissingDialogResources)
{
    WriteDoc("d/a.fm", 1);
    {
        hostsim::HostOptions options;
        options.faults.push_back({"OpenDialogResource", 1, false});
        hostsim::Host& h = Load(options);
        h.runScript("choose \"Convert FM files to MIF files...\"\n");
        EXPECT_EQ(h.alerts(), Strings{"Unable to open the dialog resource 'choose'."});
        EXPECT_EQ(h.callCount("RunModalDialog"), 0);
        EXPECT_EQ(h.callCount("CloseObject"), 0);
    }
    {
        // Without the results dialog the batch still ends: the log is deleted unseen and
        // the converter dialog is reset.
        hostsim::HostOptions options;
        options.faults.push_back({"OpenDialogResource", 2, false});
        hostsim::Host& h = Load(options);
        hostsim::ConvertRequest request;
        request.folder = (root() / "d").string();
        h.convert(request);
        EXPECT_EQ(h.alerts(), Strings{"Unable to open the dialog resource 'results'."});
        EXPECT_EQ(h.textHistory("choose", 9).back(), "Idle");
        EXPECT_EQ(h.enabledHistory("choose", 14), (std::vector<int32_t>{0, 1}));
    }
}

TEST_F(Dialog, OpeningResetsTheStatusItems)
{
    hostsim::Host& h = Load();
    EXPECT_EQ(h.runScript("choose \"Convert FM files to MIF files...\"\nclick 15\n"),
              hostsim::kExitOk);
    ASSERT_EQ(h.dialogs().size(), 1u);
    const hostsim::DialogRecord& d = h.dialogs()[0];
    ASSERT_EQ(d.textsAtRun.size(), 1u);
    EXPECT_EQ(d.textsAtRun[0].at(9), "Idle");
    EXPECT_EQ(d.textsAtRun[0].at(11), "");
    EXPECT_EQ(d.textsAtRun[0].at(13), "");
    EXPECT_EQ(d.textsAtRun[0].at(2), "");
    EXPECT_EQ(d.runs, std::vector<int32_t>{1});
    EXPECT_TRUE(d.closed);
}

TEST_F(Dialog, HelpAndOtherItemsKeepTheDialogOpen)
{
    hostsim::Host& h = Load();
    // A label, another dialog number, and a third argument change nothing.
    EXPECT_EQ(h.runScript("choose \"Convert FM files to MIF files...\"\n"
                          "click 16\nclick 4\nclick 9\nevent 1 7\nevent 7 14\nevent 1 12 99999\n"
                          "expect dialog 1\nclick 15\nexpect dialog none\n"),
              hostsim::kExitOk)
        << ::testing::PrintToString(h.scriptErrors());
    EXPECT_EQ(h.alerts(), Strings{kHelpText});
    // One alert of kind 2, for the one "Help".
    Strings shown;
    for (const std::string& line : h.trace()) {
        if (line.rfind("ShowAlert(", 0) == 0)
            shown.push_back(line);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].ends_with("\", 2) -> 1")) << shown[0];
    // The help names the check boxes by the labels that the dialog shows, without their
    // mnemonic ampersands.
    ASSERT_EQ(h.dialogs().size(), 1u);
    ASSERT_EQ(h.dialogs()[0].textsAtRun.size(), 1u);
    for (int32_t item : {4, 5}) {
        std::string label = h.dialogs()[0].textsAtRun[0].at(item);
        label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
        SCOPED_TRACE(label);
        EXPECT_FALSE(label.empty());
        EXPECT_NE(h.alerts()[0].find("'" + label + "'"), std::string::npos);
    }
}

TEST_F(Dialog, ChooserWritesTheFolderWithSlashes)
{
    WriteDoc("picked/a.fm", 1);
    hostsim::Host& h = Load();
    std::string picked = ModuleName(root() / "picked");
    EXPECT_EQ(h.runScript("choose \"Convert FM files to MIF files...\"\n"
                          "answer " +
                          hostsim::ScriptQuote(picked) +
                          "\n"
                          "click 3\n"
                          "answer cancel\n"
                          "click 3\n"
                          "click 14\n"
                          "click 2\n"
                          "click 15\n"),
              hostsim::kExitOk)
        << ::testing::PrintToString(h.scriptErrors());
    EXPECT_EQ(h.textHistory("choose", 2), Strings{ShownName(root() / "picked")});
    ASSERT_EQ(h.resultsTexts().size(), 1u);
    EXPECT_EQ(Lines(h.resultsTexts()[0]).back(),
              "1 of 1 documents (1 body page) converted successfully");
}

TEST_F(Dialog, KeysOfTheHeadlessFace)
{
    // Return presses the default button "Convert" (here: an empty folder, so an alert), Esc
    // the cancelling button "Cancel", which closes the idle dialog; the trace shows both
    // events at depth 1.
    hostsim::Host& h = Load();
    EXPECT_EQ(h.runScript(ChooseAndType("") + "key RETURN\nkey ESC\nexpect dialog none\n"),
              hostsim::kExitOk)
        << ::testing::PrintToString(h.scriptErrors());
    EXPECT_EQ(h.alerts(), Strings{"Please choose folder to convert."});
    Strings events;
    for (const std::string& line : h.trace()) {
        if (line.rfind("DialogEvent(", 0) == 0)
            events.push_back(line);
    }
    EXPECT_EQ(events, (Strings{"DialogEvent(1, 14, 0) depth 1", "DialogEvent(1, 15, 0) depth 1"}));
    EXPECT_EQ(h.runScript(ChooseAndType("") + "key TAB\nclick 15\n"), hostsim::kExitScriptFailed);
}

TEST_F(Dialog, ConvertWhileABatchRunsStartsNoSecondBatch)
{
    // The host fails to disable "Convert", so a click on it reaches the module while the
    // batch runs. The batch goes on alone, and its log is whole and deleted at its end.
    WriteDoc("d/a.fm", 1);
    WriteDoc("d/b.fm", 2);
    hostsim::HostOptions o;
    o.faults.push_back(*hostsim::Fault::parse("SetIntProperty:1"));
    hostsim::Host& h = Load(o);
    EXPECT_EQ(h.runScript("on call OpenDocument 1 click 14\n" + ChooseAndType(root() / "d") +
                          "click 14\nclick 2\nclick 15\n"),
              hostsim::kExitOk)
        << ::testing::PrintToString(h.scriptErrors());
    // The click reached the module, which kept the dialog open: once for it, once for the
    // click that started the batch.
    EXPECT_EQ(h.callCount("SetEventResult"), 2);
    ASSERT_EQ(h.resultsTexts().size(), 1u);
    const Strings log = Lines(h.resultsTexts()[0]);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Counting documents..."), 1);
    EXPECT_EQ(log.back(), "2 of 2 documents (3 body pages) converted successfully");
    EXPECT_EQ(h.saveRecords().size(), 2u);
}

} // namespace
} // namespace e2e
