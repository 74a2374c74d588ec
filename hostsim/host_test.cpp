// The host with a small probe module (test/probe_module.cpp): loading and registration,
// menus, dialogs built from the module's resources, modal runs and the closing rule, the
// scripted user and its triggers, documents and the meanings of the parameter lists,
// fault injection and leak detection; and the words of the fault and menu options.
#include "hostsim/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "hostsim/core/params.h"
#include "hostsim/formats/document.h"
#include "hostsim/formats/script.h"
#include "hostsim/platform/platform.h"
#include "tests/main/scratch.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

std::string ProbePath()
{
    const char* bin = std::getenv("TORVANE_BIN_DIR");
    const std::string dir = bin != nullptr ? bin : platform::ExecutableDirectory();
#ifdef _WIN32
    return dir + "\\hostsim_probe_module.dll";
#else
    return dir + "/libhostsim_probe_module.so";
#endif
}

bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& l : lines) {
        if (l.find(part) != std::string::npos)
            return true;
    }
    return false;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        dir_ = torvane_test::ScratchFolder(
            "hostsim-host-test-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        host_.reset();
        fs::remove_all(dir_);
    }

    Host& Load(HostOptions options = {})
    {
        options.modulePath = ProbePath();
        host_ = std::make_unique<Host>(std::move(options));
        EXPECT_TRUE(host_->load()) << host_->loadError();
        return *host_;
    }

    // A document of hostsim's format in the test's folder.
    std::string Doc(const std::string& name, int bodyPages, std::vector<DocFlag> flags = {})
    {
        DocumentData d;
        d.title = name;
        d.flags = std::move(flags);
        d.pages.push_back({PageKind::Master, "Right", {"m"}});
        for (int i = 0; i < bodyPages; i++)
            d.pages.push_back({PageKind::Body, "", {"page " + std::to_string(i + 1)}});
        const fs::path p = dir_ / name;
        EXPECT_TRUE(WriteDocumentFile(p.string(), d));
        return p.string();
    }

    fs::path dir_;
    std::unique_ptr<Host> host_;
};

// The words of the options --fault, --kit-fault and --menu.
TEST(Options, FaultsKitFaultsAndMenus)
{
    const auto f = Fault::parse("OpenDocument:3");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->operation, "OpenDocument");
    EXPECT_EQ(f->call, 3);
    EXPECT_FALSE(f->andLater);
    EXPECT_TRUE(Fault::parse("CloseObject:1+")->andLater);
    for (const char* bad : {"OpenDocument", "OpenDocument:0", "OpenDocument:x", "Nothing:1",
                            "FreeParams:1", "ReleaseMemory:2", ":1", "OpenDocument:-1"})
        EXPECT_FALSE(Fault::parse(bad)) << bad;

    EXPECT_EQ(KitFault::parse("alloc:5")->kind, TV_KIT_FAULT_ALLOC);
    EXPECT_EQ(KitFault::parse("channel:1")->kind, TV_KIT_FAULT_CHANNEL);
    EXPECT_EQ(KitFault::parse("3:2")->n, 2);
    EXPECT_FALSE(KitFault::parse("memory:1"));
    EXPECT_FALSE(KitFault::parse("path:-1"));

    EXPECT_FALSE(MenuSetup::parse("missing")->exists);
    EXPECT_TRUE(MenuSetup::parse("empty")->items.empty());
    EXPECT_EQ(MenuSetup::parse("ends-with-separator")->items.back(), "Separator1");
    const auto all = MenuSetup::parse("all-separators");
    EXPECT_EQ(std::count_if(all->items.begin(), all->items.end(),
                            [](const std::string& s) { return s.rfind("Separator", 0) == 0; }),
              9);
    EXPECT_EQ(MenuSetup::parse("Open, Separator3 ,Print")->items,
              (std::vector<std::string>{"Open", "Separator3", "Print"}));
    EXPECT_FALSE(MenuSetup::parse("Open,,Print"));
    EXPECT_FALSE(MenuSetup::parse(""));
}

TEST_F(HostTest, LoadsRegistersAndInitializes)
{
    Host& h = Load();
    EXPECT_EQ(h.exitStatus(), kExitOk);
    EXPECT_TRUE(h.registration().registered);
    EXPECT_EQ(h.registration().versionWord, 0x6000000);
    EXPECT_EQ(h.registration().entries,
              (std::vector<std::pair<int32_t, std::string>>{{2, "Probe"}, {3, "Standard"}}));
    const auto menu = h.utilitiesMenu();
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.back().label, "Probe...");
    EXPECT_EQ(menu.back().name, "probe");
    EXPECT_EQ(menu.back().command, 1);
    EXPECT_EQ(h.menuText(), "Spelling...\nWord Count...\nDocument Statistics...\nProbe...\n");
    ASSERT_GE(h.trace().size(), 3u);
    EXPECT_EQ(
        h.trace()[0].rfind("RegisterClient(callbacks, 100663296, [2:\"Probe\" 3:\"Standard\"])"
                           " -> 0",
                           0),
        0u)
        << h.trace()[0];
    EXPECT_EQ(h.trace()[1], "SetHostSwitch(8, 1) -> 1");
    EXPECT_EQ(h.trace()[2],
              "GetNamedObject(0, 55, \"UtilitiesMenu\") -> " + std::to_string(0x37000001u));
    EXPECT_EQ(h.callCount("AddMenuCommand"), 1);
}

TEST_F(HostTest, ReportsWhatKeepsAModuleFromLoading)
{
    HostOptions none;
    none.modulePath = (dir_ / "none.so").string();
    Host missing(none);
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.loadError().empty());
    EXPECT_EQ(missing.runScript("choose x\n"), kExitUsage);

    HostOptions refused;
    refused.modulePath = ProbePath();
    refused.faults.push_back(*Fault::parse("RegisterClient:1"));
    Host h(refused);
    EXPECT_FALSE(h.load());
    EXPECT_EQ(h.loadError(), "F_ApiClientInit returned -1");

    Host& loaded = Load();
    HostOptions again;
    again.modulePath = ProbePath();
    Host second(again);
    EXPECT_FALSE(second.load()) << "one module connection per process";
    EXPECT_TRUE(loaded.registration().registered);
}

