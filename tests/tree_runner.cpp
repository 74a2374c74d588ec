// Random trees against the oracle: see tree_runner.h.
#include "tests/tree_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostsim/host.h"
#include "tests/tree_oracle.h"

namespace oracle {

namespace fs = std::filesystem;

namespace {

// The user that batches run as when the caller is root: root passes every permission,
// so unlistable folders and unreadable files need someone else.
constexpr uid_t kUnprivileged = 65534;

std::string ReadAll(const fs::path& path, bool& found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream out;
    if (found)
        out << in.rdbuf();
    return out.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line feed>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The first difference between two logs, with the lines around it.
std::string DiffLogs(const std::string& expected, const std::string& actual)
{
    const std::vector<std::string> e = SplitLines(expected), a = SplitLines(actual);
    size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i])
        i++;
    std::string out = "the log differs from line " + std::to_string(i + 1) + " (expected " +
                      std::to_string(e.size()) + " lines, got " + std::to_string(a.size()) + "):";
    const size_t from = i >= 3 ? i - 3 : 0;
    for (size_t k = from; k < i + 4 && k < e.size(); k++)
        out += "\n    expected " + std::to_string(k + 1) + ": \"" + rtree::Escape(e[k]) + "\"";
    for (size_t k = from; k < i + 4 && k < a.size(); k++)
        out += "\n    got      " + std::to_string(k + 1) + ": \"" + rtree::Escape(a[k]) + "\"";
    return out;
}

// The first difference between two lists of texts (documents opened, item texts); empty
// when there is none.
std::string DiffTexts(const std::string& what, const std::vector<std::string>& expected,
                      const std::vector<std::string>& actual)
{
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        i++;
    if (i == expected.size() && i == actual.size())
        return std::string();
    std::string out = what + ": " + std::to_string(actual.size()) + ", expected " +
                      std::to_string(expected.size()) + "; at " + std::to_string(i + 1) + ":";
    out += "\n    expected " +
           (i < expected.size() ? "\"" + rtree::Escape(expected[i]) + "\"" : std::string("none"));
    out += "\n    got      " +
           (i < actual.size() ? "\"" + rtree::Escape(actual[i]) + "\"" : std::string("none"));
    return out;
}

std::string Slashes(std::string text)
{
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    return text;
}

std::string RealOf(const fs::path& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path.string();
    std::string out = real;
    std::free(real);
    return out;
}

std::vector<std::string> Entries(const fs::path& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Every change in the sandbox since before, but for exactly the MIF files the oracle expects.
std::vector<std::string> SandboxChanges(const fs::path& sandbox, const rtree::Snapshot& before,
                                        const Outcome& expected)
{
    std::vector<std::string> problems;
    std::map<std::string, int> written;
    const std::string realSandbox = RealOf(sandbox);
    for (const auto& [path, pages] : expected.written) {
        if (path.compare(0, realSandbox.size() + 1, realSandbox + "/") == 0)
            written[path.substr(realSandbox.size() + 1)] = pages;
        else
            problems.push_back("the oracle expects a MIF file outside the sandbox: " + path);
    }
    for (const std::string& difference : rtree::Compare(before, rtree::Take(sandbox), written))
        problems.push_back(difference);
    return problems;
}

} // namespace

// Takes on the unprivileged user for as long as it lives, when the runner runs as root.
class AsUser {
  public:
    explicit AsUser(const Runner& runner) : on_(runner.switchUser_)
    {
        if (on_ && (setegid(runner.user_) != 0 || seteuid(runner.user_) != 0)) {
            std::perror("cannot take on the unprivileged user");
            std::abort();
        }
    }
    ~AsUser()
    {
        if (on_ && (seteuid(0) != 0 || setegid(0) != 0)) {
            std::perror("cannot return to root");
            std::abort();
        }
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;

  private:
    bool on_;
};

Runner::Runner(const rtree::Features& features) : features_(features)
{
    std::string pattern = (fs::temp_directory_path() / "torvane-oracle-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = std::string("cannot make a private folder: ") + std::strerror(errno);
        return;
    }
    base_ = pattern;
    if (geteuid() == 0) {
        if (setegid(kUnprivileged) == 0 && seteuid(kUnprivileged) == 0) {
            if (seteuid(0) != 0 || setegid(0) != 0) {
                error_ = "cannot return to root";
                return;
            }
            switchUser_ = true;
            user_ = kUnprivileged;
        } else if (setegid(0) != 0) {
            error_ = "cannot return to root's group";
            return;
        }
    }
    if (switchUser_) {
        // The user must reach the private folder; where the temporary folder lies out of its
        // reach, the batches run as the caller and permissions cannot be tried.
        bool reachable = chown(base_.c_str(), kUnprivileged, kUnprivileged) == 0;
        if (reachable) {
            AsUser as(*this);
            reachable = faccessat(AT_FDCWD, base_.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) == 0;
        }
        if (!reachable) {
            switchUser_ = false;
            user_ = static_cast<uid_t>(-1);
        }
    }
    const fs::path temp = base_ / "temp";
    if (mkdir(temp.c_str(), 0755) != 0 ||
        (switchUser_ &&
         (chown(base_.c_str(), user_, user_) != 0 || chown(temp.c_str(), user_, user_) != 0))) {
        error_ = std::string("cannot prepare the private folder: ") + std::strerror(errno);
        return;
    }
    if (features_.permissions) {
        // A folder with no permissions must be unlistable for the user the batches run as.
        const fs::path probe = base_ / "probe";
        bool listable = true;
        if (mkdir(probe.c_str(), 0) == 0 &&
            (!switchUser_ || chown(probe.c_str(), user_, user_) == 0)) {
            AsUser as(*this);
            DIR* d = opendir(probe.c_str());
            listable = d != nullptr;
            if (d != nullptr)
                closedir(d);
        }
        rmdir(probe.c_str());
        if (listable) {
            features_.permissions = false;
            notes_ = "permissions left out: this user lists folders whatever their modes, and "
                     "cannot act as another user";
        }
    }
    const char* saved = std::getenv("TMPDIR");
    hadTemp_ = saved != nullptr;
    savedTemp_ = saved != nullptr ? saved : "";
    setenv("TMPDIR", temp.c_str(), 1);
}

Runner::~Runner()
{
    if (hadTemp_)
        setenv("TMPDIR", savedTemp_.c_str(), 1);
    else
        unsetenv("TMPDIR");
    if (!base_.empty())
        rtree::RemoveAll(base_);
}

SeedReport Runner::run(uint64_t seed)
{
    SeedReport report;
    report.seed = seed;
    if (!ready()) {
        report.failures.push_back(error_);
        return report;
    }
    const rtree::Tree tree = rtree::Generate(seed, features_);
    rtree::Rng rng(seed * 0x9E3779B97F4A7C15ull + 1);

    hostsim::HostOptions options;
    options.modulePath = hostsim::DefaultModulePath();
    options.keepTrace = false;
    options.keepRecords = true; // the paths of every open and save
    hostsim::Host host(options);
    if (!host.load()) {
        report.failures.push_back("the module did not load: " + host.loadError());
        return report;
    }
    const fs::path sandbox = base_ / "sandbox", saved = base_ / "saved.log", temp = base_ / "temp";

    for (int combination = 0; combination < 8; combination++) {
        Batch batch;
        batch.folder = (sandbox / "tree").string();
        batch.recurse = (combination & 4) != 0;
        batch.overwrite = (combination & 2) != 0;
        const bool cancel = (combination & 1) != 0;

        rtree::RemoveAll(sandbox);
        rtree::DocumentPages documents;
        std::string error;
        if (!rtree::Materialize(tree, sandbox, switchUser_ ? user_ : static_cast<uid_t>(-1),
                                documents, error)) {
            report.failures.push_back("seed " + std::to_string(seed) + ": " + error);
            return report;
        }
        const rtree::Snapshot before = rtree::Take(sandbox);
        Outcome expected;
        int pumps = 0;
        {
            AsUser as(*this);
            expected = Predict(batch, documents);
            pumps = expected.pumps;
            if (cancel) {
                if (expected.pumps == 0)
                    continue; // nothing pumps, so nothing to cancel
                batch.cancelAtPump = 1 + static_cast<int>(rng.below(expected.pumps));
                expected = Predict(batch, documents);
            }
        }

        host.clearRecords();
        const size_t alerts = host.alerts().size(), faults = host.faults().size(),
                     errors = host.scriptErrors().size(), shown = host.resultsTexts().size();
        const hostsim::DocumentCounts counts = host.documents();
        hostsim::ConvertRequest request;
        request.folder = batch.folder;
        request.recurse = batch.recurse;
        request.overwrite = batch.overwrite;
        request.saveLog = saved.string();
        std::string script = hostsim::ConvertScript(request);
        if (batch.cancelAtPump > 0)
            script = "on pump " + std::to_string(batch.cancelAtPump) + " click 15\n" + script;
        int status;
        {
            AsUser as(*this);
            status = host.runScript(script);
        }
        report.runs++;

        std::vector<std::string> problems;
        if (status != hostsim::kExitOk)
            problems.push_back("hostsim's exit status is " + std::to_string(status));
        for (size_t i = errors; i < host.scriptErrors().size(); i++)
            problems.push_back("script: " + host.scriptErrors()[i]);
        for (size_t i = faults; i < host.faults().size(); i++)
            problems.push_back("module fault: " + host.faults()[i]);
        for (size_t i = alerts; i < host.alerts().size(); i++)
            problems.push_back("alert: " + host.alerts()[i]);

        bool found = false;
        const std::string log = ReadAll(saved, found);
        if (!found)
            problems.push_back("no log was saved");
        else if (log != expected.log)
            problems.push_back(DiffLogs(expected.log, log));
        if (host.resultsTexts().size() != shown + 1)
            problems.push_back("the results dialog did not open once");
        else if (found && host.resultsTexts().back() != Slashes(log))
            problems.push_back("the results dialog does not show the saved log");

        for (const std::string& difference : SandboxChanges(sandbox, before, expected))
            problems.push_back(difference);

        for (const std::string& name : Entries(temp)) {
            problems.push_back("left in the temporary folder: " + rtree::Escape(name));
            rtree::RemoveAll(temp / name);
        }
        if (const std::string live = TvKitLiveObjects(host.kitCounters()); !live.empty())
            problems.push_back("kit objects live: " + live);
        if (host.liveAllocations() != 0)
            problems.push_back("host memory not handed back: " +
                               std::to_string(host.liveAllocations()));
        const hostsim::DocumentCounts& now = host.documents();
        if (now.openNow != 0 || now.maxOpen > 1)
            problems.push_back("documents open at the end: " + std::to_string(now.openNow) +
                               ", most open at once: " + std::to_string(now.maxOpen));
        std::vector<std::string> opened, savedAs;
        for (const hostsim::OpenRecord& r : host.openRecords())
            opened.push_back(r.path);
        for (const hostsim::SaveRecord& r : host.saveRecords())
            savedAs.push_back(r.path);
        if (now.openCalls - counts.openCalls != static_cast<int>(opened.size()) ||
            now.saveCalls - counts.saveCalls != static_cast<int>(savedAs.size()))
            problems.push_back("the host's records do not hold every open and save");
        if (const std::string d = DiffTexts("documents opened", expected.opened, opened);
            !d.empty())
            problems.push_back(d);
        if (const std::string d = DiffTexts("documents saved", expected.saved, savedAs); !d.empty())
            problems.push_back(d);
        const std::pair<int32_t, const std::vector<std::string>*> items[] = {
            {9, &expected.status}, {11, &expected.folders}, {13, &expected.documents}};
        for (const auto& [item, texts] : items) {
            if (item == 9 && !expected.statusKnown)
                continue;
            const std::string d = DiffTexts("texts of item " + std::to_string(item), *texts,
                                            host.textHistory("choose", item));
            if (!d.empty())
                problems.push_back(d);
        }
        std::remove(saved.c_str());

        if (!problems.empty()) {
            std::string message =
                "seed " + std::to_string(seed) + " (" + rtree::FeatureText(features_) +
                "), recurse " + (batch.recurse ? "on" : "off") + ", overwrite " +
                (batch.overwrite ? "on" : "off") + ", " +
                (batch.cancelAtPump > 0 ? "cancel at pump " + std::to_string(batch.cancelAtPump) +
                                              " of " + std::to_string(pumps)
                                        : std::string("no cancel")) +
                ":";
            for (const std::string& p : problems)
                message += "\n  " + p;
            report.failures.push_back(message);
        }
    }
    rtree::RemoveAll(sandbox);
    return report;
}

namespace {

// The Windows name of a path through Wine's drive Z:.
std::string WindowsName(const fs::path& path)
{
    std::string name = "Z:" + path.string();
    for (char& c : name) {
        if (c == '/')
            c = '\\';
    }
    return name;
}

// Text in a code page as UTF-8; a byte sequence the code page lacks is shown as \xNN.
std::string Utf8Of(const std::string& text, const std::string& codePage)
{
    iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char buffer[4096];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(*in));
            out += escaped;
            in++;
            inLeft--;
        }
    }
    iconv_close(cd);
    return out;
}

