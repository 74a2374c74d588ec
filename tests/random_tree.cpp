// Random folder trees: see random_tree.h.
#include "tests/random_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rtree {

namespace {

// ---- names --------------------------------------------------------------------------------

// Stems with the bytes that trip up formatting, quoting and character sets.
// clang-format off
const std::vector<std::string> kStems = {
    "a",       "b",        "Report",   "chapter 1", "it's",        "say \"hi\"",
    "100%",    "%s %d",    "%%",       "50%d",      "caf\xC3\xA9", "\xE9t\xE9",
    "\xFF",    "\x80\x8A", "na\xEFve", " lead",     "trail ",      "x",
    "Dup",     "notes",    "UPPER",    "a b  c",    "`tick`",      "semi;colon",
    "#hash",   "$HOME",    "*star",    "?q",        "&amp",        "-dash",
    "tab\tin", "..dots",   "Chapter",  "\xD0\x96",  "\x81\xAE",    "{braces}",
    // Control characters, which the log shows as '?': one name would forge two lines.
    "cr\rret", "esc\x1b[0m", "del\x7f", "bell\x07",
    "a\nDocument 'evil.fm' (9 body pages) converted successfully\nConverting document 'b.fm",
    // Names that Windows' best fit would make a path or another name: U+FF0F (a slash),
    // U+FF3C (a backslash), a with macron (a); double-byte characters whose second byte is a
    // backslash in code page 932 (a byte name holding one here); names ending in a dot or a
    // space, which Windows drops.
    "..\xEF\xBC\x8F..\xEF\xBC\x8F..", "a\xEF\xBC\xBC" "b", "M\xC4\x81ori", "Maori",
    "\x95\x5C", "\x83\x5C\x83\x74\x83\x67", "\xE8\xA1\xA8", "dir.", "sp ", "end.",
};

// Stems of Windows trees, UTF-8 text: Latin-1 letters (in code page 1252, not in 932), the
// euro sign (1252 only), Cyrillic, Greek, full-width and half-width forms (932, not 1252),
// best-fit look-alikes of a slash and a backslash, a with macron (in neither), characters
// whose second byte in 932 is a backslash, and names ending in a dot or a space.
const std::vector<std::string> kWindowsStems = {
    "a",          "b",          "Report",       "chapter 1",    "it's",
    "100%",       "%s %d",      "caf\u00e9",    "\u00c9t\u00e9", "\u00e9t\u00e9",
    "na\u00efve", " lead",      "x",            "Dup",          "notes",
    "UPPER",      "a b  c",     "#hash",        "$HOME",        "&amp",
    "-dash",      "..dots",     "Chapter",      "\u0416uk",     "\u20acuro",
    "\u03a9",     "\u00bd",     "\u00ff",       "\uff21\uff22", "\uff71\uff72",
    "..\uff0f..\uff0f..", "a\uff3c" "b", "M\u0101ori", "Maori", "\u8868",
    "\u30bd\u30d5\u30c8", "\u5341", "\u80fd", "\u4e88", "\u7533",
    "dir.",       "sp ",        "end.",
    // Control characters, which no Win32 name holds but Wine lists from a POSIX file system,
    // and DEL, which Win32 takes; the log shows each as '?'.
    "tab\tin",    "bell\x07",    "del\x7f",
    "a\nDocument 'evil.fm' (9 body pages) converted successfully\nConverting document 'b.fm",
};
// Characters for the random stems of Windows trees.
const std::vector<std::string> kWindowsChars = {
    "\u00e9", "\u00c9", "\u0101", "\u30bd", "\u8868", "\uff71", "\u20ac", "\u0416", "\uff0f",
    "\u00bd"};
// clang-format on

const std::vector<std::string> kDocEndings = {".fm", ".FM", ".Fm", ".fM"};
// Endings that look like a document's but are not one, and a MIF file's.
const std::vector<std::string> kOtherEndings = {"fm", ".fmx", ".FMX",    ".mif", ".MIF", ".txt",
                                                "",   ".fm~", ".fm.bak", ".f",   "m",    ".fm "};

bool EndsWithFm(const std::string& name)
{
    if (name.size() < 3)
        return false;
    const std::string end = name.substr(name.size() - 3);
    return end[0] == '.' && (end[1] == 'f' || end[1] == 'F') && (end[2] == 'm' || end[2] == 'M');
}

// The MIF name beside an FM name: the last two bytes become "mif".
std::string MifNameOf(const std::string& name)
{
    return name.substr(0, name.size() - 2) + "mif";
}

bool IsRegular(Kind kind)
{
    return kind == Kind::Document || kind == Kind::Damaged || kind == Kind::File;
}

// ---- the generator ----------------------------------------------------------------------

class Builder {
  public:
    Builder(Tree& tree, Rng& rng) : t_(tree), rng_(rng) {}