TEST_F(HostTest, MenuSetups)
{
    HostOptions missing;
    missing.menu = *MenuSetup::parse("missing");
    Host& h = Load(missing);
    EXPECT_TRUE(h.utilitiesMenu().empty());
    EXPECT_TRUE(Contains(h.trace(), "AddMenuCommand(1, 0, \"probe\", \"Probe...\", \"\") -> 0"));
    EXPECT_EQ(h.runScript("choose Probe...\n"), kExitScriptFailed);
    EXPECT_TRUE(Contains(h.scriptErrors(), "no menu command has that name or label"));

    HostOptions custom;
    custom.menu = *MenuSetup::parse("Open,Separator2,Print");
    Host& c = Load(custom);
    const auto lines = c.utilitiesMenu();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].separator);
    EXPECT_EQ(lines[1].name, "Separator2");
    EXPECT_EQ(c.menuText(), "Open\n---- Separator2\nPrint\nProbe...\n");
    EXPECT_EQ(c.runScript("choose Print\n"), kExitOk) << "the host's own commands do nothing";
}

TEST_F(HostTest, BuildsTheDialogFromTheModulesResources)
{
    Host& h = Load();
    EXPECT_EQ(h.runScript("choose probe\n"
                          "expect dialog 1\n"
                          "expect text 0 \"Probe\"\n"
                          "expect text 2 \"&Batch lists\"\n"
                          "expect state 2 0\n"
                          "expect enabled 6 0\n"
                          "expect enabled 3 1\n"
                          "click 4\n"
                          "expect dialog none\n"),
              kExitOk)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    ASSERT_EQ(h.dialogs().size(), 1u);
    const DialogRecord& d = h.dialogs()[0];
    EXPECT_EQ(d.resource, "probe");
    EXPECT_EQ(d.runs, std::vector<int32_t>{1});
    EXPECT_TRUE(d.closed);
    EXPECT_EQ(h.textHistory("PROBE", 1), std::vector<std::string>{"closing"});
    EXPECT_FALSE(h.modalDialogOpen());
    EXPECT_EQ(h.openDialogs(), 0);
    EXPECT_TRUE(h.faults().empty());
}

TEST_F(HostTest, ActionsThatCannotBeCarriedOutEndTheRun)
{
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"choose probe\nclick 5\n", "the script ended while dialog 1 (\"probe\") was open"},
        {"choose probe\nclick 6\n", "item 6 is disabled and gets no event"},
        {"choose probe\nclick 0\n", "item 0 is not a button, check box or text box"},
        {"choose probe\ntype 3 x\n", "item 3 is not a text box"},
        {"choose probe\ntick 3\n", "item 3 is not a check box"},
        {"choose probe\nclick 17\n", "dialog 1 has no item 17"},
        {"choose probe\nchoose probe\n", "a modal dialog is open"},
        {"click 3\n", "no modal dialog is open"},
        {"choose probe\nexpect text 0 \"Other\"\n", "the item shows \"Probe\""},
        {"choose probe\nexpect alert x\n", "no alert was shown"},
        {"choose probe\nfly\n", "script line 2: unknown action 'fly'"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.script);
        Host& h = Load();
        EXPECT_EQ(h.runScript(tc.script), kExitScriptFailed);
        EXPECT_TRUE(Contains(h.scriptErrors(), tc.error))
            << (h.scriptErrors().empty() ? "no error" : h.scriptErrors().front());
        EXPECT_FALSE(h.modalDialogOpen()) << "the run never hangs in a dialog";
        EXPECT_EQ(h.openDialogs(), 0);
        host_.reset();
    }
}

TEST_F(HostTest, OpensAndSavesAsMifWithTheBatchLists)
{
    const std::string fm = Doc("report.FM", 3, {DocFlag::MissingFonts, DocFlag::OlderVersion});
    const std::string before = ReadAll(fm);
    Host& h = Load();
    EXPECT_EQ(h.runScript("choose probe\ntype 1 " + ScriptQuote(fm) +
                          "\ntick 2\nclick 3\nexpect text 1 \"saved 3\"\nclick 4\n"),
              kExitOk)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    const fs::path mif = dir_ / "report.mif";
    const std::string text = ReadAll(mif);
    EXPECT_EQ(text.rfind("<MIFFile ", 0), 0u);
    size_t bodies = 0;
    for (size_t at = text.find("<PageType BodyPage>"); at != std::string::npos;
         at = text.find("<PageType BodyPage>", at + 1))
        ++bodies;
    EXPECT_EQ(bodies, 3u);
    EXPECT_EQ(ReadAll(fm), before) << "the FM file is never written";

    const DocumentCounts& n = h.documents();
    EXPECT_EQ(n.openCalls, 1);
    EXPECT_EQ(n.opened, 1);
    EXPECT_EQ(n.closed, 1);
    EXPECT_EQ(n.saved, 1);
    EXPECT_EQ(n.openNow, 0);
    EXPECT_EQ(n.maxOpen, 1);
    ASSERT_EQ(h.openRecords().size(), 1u);
    EXPECT_EQ(h.openRecords()[0].outcome, "opened");
    EXPECT_EQ(h.openRecords()[0].params.size(), 42u);
    EXPECT_EQ(IntParam(h.openRecords()[0].params, 5), 0);
    EXPECT_EQ(IntParam(h.openRecords()[0].params, 24), 11);
    ASSERT_EQ(h.saveRecords().size(), 1u);
    EXPECT_EQ(h.saveRecords()[0].outcome, "saved as MIF");
    EXPECT_EQ(IntParam(h.saveRecords()[0].params, 17), 7);
    EXPECT_EQ(h.liveAllocations(), 0u);
    EXPECT_TRUE(h.questions().empty());
    EXPECT_TRUE(h.faults().empty());
}

