// Fuzzes the module's dialog events inside hostsim: each input is decoded into a scripted
// user who chooses the command and then sends events (dialog number, item, third integer),
// ticks and clears the check boxes, types folders, queues chooser answers and posts actions
// to the Nth message pump of a batch, over a small tree with hostile entries (links, a FIFO,
// names the kit passes over, path names at its limit). One module stays loaded for the whole
// run (unloading an instrumented module would take libFuzzer down with it); each input starts
// from the idle host. After each input: no module fault, nothing of the host or the kit left
// live, no temporary log left, every entry of the tree as it was but for the MIF names of its
// FM files that were regular files or absent, nothing new in it but those, written as MIF
// text, and nothing changed outside it where its links lead.
//
// The input, read with FuzzedDataProvider: whether one kit operation and one host operation
// are made to fail (and which), a flag for raw events before the command, then steps, each
// a kind and its operands (see Decode and Action). A host operation's failure is one that
// leaves the host as it was: a failed close or dispatch would leave a dialog, a document or
// an action behind for the next input. A click of "Convert" goes through the
// host's enabled test like a real click: the host never sends the event of a disabled item.
// With TORVANE_FUZZ_SHOW set in the environment, each input's script goes to standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include <fuzzer/FuzzedDataProvider.h>

#include "hostsim/formats/document.h"
#include "hostsim/formats/script.h"
#include "hostsim/host.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    fs::file_type type = fs::file_type::none; // the entry's own type: links are not followed
    std::string bytes;                        // a regular file's bytes, a link's target
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<fs::path, Entry>; // relative path -> entry

struct Sandbox {
    fs::path root, tree, temp, logs, outside;
    Snapshot before, outsideBefore;
    std::vector<fs::path> mifNames; // relative paths that a batch may write
    std::vector<std::string> folders, answers;
    std::unique_ptr<hostsim::Host> host;
    int32_t faultKind = 0, faultAt = 0; // the kit fault of the current input, if any
    std::string hostFault;              // the host fault of the current input, if any
};
Sandbox* gBox = nullptr; // lives for the whole process, like the module

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

hostsim::DocumentData Doc(int bodyPages, std::vector<hostsim::DocFlag> flags = {})
{
    hostsim::DocumentData d;
    d.title = "Document";
    d.flags = std::move(flags);
    d.pages.push_back({hostsim::PageKind::Master, "Right", {"header"}});
    for (int i = 0; i < bodyPages; i++)
        d.pages.push_back({hostsim::PageKind::Body, "", {"page " + std::to_string(i + 1)}});
    return d;
}

// Every entry under folder, by its path relative to folder; links to folders are not entered.
Snapshot Take(const fs::path& folder)
{
    Snapshot s;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        Entry entry;
        entry.type = e.symlink_status().type();
        if (entry.type == fs::file_type::regular)
            entry.bytes = ReadBytes(e.path());
        else if (entry.type == fs::file_type::symlink)
            entry.bytes = fs::read_symlink(e.path()).string();
        s.emplace(e.path().lexically_relative(folder), std::move(entry));
    }
    return s;
}

bool IsFmName(const std::string& name)
{
    if (name.size() <= 3)
        return false;
    const std::string end = name.substr(name.size() - 3);
    return end[0] == '.' && (end[1] | 0x20) == 'f' && (end[2] | 0x20) == 'm';
}

std::string Slashed(const fs::path& p)
{
    return p.generic_string();
}