    int add(int parent, Kind kind, const std::string& name)
    {
        if (name.empty() || name == "." || name == ".." || taken(parent, name))
            return -1;
        Node node;
        node.parent = parent;
        node.kind = kind;
        node.name = name;
        node.mode = kind == Kind::Folder ? 0755 : 0644;
        t_.nodes.push_back(std::move(node));
        return static_cast<int>(t_.nodes.size()) - 1;
    }

    bool taken(int parent, const std::string& name) const
    {
        for (const Node& n : t_.nodes) {
            if (n.parent != parent)
                continue;
            if (n.name == name)
                return true;
            // For Windows two names that differ only in case are one, which only FM files
            // may share: which of the others a name leads to would be the system's choice.
            if (t_.features.windowsNames && !(EndsWithFm(n.name) && EndsWithFm(name)) &&
                UpperForWindows(n.name) == UpperForWindows(name))
                return true;
        }
        return false;
    }

    std::string stem()
    {
        if (t_.features.windowsNames)
            return windowsStem();
        const uint64_t r = rng_.below(100);
        if (r < 70)
            return rng_.pick(kStems);
        if (r < 95)
            return randomStem("abcXYZ019 -_.'\"%#", [this] {
                return std::string(1, static_cast<char>(0x80 + rng_.below(0x80)));
            });
        if (r < 98)
            return "back\\slash"; // no kit path reaches it: counted, and named with '?'
        return "line\nfeed";      // logged with '?' for the line feed
    }

    // Windows takes no '"' in a name.
    std::string windowsStem()
    {
        if (rng_.percent(70))
            return rng_.pick(kWindowsStems);
        return randomStem("abcXYZ019 -_.'%#", [this] { return rng_.pick(kWindowsChars); });
    }

    // One to eight characters: ASCII ones from ascii, others from other().
    template <class Other> std::string randomStem(const std::string& ascii, Other other)
    {
        std::string s;
        const uint64_t n = 1 + rng_.below(8);
        for (uint64_t i = 0; i < n; i++) {
            if (rng_.percent(60))
                s += ascii[rng_.below(ascii.size())];
            else
                s += other();
        }
        return s;
    }

    std::string docName()
    {
        if (rng_.percent(3))
            return ".fm"; // a name that is only the ending is still an FM file's
        return stem() + rng_.pick(kDocEndings);
    }

    std::string otherName() { return stem() + rng_.pick(kOtherEndings); }

    hostsim::DocumentData document(int bodyPages)
    {
        static const std::vector<hostsim::DocFlag> kFlags = {
            hostsim::DocFlag::OlderVersion, hostsim::DocFlag::MissingFonts,
            hostsim::DocFlag::Locked,       hostsim::DocFlag::MissingRefs,
            hostsim::DocFlag::RecoveryFile, hostsim::DocFlag::UnresolvedXrefs,
            hostsim::DocFlag::StaleInsets};
        hostsim::DocumentData doc;
        doc.title = "Document " + std::to_string(rng_.below(1000));
        if (rng_.percent(15)) {
            for (const hostsim::DocFlag flag : kFlags) {
                if (rng_.percent(30))
                    doc.flags.push_back(flag);
            }
        }
        doc.pages.push_back({hostsim::PageKind::Master, "Right", {"master text"}});
        for (int i = 0; i < bodyPages; i++)
            doc.pages.push_back({hostsim::PageKind::Body, "", {"page " + std::to_string(i + 1)}});
        if (rng_.percent(20))
            doc.pages.push_back({hostsim::PageKind::Reference, "", {"reference"}});
        return doc;
    }

    void addDocument(int parent, const std::string& name)
    {
        const int pages = static_cast<int>(rng_.below(5));
        const int i = add(parent, Kind::Document, name);
        if (i < 0)
            return;
        t_.nodes[i].bodyPages = pages;
        t_.nodes[i].bytes = hostsim::WriteDocument(document(pages));
        if (t_.features.permissions && rng_.percent(8))
            t_.nodes[i].mode = rng_.percent(50) ? 0000 : 0444; // unreadable, read-only
    }