#ifndef _WIN32
// The save writes only a regular file of the name alone, never follows a link at the name
// (to a file, a device or nowhere) and never waits on a pipe.
TEST_F(HostTest, SaveWritesOnlyRegularFilesAndNeverBlocks)
{
    const std::string fm = Doc("a.fm", 1);
    ASSERT_EQ(mkfifo((dir_ / "pipe.mif").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir_ / "device.mif");
    fs::create_directory(dir_ / "folder.mif");
    std::ofstream(dir_ / "target.txt") << "old";
    fs::create_symlink(dir_ / "target.txt", dir_ / "link.mif");
    fs::create_symlink(dir_ / "made.txt", dir_ / "dangling.mif");
    std::ofstream(dir_ / "shared.txt") << "shared";
    fs::create_hard_link(dir_ / "shared.txt", dir_ / "hard.mif");
    std::ofstream(dir_ / "plain.mif") << "old";
    const struct {
        const char* target;
        const char* shown;
        const char* outcome;
    } cases[] = {
        {"pipe.mif", "not saved 1", "cannot open the file"}, // no reader: refused at once
        {"device.mif", "not saved 1", "a link, not followed"},
        {"/dev/null", "not saved 1", "not a regular file"},
        {"folder.mif", "not saved 1", "the target is a folder"},
        {"link.mif", "not saved 1", "a link, not followed"},
        {"dangling.mif", "not saved 1", "a link, not followed"},
        {"hard.mif", "not saved 1", "a file with further names"},
        {"plain.mif", "saved 1", "saved as MIF"},
        {"fresh.mif", "saved 1", "saved as MIF"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.target);
        Host& h = Load();
        const std::string request = fm + "|to=" + (dir_ / tc.target).string();
        EXPECT_EQ(h.runScript("choose probe\ntype 1 " + ScriptQuote(request) +
                              "\ntick 2\nclick 3\nexpect text 1 " + ScriptQuote(tc.shown) +
                              "\nclick 4\n"),
                  kExitOk)
            << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
        ASSERT_EQ(h.saveRecords().size(), 1u);
        EXPECT_EQ(h.saveRecords()[0].outcome, tc.outcome);
        host_.reset();
    }
    EXPECT_EQ(ReadAll(dir_ / "target.txt"), "old");
    EXPECT_EQ(ReadAll(dir_ / "shared.txt"), "shared");
    EXPECT_FALSE(fs::exists(dir_ / "made.txt"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.mif"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.mif"));
    EXPECT_EQ(ReadAll(dir_ / "plain.mif").rfind("<MIFFile ", 0), 0u);
    EXPECT_EQ(ReadAll(dir_ / "fresh.mif").rfind("<MIFFile ", 0), 0u);
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe.mif"));
}

// A save beside the document goes only into the folder that the document was read from: one
// swapped for a link since (the names exchanged at once) leads elsewhere, also right after a
// save into it by that name, and the save fails without writing there. A save that names
// another folder is not held to it.
TEST_F(HostTest, SaveBesideTheDocumentOnlyIntoItsOwnFolder)
{
    fs::create_directory(dir_ / "docs");
    const std::string fm = Doc("docs/a.fm", 1);
    fs::create_directory(dir_ / "other");
    Doc("other/a.fm", 2);
    fs::create_directory_symlink(dir_ / "other", dir_ / "link");
    HostOptions options;
    options.inspect = [&](const std::string& name, void*) {
        if (name == "exchange")
            renameat2(AT_FDCWD, (dir_ / "docs").c_str(), AT_FDCWD, (dir_ / "link").c_str(),
                      RENAME_EXCHANGE);
    };
    Host& h = Load(options);
    // Opened and kept open; after the exchange the open hands back the same document.
    EXPECT_EQ(h.runScript("choose probe\ntype 1 " + ScriptQuote(fm + "|keep") +
                          "\ntick 2\nclick 3\nexpect text 1 \"saved 1\"\ninspect exchange\n"
                          // The folder's name, as the first save held it, now leads elsewhere.
                          "type 1 " +
                          ScriptQuote(fm + "|to=" + (dir_ / "docs" / "b.mif").string() + ",keep") +
                          "\nclick 3\nexpect text 1 \"not saved 1 (already open)\"\n"
                          "type 1 " +
                          ScriptQuote(fm + "|to=" + (dir_ / "elsewhere.mif").string() + ",keep") +
                          "\nclick 3\nexpect text 1 \"saved 1 (already open)\"\n"
                          "type 1 " +
                          ScriptQuote(fm) +
                          "\nclick 3\nexpect text 1 \"not saved 1 (already open)\"\nclick 4\n"),
              kExitOk)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    ASSERT_TRUE(fs::is_symlink(dir_ / "docs"));
    ASSERT_EQ(h.saveRecords().size(), 4u);
    EXPECT_EQ(h.saveRecords()[1].outcome, "the folder was replaced");
    EXPECT_EQ(h.saveRecords()[3].outcome, "the folder was replaced");
    EXPECT_FALSE(fs::exists(dir_ / "other/b.mif"));
    EXPECT_FALSE(fs::exists(dir_ / "link/b.mif"));
    EXPECT_FALSE(fs::exists(dir_ / "other/a.mif"));
    EXPECT_TRUE(fs::exists(dir_ / "link/a.mif")); // the first save, in the real folder
    EXPECT_TRUE(fs::exists(dir_ / "elsewhere.mif"));
}
#endif

// The user's own documents: opened with the script's `open` or HostOptions::userDocuments,
// marked changed, and the user's to close. The module's open of one hands back the open
// document, and the return list says that it was already open; a MIF copy leaves the
// document its own name and its changes.
TEST_F(HostTest, TheUsersOpenDocuments)
{
    const std::string fm = Doc("mine.fm", 2, {DocFlag::Locked});
    const std::string other = Doc("other.fm", 1);
    Host& h = Load();
    EXPECT_EQ(h.runScript("open " + ScriptQuote(fm) + "\nchoose probe\ntype 1 " +
                          ScriptQuote(fm + "|keep") +
                          "\ntick 2\nclick 3\nexpect text 1 \"saved 2 (already open)\"\n"
                          "type 1 " +
                          ScriptQuote(other + "|keep") +
                          "\nclick 3\nexpect text 1 \"saved 1\"\nclick 4\n"),
              kExitModuleFault)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    // The module's document left open is a fault; the user's is not.
    ASSERT_EQ(h.faults().size(), 1u);
    EXPECT_NE(h.faults()[0].find("other.fm"), std::string::npos) << h.faults()[0];
    ASSERT_EQ(h.openRecords().size(), 2u);
    EXPECT_EQ(h.openRecords()[0].outcome, "already open");
    const std::vector<OpenDocumentState> open = h.openDocuments();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].path, fm);
    EXPECT_TRUE(open[0].byUser);
    EXPECT_TRUE(open[0].changed);
    EXPECT_FALSE(open[1].byUser);
    EXPECT_FALSE(open[1].changed);
    EXPECT_EQ(ReadAll(dir_ / "mine.mif").rfind("<MIFFile ", 0), 0u);
    const DocumentCounts& n = h.documents();
    EXPECT_EQ(n.userOpened, 1);
    EXPECT_EQ(n.opened, 1) << "the user's document is not the module's";
    EXPECT_EQ(n.openNow, 1);
    EXPECT_EQ(n.userClosed, 0);
    host_.reset();

    // Opened before the run; a module that closes it is counted.
    HostOptions options;
    options.userDocuments = {fm};
    Host& again = Load(options);
    ASSERT_EQ(again.openDocuments().size(), 1u);
    EXPECT_TRUE(again.openDocuments()[0].changed);
    EXPECT_EQ(again.runScript("choose probe\ntype 1 " + ScriptQuote(fm) +
                              "\ntick 2\nclick 3\nexpect text 1 \"saved 2 (already open)\"\n"
                              "click 4\n"),
              kExitOk)
        << (again.scriptErrors().empty() ? "" : again.scriptErrors().front());
    EXPECT_TRUE(again.openDocuments().empty());
    EXPECT_EQ(again.documents().userClosed, 1);
    EXPECT_EQ(again.documents().closed, 0);
    EXPECT_EQ(again.documents().openNow, 0);
    EXPECT_TRUE(again.faults().empty());
    host_.reset();

    // What the user cannot open.
    options.userDocuments = {(dir_ / "missing.fm").string()};
    options.modulePath = ProbePath();
    Host missing(options);
    EXPECT_FALSE(missing.load());
    EXPECT_NE(missing.loadError().find("no such file"), std::string::npos) << missing.loadError();
    Host& h3 = Load();
    EXPECT_EQ(h3.runScript("choose probe\nopen " + ScriptQuote(fm) + "\n"), kExitScriptFailed);
    EXPECT_TRUE(Contains(h3.scriptErrors(), "a modal dialog is open"));
    host_.reset();
    Host& h4 = Load();
    EXPECT_EQ(h4.runScript("open " + ScriptQuote((dir_ / "missing.fm").string()) + "\n"),
              kExitScriptFailed);
    EXPECT_TRUE(Contains(h4.scriptErrors(), "no such file"));
}

