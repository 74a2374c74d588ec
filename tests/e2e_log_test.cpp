// End-to-end: saving the log, the results dialog's view of it, and what happens when the
// temporary log or the chosen file cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "hostsim/formats/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Log : public E2eTest {
  protected:
    // A batch over folder that clicks "Save log" once for each answer, then closes.
    int RunSaving(const fs::path& folder, const Strings& answers)
    {
        hostsim::Host& h = Load();
        std::string script = ChooseAndType(folder) +
                             "click 14\n"
                             // What the user types into the log box is not what is saved.
                             "type 1 \"typed by the user\"\n";
        for (const std::string& answer : answers) {
            script += answer == "cancel" ? "answer cancel\n"
                                         : "answer " + hostsim::ScriptQuote(answer) + "\n";
            script += "click 3\nexpect dialog 3\n";
        }
        script += "click 2\nclick 15\n";
        return h.runScript(script);
    }
};

TEST_F(Log, SavedBytesEqualTheLogWithBackslashes)
{
    WriteDoc("r/alpha.fm", 2);
    WriteDoc("r/beta.fm", 1);
    WriteFile("r/beta.mif", "x");
    fs::path saved = root() / "saved.log";
    WriteFile("saved.log", std::string(5000, 'z')); // replaced whole, not appended to

    // Twice onto the same file, once cancelled: one copy of the log.
    EXPECT_EQ(RunSaving(root() / "r", {saved.string(), "cancel", saved.string()}), hostsim::kExitOk)
        << ::testing::PrintToString(host().scriptErrors());
    std::string expected = "Counting documents...\n"
                           "2 documents found\n"
                           "Converting documents...\n"
                           "Converting document 'alpha.fm'\n"
                           "Document 'alpha.fm' (2 body pages) converted successfully\n"
                           "Converting document 'beta.fm'\n"
                           "File '" +
                           ModuleName(root() / "r/beta.mif") +
                           "' already exists\n"
                           "1 of 2 documents (2 body pages) converted successfully\n";
    EXPECT_EQ(ReadFile(saved), expected);
    // The results dialog shows the same log with slashes.
    std::string shown = expected;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    ASSERT_EQ(host().resultsTexts().size(), 1u);
    EXPECT_EQ(host().resultsTexts()[0], shown);
    EXPECT_TRUE(host().alerts().empty());
}

TEST_F(Log, UnlistableSubfolderIsNamedWithSlashesInTheSavedLogToo)
{
    WriteDoc("u/a.fm", 1);
    WriteDoc("u/sub/b.fm", 1);
    // OpenDir calls: the Convert action's test, the counting walk (u, sub), then the
    // converting walk (u, sub): the fifth fails.
    hostsim::HostOptions options;
    options.kitFaults.push_back({TV_KIT_FAULT_LISTING, 5});
    Load(options);
    fs::path saved = root() / "u.log";
    hostsim::Host& h = host();
    std::string script = ChooseAndType(root() / "u") +
                         "tick 4\nclick 14\n"
                         "answer " +
                         hostsim::ScriptQuote(saved.string()) +
                         "\nclick 3\n"
                         "click 2\nclick 15\n";
    EXPECT_EQ(h.runScript(script), hostsim::kExitOk) << ::testing::PrintToString(h.scriptErrors());
    Strings lines = Lines(ReadFile(saved));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "2 documents found");
    EXPECT_EQ(lines[5], "Can't open folder '" + ShownName(root() / "u/sub") + "'");
    EXPECT_EQ(lines[6], "1 of 2 documents (1 body page) converted successfully");
}

