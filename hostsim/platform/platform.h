// What hostsim needs of the platform: loading the module, the executable's folder, terminals,
// and the thread's queue into which the scripted user posts its actions.
// platform_posix.cpp and platform_win.cpp implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_interface.h"

namespace hostsim::platform {

// A loaded module; unloaded when destroyed.
class Library {
  public:
    virtual ~Library() = default;
    // Null with error set when it cannot be loaded.
    static std::unique_ptr<Library> Open(const std::string& path, std::string& error);
    virtual void* symbol(const char* name) const = 0;
    virtual void* handle() const = 0; // the module handle passed to F_ApiClientInit
};

std::string ExecutableDirectory();
// The file name of the library of that name: "libNAME.so" / "NAME.dll".
std::string LibraryFileName(const std::string& name);
bool StderrIsTerminal();
// Standard output and error carry bytes as written (no CR added before LF on Windows).
void UseBinaryOutput();
char PathSeparator();
// The file system's path of a platform path name: on Windows the name is in the ANSI code
// page, as the module hands names to the host, and the wide path is made from that.
std::filesystem::path FileSystemPath(const std::string& platformPath);
// Whether two platform path names are one name as the platform compares names (on Windows
// either slash, and the letters A to Z in either case), looking nothing up.
bool SameName(const std::string& a, const std::string& b);
// Whether two platform path names name the same file: the same name as the platform
// compares names, or the same existing file.
bool SameFile(const std::string& a, const std::string& b);
// What a save's target name leads to now, links followed, as one look-up of that name finds
// it (a MIF name not saved yet costs nothing more: under Wine every look-up of a name that is
// not there reads its whole folder).
struct SaveTarget {
    bool exists = false;  // the name leads to something (a lookup that fails: nothing)
    bool folder = false;  // and that is a folder
    bool ownFile = false; // the file of the document's name, as SameFile tells
};
SaveTarget LookUpSaveTarget(const std::string& target, const std::string& document);
// A folder's identity: st_dev and st_ino, or on Windows its final path.
struct FolderId {
    uint64_t volume = 0;
    uint64_t index = 0;
    std::wstring finalPath; // Windows: the folder's final path, which stands for both
    bool operator==(const FolderId&) const = default;
};
// The identity of the folder of the file of that platform path name, as the folder's name
// leads now, links followed; none when it cannot be had.
std::optional<FolderId> FolderOf(const std::string& platformPath);
// A document's file, opened for reading by its platform path name, links followed: what the
// name leads to, the identity of its folder as the folder's name leads now, and for a regular
// file the file held open until it is read or this is destroyed. Off Windows the folder is
// looked up through the folder held for saves (the descriptor used again while the folder's
// name still leads to it), the file opened relative to it without blocking (a pipe is seen as
// one, not waited on), and its kind told by the open file; on Windows by the name.
class DocumentFile {
  public:
    enum class Kind { Missing, Folder, Other, Regular };
    explicit DocumentFile(const std::string& platformPath);
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;

    Kind kind() const { return kind_; }
    // The identity of the file's folder; none when it cannot be had.
    std::optional<FolderId> folder();
    // All the bytes of a regular file, read once (the file is closed after); null when a
    // read fails or it holds more than limit bytes.
    std::optional<std::string> read(size_t limit);

  private:
    std::string path_;
    Kind kind_ = Kind::Missing;
    intptr_t fd_ = -1;  // off Windows: the open file, for a regular file until read
    uint64_t size_ = 0; // off Windows: the size that the open file showed
    bool folderKnown_ = false;
    std::optional<FolderId> folder_;
};
// Whether two platform path names name entries of one folder by the same folder name.
bool InSameFolder(const std::string& a, const std::string& b);
// Creates the file of that platform path name, or replaces what a regular file of that name
// holds, with bytes, as a careful host saves: off Windows a new file is made with O_EXCL and
// written once, with no emptying (which on ext4 makes its close write it back to disk); a file
// that is there is emptied and written only once it is known to be a plain file. The file's folder
// is opened once, by the name's folder part, and the file is made in what was opened (off Windows
// relative to its descriptor, which stays held for the next save into the folder of that name and
// is used again while the name, looked up anew, still leads to it; on Windows with the folder held
// open without FILE_SHARE_DELETE); with
// folder given, that must be the folder of that identity, or the save fails ("the folder was
// replaced"). A link at the name is never followed: a
// symbolic link (also a dangling one; on Windows any reparse point, and under Wine a name
// whose file lies elsewhere) makes the save fail. Never blocks, and writes nothing into
// anything that is not a plain file of that name alone once opened: a pipe, a device, a
// folder or a file with further names (a hard link) is refused untouched. False with why
// set ("a link, not followed", "not a regular file", "a file with further names", ...).
// nameTaken: a WriteNewFile of the same path and folder has just found the name taken in the
// folder that it opened and checked (NameTaken), and WriteRegularFile goes on from there: off
// Windows the folder is not looked up again and no new file is tried first, unless the name
// has been freed since (a backup renamed it away), when the new file is made after all.
bool WriteRegularFile(const std::string& path, const std::string& bytes,
                      const std::optional<FolderId>& folder, std::string& why,
                      bool nameTaken = false);
// WriteRegularFile's first step alone: the file of that platform path name made as a new file
// holding bytes, in the folder opened and checked as WriteRegularFile does. Made when it was
// made and written; Failed (why set) when it was made but its bytes could not be written;
// NotMade when nothing was made or changed (the folder cannot be opened or is not the one asked
// for, ...), NameTaken (off Windows) when nothing was made because something has the name in
// the folder, which was opened and checked: the caller then goes on as for any save.
enum class NewFile { Made, NotMade, NameTaken, Failed };
NewFile WriteNewFile(const std::string& path, const std::string& bytes,
                     const std::optional<FolderId>& folder, std::string& why);

// The calling thread's queue, as the host posts the scripted user's actions into it.
// Off Windows the host owns the queue and serves it to the module through the host
// interface; on Windows it is the thread's real queue, with a message-only window whose
// procedure performs each action when the module's DispatchMessageA delivers it.
class ActionQueue {
  public:
    using Perform = std::function<void(uint32_t action)>;
    virtual ~ActionQueue() = default;
    static std::unique_ptr<ActionQueue> Create(Perform perform);

    // Whether the queue can take actions; false with why when it could not be made.
    virtual bool ready(std::string& /*why*/) const { return true; }
    // Posts the action; false with why when it cannot be posted.
    virtual bool post(uint32_t action, std::string& why) = 0;
    // The host's own loop: delivers one waiting message; false when none waits.
    virtual bool deliverOne() = 0;
    // Drops what waits; returns the actions dropped.
    virtual std::vector<uint32_t> drain() = 0;
    // Whether the module pumps through the host interface (false on Windows).
    virtual bool servedThroughInterface() const = 0;

    // The host interface's queue calls.
    virtual int32_t peek(TvMessage* message, uintptr_t window, uint32_t first, uint32_t last,
                         uint32_t flags) = 0;
    virtual int32_t translate(const TvMessage* message) = 0;
    virtual intptr_t dispatch(const TvMessage* message) = 0;
};

} // namespace hostsim::platform