// Each row starts from the batch's lists and changes one thing; hostsim's meanings of the
// properties decide the outcome.
TEST_F(HostTest, TheListsDecideWhatTheHostDoes)
{
    const struct {
        const char* name;
        std::vector<DocFlag> flags;
        std::string changes; // after the path's "|"
        bool existingMif;
        const char* shown;       // item 1 afterwards
        const char* openOutcome; // of the open
        const char* saveOutcome; // of the save, when there was one
        bool question;           // the host asked the user something
    } cases[] = {
        {"batch lists", {DocFlag::Locked}, "", false, "saved 2", "opened", "saved as MIF", false},
        {"show dialogs",
         {},
         "o5=1",
         false,
         "cannot open",
         "the open dialog was cancelled",
         "",
         true},
        {"locked, not waived",
         {DocFlag::Locked},
         "o22=0",
         false,
         "cannot open",
         "the host would ask: locked",
         "",
         false},
        {"fonts, not waived on save",
         {DocFlag::MissingFonts},
         "s21=0",
         false,
         "not saved 2",
         "opened",
         "the host would ask: missing-fonts",
         false},
        {"xrefs, not waived on save",
         {DocFlag::UnresolvedXrefs},
         "s19=0",
         false,
         "not saved 2",
         "opened",
         "the host would ask: unresolved-xrefs",
         false},
        {"interactive save",
         {},
         "s1=0",
         false,
         "not saved 2",
         "opened",
         "the save dialog was cancelled",
         true},
        {"document format",
         {},
         "s6=2",
         false,
         "saved 2",
         "opened",
         "saved as a hostsim document",
         false},
        {"plain text", {}, "s6=3", false, "saved 2", "opened", "saved as plain text", false},
        {"existing target, ask",
         {},
         "s17=0",
         true,
         "not saved 2",
         "opened",
         "the host would ask: replace the existing file",
         false},
        {"existing target, replace", {}, "", true, "saved 2", "opened", "saved as MIF", false},
        {"read-only",
         {},
         "o2=1",
         false,
         "not saved 2",
         "opened",
         "the document is read-only",
         false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string fm = Doc("a.fm", 2, tc.flags);
        fs::remove(dir_ / "a.mif");
        if (tc.existingMif)
            std::ofstream(dir_ / "a.mif") << "old";
        Host& h = Load();
        const std::string item = fm + (tc.changes.empty() ? "" : "|" + tc.changes);
        EXPECT_EQ(h.runScript("choose probe\ntype 1 " + ScriptQuote(item) +
                              "\ntick 2\nclick 3\n"
                              "expect text 1 " +
                              ScriptQuote(tc.shown) + "\nclick 4\n"),
                  kExitOk)
            << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
        ASSERT_EQ(h.openRecords().size(), 1u);
        EXPECT_EQ(h.openRecords()[0].outcome, tc.openOutcome);
        if (*tc.saveOutcome != '\0') {
            ASSERT_EQ(h.saveRecords().size(), 1u);
            EXPECT_EQ(h.saveRecords()[0].outcome, tc.saveOutcome);
        }
        EXPECT_EQ(h.questions().empty(), !tc.question);
        EXPECT_EQ(h.documents().openNow, 0);
        EXPECT_TRUE(h.faults().empty());
        host_.reset();
    }
}

// The host's default lists, unchanged or with a few changes: an open that shows the open
// dialog and stops at every condition of a document, and a save that shows the save dialog,
// writes hostsim's own format with the body pages, asks before replacing a file, makes no
// backup and leaves the document its name.
TEST_F(HostTest, TheDefaultListsOpenAndSaveAsAPersonWould)
{
    struct Case {
        std::string name;
        std::vector<DocFlag> flags;
        std::string changes; // after the path's "|"
        bool existingMif;
        std::string openOutcome;
        std::string saveOutcome;      // empty: no save
        bool question;                // the host asked the user something
        bool notADocument = false;    // a text file in place of the document
        bool windowAndRecent = false; // the open shows a window and adds to the recent files
        bool backup = false;          // the existing target is kept as a.mif.backup
    };
    std::vector<Case> cases = {
        // The open
        {"unchanged", {}, "", false, "the open dialog was cancelled", "", true},
        {"not a document",
         {},
         "o5=0",
         false,
         "not a document, and the host would ask which filter to use",
         "",
         false,
         true},
        {"no dialog", {}, "o5=0", false, "opened", "the save dialog was cancelled", true},
        {"window and recent files, asked for",
         {},
         "o5=0,o29=1,o30=1",
         false,
         "opened",
         "the save dialog was cancelled",
         true,
         false,
         true},
        // The save, once it does not ask
        {"no save dialog", {}, "o5=0,s1=1", false, "opened", "saved as a hostsim document", false},
        {"existing target",
         {},
         "o5=0,s1=1",
         true,
         "opened",
         "the host would ask: replace the existing file",
         false},
        {"existing target, replaced",
         {},
         "o5=0,s1=1,s17=7",
         true,
         "opened",
         "saved as a hostsim document",
         false},
        // The backup frees the name between the save's first try at a new file and the write.
        {"existing target, replaced after a backup",
         {},
         "o5=0,s1=1,s17=7,s2=1",
         true,
         "opened",
         "saved as a hostsim document",
         false,
         false,
         false,
         true},
        {"missing fonts on save",
         {DocFlag::MissingFonts},
         "o5=0,o20=1,s1=1",
         false,
         "opened",
         "the host would ask: missing-fonts",
         false},
        {"unresolved cross-references on save",
         {DocFlag::UnresolvedXrefs},
         "o5=0,o28=1,s1=1",
         false,
         "opened",
         "the host would ask: unresolved-xrefs",
         false},
    };
    // Every condition of a document stops the open without its dialog: the host would ask.
    for (const DocFlag flag :
         {DocFlag::OlderVersion, DocFlag::MissingFonts, DocFlag::Locked, DocFlag::MissingRefs,
          DocFlag::RecoveryFile, DocFlag::UnresolvedXrefs, DocFlag::StaleInsets}) {
        const std::string name(FlagName(flag));
        cases.push_back({name, {flag}, "o5=0", false, "the host would ask: " + name, "", false});
    }
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const std::string fm = Doc("a.fm", 2, tc.flags);
        if (tc.notADocument)
            std::ofstream(fm) << "plain text\n";
        fs::remove(dir_ / "a.mif");
        fs::remove(dir_ / "a.mif.backup");
        if (tc.existingMif)
            std::ofstream(dir_ / "a.mif") << "old";
        Host& h = Load();
        const std::string item = fm + (tc.changes.empty() ? "" : "|" + tc.changes);
        EXPECT_EQ(h.runScript("choose probe\ntype 1 " + ScriptQuote(item) + "\nclick 3\nclick 4\n"),
                  kExitOk)
            << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
        ASSERT_EQ(h.openRecords().size(), 1u);
        const OpenRecord& open = h.openRecords()[0];
        EXPECT_EQ(open.params.size(), kDefaultOpenParams.size()) << "the host's whole list";
        EXPECT_EQ(open.outcome, tc.openOutcome);
        EXPECT_EQ(open.window, tc.windowAndRecent) << "no window unless asked for";
        EXPECT_EQ(open.recent, tc.windowAndRecent) << "no recent file unless asked for";
        if (tc.saveOutcome.empty()) {
            EXPECT_TRUE(h.saveRecords().empty());
        } else {
            ASSERT_EQ(h.saveRecords().size(), 1u);
            EXPECT_EQ(h.saveRecords()[0].params.size(), kDefaultSaveParams.size());
            EXPECT_EQ(h.saveRecords()[0].outcome, tc.saveOutcome);
        }
        if (h.saveRecords().size() == 1 && h.saveRecords()[0].result != 0) {
            const std::optional<DocumentData> saved = ReadDocumentFile((dir_ / "a.mif").string());
            ASSERT_TRUE(saved.has_value()) << "hostsim's own format";
            EXPECT_EQ(saved->bodyPages(), 2) << "the body pages are saved";
        } else if (tc.existingMif) {
            EXPECT_EQ(ReadAll(dir_ / "a.mif"), "old");
        }
        if (tc.backup)
            EXPECT_EQ(ReadAll(dir_ / "a.mif.backup"), "old");
        else
            EXPECT_FALSE(fs::exists(dir_ / "a.mif.backup")) << "no backup unless asked for";
        EXPECT_EQ(h.questions().empty(), !tc.question);
        EXPECT_EQ(h.documents().openNow, 0);
        EXPECT_TRUE(h.faults().empty());
        host_.reset();
    }

    // The save is a copy: the user's document handed back by the open keeps its own name
    // and its changes.
    const std::string fm = Doc("mine.fm", 1);
    Host& h = Load();
    EXPECT_EQ(h.runScript("open " + ScriptQuote(fm) + "\nchoose probe\ntype 1 " +
                          ScriptQuote(fm + "|o5=0,s1=1,keep") +
                          "\nclick 3\nexpect text 1 \"saved 1 (already open)\"\nclick 4\n"),
              kExitOk)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    const std::vector<OpenDocumentState> open = h.openDocuments();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].path, fm);
    EXPECT_TRUE(open[0].changed);
}

