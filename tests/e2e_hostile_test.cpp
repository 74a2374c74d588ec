// End-to-end: trees built as an attacker would build them. Links, pipes and devices where
// the MIF files go, also put there while the host reads a document, and webs of links
// between folders: nothing but the MIF files of the batch is ever written, no save waits for
// ever, and every folder is walked once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif

#include "hostsim/formats/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Hostile : public E2eTest {};

#ifndef _WIN32
// What a tree holds, entry by entry, links not followed: a regular file's bytes, a link's
// target, or the kind of anything else.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const fs::path& path = it->path();
        const fs::file_status status = fs::symlink_status(path);
        std::string what;
        if (fs::is_symlink(status))
            what = "link to " + fs::read_symlink(path).string();
        else if (fs::is_regular_file(status))
            what = "file " + ReadFile(path);
        else if (fs::is_directory(status))
            what = "folder";
        else
            what = "other";
        entries[fs::relative(path, folder).generic_string()] = what;
    }
    return entries;
}

// The names of the entries that differ between two snapshots.
Strings Changed(const std::map<std::string, std::string>& before,
                const std::map<std::string, std::string>& after)
{
    Strings changed;
    for (const auto& [name, what] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != what)
            changed.push_back(name);
    }
    for (const auto& [name, what] : before) {
        if (after.count(name) == 0)
            changed.push_back(name + " (gone)");
    }
    return changed;
}

// The line after each document's "Converting document" line, by document name.
std::map<std::string, std::string> Outcomes(const Strings& log)
{
    std::map<std::string, std::string> outcomes;
    const std::string start = "Converting document '";
    for (size_t i = 0; i + 1 < log.size(); i++) {
        if (log[i].rfind(start, 0) == 0)
            outcomes[log[i].substr(start.size(), log[i].size() - start.size() - 1)] = log[i + 1];
    }
    return outcomes;
}