#ifndef _WIN32
// A link to a folder whose final name is longer than a path name can be: the walk cannot tell
// whether it leads into the tree, and names it as it names a folder it cannot open.
TEST_F(Log, LinkThatCannotBeCheckedIsNamedWithSlashesInTheSavedLogToo)
{
    WriteDoc("k/a.fm", 1);
    fs::path deep = root() / "deep";
    for (int i = 0; i < 5; i++)
        deep /= std::string(200, static_cast<char>('p' + i));
    fs::create_directories(deep);
    fs::create_directory_symlink(deep, root() / "k/far");
    const fs::path saved = root() / "k.log";
    hostsim::Host& h = Load();
    std::string script = ChooseAndType(root() / "k") + "tick 4\nclick 14\nanswer " +
                         hostsim::ScriptQuote(saved.string()) + "\nclick 3\nclick 2\nclick 15\n";
    EXPECT_EQ(h.runScript(script), hostsim::kExitOk) << ::testing::PrintToString(h.scriptErrors());
    const std::string line = "Can't open folder '" + ShownName(root() / "k/far") + "'";
    for (const Strings& log : {Lines(ReadFile(saved)), Lines(h.resultsTexts().at(0))}) {
        ASSERT_EQ(log.size(), 7u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[1], "1 documents found");
        EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << ::testing::PrintToString(log);
    }
}
#endif

TEST_F(Log, SaveThatCannotWriteIsReported)
{
    WriteDoc("f/a.fm", 1);
    MakeFolder("a folder");
    const struct Case {
        const char* label;
        std::string answer;
        std::string alert;
    } cases[] = {
        {"a folder", (root() / "a folder").string(),
         "Unable to save the log to '" + ModuleName(root() / "a folder") + "'."},
        // No name to show: the alert says so without one.
        {"an empty answer", "", "Unable to save the log."},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        EXPECT_EQ(RunSaving(root() / "f", {tc.answer}), hostsim::kExitOk)
            << ::testing::PrintToString(host().scriptErrors());
        EXPECT_EQ(host().alerts(), Strings{tc.alert});
    }
}

// A write that fails, as on a full disk, in the temporary log or in the copy: the user is
// told every time. A temporary log that misses bytes says so at the end of the results
// dialog, and saving it names the file whose log is incomplete.
TEST_F(Log, EveryFailedWriteIsReported)
{
    WriteDoc("w/a.fm", 1);
    WriteDoc("w/b.fm", 2);
    const fs::path saved = root() / "w.log";
    const std::string note =
        "The log is incomplete because the temporary folder could not take all of it.\n";
    bool sawTemporary = false, sawCopy = false;
    int n = 1;
    for (; n < 200; n++) {
        SCOPED_TRACE(n);
        hostsim::HostOptions options;
        options.kitFaults.push_back({TV_KIT_FAULT_WRITE, n});
        hostsim::Host& h = Load(options);
        fs::remove(saved);
        ASSERT_EQ(h.runScript(ChooseAndType(root() / "w") + "click 14\nanswer " +
                              hostsim::ScriptQuote(saved.string()) + "\nclick 3\nclick 2\n" +
                              "click 15\n"),
                  hostsim::kExitOk);
        if (h.kitCounters().faultsFired == 0)
            break;
        ASSERT_EQ(h.resultsTexts().size(), 1u);
        const std::string shown = h.resultsTexts()[0];
        ASSERT_EQ(h.alerts().size(), 1u);
        if (shown.size() > note.size() &&
            shown.compare(shown.size() - note.size(), note.size(), note) == 0) {
            sawTemporary = true;
            EXPECT_EQ(h.alerts()[0], "The log in '" + ModuleName(saved) +
                                         "' is incomplete because the temporary folder could "
                                         "not take all of it.");
            // The file holds what the temporary log holds; the note is not part of it, and
            // stands on a line of its own right after it.
            std::string file = ReadFile(saved);
            std::replace(file.begin(), file.end(), '\\', '/');
            EXPECT_EQ(shown, file + (file.empty() || file.back() == '\n' ? "" : "\n") + note);
        } else {
            sawCopy = true;
            EXPECT_EQ(h.alerts()[0], "The log in '" + ModuleName(saved) +
                                         "' is incomplete because it could not be copied whole.");
        }
    }
    EXPECT_LT(n, 200);
    EXPECT_TRUE(sawTemporary);
    EXPECT_TRUE(sawCopy);
}