void MakeSandbox(Sandbox& box)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torvane-fuzz-events-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    box.root = pattern;
    box.tree = box.root / "tree";
    box.temp = box.root / "temp";
    box.logs = box.root / "logs";
    box.outside = box.root / "outside"; // where links lead out of the tree
    fs::create_directories(box.temp);
    fs::create_directories(box.logs);
    fs::create_directories(box.outside / "dir");
    WriteBytes(box.outside / "victim.txt", "A file outside the tree.\n");
    WriteBytes(box.outside / "dir" / "plain.txt", "Not a document.\n");

    using hostsim::DocFlag;
    const std::pair<const char*, hostsim::DocumentData> docs[] = {
        {"alpha.fm", Doc(2)},
        {"Beta.FM", Doc(1, {DocFlag::MissingFonts, DocFlag::Locked})},
        {"existing.fm", Doc(1)},
        {"nosave.fm", Doc(1)},
        {"Chapter.fm/inside.fm", Doc(1)},
        {"sub/gamma.Fm", Doc(3, {DocFlag::StaleInsets})},
        {"sub/deeper/delta.fM", Doc(0)},
    };
    for (const auto& [path, doc] : docs) {
        fs::create_directories((box.tree / path).parent_path());
        hostsim::WriteDocumentFile((box.tree / path).string(), doc);
    }
    // Names that the kit passes over (a backslash), that the log holds byte for byte, and
    // FM files whose path names are 1022 and 1023 bytes long: the MIF name of the second is
    // one byte over the kit's limit.
    for (const char* name : {"back\\slash.fm", "new\nline.fm", "100%s%d%%.fm", "caf\xc3\xa9.FM"})
        hostsim::WriteDocumentFile((box.tree / name).string(), Doc(1));
    fs::path deep = box.tree / "long";
    for (int i = 0; i < 4; i++)
        deep /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(deep);
    for (const size_t length : {1022u, 1023u}) {
        const size_t used = deep.string().size() + 1;
        hostsim::WriteDocumentFile(
            (deep / (std::string(length - used - 3, length == 1022 ? 'x' : 'y') + ".fm")).string(),
            Doc(1));
    }
    // Hostile MIF names: links to a document, to the document itself, out of the tree
    // (dangling, and to a file there) and to a folder, and a FIFO; an FM name that is a link
    // to a document; links to folders up the tree, across it and out of it.
    const fs::path hostile = box.tree / "hostile";
    fs::create_directories(hostile);
    for (const char* name :
         {"target.fm", "linked.fm", "self.fm", "dangle.fm", "outlink.fm", "fifo.fm", "dirlink.fm"})
        hostsim::WriteDocumentFile((hostile / name).string(), Doc(1));
    fs::create_symlink("target.fm", hostile / "linked.mif");
    fs::create_symlink("self.fm", hostile / "self.mif");
    fs::create_symlink("../../outside/created.txt", hostile / "dangle.mif");
    fs::create_symlink(box.outside / "victim.txt", hostile / "outlink.mif");
    fs::create_symlink("../sub", hostile / "dirlink.mif");
    fs::create_symlink("target.fm", hostile / "doclink.fm");
    fs::create_symlink("..", hostile / "up");
    fs::create_symlink("../sub", hostile / "across");
    fs::create_symlink(box.outside / "dir", hostile / "out");
    if (mkfifo((hostile / "fifo.mif").c_str(), 0600) != 0) {
        std::perror("mkfifo");
        std::exit(1);
    }
    WriteBytes(box.tree / "readme.fm", "Not a document.\n");
    WriteBytes(box.tree / "existing.mif", "<MIFFile 1.00> # an older conversion\n");
    WriteBytes(box.tree / "notes.txt", "Not a document either.\n");
    fs::create_directories(box.tree / "nosave.mif"); // the save of nosave.fm fails
    fs::create_directories(box.tree / "empty");
    box.before = Take(box.tree);
    box.outsideBefore = Take(box.outside);
    for (const auto& [relative, entry] : box.before) {
        const std::string name = relative.filename().string();
        if (IsFmName(name))
            box.mifNames.push_back(relative.parent_path() /
                                   (name.substr(0, name.size() - 2) + "mif"));
    }

    // What the user may type as the folder, and answer to a chooser: folders of the tree
    // and paths outside it. No answer names a file inside the tree, so that a saved log
    // never lands there.
    box.folders = {Slashed(box.tree),
                   Slashed(box.tree / "sub"),
                   "",
                   Slashed(box.tree / "missing"),
                   Slashed(box.tree / "alpha.fm"),
                   Slashed(box.tree / "Chapter.fm"),
                   Slashed(box.tree) + "/",
                   Slashed(box.tree / "sub" / ".." / "sub"),
                   Slashed(box.tree / "long"),
                   Slashed(box.tree / "hostile"),
                   Slashed(box.tree / "hostile" / "up"),
                   Slashed(box.tree) + "\\sub",
                   Slashed(box.tree / "%s%d%n"),
                   Slashed(box.tree / std::string(1100, 'z')),
                   "relative/folder"};
    box.answers = {Slashed(box.tree),           Slashed(box.tree / "sub"),
                   Slashed(box.logs / "a.log"), Slashed(box.logs / "missing" / "b.log"),
                   Slashed(box.logs),           ""};
}

void Fail(const std::string& what, const std::string& script)
{
    std::fprintf(stderr, "dialog events: %s\n--- script ---\n%s", what.c_str(), script.c_str());
    if (gBox->faultKind != 0)
        std::fprintf(stderr, "--- kit fault: kind %d, operation %d\n", gBox->faultKind,
                     gBox->faultAt);
    if (!gBox->hostFault.empty())
        std::fprintf(stderr, "--- host fault: %s\n", gBox->hostFault.c_str());
    for (const std::string& f : gBox->host->faults())
        std::fprintf(stderr, "module fault: %s\n", f.c_str());
    std::error_code ec;
    fs::remove_all(gBox->root, ec);
    std::abort();
}