// Only a regular file of the MIF name counts as existing; a save goes only onto nothing, or
// onto a regular file with overwrite on. Anything else gets "Can't save converted
// document" and is not opened.
TEST_F(Hostile, MifNamesThatAreNotPlainFilesAreNeverWritten)
{
    const std::string kCantSave = "Can't save converted document";
    for (const char* folder : {"on", "off"}) {
        for (const char* name : {"a", "b", "self", "out", "dangling", "pipe", "device", "dir",
                                 "plain", "fresh", "hard"})
            WriteDoc(std::string(folder) + "/" + name + ".fm", 1);
    }
    WriteFile("outside/victim.txt", "keep me");
    WriteDoc("outside/shared.fm", 2);
    MakeFolder("created");
    for (const char* folder : {"on", "off"}) {
        const fs::path f = root() / folder;
        fs::create_symlink("b.fm", f / "a.mif");
        fs::create_symlink("self.fm", f / "self.mif");
        fs::create_symlink("../outside/victim.txt", f / "out.mif");
        fs::create_symlink("../created/new.txt", f / "dangling.mif");
        ASSERT_EQ(mkfifo((f / "pipe.mif").c_str(), 0600), 0);
        // A real device where the system lets the test make one, else a link to one.
        if (mknod((f / "device.mif").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            fs::create_symlink("/dev/null", f / "device.mif");
        MakeFolder(std::string(folder) + "/dir.mif");
        WriteFile(std::string(folder) + "/plain.mif", "old");
        // A second name of a document outside the tree: replacing it in place would
        // rewrite that document.
        fs::create_hard_link(root() / "outside/shared.fm", f / "hard.mif");
    }
    const auto before = Snapshot(root());

    // The results dialog shows the log with slashes.
    const Strings on = Convert("on", false, true);
    const Strings off = Convert("off", false, false);

    const std::string kConverted = " (1 body page) converted successfully";
    const std::map<std::string, std::string> expectedOn = {
        {"a.fm", kCantSave},
        {"b.fm", "Document 'b.fm'" + kConverted},
        {"self.fm", kCantSave},
        {"out.fm", kCantSave},
        {"dangling.fm", kCantSave},
        {"pipe.fm", kCantSave},
        {"device.fm", kCantSave},
        {"dir.fm", kCantSave},
        {"plain.fm", "Document 'plain.fm'" + kConverted},
        {"fresh.fm", "Document 'fresh.fm'" + kConverted},
        {"hard.fm", kCantSave},
    };
    auto exists = [&](const char* name) {
        return "File '" + ShownName(root() / "off" / name) + "' already exists";
    };
    const std::map<std::string, std::string> expectedOff = {
        {"a.fm", exists("a.mif")},         {"b.fm", "Document 'b.fm'" + kConverted},
        {"self.fm", exists("self.mif")},   {"out.fm", exists("out.mif")},
        {"dangling.fm", kCantSave},        {"pipe.fm", kCantSave},
        {"device.fm", kCantSave},          {"dir.fm", kCantSave},
        {"plain.fm", exists("plain.mif")}, {"fresh.fm", "Document 'fresh.fm'" + kConverted},
        {"hard.fm", exists("hard.mif")},
    };
    EXPECT_EQ(Outcomes(on), expectedOn);
    EXPECT_EQ(Outcomes(off), expectedOff);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.back(), "3 of 11 documents (3 body pages) converted successfully");
    // What could not be written safely was not even opened.
    EXPECT_EQ(host().documents().openCalls, 5); // b, plain and fresh, then b and fresh

    // Written: the MIF files of the converted documents, and nothing else.
    EXPECT_EQ(Changed(before, Snapshot(root())),
              (Strings{"off/b.mif", "off/fresh.mif", "on/b.mif", "on/fresh.mif", "on/plain.mif"}));
    EXPECT_EQ(MifBodyPages(root() / "on/plain.mif"), 1);
}

// A web of links inside the tree, a link back up and a sibling link are passed over; a link
// out of the tree is walked once. Every folder is walked once, and both walks agree.
TEST_F(Hostile, LinkWebsAreWalkedOnce)
{
    // Eleven folders, each of the first ten with two links to the next: 2^10 ways to the
    // last one, which holds the only document inside the tree.
    constexpr int kLevels = 10;
    for (int i = 0; i < kLevels; i++) {
        const fs::path level = MakeFolder("web/w" + std::to_string(i));
        const std::string next = "../w" + std::to_string(i + 1);
        fs::create_directory_symlink(next, level / "x");
        fs::create_directory_symlink(next, level / "y");
    }
    WriteDoc("web/w" + std::to_string(kLevels) + "/end.fm", 1);
    // Back up to the folder above the chosen one, and across to a sibling.
    fs::create_directory_symlink(root(), root() / "web/w3/up");
    fs::create_directory_symlink("w5", root() / "web/across");
    // Out of the tree, twice to the same place and once into a part of it.
    WriteDoc("elsewhere/ext.fm", 2);
    WriteDoc("elsewhere/deeper/d.fm", 1);
    fs::create_directory_symlink(root() / "elsewhere", root() / "web/out");
    fs::create_directory_symlink(root() / "elsewhere", root() / "web/w7/again");
    fs::create_directory_symlink(root() / "elsewhere/deeper", root() / "web/w8/inner");

    const Strings log = Convert("web", true, false);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "3 documents found");
    EXPECT_EQ(log.back(), "3 of 3 documents (4 body pages) converted successfully");
    const auto outcomes = Outcomes(log);
    EXPECT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(host().documents().openCalls, 3);
    // A link out of the tree converts the documents there, by the link's path.
    EXPECT_EQ(MifBodyPages(root() / "elsewhere/ext.mif"), 2);
    EXPECT_EQ(MifBodyPages(root() / "elsewhere/deeper/d.mif"), 1);
    // No line for a link passed over.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("Can't open folder"), std::string::npos) << line;

    // With overwrite on, the MIF files reached through the followed link are plain files of
    // their folders, and are replaced.
    const Strings again = Convert("web", true, true);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back(), "3 of 3 documents (4 body pages) converted successfully");
}