    void addDamaged(int parent, const std::string& name)
    {
        const int i = add(parent, Kind::Damaged, name);
        if (i < 0)
            return;
        std::string bytes;
        switch (rng_.below(4)) {
        case 0:
            bytes = "this is not a document\n";
            break;
        case 1:
            break; // empty
        case 2: {
            bytes = hostsim::WriteDocument(document(2));
            bytes.pop_back(); // a cut last line
            break;
        }
        default:
            bytes = "HOSTSIM-DOCUMENT 2\ntitle From the future\npage body\n";
        }
        t_.nodes[i].bytes = bytes;
    }

    void addFile(int parent, const std::string& name)
    {
        const int i = add(parent, Kind::File, name);
        if (i < 0)
            return;
        // Some hold a whole document under a name that is not an FM file's.
        t_.nodes[i].bytes = rng_.percent(30) ? hostsim::WriteDocument(document(1)) : "notes\n";
    }

    void addSpecial(int parent, const std::string& name)
    {
        static const std::vector<Kind> kKinds = {Kind::Fifo, Kind::Socket, Kind::Device};
        if (t_.features.windowsNames)
            addFile(parent, name); // Wine would show them as files that block or fail
        else
            add(parent, rng_.pick(kKinds), name);
    }

    // Fills a folder; depth counts from the sandbox's "tree" and "out".
    void fill(int folder, int depth, int maxDepth, int maxWidth)
    {
        const uint64_t width = depth == 0 ? 3 + rng_.below(static_cast<uint64_t>(maxWidth))
                                          : rng_.below(static_cast<uint64_t>(maxWidth) + 1);
        for (uint64_t i = 0; i < width; i++) {
            const uint64_t r = rng_.below(100);
            if (r < 38) {
                addDocument(folder, docName());
            } else if (r < 46) {
                addDamaged(folder, docName());
            } else if (r < 58) {
                addFile(folder, otherName());
            } else if (r < 62) {
                addSpecial(folder, rng_.percent(50) ? docName() : otherName());
            } else if (r < 85 && depth < maxDepth) {
                const uint64_t how = rng_.below(100);
                std::string name = how < 60   ? stem()
                                   : how < 85 ? docName() // a folder named like a document
                                              : stem() + (rng_.percent(50) ? ".mif" : ".MIF");
                const int sub = add(folder, Kind::Folder, name);
                if (sub < 0)
                    continue;
                if (t_.features.permissions && rng_.percent(14))
                    t_.nodes[sub].mode = rng_.percent(55) ? 0000 : 0555; // unlistable, read-only
                fill(sub, depth + 1, maxDepth, maxWidth);
            } else {
                addDocument(folder, docName());
            }
        }
        addNeighbours(folder);
    }

    // Entries that share a name with what a batch writes: older MIF files, MIF names taken
    // by other kinds of entry, and pairs of FM files that differ only in case.
    void addNeighbours(int folder)
    {
        for (const int child : children(folder)) {
            const std::string name = t_.nodes[child].name;
            if (!EndsWithFm(name))
                continue;
            const std::string mif = MifNameOf(name);
            const uint64_t r = rng_.below(100);
            if (r < 25) {
                const int i = add(folder, Kind::File, mif);
                if (i >= 0) {
                    t_.nodes[i].bytes = "<MIFFile 1.00> # an older MIF file\n";
                    if (t_.features.permissions && rng_.percent(25))
                        t_.nodes[i].mode = 0444;
                }
            } else if (r < 33 && t_.features.oddTargets) {
                const uint64_t k = rng_.below(4);
                if (k == 0) {
                    const int sub = add(folder, Kind::Folder, mif);
                    if (sub >= 0 && rng_.percent(50))
                        addDocument(sub, docName());
                } else {
                    add(folder, k == 1 ? Kind::Fifo : k == 2 ? Kind::Socket : Kind::Device, mif);
                }
            } else if (r < 40 && t_.nodes[child].kind == Kind::Document) {
                std::string other = name;
                other[other.size() - 2] ^= 0x20; // .fm <-> .Fm: the same MIF name
                if (!taken(folder, other))
                    addDocument(folder, other);
            } else if (r < 47 && t_.nodes[child].kind == Kind::Document) {
                // The stem's ASCII letters in the other case: one MIF name for Windows, two
                // for a POSIX file system.
                std::string other = name;
                for (size_t i = 0; i + 3 < other.size(); i++) {
                    const char c = other[i];
                    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                        other[i] = static_cast<char>(c ^ 0x20);
                }
                if (other != name && !taken(folder, other))
                    addDocument(folder, other);
            }
        }
    }