TEST_F(HostTest, RefusesToWriteTheDocumentsOwnFileAndNonDocuments)
{
    const std::string fm = Doc("own.fm", 1);
    const std::string before = ReadAll(fm);
    // The same file by another name: a further name of it, and a path through a subfolder.
    fs::create_hard_link(fm, dir_ / "alias.fm");
    fs::create_directories(dir_ / "sub");
    const std::string roundabout = (dir_ / "sub" / ".." / "own.fm").string();
    std::ofstream(dir_ / "text.fm") << "plain text\n";
    fs::create_directories(dir_ / "folder.fm");
    Host& h = Load();
    EXPECT_EQ(h.runScript("choose probe\ntick 2\n"
                          "type 1 " +
                          ScriptQuote(fm + "|to=" + fm) +
                          "\nclick 3\n"
                          "expect text 1 \"not saved 1\"\n"
                          "type 1 " +
                          ScriptQuote(fm + "|to=" + (dir_ / "alias.fm").string()) +
                          "\nclick 3\n"
                          "expect text 1 \"not saved 1\"\n"
                          "type 1 " +
                          ScriptQuote(fm + "|to=" + roundabout) +
                          "\nclick 3\n"
                          "expect text 1 \"not saved 1\"\n"
                          "type 1 " +
                          ScriptQuote((dir_ / "text.fm").string()) +
                          "\nclick 3\n"
                          "expect text 1 \"cannot open\"\n"
                          "type 1 " +
                          ScriptQuote((dir_ / "text.fm").string() + "|o24=0") +
                          "\nclick 3\n"
                          "type 1 " +
                          ScriptQuote((dir_ / "folder.fm").string()) +
                          "\nclick 3\n"
                          "expect text 1 \"cannot open\"\nclick 4\n"),
              kExitModuleFault);
    EXPECT_EQ(ReadAll(fm), before);
    ASSERT_EQ(h.faults().size(), 3u);
    for (const std::string& fault : h.faults())
        EXPECT_NE(fault.find("onto the document's own file"), std::string::npos) << fault;
    ASSERT_EQ(h.openRecords().size(), 6u);
    EXPECT_EQ(h.openRecords()[3].outcome, "not a document");
    EXPECT_EQ(h.openRecords()[4].outcome,
              "not a document, and the host would ask which filter to use");
    EXPECT_EQ(h.openRecords()[5].outcome, "a folder");
}