// ---- decoding an input into a script --------------------------------------------------------

// A dialog number: mostly the two that the module runs, sometimes any other.
int32_t DialogNumber(FuzzedDataProvider& in)
{
    static const int32_t kNumbers[] = {1, 1, 1, 3, 3, 0, 2, -1};
    const uint8_t pick = in.ConsumeIntegralInRange<uint8_t>(0, 8);
    return pick < 8 ? kNumbers[pick] : in.ConsumeIntegral<int32_t>();
}

// An item number: mostly those of the two dialogs, sometimes any other.
int32_t ItemNumber(FuzzedDataProvider& in)
{
    const uint8_t pick = in.ConsumeIntegralInRange<uint8_t>(0, 20);
    return pick <= 17 ? pick : in.ConsumeIntegral<int32_t>();
}

std::string Pick(FuzzedDataProvider& in, const std::vector<std::string>& from)
{
    return from[in.ConsumeIntegralInRange<size_t>(0, from.size() - 1)];
}

// One action that a step or a trigger performs.
std::string Action(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
    case 1: {
        const int32_t dialog = DialogNumber(in);
        const int32_t item = ItemNumber(in);
        const int32_t third = in.ConsumeIntegral<int32_t>();
        if (dialog == 1 && item == 14)
            return "click 14 " + std::to_string(third);
        return "event " + std::to_string(dialog) + " " + std::to_string(item) + " " +
               std::to_string(third);
    }
    case 2:
        return std::string(in.ConsumeBool() ? "tick " : "clear ") + (in.ConsumeBool() ? "4" : "5");
    case 3:
        return in.ConsumeIntegralInRange(0, 5) == 0
                   ? "answer cancel"
                   : "answer " + hostsim::ScriptQuote(Pick(in, gBox->answers));
    case 4:
        return "type 2 " + hostsim::ScriptQuote(Pick(in, gBox->folders));
    case 5: {
        static const int32_t kButtons[] = {3, 14, 15, 16, 2, 4, 5};
        return "click " + std::to_string(kButtons[in.ConsumeIntegralInRange(0, 6)]);
    }
    default:
        return "click 14";
    }
}

std::string Decode(FuzzedDataProvider& in)
{
    std::string script;
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
        // Events that arrive before the converter dialog has ever opened, or after it closed.
        for (int n = in.ConsumeIntegralInRange(1, 3); n > 0; n--)
            script += "event " + std::to_string(DialogNumber(in)) + " " +
                      std::to_string(ItemNumber(in)) + " " +
                      std::to_string(in.ConsumeIntegral<int32_t>()) + "\n";
    }
    script += "choose \"Convert FM files to MIF files...\"\n";
    script += "type 2 " + hostsim::ScriptQuote(Slashed(gBox->tree)) + "\n";
    for (int steps = 0; steps < 32 && in.remaining_bytes() > 0; steps++) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: // posted to the Nth message pump, nested inside a batch
            script += "on pump " + std::to_string(in.ConsumeIntegralInRange(1, 60)) + " " +
                      Action(in) + "\n";
            break;
        case 1: // posted when the results dialog opens for the Nth time
            script += "on open 3 " + std::to_string(in.ConsumeIntegralInRange(1, 2)) + " " +
                      Action(in) + "\n";
            break;
        default:
            script += Action(in) + "\n";
        }
    }
    return script;
}

// ---- the checks after each input ----------------------------------------------------------

