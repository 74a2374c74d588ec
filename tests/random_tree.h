// Random folder trees for the oracle tests: a tree drawn from a seed, written into a
// sandbox folder, and a snapshot of the sandbox that tells exactly what a batch changed.
// POSIX only: the trees hold symbolic and hard links, FIFOs, sockets and devices.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hostsim/formats/document.h"

namespace rtree {

namespace fs = std::filesystem;

// What a tree may hold beyond plain folders, documents and other files.
struct Features {
    bool links = true;       // symbolic links to files and folders: up, across, out, dangling
    bool oddTargets = true;  // MIF names taken by folders, symbolic links, FIFOs, sockets, devices
    bool permissions = true; // unlistable and read-only folders, unreadable and read-only files
    bool longNames = true;   // path names at the kit's limit of 1,023 bytes and beyond it
    bool hardLinks = true;   // MIF names that are hard links of FM files
    // Names as a Windows tree holds them, for runs under Wine: UTF-8 text that Win32 takes,
    // with characters beyond the ANSI code page, characters that best fit would turn into
    // others, double-byte characters whose second byte is a backslash, and folder names
    // ending in a dot or a space; no FIFOs, sockets or devices. No two names of a folder are
    // one for Windows but pairs of FM files that differ only in case.
    bool windowsNames = false;
};

// Parses "all", "none" or a comma list of links, odd, perms, long, hardlinks, winnames ("all" is
// every one but winnames): a list that starts
// with a name holds just the features named; "-name" takes one away from what came before
// (the features given, at first). False when a word is unknown.
bool ParseFeatures(const std::string& text, Features& features);
std::string FeatureText(const Features& features);

// A deterministic source of choices: the same seed gives the same tree on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    uint64_t below(uint64_t n) { return n == 0 ? 0 : engine_() % n; }
    bool percent(int p) { return static_cast<int>(below(100)) < p; }
    template <class T> const T& pick(const std::vector<T>& items)
    {
        return items[below(items.size())];
    }

  private:
    std::mt19937_64 engine_;
};

enum class Kind {
    Folder,
    Document, // a document of hostsim's format
    Damaged,  // bytes that are not a document (or a document cut short)
    File,     // any other regular file (text, an older MIF file)
    Fifo,
    Socket,
    Device,   // a character device (the null device); a FIFO where devices cannot be made
    Symlink,  // target: the link's text
    HardLink, // target: sandbox-relative path of the regular file it shares
};

struct Node {
    int parent = -1; // index in Tree::nodes; -1 for the sandbox folder itself
    Kind kind = Kind::File;
    std::string name;      // the entry's own name, any bytes but '/' and NUL
    mode_t mode = 0644;    // permission bits (folders 0755 unless made unlistable, read-only)
    int bodyPages = 0;     // Document
    std::string bytes;     // regular files' content
    std::string target;    // Symlink, HardLink
    int shares = -1;       // HardLink: index of the node whose file it shares
    bool absolute = false; // Symlink: target is relative to the sandbox, written as absolute
    // When nonzero, the name is made longer when the tree is written, so that the entry's
    // absolute path name has this many bytes (a document's before its ending).
    size_t padTo = 0;
};

// The sandbox holds "tree" (the folder that is converted) and "out" (what links out of the
// tree lead to). Node 0 is the sandbox folder, node 1 "tree", node 2 "out".
struct Tree {
    uint64_t seed = 0;
    Features features;
    std::vector<Node> nodes;

    std::string path(int node) const; // sandbox-relative, '/'-separated; "" for the sandbox
    std::vector<int> children(int node) const;
};

Tree Generate(uint64_t seed, const Features& features);

// One line per entry, names with C escapes: for failure reports.
std::string Describe(const Tree& tree);

// The body pages of every readable document, by the identity of its file.
using DocumentPages = std::map<std::pair<uint64_t, uint64_t>, int>;

// Writes the tree into sandbox (which must not exist yet), owned by owner when the caller
// may give files away (owner = (uid_t)-1: left to the caller). Returns false with error set
// on failure. pages receives the documents that a host can read as such.
bool Materialize(const Tree& tree, const fs::path& sandbox, uid_t owner, DocumentPages& pages,
                 std::string& error);

// Removes a folder tree whatever the modes inside it.
void RemoveAll(const fs::path& dir);

// Every entry under a folder, as lstat and the bytes show it, links not followed.
struct EntryState {
    char type = '?'; // d f l p s c (folder, file, link, FIFO, socket, device), '?' other
    mode_t mode = 0;
    int64_t mtime = 0; // nanoseconds, regular files only
    std::string bytes; // regular files' content; a link's target
    bool operator==(const EntryState&) const = default;
};
using Snapshot = std::map<std::string, EntryState>; // sandbox-relative path

Snapshot Take(const fs::path& dir);

// What changed from before to after, but for the files in written (sandbox-relative path
// -> body pages), which must each be a MIF file that hostsim wrote with those body pages.
// One line per difference; empty when the change is exactly that.
std::vector<std::string> Compare(const Snapshot& before, const Snapshot& after,
                                 const std::map<std::string, int>& written);

// Body pages of MIF text that hostsim wrote; -1 when the text is not such MIF text.
int MifBodyPages(const std::string& text);

// The characters of UTF-8 text (a byte that starts no character stands for itself).
std::u32string DecodeUtf8(const std::string& text);

// A name as Windows compares names without regard to case: each character in upper case.
std::u32string UpperForWindows(const std::string& name);

// Bytes shown with C escapes for reports.
std::string Escape(const std::string& bytes);

} // namespace rtree