// The save's one look-up of its target: what the name leads to, links followed, and whether
// that is the document's own file; a document's own name is its own file also once the file
// has gone from there.
TEST_F(HostTest, SaveLooksItsTargetUpOnce)
{
    const std::string fm = Doc("own.fm", 1);
    fs::create_hard_link(fm, dir_ / "alias.mif");
    fs::create_directory(dir_ / "folder.mif");
    std::ofstream(dir_ / "other.mif") << "old";
#ifndef _WIN32
    fs::create_symlink(fm, dir_ / "link.mif");
    fs::create_symlink(dir_ / "made.txt", dir_ / "dangling.mif");
#endif
    const std::string gone = Doc("gone.fm", 1);
    fs::remove(gone);
    const struct {
        std::string target;
        std::string document;
        bool exists, folder, ownFile;
    } cases[] = {
        {(dir_ / "fresh.mif").string(), fm, false, false, false},
        {gone, gone, false, false, true},
        {(dir_ / "folder.mif").string(), fm, true, true, false},
        {(dir_ / "other.mif").string(), fm, true, false, false},
        {(dir_ / "alias.mif").string(), fm, true, false, true},
        {(dir_ / "other.mif").string(), gone, true, false, false},
#ifndef _WIN32
        {(dir_ / "link.mif").string(), fm, true, false, true},
        {(dir_ / "dangling.mif").string(), fm, false, false, false},
#endif
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.target + " for " + tc.document);
        const platform::SaveTarget found = platform::LookUpSaveTarget(tc.target, tc.document);
        EXPECT_EQ(found.exists, tc.exists);
        EXPECT_EQ(found.folder, tc.folder);
        EXPECT_EQ(found.ownFile, tc.ownFile);
    }
}

// The open tells what the name leads to now, links followed, from the file it opened: only a
// regular file of the format is read, a pipe is never waited on, and a file larger than the
// format's limit is not read. A name without a folder part is the current folder's.
TEST_F(HostTest, OpensWhatTheNameLeadsToNow)
{
    Doc("plain.fm", 2);
    fs::create_directory(dir_ / "folder.fm");
    fs::create_directory(dir_ / "sub");
    Doc("sub/inner.fm", 3);
    Doc("here.fm", 1);
    // A document of the limit and one byte: one paragraph of zero bytes, the file sparse.
    {
        std::ofstream big(dir_ / "big.fm", std::ios::binary);
        big << "HOSTSIM-DOCUMENT 1\npage body\ntext ";
    }
    fs::resize_file(dir_ / "big.fm", 64u << 20);
    std::ofstream(dir_ / "big.fm", std::ios::binary | std::ios::app) << "\n";
    ASSERT_EQ(fs::file_size(dir_ / "big.fm"), (64u << 20) + 1);
#ifndef _WIN32
    ASSERT_EQ(mkfifo((dir_ / "pipe.fm").c_str(), 0600), 0);
    fs::create_symlink(dir_ / "plain.fm", dir_ / "link.fm");
    fs::create_symlink(dir_ / "made.fm", dir_ / "dangling.fm");
    fs::create_directory_symlink(dir_ / "sub", dir_ / "sublink");
    // A socket cannot be opened: told by its look-up.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir_ / "socket.fm").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
#endif
    // The current folder is the test's while the cases run, and set back however the test ends.
    struct InFolder {
        const fs::path previous = fs::current_path();
        explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
        ~InFolder() { fs::current_path(previous); }
    } inFolder(dir_);
    const struct {
        std::string name;
        const char* shown;
        const char* outcome;
    } cases[] = {
        {(dir_ / "plain.fm").string(), "saved 2", "opened"},
        {(dir_ / "sub" / "inner.fm").string(), "saved 3", "opened"},
        {"here.fm", "saved 1", "opened"}, // no folder part: the current folder
        {(dir_ / "missing.fm").string(), "cannot open", "no such file"},
        {(dir_ / "nofolder" / "x.fm").string(), "cannot open", "no such file"},
        {(dir_ / "plain.fm" / "x.fm").string(), "cannot open", "no such file"},
        {(dir_ / "folder.fm").string(), "cannot open", "a folder"},
        {(dir_ / "big.fm").string(), "cannot open", "not a document"},
#ifndef _WIN32
        {(dir_ / "folder.fm").string() + "/", "cannot open", "a folder"},
        {(dir_ / "pipe.fm").string(), "cannot open", "not a regular file"}, // no writer: at once
        {(dir_ / "socket.fm").string(), "cannot open", "not a regular file"},
        {"/dev/null", "cannot open", "not a regular file"},
        {(dir_ / "link.fm").string(), "saved 2", "opened"},
        {(dir_ / "dangling.fm").string(), "cannot open", "no such file"},
        {(dir_ / "sublink" / "inner.fm").string(), "saved 3", "opened"},
#endif
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Host& h = Load();
        // Saved as a text file beside the test's folder: /dev/null's folder is not ours.
        const std::string request = tc.name + "|s6=" + std::to_string(TV_SAVE_TYPE_TEXT) +
                                    ",to=" + (dir_ / "out.txt").string();
        EXPECT_EQ(h.runScript("choose probe\ntick 2\ntype 1 " + ScriptQuote(request) +
                              "\nclick 3\nexpect text 1 " + ScriptQuote(tc.shown) + "\nclick 4\n"),
                  kExitOk)
            << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
        ASSERT_EQ(h.openRecords().size(), 1u);
        EXPECT_EQ(h.openRecords()[0].outcome, tc.outcome);
        EXPECT_TRUE(h.faults().empty());
        host_.reset();
        fs::remove(dir_ / "out.txt");
    }
#ifndef _WIN32
    close(sock);
#endif
}