// Single quotes for the shell, around text that holds none.
std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

WineRunner::WineRunner(const WineSetup& setup) : setup_(setup)
{
    // Under /tmp, whatever TMPDIR says: the path becomes a Windows name of Wine's drive Z:
    // and must hold no quote.
    char pattern[] = "/tmp/torvane-wine-oracle-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = std::string("cannot make a private folder: ") + std::strerror(errno);
        return;
    }
    base_ = pattern;
    for (const std::string* part : {&setup.wineRun, &setup.hostsim, &setup.lang}) {
        if (part->find('\'') != std::string::npos)
            error_ = "a quote in " + *part;
    }
    iconv_t cd = iconv_open("UTF-8", setup.codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        error_ = "no conversion from the code page " + setup.codePage;
    else
        iconv_close(cd);
}

WineRunner::~WineRunner()
{
    if (!base_.empty())
        rtree::RemoveAll(base_);
}

rtree::Features WineRunner::Features()
{
    rtree::Features features{false, false, false, false, false};
    features.windowsNames = true;
    return features;
}

SeedReport WineRunner::run(uint64_t seed)
{
    SeedReport report;
    report.seed = seed;
    if (!ready()) {
        report.failures.push_back(error_);
        return report;
    }
    const rtree::Tree tree = rtree::Generate(seed, Features());
    const fs::path sandbox = base_ / "sandbox", saved = base_ / "saved.log",
                   errors = base_ / "stderr";
    for (int combination = 0; combination < 4; combination++) {
        Batch batch;
        batch.folder = (sandbox / "tree").string();
        batch.windowsFolder = WindowsName(sandbox / "tree");
        batch.codePage = setup_.codePage;
        batch.recurse = (combination & 2) != 0;
        batch.overwrite = (combination & 1) != 0;
        rtree::RemoveAll(sandbox);
        rtree::DocumentPages documents;
        std::string error;
        if (!rtree::Materialize(tree, sandbox, static_cast<uid_t>(-1), documents, error)) {
            report.failures.push_back("seed " + std::to_string(seed) + ": " + error);
            return report;
        }
        const rtree::Snapshot before = rtree::Take(sandbox);
        const Outcome expected = Predict(batch, documents);

        // Wine's own error lines go to the run's error file too, which is read only when the
        // run fails: a failure that hostsim cannot explain (Wine could not start it, say)
        // then says what Wine saw.
        std::string command = "LANG=" + Quoted(setup_.lang) +
                              " LC_ALL= WINEDEBUG=err+all,fixme-all timeout 300 " +
                              Quoted(setup_.wineRun) + " " + Quoted(setup_.hostsim) + " convert " +
                              Quoted(batch.windowsFolder) + (batch.recurse ? " --recurse" : "") +
                              (batch.overwrite ? " --overwrite" : "") + " --save-log " +
                              Quoted(WindowsName(saved)) + " 2>" + Quoted(errors.string());
        std::string shown;
        int status = -1;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                shown.append(buffer, n);
            status = pclose(pipe);
        }
        report.runs++;
        std::vector<std::string> problems;
        bool found = false;
        if (status != 0) {
            const std::string exit = WIFEXITED(status)
                                         ? std::to_string(WEXITSTATUS(status))
                                         : "a signal (" + std::to_string(status) + ")";
            problems.push_back(
                "hostsim.exe's exit status is " + exit + ", " + std::to_string(shown.size()) +
                " bytes on its standard output; its standard error: " + ReadAll(errors, found));
        }
        const std::string log = Utf8Of(ReadAll(saved, found), setup_.codePage);
        if (!found)
            problems.push_back("no log was saved");
        else if (log != expected.log)
            problems.push_back(DiffLogs(expected.log, log));
        // What hostsim prints is the results dialog's text.
        if (found && Utf8Of(shown, setup_.codePage) != Slashes(log))
            problems.push_back("the results dialog does not show the saved log:\n" +
                               DiffLogs(Slashes(log), Utf8Of(shown, setup_.codePage)));
        for (const std::string& difference : SandboxChanges(sandbox, before, expected))
            problems.push_back(difference);
        std::remove(saved.c_str());
        if (!problems.empty()) {
            std::string message = "seed " + std::to_string(seed) + " (Windows names, " +
                                  setup_.codePage + "), recurse " + (batch.recurse ? "on" : "off") +
                                  ", overwrite " + (batch.overwrite ? "on" : "off") + ":";
            for (const std::string& p : problems)
                message += "\n  " + p;
            report.failures.push_back(message);
        }
    }
    rtree::RemoveAll(sandbox);
    return report;
}

} // namespace oracle