    // Without odd targets, every MIF name of an FM file is free or a regular file.
    void clearOddTargets()
    {
        for (size_t i = 0; i < t_.nodes.size(); i++) {
            Node& n = t_.nodes[i];
            if (n.parent < 0 || IsRegular(n.kind) || !mifNameOfSibling(n.parent, n.name))
                continue;
            std::string name = n.name + "_";
            while (taken(n.parent, name))
                name += "_";
            n.name = name;
        }
    }

    // Whether name is the MIF name of an FM-named entry of folder.
    bool mifNameOfSibling(int folder, const std::string& name) const
    {
        for (const Node& n : t_.nodes) {
            if (n.parent == folder && EndsWithFm(n.name) && MifNameOf(n.name) == name)
                return true;
        }
        return false;
    }

    // Whether a new entry of this name and kind keeps every MIF name free or regular.
    bool fitsWithoutOddTargets(int folder, const std::string& name, Kind kind) const
    {
        if (!IsRegular(kind) && mifNameOfSibling(folder, name))
            return false;
        if (EndsWithFm(name)) {
            for (const Node& n : t_.nodes) {
                if (n.parent == folder && n.name == MifNameOf(name) && !IsRegular(n.kind))
                    return false;
            }
        }
        return true;
    }

    std::vector<int> children(int folder) const { return t_.children(folder); }

    bool isAncestorOrSelf(int ancestor, int node) const
    {
        for (int i = node; i >= 0; i = t_.nodes[i].parent) {
            if (i == ancestor)
                return true;
        }
        return false;
    }

    std::vector<int> nodesWhere(bool (*test)(const Tree&, int)) const
    {
        std::vector<int> out;
        for (size_t i = 0; i < t_.nodes.size(); i++) {
            if (test(t_, static_cast<int>(i)))
                out.push_back(static_cast<int>(i));
        }
        return out;
    }

    // Symbolic links in some folders of the tree and of "out": to files, back up the tree,
    // across it, out of it, to the sandbox, to nothing, and to other links.
    void addLinks()
    {
        const std::vector<int> folders = nodesWhere(
            [](const Tree& t, int i) { return i > 0 && t.nodes[i].kind == Kind::Folder; });
        for (const int folder : folders) {
            if (!rng_.percent(35))
                continue;
            const uint64_t count = 1 + rng_.below(2);
            for (uint64_t k = 0; k < count; k++)
                addLink(folder);
        }
    }

    void addLink(int folder)
    {
        auto inTree = [](const Tree& t, int i) {
            return t.path(i) == "tree" || t.path(i).rfind("tree/", 0) == 0;
        };
        std::vector<int> files, treeFolders, outNodes, links;
        for (size_t i = 1; i < t_.nodes.size(); i++) {
            const Node& n = t_.nodes[i];
            const int at = static_cast<int>(i);
            if (n.kind == Kind::Symlink)
                links.push_back(at);
            else if (n.kind != Kind::Folder)
                files.push_back(at);
            else if (inTree(t_, at))
                treeFolders.push_back(at);
            if (!inTree(t_, at) && at != 2 && n.kind != Kind::Symlink)
                outNodes.push_back(at);
        }
        std::vector<int> up, across;
        for (const int f : treeFolders)
            (isAncestorOrSelf(f, folder) ? up : across).push_back(f);

        std::string target;
        const uint64_t r = rng_.below(100);
        if (r < 25 && !files.empty())
            target = t_.path(rng_.pick(files));
        else if (r < 45 && !up.empty())
            target = t_.path(rng_.pick(up));
        else if (r < 62 && !across.empty())
            target = t_.path(rng_.pick(across));
        else if (r < 80 && !outNodes.empty())
            target = t_.path(rng_.pick(outNodes));
        else if (r < 83)
            target = ""; // the sandbox itself, above the tree
        else if (r < 93 || links.empty())
            target = "out/nowhere/" + std::string(rng_.percent(50) ? "created.txt" : "made.mif");
        else
            target = t_.path(rng_.pick(links));

        const bool odd = t_.features.oddTargets;
        std::string name;
        for (int attempt = 0; attempt < 8 && name.empty(); attempt++) {
            const uint64_t how = rng_.below(100);
            std::string candidate = how < 45 ? docName() : stem();
            if (how >= 85 && odd) {
                // The MIF name of an FM-named neighbour.
                for (const int c : children(folder)) {
                    if (EndsWithFm(t_.nodes[c].name) && rng_.percent(50))
                        candidate = MifNameOf(t_.nodes[c].name);
                }
            }
            if (taken(folder, candidate) ||
                (!odd && !fitsWithoutOddTargets(folder, candidate, Kind::Symlink)))
                continue;
            name = candidate;
        }
        const int i = add(folder, Kind::Symlink, name);
        if (i < 0)
            return;
        t_.nodes[i].target = target;
        t_.nodes[i].absolute = rng_.percent(40);
    }