#ifndef _WIN32
// A folder replaced by another of its name after a document was opened from it: the next open
// by that name reads the new folder's file, and its MIF file goes there, never into the folder
// held from before.
TEST_F(HostTest, OpensFromTheFolderThatTheNameLeadsToNow)
{
    fs::create_directory(dir_ / "docs");
    const std::string first = Doc("docs/one.fm", 1);
    Doc("docs/two.fm", 1);
    HostOptions options;
    options.inspect = [&](const std::string& name, void*) {
        if (name == "replace") {
            fs::rename(dir_ / "docs", dir_ / "docs.old");
            fs::create_directory(dir_ / "docs");
            Doc("docs/two.fm", 3);
        }
    };
    Host& h = Load(options);
    const std::string second = (dir_ / "docs" / "two.fm").string();
    EXPECT_EQ(h.runScript("choose probe\ntick 2\ntype 1 " + ScriptQuote(first) +
                          "\nclick 3\nexpect text 1 \"saved 1\"\ninspect replace\ntype 1 " +
                          ScriptQuote(second) + "\nclick 3\nexpect text 1 \"saved 3\"\nclick 4\n"),
              kExitOk)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    ASSERT_EQ(h.saveRecords().size(), 2u);
    EXPECT_EQ(h.saveRecords()[1].outcome, "saved as MIF");
    EXPECT_TRUE(fs::exists(dir_ / "docs" / "two.mif"));
    EXPECT_FALSE(fs::exists(dir_ / "docs.old" / "two.mif"));
    EXPECT_TRUE(fs::exists(dir_ / "docs.old" / "one.mif"));
}
#endif

// A save that the lists refuse looks its target up before anything is made: the own file is a
// fault before the save dialog is asked for, and a read-only document makes no file at a free
// name.
TEST_F(HostTest, SaveRefusalsComeBeforeANewFile)
{
    const std::string fm = Doc("own.fm", 1);
    Host& h = Load();
    EXPECT_EQ(h.runScript("choose probe\ntick 2\n"
                          // The own file, with the save dialog asked for.
                          "type 1 " +
                          ScriptQuote(fm + "|s1=0,to=" + fm) +
                          "\nclick 3\nexpect text 1 \"not saved 1\"\n"
                          // A read-only document at a free name.
                          "type 1 " +
                          ScriptQuote(fm + "|o2=1,to=" + (dir_ / "fresh.mif").string()) +
                          "\nclick 3\nexpect text 1 \"not saved 1\"\nclick 4\n"),
              kExitModuleFault)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    ASSERT_EQ(h.saveRecords().size(), 2u);
    EXPECT_EQ(h.saveRecords()[0].outcome, "the document's own file");
    EXPECT_EQ(h.saveRecords()[1].outcome, "the document is read-only");
    EXPECT_TRUE(h.questions().empty());
    ASSERT_EQ(h.faults().size(), 1u);
    EXPECT_NE(h.faults()[0].find("onto the document's own file"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "fresh.mif"));
}

TEST_F(HostTest, InjectedFaults)
{
    {
        HostOptions o;
        o.faults.push_back(*Fault::parse("OpenDialogResource:1"));
        Host& h = Load(o);
        EXPECT_EQ(h.runScript("choose probe\n"), kExitOk);
        EXPECT_EQ(h.alerts(), std::vector<std::string>{"no probe dialog"});
        EXPECT_TRUE(Contains(h.trace(), "OpenDialogResource(43, \"probe\") -> 0 [fault]"));
        // The second call is not faulted.
        EXPECT_EQ(h.runScript("choose probe\nclick 4\n"), kExitOk);
        EXPECT_EQ(h.dialogs().size(), 1u);
    }
    {
        HostOptions o;
        o.faults.push_back(*Fault::parse("DefaultOpenParams:1"));
        Host& h = Load(o);
        const std::string fm = Doc("a.fm", 1);
        EXPECT_EQ(
            h.runScript("choose probe\ntick 2\ntype 1 " + ScriptQuote(fm) + "\nclick 3\nclick 4\n"),
            kExitOk);
        ASSERT_EQ(h.openRecords().size(), 1u);
        EXPECT_TRUE(h.openRecords()[0].params.empty()) << "an empty default list";
        EXPECT_EQ(h.openRecords()[0].outcome, "the open dialog was cancelled")
            << "a property missing from the list takes the host's default";
        EXPECT_EQ(h.liveAllocations(), 0u);
    }
    {
        HostOptions o;
        o.faults.push_back(*Fault::parse("CloseObject:1"));
        Host& h = Load(o);
        const std::string fm = Doc("a.fm", 1);
        EXPECT_EQ(
            h.runScript("choose probe\ntick 2\ntype 1 " + ScriptQuote(fm) + "\nclick 3\nclick 4\n"),
            kExitOk);
        EXPECT_EQ(h.documents().openNow, 1) << "a failed close leaves the document open";
        EXPECT_TRUE(h.faults().empty()) << "which is the host's doing, not the module's";
    }
    {
        HostOptions o;
        o.faults.push_back(*Fault::parse("SetEventResult:1"));
        Host& h = Load(o);
        EXPECT_EQ(h.runScript("choose probe\nclick 5\nclick 4\n"), kExitScriptFailed);
        EXPECT_TRUE(Contains(h.scriptErrors(), "line 3: click 4: no modal dialog is open"))
            << "without its result the first event closed the dialog";
    }
    {
        HostOptions o;
        o.faults.push_back(*Fault::parse("GetDialogItem:1+"));
        Host& h = Load(o);
        EXPECT_EQ(h.runScript("choose probe\nclick 5\nclick 4\n"), kExitOk);
        EXPECT_TRUE(h.textHistory("probe", 1).empty());
        EXPECT_EQ(h.callCount("SetStringProperty"), 3) << "called, with item 0, and refused";
    }
}