void CheckAndRestore(const std::string& script)
{
    Sandbox& box = *gBox;
    hostsim::Host& host = *box.host;
    if (!host.faults().empty())
        Fail("the module broke the host contract", script);
    for (const std::string& e : host.scriptErrors()) {
        if (e.find("never dispatched") != std::string::npos)
            Fail("the module took a message and dropped it: " + e, script);
    }
    if (const std::string live = TvKitLiveObjects(host.kitCounters()); !live.empty())
        Fail("kit objects left live: " + live, script);
    if (host.liveAllocations() != 0 || host.openDialogs() != 0 || host.documents().openNow != 0 ||
        host.modalDialogOpen())
        Fail("host objects left live", script);
    if (!fs::is_empty(box.temp))
        Fail("a temporary file was left: " + fs::directory_iterator(box.temp)->path().string(),
             script);

    if (Take(box.outside) != box.outsideBefore)
        Fail("written outside the tree, where its links lead", script);
    const Snapshot after = Take(box.tree);
    // A MIF name of an FM file may be written when it was a regular file or absent, and
    // only as a regular file of MIF text.
    auto mayWrite = [&](const fs::path& relative, const Entry& now) {
        return std::find(box.mifNames.begin(), box.mifNames.end(), relative) !=
                   box.mifNames.end() &&
               now.type == fs::file_type::regular && now.bytes.rfind("<MIFFile ", 0) == 0;
    };
    for (const auto& [relative, entry] : box.before) {
        const auto now = after.find(relative);
        if (now == after.end())
            Fail("removed from the tree: " + relative.string(), script);
        if (now->second != entry &&
            !(entry.type == fs::file_type::regular && mayWrite(relative, now->second)))
            Fail("changed in the tree: " + relative.string(), script);
    }
    for (const auto& [relative, entry] : after) {
        if (box.before.count(relative) != 0)
            continue;
        if (!mayWrite(relative, entry))
            Fail("written in the tree, and not as the MIF file of an FM file: " +
                     relative.string() + " (type " + std::to_string(static_cast<int>(entry.type)) +
                     ", " + std::to_string(entry.bytes.size()) +
                     " bytes: " + entry.bytes.substr(0, 40) + ")",
                 script);
        fs::remove(box.tree / relative);
    }
    for (const auto& [relative, entry] : box.before) {
        if (entry.type == fs::file_type::regular && after.at(relative) != entry)
            WriteBytes(box.tree / relative, entry.bytes);
    }
    for (const auto& e : fs::directory_iterator(box.logs))
        fs::remove_all(e.path());
    host.clearRecords();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    gBox = new Sandbox;
    MakeSandbox(*gBox);
    setenv("TMPDIR", gBox->temp.c_str(), 1); // the kit's temporary log goes there
    hostsim::HostOptions options;
    options.keepTrace = false;
    options.keepRecords = false;
    gBox->host = std::make_unique<hostsim::Host>(options);
    if (!gBox->host->load()) {
        std::fprintf(stderr, "dialog events: %s\n", gBox->host->loadError().c_str());
        std::exit(1);
    }
    std::atexit([] { fs::remove_all(gBox->root); });
    return 0;
}

// The operations that an input may make fail: those the module calls while its command
// runs and those of the queue it pumps, but CloseObject, whose failure would leave a dialog
// open into the next input, and DispatchQueueMessage, whose failure the module cannot see.
std::vector<const char*> FaultableOperations()
{
    std::vector<const char*> operations;
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    if ((kind == TV_OP_RUN || kind == TV_OP_QUEUE) && std::string_view(#name) != "CloseObject" &&  \
        std::string_view(#name) != "DispatchQueueMessage")                                         \
        operations.push_back(#name);
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
    return operations;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    gBox->faultKind = 0;
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        // The Nth operation of one of the kit's fault kinds fails in the run.
        gBox->faultKind = in.ConsumeIntegralInRange<int32_t>(1, TV_KIT_FAULT_KINDS);
        gBox->faultAt = in.ConsumeIntegralInRange(1, 64);
        gBox->host->setKitFault(gBox->faultKind, gBox->faultAt);
    }
    gBox->hostFault.clear();
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        static const std::vector<const char*> operations = FaultableOperations();
        const char* operation =
            operations[in.ConsumeIntegralInRange<size_t>(0, operations.size() - 1)];
        // Counted from this input's first call of the operation on.
        hostsim::Fault fault;
        fault.operation = operation;
        fault.call = gBox->host->callCount(operation) + in.ConsumeIntegralInRange(1, 40);
        fault.andLater = in.ConsumeIntegralInRange(0, 7) == 0;
        gBox->host->addFault(fault);
        gBox->hostFault = std::string(operation) + " call " +
                          std::to_string(fault.call - gBox->host->callCount(operation)) +
                          (fault.andLater ? " and later" : "");
    }
    const std::string script = Decode(in);
    static const bool show = std::getenv("TORVANE_FUZZ_SHOW") != nullptr;
    if (show)
        std::fprintf(stderr, "--- script ---\n%s", script.c_str());
    const int savedBefore = gBox->host->documents().saved;
    const int status = gBox->host->runScript(script);
    if (show)
        std::fprintf(stderr, "--- exit %d: %d documents saved, %zu alerts\n", status,
                     gBox->host->documents().saved - savedBefore, gBox->host->alerts().size());
    if (gBox->faultKind != 0)
        gBox->host->setKitFault(gBox->faultKind, 0);
    gBox->host->clearFaults();
    CheckAndRestore(script);
    return 0;
}