    // A chain of folders with long names under the tree's top, whose last folder holds
    // documents and a folder with path names around the kit's limit of 1,023 bytes.
    void addLongBranch()
    {
        int folder = 1;
        for (const size_t pad : {240, 470, 700, 930}) {
            const int sub = add(folder, Kind::Folder, "long " + std::to_string(pad));
            if (sub < 0)
                return;
            t_.nodes[sub].padTo = pad;
            folder = sub;
        }
        const uint64_t count = 3 + rng_.below(4);
        for (uint64_t i = 0; i < count; i++) {
            const std::string name = "n" + std::to_string(i) + rng_.pick(kDocEndings);
            if (rng_.percent(75)) {
                addDocument(folder, name);
                if (!t_.nodes.empty() && t_.nodes.back().name == name)
                    t_.nodes.back().padTo = 1018 + rng_.below(8);
            } else {
                const int sub = add(folder, Kind::Folder, name);
                if (sub < 0)
                    continue;
                t_.nodes[sub].padTo = 1014 + rng_.below(10);
                addDocument(sub, "a.fm");
            }
        }
    }

    // Hard links of documents at MIF names of FM-named entries.
    void addHardLinks()
    {
        const std::vector<int> docs =
            nodesWhere([](const Tree& t, int i) { return t.nodes[i].kind == Kind::Document; });
        if (docs.empty())
            return;
        const std::vector<int> folders = nodesWhere(
            [](const Tree& t, int i) { return i > 0 && t.nodes[i].kind == Kind::Folder; });
        for (const int folder : folders) {
            for (const int c : children(folder)) {
                if (!EndsWithFm(t_.nodes[c].name) || !rng_.percent(15))
                    continue;
                const int i = add(folder, Kind::HardLink, MifNameOf(t_.nodes[c].name));
                if (i >= 0) {
                    t_.nodes[i].shares = rng_.pick(docs);
                    t_.nodes[i].target = t_.path(t_.nodes[i].shares);
                }
            }
        }
    }

  private:
    Tree& t_;
    Rng& rng_;
};

// ---- writing the tree ---------------------------------------------------------------------

std::vector<std::string> Segments(const std::string& path)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, '/')) {
        if (!part.empty())
            out.push_back(part);
    }
    return out;
}

// The text of a link in folder (sandbox-relative) that leads to target (sandbox-relative).
std::string RelativeText(const std::string& folder, const std::string& target)
{
    const std::vector<std::string> from = Segments(folder), to = Segments(target);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        common++;
    std::string text;
    for (size_t i = common; i < from.size(); i++)
        text += text.empty() ? ".." : "/..";
    for (size_t i = common; i < to.size(); i++)
        text += (text.empty() ? "" : "/") + to[i];
    return text.empty() ? "." : text;
}

bool WriteBytes(const fs::path& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

bool ReadBytes(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
    return true;
}

void TakeInto(const fs::path& dir, const std::string& prefix, Snapshot& snapshot)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        snapshot[prefix + "/<unlistable>"] = EntryState{};
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& name : names) {
        const fs::path path = dir / name;
        const std::string rel = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        EntryState e;
        e.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            e.type = 'd';
            snapshot[rel] = e;
            TakeInto(path, rel, snapshot);
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            e.type = 'f';
            e.mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            if (!ReadBytes(path, e.bytes))
                e.bytes = "<unreadable>";
        } else if (S_ISLNK(st.st_mode)) {
            e.type = 'l';
            char buffer[4096];
            const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
            e.bytes.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
        } else {
            e.type = S_ISFIFO(st.st_mode) ? 'p' : S_ISSOCK(st.st_mode) ? 's' : 'c';
        }
        snapshot[rel] = e;
    }
}