TEST_F(HostTest, DetectsLeaksAndBreachesOfTheContract)
{
    Host& h = Load();
    EXPECT_EQ(h.runScript("choose probe\nclick 7\nclick 4\n"), kExitModuleFault);
    EXPECT_EQ(h.liveAllocations(), 1u);
    EXPECT_TRUE(Contains(h.faults(), "1 host allocations never released (1 strings"));
}

TEST_F(HostTest, TriggersPostThroughTheThreadsQueue)
{
    // A click posted while the module's event runs reaches it at its pump, nested inside the
    // event: "closing" lands between "pumping" and "pumped".
    Host& h = Load();
    EXPECT_EQ(h.runScript("on text 1 pumping click 4\nchoose probe\nclick 5\n"), kExitOk)
        << (h.scriptErrors().empty() ? "" : h.scriptErrors().front());
    EXPECT_EQ(h.textHistory("probe", 1),
              (std::vector<std::string>{"pumping", "closing", "pumped"}));
    EXPECT_FALSE(h.modalDialogOpen());

    // A posted action that cannot be carried out fails the run.
    Host& f = Load();
    EXPECT_EQ(f.runScript("on text 1 pumping click 6\nchoose probe\nclick 5\nclick 4\n"),
              kExitScriptFailed);
    EXPECT_TRUE(
        Contains(f.scriptErrors(), "line 1: on text 1 pumping click 6: item 6 is disabled"));

    // Call triggers count the calls of the run. The second SetStringProperty comes after the
    // pump, so its click waits for the host's own loop, after the event.
    Host& c = Load();
    EXPECT_EQ(c.runScript("on call SetStringProperty 2 click 4\nchoose probe\nclick 5\n"), kExitOk);
    EXPECT_EQ(c.textHistory("probe", 1),
              (std::vector<std::string>{"pumping", "pumped", "closing"}));

    // Open triggers act in the dialog that opened, in the order written.
    Host& o = Load();
    EXPECT_EQ(o.runScript("on open 1 print 0\non open 1 click 4\nchoose probe\n"), kExitOk);
    EXPECT_EQ(o.output(), std::vector<std::string>{"Probe"});
}

TEST_F(HostTest, PumpTriggersUseTheHostsOwnQueue)
{
    Host& h = Load();
    if (!platform::ActionQueue::Create([](uint32_t) {})->servedThroughInterface()) {
        EXPECT_EQ(h.runScript("on pump 1 click 4\nchoose probe\nclick 5\n"), kExitScriptFailed);
        GTEST_SKIP() << "the module pumps user32's queue itself here";
    }
    EXPECT_EQ(h.runScript("on pump 1 click 4\nchoose probe\nclick 5\n"), kExitOk);
    EXPECT_EQ(h.textHistory("probe", 1),
              (std::vector<std::string>{"pumping", "closing", "pumped"}));
    EXPECT_TRUE(Contains(h.trace(), "DispatchQueueMessage("));

    // A message that the module's pump takes but never dispatches is an action lost.
    HostOptions o;
    o.faults.push_back(*Fault::parse("DispatchQueueMessage:1"));
    Host& lost = Load(o);
    EXPECT_EQ(lost.runScript("on pump 1 click 4\nchoose probe\nclick 5\nclick 4\n"),
              kExitScriptFailed);
    EXPECT_TRUE(Contains(lost.scriptErrors(), "posted, but the module never dispatched it"));
}

TEST_F(HostTest, AnswersTheChooserFromTheQueueAndWritesTheTrace)
{
    HostOptions o;
    o.tracePath = (dir_ / "trace.txt").string();
    o.answers = {"cancel"};
    o.faults.push_back(*Fault::parse("AskForPath:2"));
    Host& h = Load(o);
    // Queued before the run: cancel; then the script's answer, which a failed chooser
    // leaves in the queue; then nothing: cancel.
    EXPECT_EQ(
        h.runScript("choose probe\nanswer a/b\nclick 8\nclick 8\nclick 8\nclick 8\nclick 4\n"),
        kExitOk);
#ifdef _WIN32
    const std::string chosen = "a/b";
#else
    const std::string chosen = "a\\b"; // handed over in the module's form
#endif
    EXPECT_EQ(h.textHistory("probe", 1),
              (std::vector<std::string>{"cancelled", "cancelled", chosen, "cancelled", "closing"}));
    EXPECT_EQ(h.liveAllocations(), 0u);
    std::ifstream in(o.tracePath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, h.trace());
}

TEST_F(HostTest, ClearRecordsAndFaultsStartTheNextRunAlike)
{
    Host& h = Load();
    // The first run leaves an answer queued and records its dialog, texts and trace.
    EXPECT_EQ(h.runScript("choose probe\nanswer left/over\nclick 4\n"), kExitOk);
    EXPECT_EQ(h.dialogs().size(), 1u);
    EXPECT_FALSE(h.trace().empty());
    h.clearRecords();
    EXPECT_TRUE(h.dialogs().empty());
    EXPECT_TRUE(h.trace().empty());

    // The answer queued in the first run is gone: the chooser is cancelled. A fault added
    // and cleared again fails nothing.
    h.addFault(*Fault::parse("SetStringProperty:1+"));
    h.clearFaults();
    EXPECT_EQ(h.runScript("choose probe\nclick 8\nclick 4\n"), kExitOk);
    EXPECT_EQ(h.textHistory("probe", 1), (std::vector<std::string>{"cancelled", "closing"}));
    EXPECT_EQ(h.dialogs().size(), 1u);
    EXPECT_EQ(h.openDialogs(), 0);
    EXPECT_TRUE(h.faults().empty());
}

} // namespace
} // namespace hostsim