// A link out of the tree whose target links back in: the chosen folder's tree is covered, so
// the way back in is passed over.
TEST_F(Hostile, LinkOutOfTheTreeThatLeadsBackIn)
{
    WriteDoc("tree/a.fm", 1);
    WriteDoc("away/b.fm", 1);
    fs::create_directory_symlink(root() / "away", root() / "tree/away");
    fs::create_directory_symlink(root() / "tree", root() / "away/home");
    // A folder whose name starts as the tree's does lies outside it.
    WriteDoc("tree-2/c.fm", 1);
    fs::create_directory_symlink(root() / "tree-2", root() / "tree/next");
    const Strings log = Convert("tree", true, false);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "3 documents found");
    EXPECT_EQ(log.back(), "3 of 3 documents (3 body pages) converted successfully");
}

// A tree that changes during the batch: a subfolder that the chosen folder's listing showed as
// a folder becomes a link before it is opened. The link rule takes it: a link to the chosen
// folder's parent lies around the tree, and is passed over; a link out of the tree is walked.
TEST_F(Hostile, ASubfolderThatBecomesALinkAfterTheListing)
{
    const struct Case {
        const char* label;
        const char* target;               // of the link, relative to root()
        const char* last;                 // the log's last line
        std::vector<std::string> written; // MIF files, relative to root()
    } cases[] = {
        {"up to the parent",
         "p",
         "1 of 2 documents (1 body page) converted successfully",
         {"p/tree/a.mif"}},
        {"out of the tree",
         "away",
         "2 of 2 documents (2 body pages) converted successfully",
         {"away/w.mif", "p/tree/a.mif"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        fs::remove_all(root() / "p");
        fs::remove_all(root() / "away");
        WriteDoc("p/outside.fm", 1);
        WriteDoc("p/tree/a.fm", 1);
        WriteDoc("p/tree/sub/s.fm", 1);
        WriteDoc("away/w.fm", 1);
        hostsim::HostOptions options;
        // Posted when a.fm's conversion starts, so it runs at its message pump: after the
        // listing of tree, which holds a.fm and then sub, and before sub is opened.
        options.inspect = [&](const std::string& name, void*) {
            if (name != "swap")
                return;
            fs::rename(root() / "p/tree/sub", root() / "p/moved");
            fs::create_directory_symlink(root() / tc.target, root() / "p/tree/sub");
        };
        hostsim::Host& h = Load(options);
        const std::string script = "on text 13 \"a.fm\" inspect swap\n" +
                                   ChooseAndType(root() / "p/tree") +
                                   "tick 4\nclick 14\nclick 2\nclick 15\n";
        EXPECT_EQ(h.runScript(script), hostsim::kExitOk)
            << ::testing::PrintToString(h.scriptErrors());
        ASSERT_FALSE(h.resultsTexts().empty());
        const Strings log = Lines(h.resultsTexts().back());
        EXPECT_EQ(log.back(), tc.last) << ::testing::PrintToString(log);
        for (const std::string& line : log)
            EXPECT_EQ(line.find("Can't open folder"), std::string::npos) << line;
        Strings written;
        for (auto it = fs::recursive_directory_iterator(root()); it != fs::end(it); ++it) {
            if (it->path().extension() == ".mif" && !fs::is_symlink(it->symlink_status()))
                written.push_back(fs::relative(it->path(), root()).generic_string());
        }
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, tc.written);
        // The tree as it was, for the checks that end the test.
        fs::remove(root() / "p/tree/sub");
        fs::rename(root() / "p/moved", root() / "p/tree/sub");
    }
}
#endif

#ifdef _WIN32
// The Unix name of a path under Wine, or empty on Windows itself.
std::string UnixName(const fs::path& path)
{
    using Convert = char*(CDECL*)(const WCHAR*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr)
        return "";
    char* where = convert(path.wstring().c_str());
    if (where == nullptr)
        return "";
    std::string name = where;
    HeapFree(GetProcessHeap(), 0, where);
    return name;
}

// Under Wine a Windows program cannot make a symbolic link or exchange two names, but Wine runs
// a Unix program that CreateProcess is given. Wine cannot wait for such a process, so done()
// is waited for (ten seconds at most). False when the program could not be started or done()
// never came.
bool RunUnix(std::string command, const std::function<bool()>& done)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 1000; i++) {
        if (done())
            return true;
        Sleep(10);
    }
    return false;
}