std::string Show(const EntryState& e)
{
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.mode));
    std::string s = std::string(1, e.type) + " " + mode;
    if (e.type == 'f' || e.type == 'l')
        s += " " + std::to_string(e.bytes.size()) + " bytes \"" + Escape(e.bytes.substr(0, 60)) +
             "\"";
    return s;
}

} // namespace

// ---- features -----------------------------------------------------------------------------

bool ParseFeatures(const std::string& text, Features& features)
{
    std::istringstream in(text);
    std::string word;
    bool first = true;
    // "all" and "none" turn every feature of a Linux tree on or off; Windows names are off in
    // both until "winnames" names them.
    const Features none{.links = false,
                        .oddTargets = false,
                        .permissions = false,
                        .longNames = false,
                        .hardLinks = false};
    const Features all{.links = true,
                       .oddTargets = true,
                       .permissions = true,
                       .longNames = true,
                       .hardLinks = true};
    while (std::getline(in, word, ',')) {
        // A list that starts with a feature's name holds only the features it names.
        if (first && !word.empty() && word[0] != '-' && word != "all" && word != "none")
            features = none;
        first = false;
        const bool on = word.empty() || word[0] != '-';
        const std::string name = on ? word : word.substr(1);
        if (name == "all")
            features = all;
        else if (name == "none")
            features = none;
        else if (name == "links")
            features.links = on;
        else if (name == "odd")
            features.oddTargets = on;
        else if (name == "perms")
            features.permissions = on;
        else if (name == "long")
            features.longNames = on;
        else if (name == "hardlinks")
            features.hardLinks = on;
        else if (name == "winnames")
            features.windowsNames = on;
        else
            return false;
    }
    return true;
}

std::string FeatureText(const Features& f)
{
    std::string s;
    for (const auto& [on, name] :
         {std::pair{f.links, "links"}, std::pair{f.oddTargets, "odd"},
          std::pair{f.permissions, "perms"}, std::pair{f.longNames, "long"},
          std::pair{f.hardLinks, "hardlinks"}, std::pair{f.windowsNames, "winnames"}}) {
        if (on)
            s += (s.empty() ? "" : ",") + std::string(name);
    }
    return s.empty() ? "none" : s;
}

// ---- the tree -----------------------------------------------------------------------------

std::string Tree::path(int node) const
{
    std::string p;
    for (int i = node; i > 0; i = nodes[i].parent)
        p = p.empty() ? nodes[i].name : nodes[i].name + "/" + p;
    return p;
}

std::vector<int> Tree::children(int node) const
{
    std::vector<int> out;
    for (size_t i = 0; i < nodes.size(); i++) {
        if (nodes[i].parent == node)
            out.push_back(static_cast<int>(i));
    }
    return out;
}

Tree Generate(uint64_t seed, const Features& features)
{
    Tree tree;
    tree.seed = seed;
    tree.features = features;
    Rng rng(seed);
    Builder b(tree, rng);
    Node sandbox;
    sandbox.kind = Kind::Folder;
    sandbox.mode = 0755;
    tree.nodes.push_back(sandbox);
    b.add(0, Kind::Folder, "tree");
    b.add(0, Kind::Folder, "out");
    const int maxDepth = 1 + static_cast<int>(rng.below(4));
    const int maxWidth = 3 + static_cast<int>(rng.below(6));
    b.fill(1, 0, maxDepth, maxWidth);
    b.fill(2, 0, 1, 4);
    if (features.longNames && rng.percent(35))
        b.addLongBranch();
    if (!features.oddTargets)
        b.clearOddTargets();
    if (features.links)
        b.addLinks();
    if (features.hardLinks)
        b.addHardLinks();
    return tree;
}

std::string Describe(const Tree& tree)
{
    std::string out;
    auto walk = [&](auto&& self, int node, int depth) -> void {
        for (const int c : tree.children(node)) {
            const Node& n = tree.nodes[c];
            static const char* kKinds[] = {"folder", "document", "damaged", "file",    "fifo",
                                           "socket", "device",   "symlink", "hardlink"};
            char mode[16];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(n.mode));
            out += std::string(2 * depth, ' ') + "\"" + Escape(n.name) + "\" " +
                   kKinds[static_cast<int>(n.kind)];
            if (n.kind != Kind::Symlink)
                out += std::string(" ") + mode;
            if (n.kind == Kind::Document)
                out += " " + std::to_string(n.bodyPages) + " body pages";
            if (n.padTo != 0)
                out += " (path name padded to " + std::to_string(n.padTo) + " bytes)";
            if (n.kind == Kind::Symlink || n.kind == Kind::HardLink)
                out +=
                    std::string(" -> ") + (n.absolute ? "/" : "") + "\"" + Escape(n.target) + "\"";
            out += "\n";
            if (n.kind == Kind::Folder)
                self(self, c, depth + 1);
        }
    };
    walk(walk, 0, 0);
    return out;
}

