// The oracle: see tree_oracle.h. Each rule is written here as the system states it:
//
// - An entry is a subfolder when recursion is on and it names a folder (links followed).
//   A subfolder that is a symbolic link is walked only when the tree of its final path is
//   disjoint from every tree that the walk already covers (the chosen folder's, and those
//   of the links it followed): a link up, across or within is passed over, so each folder
//   is walked once. Each followed target then counts as covered. A link whose final path
//   cannot be found gets "Can't open folder" in the converting walk. Any other entry is an
//   FM file when its path name ends in a dot, f and m, each letter in either case.
// - Listings are read whole when a folder is opened, without ".", ".." and names that would
//   make a path name longer than 1,023 bytes. A name holding a backslash cannot be reached:
//   it is listed with '?' for each backslash, its type as the listing says (a link to a
//   folder is no folder then), and taken as a name the code page lacks is (below). Listings
//   are sorted by byte of the names as listed, a reachable one before an unreachable one of
//   the same name. A listing opened later sees the MIF files the batch has written by then.
// - Both walks pump messages at the start of every entry and stop after the entry on which
//   a "Cancel" was seen; the converting walk also stops on entering a folder. A document
//   pumps once before it is opened and once after.
// - A MIF name that the batch has written in this folder is never written again: "already
//   exists", whatever the overwrite option. Otherwise the MIF name's own entry decides:
//   absent, the save goes ahead; a regular file, or a
//   link to one, with overwrite off: "already exists"; a regular file that is no link (no
//   symbolic one, and no further hard link), with overwrite on: replaced; anything else:
//   "Can't save converted document", unopened. So does a MIF name longer than the kit's
//   1,023 bytes, which cannot be written safely.
// - The Windows build under Wine lists names in the system's order (by their characters in
//   upper case, then as they are), each converted into the ANSI code page: a name that does not
//   survive the conversion exactly, or that ends in a dot or a space, cannot be reached. Such
//   a folder is passed over by the counting walk and gets "Can't open folder" in the
//   converting walk; such an FM file is counted and gets "Can't open the document", the host
//   asked for nothing. So is a name holding a control character (below 0x20), which no Win32
//   name holds. A MIF name leads to the entry of the same name, or else to one that differs
//   only in case, and a save there writes that file.
// - Log lines and the dialog's texts show each control character of a name (below 0x20, and
//   0x7F) as '?'; the host gets the name as it is.
#include "tests/tree_oracle.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace oracle {

namespace {

constexpr size_t kMaxPathName = 1023;

// The host's lower-case table: A-Z and the listed capitals of its character set.
std::array<unsigned char, 256> LowerCaseTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; c++)
        table[c] = static_cast<unsigned char>(c - 'A' + 'a');
    static const unsigned char kPairs[][2] = {
        {0x80, 0x8A}, {0x81, 0x8C}, {0x82, 0x8D}, {0x83, 0x8E}, {0x84, 0x96}, {0x85, 0x9A},
        {0x86, 0x9F}, {0xAE, 0xBE}, {0xAF, 0xBF}, {0xCB, 0x88}, {0xCC, 0x8B}, {0xCD, 0x9B},
        {0xCE, 0xCF}, {0xD9, 0xD8}, {0xE5, 0x89}, {0xE6, 0x90}, {0xE7, 0x87}, {0xE8, 0x91},
        {0xE9, 0x8F}, {0xEA, 0x92}, {0xEB, 0x94}, {0xEC, 0x95}, {0xED, 0x93}, {0xEE, 0x97},
        {0xEF, 0x99}, {0xF1, 0x98}, {0xF2, 0x9C}, {0xF3, 0x9E}, {0xF4, 0x9D}};
    for (const auto& pair : kPairs)
        table[pair[0]] = pair[1];
    return table;
}