// "Save log" means something only while the results dialog shows a finished log. Its event
// at any other time (before a batch, during one, after the results closed) asks nothing,
// writes nothing and shows nothing: a file of the user's that the chooser would name stays
// as it was.
TEST_F(Log, SaveLogWithNoResultsDialogDoesNothing)
{
    WriteDoc("n/a.fm", 1);
    const fs::path victim = WriteFile("victim.txt", "the user's own text");
    const std::string answer = "answer " + hostsim::ScriptQuote(victim.string()) + "\n";
    const struct Case {
        const char* name;
        std::string script;
        bool batch;
    } cases[] = {
        {"before any batch", ChooseAndType(root() / "n") + answer + "event 3 3\nclick 15\n", false},
        {"during the batch, at a pump",
         ChooseAndType(root() / "n") + answer + "on call OpenDocument event 3 3\nclick 14\n" +
             "click 2\nclick 15\n",
         true},
        {"after the results closed",
         ChooseAndType(root() / "n") + "click 14\nclick 2\n" + answer + "event 3 3\nclick 15\n",
         true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::remove(root() / "n/a.mif");
        hostsim::Host& h = Load();
        EXPECT_EQ(h.runScript(tc.script), hostsim::kExitOk)
            << ::testing::PrintToString(h.scriptErrors());
        EXPECT_EQ(h.callCount("AskForPath"), 0) << "a chooser was shown";
        EXPECT_EQ(h.alerts(), Strings{});
        EXPECT_EQ(ReadFile(victim), "the user's own text");
        // A batch that the event arrived in went on to its end.
        ASSERT_EQ(h.resultsTexts().size(), tc.batch ? 1u : 0u);
        if (tc.batch) {
            EXPECT_EQ(Lines(h.resultsTexts()[0]).back(),
                      "1 of 1 documents (1 body page) converted successfully");
        }
    }
}

// A flush that fails, as on a full disk, loses the bytes still pending in the temporary log:
// the results dialog shows what the file holds, the note on a line of its own after it (the
// log may be cut mid-line), and the saved copy is what the file holds. A close of the saved
// log that fails after a good copy is reported too.
TEST_F(Log, FailedFlushesAndClosesAreReported)
{
    for (int i = 0; i < 120; i++)
        WriteDoc("many/document-" + std::to_string(1000 + i) + ".fm", 1);
    WriteDoc("one/a.fm", 1);
    const fs::path saved = root() / "saved.log";
    const std::string note =
        "The log is incomplete because the temporary folder could not take all of it.\n";
    const std::string lost =
        "The log in '" + ModuleName(saved) +
        "' is incomplete because the temporary folder could not take all of it.";
    auto run = [&](const std::string& folder, std::vector<hostsim::KitFault> kitFaults) {
        hostsim::HostOptions options;
        options.kitFaults = kitFaults;
        hostsim::Host& h = Load(options);
        fs::remove(saved);
        for (const auto& entry : fs::directory_iterator(root() / folder))
            if (entry.path().extension() == ".mif")
                fs::remove(entry.path());
        EXPECT_EQ(h.runScript(ChooseAndType(root() / folder) + "click 14\nanswer " +
                              hostsim::ScriptQuote(saved.string()) + "\nclick 3\nclick 2\n" +
                              "click 15\n"),
                  hostsim::kExitOk);
        EXPECT_EQ(h.kitCounters().faultsFired, static_cast<int32_t>(kitFaults.size()));
        return h.resultsTexts().size() == 1 ? h.resultsTexts()[0] : std::string("(no results)");
    };
    const std::string whole = run("many", {});
    ASSERT_GT(whole.size(), 8192u) << "the log must outgrow the stream's buffer";
    std::string wholeSaved = ReadFile(saved);

    {
        SCOPED_TRACE("the log cut where its flush failed");
        const std::string shown = run("many", {{TV_KIT_FAULT_FLUSH, 1}});
        std::string file = ReadFile(saved);
        EXPECT_GT(file.size(), 0u) << "the bytes of the full buffers reached the file";
        EXPECT_LT(file.size(), wholeSaved.size());
        EXPECT_EQ(wholeSaved.rfind(file, 0), 0u) << "a part of the log, from its start";
        ASSERT_NE(file.back(), '\n') << "the fixture cuts the log mid-line";
        std::replace(file.begin(), file.end(), '\\', '/');
        EXPECT_EQ(shown, file + (file.back() == '\n' ? "" : "\n") + note);
        EXPECT_EQ(host().alerts(), Strings{lost});
    }
    {
        SCOPED_TRACE("every byte of the log lost");
        EXPECT_EQ(run("one", {{TV_KIT_FAULT_FLUSH, 1}}), note);
        EXPECT_EQ(ReadFile(saved), "");
        EXPECT_EQ(host().alerts(), Strings{lost});
    }
    {
        SCOPED_TRACE("the saved log's close fails");
        EXPECT_EQ(run("many", {{TV_KIT_FAULT_CLOSE, 1}}), whole);
        EXPECT_EQ(ReadFile(saved), wholeSaved);
        EXPECT_EQ(host().alerts(),
                  Strings{"The log in '" + ModuleName(saved) +
                          "' is incomplete because it could not be copied whole."});
    }
}

#ifndef _WIN32
// A pipe chosen for the saved log: the save neither waits for a reader nor writes into it.
TEST_F(Log, SaveOntoAPipeIsRefusedAtOnce)
{
    WriteDoc("p/a.fm", 1);
    const fs::path pipe = root() / "log.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(RunSaving(root() / "p", {pipe.string()}), hostsim::kExitOk)
        << ::testing::PrintToString(host().scriptErrors());
    ASSERT_EQ(host().alerts().size(), 1u);
    EXPECT_EQ(host().alerts()[0], "Unable to save the log to '" + ModuleName(pipe) + "'.");
    EXPECT_TRUE(fs::is_fifo(pipe));
}
#endif

// The status of `convert` says what happened to the batch, its results and its saved log.
TEST_F(Log, ConvertStatusSaysWhatHappened)
{
    WriteDoc("s/a.fm", 1);
    MakeFolder("a folder");
    struct Case {
        const char* name;
        std::vector<hostsim::Fault> faults;
        std::vector<hostsim::KitFault> kitFaults;
        std::string saveLog;
        int status;
        bool converted; // the batch wrote the MIF file
    };
    const std::string good = (root() / "s.log").string();
    const Case cases[] = {
        {"saved", {}, {}, good, hostsim::kExitOk, true},
        {"converter dialog does not open",
         {{"OpenDialogResource", 1, false}},
         {},
         "",
         hostsim::kExitRefused,
         false},
        {"results dialog does not open",
         {{"OpenDialogResource", 2, false}},
         {},
         good,
         hostsim::kExitNoResults,
         true},
        {"log cannot be saved",
         {},
         {},
         (root() / "a folder").string(),
         hostsim::kExitLogNotSaved,
         true},
        {"saved log incomplete",
         {},
         {{TV_KIT_FAULT_WRITE, 1}},
         good,
         hostsim::kExitLogNotSaved,
         true},
        {"saved log not closed",
         {},
         {{TV_KIT_FAULT_CLOSE, 1}},
         good,
         hostsim::kExitLogNotSaved,
         true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        fs::remove(root() / "s/a.mif");
        hostsim::HostOptions options;
        options.faults = tc.faults;
        options.kitFaults = tc.kitFaults;
        hostsim::Host& h = Load(options);
        hostsim::ConvertRequest request;
        request.folder = (root() / "s").string();
        if (!tc.saveLog.empty())
            request.saveLog = tc.saveLog;
        EXPECT_EQ(h.convert(request), tc.status) << ::testing::PrintToString(h.scriptErrors());
        EXPECT_EQ(fs::exists(root() / "s/a.mif"), tc.converted);
    }
}

TEST_F(Log, TemporaryLogThatCannotBeCreated)
{
    WriteDoc("t/a.fm", 1);
    hostsim::HostOptions options;
    options.kitFaults.push_back({TV_KIT_FAULT_CHANNEL, 1});
    hostsim::Host& h = Load(options);
    hostsim::ConvertRequest request;
    request.folder = (root() / "t").string();
    EXPECT_EQ(h.convert(request), hostsim::kExitRefused);
    // The user learns why nothing happened, and the dialog is ready for another try.
    ASSERT_EQ(h.alerts().size(), 1u);
    EXPECT_EQ(h.alerts()[0], "Unable to create the conversion log in the temporary folder, so "
                             "no documents were converted.");
    EXPECT_EQ(h.enabledHistory("choose", 14), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(h.textHistory("choose", 9).back(), "Idle");
    EXPECT_EQ(h.callCount("OpenDocument"), 0);
    EXPECT_FALSE(fs::exists(root() / "t/a.mif"));
}

#ifdef _WIN32
// The temporary folder under a user whose name the ANSI code page lacks (Māori and Дмитрий in
// code page 1252): the batch runs, its log is made in that very folder (not in Maori\Temp,
// which a best fit of the name would reach) and deleted from it at the end.
TEST_F(Log, TemporaryFolderThatTheCodePageLacks)
{
    WriteDoc("t/a.fm", 1);
    const fs::path users = tempDir() / L"users";
    const fs::path nearFolder = users / L"Maori" / L"Temp";
    fs::create_directories(nearFolder);
    const struct {
        const char* label;
        const wchar_t* user;
    } cases[] = {
        {"a near name exists", L"M\u0101ori"},
        {"no near name", L"\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        const fs::path folder = users / tc.user / L"Temp";
        fs::create_directories(folder);
        const std::wstring value = folder.wstring();
        _wputenv_s(L"TMP", value.c_str());
        _wputenv_s(L"TEMP", value.c_str());
        fs::remove(root() / "t/a.mif");
        // What the two folders hold while the results dialog shows the log.
        size_t inFolder = 0, inNearFolder = 0;
        hostsim::HostOptions options;
        options.inspect = [&](const std::string&, void*) {
            inFolder = static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
            inNearFolder =
                static_cast<size_t>(std::distance(fs::directory_iterator(nearFolder), {}));
        };
        hostsim::Host& h = Load(options);
        EXPECT_EQ(h.runScript(ChooseAndType(root() / "t") +
                              "on open 3 inspect results\nclick 14\nclick 2\nclick 15\n"),
                  hostsim::kExitOk)
            << ::testing::PrintToString(h.scriptErrors());
        EXPECT_EQ(h.alerts(), Strings{});
        ASSERT_EQ(h.resultsTexts().size(), 1u);
        EXPECT_EQ(Lines(h.resultsTexts()[0]).back(),
                  "1 of 1 documents (1 body page) converted successfully");
        EXPECT_EQ(inFolder, 1u) << "the log was not in the temporary folder";
        EXPECT_EQ(inNearFolder, 0u) << "the log was made in the near name's folder";
        EXPECT_TRUE(fs::is_empty(folder)) << "the log was not deleted";
    }
    const std::wstring value = tempDir().wstring();
    _wputenv_s(L"TMP", value.c_str());
    _wputenv_s(L"TEMP", value.c_str());
    fs::remove_all(users);
}
#endif

TEST_F(Log, ProgressWhenTheCountFoundNothing)
{
    // The counting walk cannot list the subfolder (the third listing), the converting walk
    // can: a document that was never counted shows 100%, with no division by zero.
    WriteDoc("z/sub/a.fm", 1);
    hostsim::HostOptions options;
    options.kitFaults.push_back({TV_KIT_FAULT_LISTING, 3});
    hostsim::Host& h = Load(options);
    hostsim::ConvertRequest request;
    request.folder = (root() / "z").string();
    request.recurse = true;
    EXPECT_EQ(h.convert(request), hostsim::kExitOk);
    Strings log = Lines(h.resultsTexts().back());
    EXPECT_EQ(log[1], "0 documents found");
    EXPECT_EQ(log.back(), "1 of 0 documents (1 body page) converted successfully");
    Strings status = h.textHistory("choose", 9);
    EXPECT_EQ(status[status.size() - 2], "Converting documents... 100%");
}

#ifndef _WIN32
TEST_F(Log, LinkBackIntoTheTreeIsNotWalkedAgain)
{
    WriteDoc("loop/a.fm", 1);
    WriteDoc("loop/sub/b.fm", 1);
    fs::create_directory_symlink(root() / "loop", root() / "loop/sub/back");
    hostsim::Host& h = Load();
    hostsim::ConvertRequest request;
    request.folder = (root() / "loop").string();
    request.recurse = true;
    EXPECT_EQ(h.convert(request), hostsim::kExitOk);
    Strings log = Lines(h.resultsTexts().back());
    EXPECT_EQ(log[1], "2 documents found");
    EXPECT_EQ(log.back(), "2 of 2 documents (2 body pages) converted successfully");
}
#endif

} // namespace
} // namespace e2e