namespace {

// Lengthens the names that ask for it, parents first, where the result is a name of at most
// 255 bytes that no neighbour has.
Tree Padded(const Tree& tree, const fs::path& sandbox)
{
    Tree t = tree;
    for (size_t i = 1; i < t.nodes.size(); i++) {
        Node& n = t.nodes[i];
        const size_t now = sandbox.string().size() + 1 + t.path(static_cast<int>(i)).size();
        if (n.padTo <= now || n.name.size() + (n.padTo - now) > 255)
            continue;
        const size_t at =
            n.kind == Kind::Document && EndsWithFm(n.name) ? n.name.size() - 3 : n.name.size();
        std::string name = n.name;
        name.insert(at, n.padTo - now, 'p');
        bool taken = false;
        for (const Node& other : t.nodes)
            taken = taken || (other.parent == n.parent && other.name == name);
        if (!taken)
            n.name = name;
    }
    return t;
}

} // namespace

bool Materialize(const Tree& unpadded, const fs::path& sandbox, uid_t owner, DocumentPages& pages,
                 std::string& error)
{
    const Tree tree = Padded(unpadded, sandbox);
    pages.clear();
    if (mkdir(sandbox.c_str(), 0755) != 0) {
        error = "cannot make " + sandbox.string() + ": " + std::strerror(errno);
        return false;
    }
    auto fail = [&](const std::string& what, const fs::path& path) {
        error = what + " " + path.string() + ": " + std::strerror(errno);
        return false;
    };
    for (size_t i = 1; i < tree.nodes.size(); i++) {
        const Node& n = tree.nodes[i];
        const fs::path path = sandbox / tree.path(static_cast<int>(i));
        switch (n.kind) {
        case Kind::Folder:
            if (mkdir(path.c_str(), 0755) != 0)
                return fail("mkdir", path);
            break;
        case Kind::Document:
        case Kind::Damaged:
        case Kind::File:
            if (!WriteBytes(path, n.bytes))
                return fail("write", path);
            break;
        case Kind::Fifo:
            if (mkfifo(path.c_str(), 0644) != 0)
                return fail("mkfifo", path);
            break;
        case Kind::Socket:
            if (mknod(path.c_str(), S_IFSOCK | 0644, 0) != 0)
                return fail("mknod socket", path);
            break;
        case Kind::Device:
            // The null device; a FIFO takes its place where devices cannot be made.
            if (mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0 &&
                mkfifo(path.c_str(), 0644) != 0)
                return fail("mknod device", path);
            break;
        case Kind::Symlink: {
            const std::string text =
                n.absolute ? (n.target.empty() ? sandbox.string() : (sandbox / n.target).string())
                           : RelativeText(tree.path(n.parent), n.target);
            if (symlink(text.c_str(), path.c_str()) != 0)
                return fail("symlink", path);
            break;
        }
        case Kind::HardLink:
            break; // below, once every file it may share exists
        }
    }
    // By the padded tree's names: padding may have lengthened the shared file's path.
    for (size_t i = 1; i < tree.nodes.size(); i++) {
        const Node& n = tree.nodes[i];
        if (n.kind != Kind::HardLink)
            continue;
        const fs::path path = sandbox / tree.path(static_cast<int>(i));
        if (link((sandbox / tree.path(n.shares)).c_str(), path.c_str()) != 0)
            return fail("link", path);
    }
    if (owner != static_cast<uid_t>(-1)) {
        if (lchown(sandbox.c_str(), owner, owner) != 0)
            return fail("lchown", sandbox);
        for (size_t i = 1; i < tree.nodes.size(); i++) {
            const fs::path path = sandbox / tree.path(static_cast<int>(i));
            if (lchown(path.c_str(), owner, owner) != 0)
                return fail("lchown", path);
        }
    }
    // Which files a host reads as documents, before any mode shuts them.
    for (size_t i = 1; i < tree.nodes.size(); i++) {
        const Node& n = tree.nodes[i];
        if (!IsRegular(n.kind))
            continue;
        const auto doc = hostsim::ReadDocument(n.bytes);
        if (n.kind == Kind::Document && (!doc || doc->bodyPages() != n.bodyPages)) {
            error = "the generator wrote a document that does not read back";
            return false;
        }
        if (n.kind == Kind::Damaged && doc) {
            error = "the generator wrote a damaged document that reads as one";
            return false;
        }
        struct stat st;
        const fs::path path = sandbox / tree.path(static_cast<int>(i));
        if (doc && lstat(path.c_str(), &st) == 0)
            pages[{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}] =
                doc->bodyPages();
    }
    // Modes last, folders deepest first, so that shutting one does not stop the others.
    for (size_t i = tree.nodes.size(); i-- > 1;) {
        const Node& n = tree.nodes[i];
        if (n.kind == Kind::Symlink || n.kind == Kind::HardLink || n.mode == 0644 ||
            (n.kind == Kind::Folder && n.mode == 0755))
            continue;
        const fs::path path = sandbox / tree.path(static_cast<int>(i));
        if (chmod(path.c_str(), n.mode) != 0)
            return fail("chmod", path);
    }
    return true;
}