// The path name as the module holds it and writes it in its "Converting document", "File
// ... already exists" and "Document ... converted successfully" lines.
std::string ModuleName(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A name as the log and the dialog's texts show it.
std::string Marked(std::string name)
{
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return name;
}

std::string PageWord(int pages)
{
    return pages == 1 ? "body page" : "body pages";
}

std::optional<std::string> RealPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

bool Inside(const std::string& path, const std::string& tree)
{
    return path == tree || (path.size() > tree.size() && path.compare(0, tree.size(), tree) == 0 &&
                            path[tree.size()] == '/');
}

using Identity = std::pair<uint64_t, uint64_t>;

class Simulation {
  public:
    Simulation(const Batch& batch, const rtree::DocumentPages& documents)
        : b_(batch), documents_(documents)
    {
    }

    Outcome run()
    {
        const std::string& root = b_.folder;
        out_.status = {"Idle", "Counting documents..."};
        out_.folders = {""};
        out_.documents = {""};
        line("Counting documents...\n");
        resetCovered();
        count(root);
        line(std::to_string(found_) + " documents found\n");
        if (cancelled_) {
            line("Cancelled\n");
            return reset();
        }
        out_.status.push_back("Converting documents...");
        line("Converting documents...\n");
        resetCovered();
        convert(root, windows() ? b_.windowsFolder : root);
        line(std::to_string(converted_) + " of " + std::to_string(found_) + " documents (" +
             std::to_string(pages_) + " " + PageWord(pages_) + ") converted successfully\n");
        if (cancelled_)
            line("Cancelled\n");
        return reset();
    }

  private:
    void line(const std::string& text) { out_.log += text; }

    // The dialog's reset when the results dialog has closed.
    Outcome reset()
    {
        out_.status.push_back("Idle");
        out_.folders.push_back("");
        out_.documents.push_back("");
        return out_;
    }

    void pump()
    {
        out_.pumps++;
        if (out_.pumps == b_.cancelAtPump)
            cancelled_ = true;
    }

    void resetCovered()
    {
        covered_.clear();
        if (const auto real = RealPath(b_.folder))
            covered_.push_back(*real);
    }

    struct Entry {
        std::string name;      // the file system's
        std::string shown;     // as the module holds it (Windows: converted, in UTF-8)
        bool reachable = true; // by the shown name
    };

    bool windows() const { return !b_.codePage.empty(); }

    // The folder's listing as the kit gives it now; none when it cannot be listed.
    std::optional<std::vector<Entry>> list(const std::string& folder)
    {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            return std::nullopt;
        std::set<std::string> names;
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        }
        closedir(dir);
        if (const auto real = RealPath(folder)) {
            const auto it = made_.find(*real);
            if (it != made_.end())
                names.insert(it->second.begin(), it->second.end());
        }
        std::vector<Entry> listing;
        if (windows()) {
            std::vector<std::pair<std::pair<std::u32string, std::u32string>, Entry>> sorted;
            for (const std::string& name : names) {
                Entry e{name, "", true};
                e.shown = ShownInCodePage(name, b_.codePage, e.reachable);
                for (const char c : name) {
                    if (static_cast<unsigned char>(c) < 0x20)
                        e.reachable = false;
                }
                sorted.push_back({{rtree::UpperForWindows(name), rtree::DecodeUtf8(name)}, e});
            }
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [key, e] : sorted)
                listing.push_back(e);
            return listing;
        }
        for (const std::string& name : names) {
            if (folder.size() + 1 + name.size() > kMaxPathName)
                continue;
            Entry e{name, name, name.find('\\') == std::string::npos};
            std::replace(e.shown.begin(), e.shown.end(), '\\', '?');
            listing.push_back(e);
        }
        // std::string orders by unsigned byte.
        std::sort(listing.begin(), listing.end(), [](const Entry& a, const Entry& b) {
            return a.shown != b.shown ? a.shown < b.shown : a.reachable && !b.reachable;
        });
        return listing;
    }

    // The entry of a folder that a MIF name leads to: the name's own, or on Windows one that
    // differs only in case; empty when there is none.
    std::string entryOf(const std::string& folder, const std::string& name)
    {
        if (!windows())
            return name;
        const auto listing = list(folder);
        if (!listing)
            return name;
        const std::u32string upper = rtree::UpperForWindows(name);
        std::string found;
        for (const Entry& e : *listing) {
            if (e.name == name)
                return name;
            if (found.empty() && rtree::UpperForWindows(e.name) == upper)
                found = e.name;
        }
        return found.empty() ? name : found;
    }

    // A folder's path name as the module shows it in its texts and log lines: on Windows
    // with slashes for backslashes, as the dialog shows folders.
    std::string asShown(const std::string& folder) const
    {
        if (!windows())
            return folder;
        std::string out = folder;
        std::replace(out.begin(), out.end(), '\\', '/');
        return out;
    }

    // A folder's path name as the module holds it, and one of its entries'.
    std::string join(const std::string& shownFolder, const std::string& shownName) const
    {
        return shownFolder + (windows() ? "\\" : "/") + shownName;
    }

    static bool isFolder(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // Whether the listing shows the entry as a folder: no link is followed for an entry that no
    // name reaches.
    bool isFolder(const Entry& e, const std::string& path) const
    {
        struct stat st;
        if (!e.reachable && !windows())
            return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return isFolder(path);
    }

    enum class Follow { Walk, PassOver, Unresolved };

    // The link rule: whether the walk goes into this subfolder.
    Follow follow(const std::string& path)
    {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return Follow::Walk;
        const auto target = RealPath(path);
        if (!target)
            return Follow::Unresolved;
        for (const std::string& tree : covered_) {
            if (Inside(*target, tree) || Inside(tree, *target))
                return Follow::PassOver;
        }
        covered_.push_back(*target);
        return Follow::Walk;
    }

    void count(const std::string& folder)
    {
        const auto listing = list(folder);
        if (!listing)
            return;
        for (const Entry& e : *listing) {
            const std::string path = folder + "/" + e.name;
            pump();
            if (b_.recurse && isFolder(e, path)) {
                if (e.reachable && follow(path) == Follow::Walk)
                    count(path);
            } else if (IsFmName("/" + e.shown)) { // a path name: longer than its ending
                if (found_ % 10 == 0)
                    out_.status.push_back("Counting documents... " + std::to_string(found_));
                found_++;
            }
            if (cancelled_)
                break;
        }
    }

    void convert(const std::string& folder, const std::string& shown)
    {
        if (cancelled_)
            return;
        out_.folders.push_back(Marked(asShown(shown)));
        const auto listing = list(folder);
        if (!listing) {
            line("Can't open folder '" + Marked(asShown(shown)) + "'\n");
            return;
        }
        for (const Entry& e : *listing) {
            const std::string path = folder + "/" + e.name;
            pump();
            if (b_.recurse && isFolder(e, path)) {
                const Follow how = e.reachable ? follow(path) : Follow::Walk;
                if (how == Follow::Walk && !e.reachable)
                    convertUnreachable(join(shown, e.shown));
                else if (how == Follow::Walk)
                    convert(path, join(shown, e.shown));
                else if (how == Follow::Unresolved && !cancelled_)
                    line("Can't open folder '" + Marked(asShown(join(shown, e.shown))) + "'\n");
            } else if (IsFmName("/" + e.shown)) { // a path name: longer than its ending
                convertDocument(folder, shown, e);
            }
            if (cancelled_)
                break;
        }
    }

    // A folder that no name reaches: entered, and not listed.
    void convertUnreachable(const std::string& shown)
    {
        if (cancelled_)
            return;
        out_.folders.push_back(Marked(asShown(shown)));
        line("Can't open folder '" + Marked(asShown(shown)) + "'\n");
    }

    enum class Target { Absent, Regular, LinkToRegular, Other };

    Target examine(const std::string& mif, bool madeHere)
    {
        if (mif.size() > kMaxPathName)
            return Target::Other;
        if (madeHere)
            return Target::Regular;
        struct stat st;
        if (lstat(mif.c_str(), &st) != 0)
            return errno == ENOENT ? Target::Absent : Target::Other;
        if (S_ISREG(st.st_mode))
            return st.st_nlink > 1 ? Target::LinkToRegular : Target::Regular;
        if (S_ISLNK(st.st_mode) && stat(mif.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return Target::LinkToRegular;
        return Target::Other;
    }

    void convertDocument(const std::string& folder, const std::string& shownFolder,
                         const Entry& entry)
    {
        const std::string& name = entry.shown;
        const std::string path = folder + "/" + entry.name;
        if (found_ == 0)
            out_.statusKnown = false;
        else
            out_.status.push_back("Converting documents... " +
                                  std::to_string((static_cast<uint32_t>(converted_) + 1) * 100 /
                                                 static_cast<uint32_t>(found_)) +
                                  "%");
        line("Converting document '" + Marked(name) + "'\n");
        out_.documents.push_back(Marked(name));
        if (!entry.reachable) {
            line("Can't open the document\n");
            return;
        }
        const std::string mifName = name.substr(0, name.size() - 2) + "mif";
        const std::string realFolder = RealPath(folder).value_or(folder);
        const std::string mifEntry = entryOf(folder, mifName);
        const std::string mif = folder + "/" + mifEntry;
        const bool madeHere = made_[realFolder].count(mifEntry) != 0;
        const Target target = examine(mif, madeHere);
        if (madeHere ||
            ((target == Target::Regular || target == Target::LinkToRegular) && !b_.overwrite)) {
            line("File '" +
                 Marked(windows() ? join(shownFolder, mifName)
                                  : ModuleName(folder + "/" + mifName)) +
                 "' already exists\n");
            return;
        }
        if (target == Target::LinkToRegular || target == Target::Other) {
            line("Can't save converted document\n");
            return;
        }
        pump();
        if (cancelled_)
            return;
        out_.opened.push_back(windows() ? join(shownFolder, name) : ModuleName(path));
        const std::optional<int> pages = open(path);
        if (!pages) {
            line("Can't open the document\n");
            return;
        }
        pump();
        if (cancelled_)
            return; // closed unsaved
        out_.saved.push_back(windows() ? join(shownFolder, mifName) : ModuleName(mif));
        if (!save(mif, realFolder, target, madeHere)) {
            line("Can't save converted document\n");
            return;
        }
        line("Document '" + Marked(name) + "' (" + std::to_string(*pages) + " " + PageWord(*pages) +
             ") converted successfully\n");
        converted_++;
        pages_ += *pages;
        made_[realFolder].insert(mifEntry);
        out_.written[realFolder + "/" + mifEntry] = *pages;
    }

    // What the host makes of opening the file: its body pages, or none when it fails.
    std::optional<int> open(const std::string& path)
    {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        const Identity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        const auto real = RealPath(path);
        if (replaced_.count(id) != 0 || (real && out_.written.count(*real) != 0))
            return std::nullopt; // MIF text by now
        const auto it = documents_.find(id);
        if (it == documents_.end() || faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
            return std::nullopt;
        return it->second;
    }

    // Whether the host can write the MIF file: replace a file, or make one in the folder.
    bool save(const std::string& mif, const std::string& realFolder, Target target, bool madeHere)
    {
        if (madeHere)
            return true;
        if (target == Target::Absent)
            return faccessat(AT_FDCWD, realFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
        if (faccessat(AT_FDCWD, mif.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
        struct stat st;
        if (stat(mif.c_str(), &st) == 0)
            replaced_.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
        return true;
    }

    const Batch& b_;
    const rtree::DocumentPages& documents_;
    Outcome out_;
    bool cancelled_ = false;
    int found_ = 0, converted_ = 0, pages_ = 0;
    std::vector<std::string> covered_;
    std::map<std::string, std::set<std::string>> made_; // real folder -> MIF files made there
    std::set<Identity> replaced_;                       // files the batch wrote over
};

} // namespace

std::string ShownInCodePage(const std::string& name, const std::string& codePage, bool& reachable)
{
    // Whether each character survives the code page both ways, looked up once.
    static std::map<std::pair<std::string, char32_t>, bool> known;
    auto survives = [&](char32_t c) {
        const auto key = std::make_pair(codePage, c);
        const auto it = known.find(key);
        if (it != known.end())
            return it->second;
        bool ok = false;
        iconv_t to = iconv_open(codePage.c_str(), "UTF-32LE");
        iconv_t back = iconv_open("UTF-32LE", codePage.c_str());
        if (to != reinterpret_cast<iconv_t>(-1) && back != reinterpret_cast<iconv_t>(-1)) {
            char32_t in[1] = {c}, again[2] = {0, 0};
            char bytes[8];
            char* inPtr = reinterpret_cast<char*>(in);
            char* outPtr = bytes;
            size_t inLeft = sizeof in, outLeft = sizeof bytes;
            if (iconv(to, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                inLeft == 0) {
                char* bytesPtr = bytes;
                size_t bytesLeft = sizeof bytes - outLeft;
                char* againPtr = reinterpret_cast<char*>(again);
                size_t againLeft = sizeof again;
                ok = iconv(back, &bytesPtr, &bytesLeft, &againPtr, &againLeft) !=
                         static_cast<size_t>(-1) &&
                     againLeft == sizeof again - sizeof(char32_t) && again[0] == c;
            }
        }
        if (to != reinterpret_cast<iconv_t>(-1))
            iconv_close(to);
        if (back != reinterpret_cast<iconv_t>(-1))
            iconv_close(back);
        known[key] = ok;
        return ok;
    };
    reachable = true;
    std::string shown;
    size_t at = 0;
    for (const char32_t c : rtree::DecodeUtf8(name)) {
        // The character's own bytes in the name (one for a byte that starts no character).
        size_t length = 1;
        const unsigned char lead = static_cast<unsigned char>(name[at]);
        if (c >= 0x80 && lead >= 0xC0)
            length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (c < 0x80 || survives(c)) {
            shown += name.substr(at, length);
        } else {
            shown += '?';
            reachable = false;
        }
        at += length;
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        reachable = false;
    return shown;
}

bool IsFmName(const std::string& path)
{
    static const std::array<unsigned char, 256> kLower = LowerCaseTable();
    const size_t n = path.size();
    if (n <= 3)
        return false;
    auto at = [&](size_t i) { return kLower[static_cast<unsigned char>(path[i])]; };
    return at(n - 3) == 0x2E && at(n - 2) == 0x66 && at(n - 1) == 0x6D;
}

Outcome Predict(const Batch& batch, const rtree::DocumentPages& documents)
{
    return Simulation(batch, documents).run();
}

} // namespace oracle