// A symbolic link at link to target (a path relative to the link's folder): under Wine ln, on
// the Linux side, with the link's Unix name; on Windows, CreateSymbolicLinkA, where the system
// allows it. False when no link could be made.
bool MakeFileLink(const std::string& target, const fs::path& link)
{
    const std::string where = UnixName(link);
    if (where.empty())
        return CreateSymbolicLinkA(link.string().c_str(), target.c_str(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
               fs::is_symlink(link);
    return RunUnix("/bin/ln -s \"" + target + "\" \"" + where + "\"", [&] {
        return GetFileAttributesW(link.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
    });
}

// Exchanges the names of a folder and a link to a folder at once, as renameat2 does with
// RENAME_EXCHANGE on the Linux side (Python's ctypes calls it there); done when the folder's
// name shows a link. False where names cannot be exchanged (Windows itself).
bool ExchangeFolderAndLink(const fs::path& folder, const fs::path& link)
{
    const std::string from = UnixName(folder), to = UnixName(link);
    if (from.empty() || to.empty())
        return false;
    const fs::path script = folder.parent_path() / "exchange.py";
    std::ofstream(script) << "import ctypes\n"
                             "libc = ctypes.CDLL(None)\n"
                             "libc.renameat2(-100, b'"
                          << from << "', -100, b'" << to << "', 2)\n";
    const bool done = RunUnix("/usr/bin/python3 \"" + UnixName(script) + "\"", [&] {
        const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    });
    fs::remove(script);
    return done;
}

// Removes a symbolic link on the Linux side (the fixture's removal of the tree would follow
// it); true once it is gone.
bool RemoveLink(const fs::path& link)
{
    const std::string where = UnixName(link);
    if (where.empty())
        return RemoveDirectoryW(link.wstring().c_str()) != 0 || DeleteFileW(link.wstring().c_str());
    return RunUnix("/bin/rm -f \"" + where + "\"", [&] {
        return GetFileAttributesW(link.wstring().c_str()) == INVALID_FILE_ATTRIBUTES;
    });
}
#else
bool MakeFileLink(const std::string& target, const fs::path& link)
{
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
}

bool ExchangeFolderAndLink(const fs::path& folder, const fs::path& link)
{
    return renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
}

bool RemoveLink(const fs::path& link)
{
    return fs::remove(link);
}
#endif

// The line after the "Converting document" line of name, or "" when there is none.
std::string OutcomeOf(const Strings& log, const std::string& name)
{
    for (size_t i = 0; i + 1 < log.size(); i++) {
        if (log[i] == "Converting document '" + name + "'")
            return log[i + 1];
    }
    return "";
}

// Something takes the MIF name while the host reads the document, after the module examined
// the name and before it saves: a shared folder, an attacker in it. The module examines the
// name again right before the save, with the same outcomes as the first time; a refusal
// closes the document unsaved, and the file that a link leads to stays as it was.
TEST_F(Hostile, TheMifNameTakenBetweenTheOpenAndTheSave)
{
    WriteFile("outside/victim.txt", "keep me");
    const struct {
        const char* name;
        bool overwrite;
        const char* planted; // "link": a link to the victim; "file": a regular file
        bool refusedAsExisting;
    } cases[] = {
        {"link-on", true, "link", false},
        {"link-off", false, "link", true},
        {"file-off", false, "file", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const fs::path folder = MakeFolder(tc.name);
        WriteDoc(std::string(tc.name) + "/a.fm", 1);
        const fs::path mif = folder / "a.mif";
        bool planted = false;
        hostsim::HostOptions options;
        options.inspect = [&](const std::string& name, void*) {
            if (name != "plant")
                return;
            if (std::string(tc.planted) == "link") {
                planted = MakeFileLink("../outside/victim.txt", mif);
            } else {
                std::ofstream(mif, std::ios::binary) << "someone else's";
                planted = true;
            }
        };
        hostsim::Host& h = Load(options);
        hostsim::ConvertRequest request;
        request.folder = folder.string();
        request.overwrite = tc.overwrite;
        // Posted when the host starts to open the document, the action reaches the module
        // at its message pump after the open: between the open and the save.
        const int status =
            h.runScript(hostsim::ConvertScript(request) + "on call OpenDocument 1 inspect plant\n");
        if (!planted) {
            CheckClean();
            GTEST_SKIP() << "no symbolic link can be made here";
        }
        EXPECT_EQ(status, hostsim::kExitOk) << ::testing::PrintToString(h.scriptErrors());
        ASSERT_EQ(h.resultsTexts().size(), 1u);
        const Strings log = Lines(h.resultsTexts().back());
        EXPECT_EQ(OutcomeOf(log, "a.fm"), tc.refusedAsExisting
                                              ? "File '" + ShownName(mif) + "' already exists"
                                              : "Can't save converted document");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "0 of 1 documents (0 body pages) converted successfully");
        EXPECT_EQ(h.documents().opened, 1);
        EXPECT_EQ(h.documents().closed, 1);
        EXPECT_EQ(h.documents().saveCalls, 0) << "the host was asked to save onto the name";
        EXPECT_EQ(ReadFile(root() / "outside/victim.txt"), "keep me");
        if (std::string(tc.planted) == "file") {
            EXPECT_EQ(ReadFile(mif), "someone else's");
        }
        CheckClean();
    }
}

// What the regular files of a folder hold, by name (its own entries only).
std::map<std::string, std::string> FilesOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
}

// A folder swapped for a link while its documents convert: when the host opens the first
// document, the folder and a link to a folder outside the chosen tree exchange names at once.
// The walk goes on with the listing it took, but each MIF name now leads into the other folder:
// nothing may be written there, and no document may get a success line for a MIF file that is
// not its own. So every name is refused ("Can't save converted document"), the first document's
// right before its save, the others before their open.
TEST_F(Hostile, AFolderExchangedForALinkWhileItsDocumentsConvert)
{
    const struct Case {
        const char* label;
        const char* folder; // holds the documents, in the run's own tree; "docs" is chosen
        const char* link;   // made to lead to "other", exchanged with folder
        bool recurse;
        int documents;
    } cases[] = {
        {"the chosen folder", "docs", "docs.real", false, 200},
        {"a subfolder, the link leading out of the tree", "docs/sub", "sub.real", true, 50},
    };
    int run = 0;
    for (const Case& tc : cases) {
        for (const bool overwrite : {true, false}) {
            SCOPED_TRACE(std::string(tc.label) + (overwrite ? ", overwrite on" : ", off"));
            // A tree of its own for each run, since the fixture checks every FM file at its end.
            const std::string tree = "run" + std::to_string(++run);
            const fs::path top = root() / tree;
            const fs::path folder = top / tc.folder, link = top / tc.link, other = top / "other";
            std::vector<std::string> names;
            for (int i = 1; i <= tc.documents; i++) {
                char name[16];
                std::snprintf(name, sizeof name, "d%03d", i);
                names.push_back(name);
                WriteDoc(tree + "/" + tc.folder + "/" + name + ".fm", 1);
                // The other folder: its own documents, and MIF files for half of them, so that
                // with overwrite off too a save there would make a file.
                WriteDoc(tree + "/other/" + name + ".fm", 2);
                if (i % 2 == 1)
                    WriteFile(tree + "/other/" + name + ".mif", "other's own " + names.back());
            }
            const auto before = FilesOf(other);
            // By its whole name: the link moves to another folder.
#ifdef _WIN32
            const std::string target = UnixName(other);
#else
            const std::string target = other.string();
#endif
            ASSERT_TRUE(MakeFileLink(target, link));
            bool exchanged = false;
            hostsim::HostOptions options;
            options.keepTrace = false;
            options.inspect = [&](const std::string& name, void*) {
                if (name == "exchange")
                    exchanged = ExchangeFolderAndLink(folder, link);
            };
            hostsim::Host& h = Load(options);
            hostsim::ConvertRequest request;
            request.folder = (top / "docs").string();
            request.recurse = tc.recurse;
            request.overwrite = overwrite;
            // Posted at the host's first open, the exchange reaches the module at its message
            // pump right after that open.
            const int status = h.runScript(hostsim::ConvertScript(request) +
                                           "on call OpenDocument 1 inspect exchange\n");
            if (!exchanged) {
                RemoveLink(link);
                CheckClean();
                GTEST_SKIP() << "names cannot be exchanged here";
            }
            EXPECT_EQ(status, hostsim::kExitOk) << ::testing::PrintToString(h.scriptErrors());
            ASSERT_EQ(h.resultsTexts().size(), 1u);
            const Strings log = Lines(h.resultsTexts().back());
            // Each document's outcome, as "name: line", where it is not the refusal.
            Strings others;
            for (const std::string& name : names) {
                const std::string outcome = OutcomeOf(log, name + ".fm");
                if (outcome != "Can't save converted document")
                    others.push_back(name + ": " + outcome);
            }
            EXPECT_EQ(others.size(), 0u) << "first: " << (others.empty() ? "" : others.front())
                                         << "; last: " << (others.empty() ? "" : others.back());
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "0 of " + std::to_string(tc.documents) +
                                      " documents (0 body pages) converted successfully");
            EXPECT_EQ(h.documents().saveCalls, 0);
            // Nothing outside the chosen folder changed; nothing was written into the folder
            // that was listed (now by the other name) either.
            const auto after = FilesOf(other);
            int changed = 0;
            for (const auto& [name, bytes] : after)
                changed += before.count(name) == 0 || before.at(name) != bytes ? 1 : 0;
            EXPECT_EQ(changed, 0) << "files of the other folder made or changed";
            for (const auto& [name, bytes] : FilesOf(link))
                EXPECT_EQ(fs::path(name).extension(), ".fm") << name;
            // The tree as it was, for the checks that end the test.
            ASSERT_TRUE(ExchangeFolderAndLink(link, folder));
            EXPECT_TRUE(RemoveLink(link));
            CheckClean();
        }
    }
}

#ifndef _WIN32
// A MIF name that cannot be examined for a reason that says nothing of the entry: a folder that
// can be listed but not searched (no x), as a user other than root sees it. The module does not
// guess: it asks the host to open the document, whose failure gives the true line, and a folder
// beside it converts as usual. As root the batch runs in a child process as nobody.
TEST_F(Hostile, AMifNameThatCannotBeExamined)
{
    WriteDoc("t/closed/a.fm", 1);
    WriteDoc("t/open/b.fm", 1);
    // Everyone may reach the tree and make the temporary log; closed may be read, not searched.
    for (fs::path p = root() / "t/open"; p != root().parent_path().parent_path();
         p = p.parent_path())
        fs::permissions(p, fs::perms::all, fs::perm_options::replace);
    fs::permissions(tempDir(), fs::perms::all, fs::perm_options::replace);
    fs::permissions(root() / "t/closed",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);

    hostsim::ConvertRequest request;
    request.folder = (root() / "t").string();
    request.recurse = true;
    // The log and the count of the host's opens, as the batch's user sees them.
    auto run = [&]() {
        hostsim::Host& h = Load();
        h.runScript(hostsim::ConvertScript(request));
        std::string seen = h.resultsTexts().empty() ? "" : h.resultsTexts().back();
        return seen + "opens " + std::to_string(h.documents().openCalls) + "\n";
    };
    std::string seen;
    if (geteuid() != 0) {
        seen = run();
    } else {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            const gid_t nogroup = 65534;
            if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            const std::string text = run();
            const bool written =
                write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            _exit(written ? 0 : 1);
        }
        close(pipeFds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
        int childStatus = 0;
        ASSERT_EQ(waitpid(child, &childStatus, 0), child);
        ASSERT_TRUE(WIFEXITED(childStatus));
        if (WEXITSTATUS(childStatus) == 2)
            GTEST_SKIP() << "no user but root can be had here (setuid to nobody failed)";
        ASSERT_EQ(WEXITSTATUS(childStatus), 0) << seen;
    }
    fs::permissions(root() / "t/closed", fs::perms::owner_all, fs::perm_options::replace);
    const Strings log = Lines(seen);
    EXPECT_EQ(OutcomeOf(log, "a.fm"), "Can't open the document") << seen;
    EXPECT_EQ(OutcomeOf(log, "b.fm"), "Document 'b.fm' (1 body page) converted successfully");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "1 of 2 documents (1 body page) converted successfully");
    EXPECT_EQ(log.back(), "opens 2");
    EXPECT_EQ(MifBodyPages(root() / "t/open/b.mif"), 1);
}
#endif

} // namespace
} // namespace e2e