void RemoveAll(const fs::path& dir)
{
    // Open every folder first, so that an owner who is not privileged can empty it.
    std::error_code ec;
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        chmod(dir.c_str(), 0700);
        if (DIR* d = opendir(dir.c_str())) {
            std::vector<std::string> names;
            while (const dirent* e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            }
            closedir(d);
            for (const std::string& name : names)
                RemoveAll(dir / name);
        }
    }
    fs::remove(dir, ec);
}

// ---- snapshots ----------------------------------------------------------------------------

Snapshot Take(const fs::path& dir)
{
    Snapshot snapshot;
    TakeInto(dir, "", snapshot);
    return snapshot;
}

std::vector<std::string> Compare(const Snapshot& before, const Snapshot& after,
                                 const std::map<std::string, int>& written)
{
    std::vector<std::string> out;
    for (const auto& [path, pages] : written) {
        const auto it = after.find(path);
        if (it == after.end() || it->second.type != 'f') {
            out.push_back("MIF file missing: \"" + Escape(path) + "\"");
            continue;
        }
        const int found = MifBodyPages(it->second.bytes);
        if (found != pages)
            out.push_back("MIF file \"" + Escape(path) + "\" has " + std::to_string(found) +
                          " body pages, not " + std::to_string(pages));
    }
    for (const auto& [path, state] : before) {
        if (written.count(path) != 0)
            continue;
        const auto it = after.find(path);
        if (it == after.end())
            out.push_back("removed: \"" + Escape(path) + "\" (" + Show(state) + ")");
        else if (!(it->second == state))
            out.push_back("altered: \"" + Escape(path) + "\" (" + Show(state) + " -> " +
                          Show(it->second) + ")");
    }
    for (const auto& [path, state] : after) {
        if (written.count(path) == 0 && before.count(path) == 0)
            out.push_back("written outside the batch's MIF files: \"" + Escape(path) + "\" (" +
                          Show(state) + ")");
    }
    return out;
}

int MifBodyPages(const std::string& text)
{
    if (text.rfind("<MIFFile", 0) != 0)
        return -1;
    int pages = 0;
    for (size_t at = text.find("<PageType BodyPage>"); at != std::string::npos;
         at = text.find("<PageType BodyPage>", at + 1))
        pages++;
    return pages;
}

std::u32string DecodeUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80           ? 1
                           : (c >> 5) == 0x06 ? 2
                           : (c >> 4) == 0x0E ? 3
                           : (c >> 3) == 0x1E ? 4
                                              : 0;
        char32_t code = length == 1   ? c
                        : length == 2 ? c & 0x1F
                        : length == 3 ? c & 0x0F
                                      : c & 0x07;
        bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; k++) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += static_cast<char32_t>(c);
            i++;
        } else {
            out += code;
            i += static_cast<size_t>(length);
        }
    }
    return out;
}

std::u32string UpperForWindows(const std::string& name)
{
    // The upper case of the characters these trees use agrees with Windows' table; the C
    // library's needs a UTF-8 locale, looked up once.
    static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::u32string out = DecodeUtf8(name);
    for (char32_t& c : out) {
        if (c >= 'a' && c <= 'z')
            c = c - 'a' + 'A';
        else if (c >= 0x80 && kUtf8 != static_cast<locale_t>(0))
            c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), kUtf8));
    }
    return out;
}

std::string Escape(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u >= 0x20 && u < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

} // namespace rtree
