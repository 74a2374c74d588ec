// hostsim's platform layer off Windows: dlopen, /proc/self/exe, and a queue of its own.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>

#include <filesystem>

#include "hostsim/platform/platform.h"

namespace hostsim::platform {

namespace {

class PosixLibrary final : public Library {
  public:
    explicit PosixLibrary(void* handle) : handle_(handle) {}
    ~PosixLibrary() override { dlclose(handle_); }
    void* symbol(const char* name) const override { return dlsym(handle_, name); }
    void* handle() const override { return handle_; }

  private:
    void* handle_;
};

// The message number and window token of the scripted user's actions.
constexpr uint32_t kUserAction = 0x8001; // WM_APP + 1
constexpr uintptr_t kHostWindow = 0x1000;

class PosixQueue final : public ActionQueue {
  public:
    explicit PosixQueue(Perform perform) : perform_(std::move(perform)) {}

    bool post(uint32_t action, std::string&) override
    {
        queue_.push_back({kHostWindow, kUserAction, action, 0, ++time_});
        return true;
    }
    bool deliverOne() override
    {
        if (queue_.empty())
            return false;
        const TvMessage m = queue_.front();
        queue_.pop_front();
        dispatch(&m);
        return true;
    }
    std::vector<uint32_t> drain() override
    {
        std::vector<uint32_t> dropped;
        for (const TvMessage& m : queue_)
            dropped.push_back(static_cast<uint32_t>(m.wParam));
        queue_.clear();
        return dropped;
    }
    bool servedThroughInterface() const override { return true; }

    int32_t peek(TvMessage* message, uintptr_t window, uint32_t first, uint32_t last,
                 uint32_t flags) override
    {
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (window != 0 && it->window != window)
                continue;
            if ((first != 0 || last != 0) && (it->message < first || it->message > last))
                continue;
            if (message != nullptr)
                *message = *it;
            if (flags & TV_PM_REMOVE)
                queue_.erase(it);
            return 1;
        }
        return 0;
    }
    int32_t translate(const TvMessage*) override { return 0; }
    intptr_t dispatch(const TvMessage* message) override
    {
        if (message == nullptr || message->window != kHostWindow || message->message != kUserAction)
            return 0;
        perform_(static_cast<uint32_t>(message->wParam));
        return 0;
    }

  private:
    Perform perform_;
    std::deque<TvMessage> queue_;
    uint32_t time_ = 0;
};

} // namespace

std::unique_ptr<Library> Library::Open(const std::string& path, std::string& error)
{
    // RTLD_LOCAL: the module's symbols stay its own; a later load starts it afresh.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : "cannot load " + path;
        return nullptr;
    }
    return std::make_unique<PosixLibrary>(handle);
}

std::filesystem::path FileSystemPath(const std::string& platformPath)
{
    return std::filesystem::path(platformPath);
}

std::string ExecutableDirectory()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string LibraryFileName(const std::string& name)
{
    return "lib" + name + ".so";
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void UseBinaryOutput() {}

char PathSeparator()
{
    return '/';
}

namespace {

// Whether the file that a lookup found as first is the file of the name b, as
// std::filesystem::equivalent tells: both exist, neither of some other kind than a regular
// file, folder or link, with one device and inode.
bool SameFileAs(const struct stat& first, const std::string& b)
{
    struct stat second;
    if (stat(b.c_str(), &second) != 0)
        return false;
    auto plain = [](const struct stat& info) {
        return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
    };
    return plain(first) && plain(second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

bool SameName(const std::string& a, const std::string& b)
{
    return a == b;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    // A name that does not lead to a file (the usual case: a MIF name not saved yet) settles
    // it with one look-up.
    struct stat first;
    return stat(a.c_str(), &first) == 0 && SameFileAs(first, b);
}

SaveTarget LookUpSaveTarget(const std::string& target, const std::string& document)
{
    // One stat of the target answers all three: the document's name is looked up only when
    // the target is there.
    SaveTarget found;
    struct stat info;
    found.exists = stat(target.c_str(), &info) == 0;
    found.folder = found.exists && S_ISDIR(info.st_mode);
    found.ownFile = target == document || (found.exists && SameFileAs(info, document));
    return found;
}

namespace {

// The folder part of a path name, before its last slash ("." for none).
std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of bytes to fd; false when a write fails.
bool WriteAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::optional<FolderId> FolderOf(const std::string& platformPath)
{
    struct stat info;
    if (stat(FolderPart(platformPath).c_str(), &info) != 0)
        return std::nullopt;
    FolderId id;
    id.volume = static_cast<uint64_t>(info.st_dev);
    id.index = static_cast<uint64_t>(info.st_ino);
    return id;
}

bool InSameFolder(const std::string& a, const std::string& b)
{
    return FolderPart(a) == FolderPart(b);
}

namespace {

// The folder of the last save, held open: a batch saves one document after another into the
// same folder, which is then opened once instead of once a document. Each save still looks
// the folder's name up (stat) and uses the held folder only when the name leads to it now;
// otherwise the folder is opened anew by its name. Held until the next folder, or the end.
struct HeldFolder {
    std::string name;
    int fd = -1;
    struct stat identity = {};
    ~HeldFolder()
    {
        if (fd >= 0)
            close(fd);
    }
};
thread_local HeldFolder gHeldFolder;

// The folder that name leads to now, opened (the descriptor stays the held folder's: never
// closed by the caller), with its identity in identity; -1 when it cannot be opened.
int FolderAsNamedNow(const std::string& name, struct stat& identity)
{
    HeldFolder& held = gHeldFolder;
    if (held.fd >= 0 && held.name == name) {
        if (stat(name.c_str(), &identity) != 0)
            return -1;
        if (identity.st_dev == held.identity.st_dev && identity.st_ino == held.identity.st_ino)
            return held.fd;
    }
    const int dir = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    if (fstat(dir, &identity) != 0) {
        close(dir);
        return -1;
    }
    if (held.fd >= 0)
        close(held.fd);
    held.name = name;
    held.fd = dir;
    held.identity = identity;
    return dir;
}

} // namespace

namespace {

// The last part of a path name, after its last slash.
std::string LastPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder of the file of that path name as its name leads now, for a save into it: the held
// folder's descriptor (never closed by the caller), checked against folder when that is given;
// -1 with why set when it cannot be opened or is not that folder.
int FolderForSave(const std::string& path, const std::optional<FolderId>& folder, std::string& why)
{
    struct stat held;
    const int dir = LastPart(path).empty() ? -1 : FolderAsNamedNow(FolderPart(path), held);
    if (dir < 0) {
        why = "cannot open the folder";
        return -1;
    }
    if (folder && (static_cast<uint64_t>(held.st_dev) != folder->volume ||
                   static_cast<uint64_t>(held.st_ino) != folder->index)) {
        why = "the folder was replaced";
        return -1;
    }
    return dir;
}

// A new file of the name base in dir, holding bytes. O_EXCL makes it there or fails for
// anything of that name (a link, also a dangling one, a pipe, a file), so that what is opened
// is a new plain file of this name alone, which needs no check and no emptying. NameTaken when
// something has the name, NotMade (errno kept) when it cannot be made for another reason.
NewFile CreateNewFile(int dir, const std::string& base, const std::string& bytes, std::string& why)
{
    const int fd =
        openat(dir, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? NewFile::NameTaken : NewFile::NotMade;
    const bool ok = WriteAll(fd, bytes);
    if (close(fd) != 0 || !ok) {
        why = "cannot write the file";
        return NewFile::Failed;
    }
    return NewFile::Made;
}

} // namespace

NewFile WriteNewFile(const std::string& path, const std::string& bytes,
                     const std::optional<FolderId>& folder, std::string& why)
{
    std::string notMade;
    const int dir = FolderForSave(path, folder, notMade);
    return dir < 0 ? NewFile::NotMade : CreateNewFile(dir, LastPart(path), bytes, why);
}

bool WriteRegularFile(const std::string& path, const std::string& bytes,
                      const std::optional<FolderId>& folder, std::string& why, bool nameTaken)
{
    // The folder as its name leads now; the file in what was opened, so that nothing can swap
    // the folder between the check and the write. After a WriteNewFile that found the name
    // taken, the folder it opened and checked is still the held one: it is used as it is.
    const HeldFolder& held = gHeldFolder;
    const bool goOn = nameTaken && held.fd >= 0 && held.name == FolderPart(path);
    const int dir = goOn ? held.fd : FolderForSave(path, folder, why);
    if (dir < 0)
        return false;
    const std::string base = LastPart(path);
    // A new file first, unless WriteNewFile has just found the name taken; then the file of
    // that name, replaced in place, or a new one after all where the name was freed since (a
    // backup renamed it away), as a first try would have made it.
    bool tryNew = !goOn;
    int fd = -1;
    int openError = 0;
    for (;;) {
        if (tryNew) {
            switch (CreateNewFile(dir, base, bytes, why)) {
            case NewFile::Made:
                return true;
            case NewFile::Failed:
                return false;
            case NewFile::NotMade:
                why = "cannot open the file";
                return false;
            case NewFile::NameTaken:
                break;
            }
        }
        // Something of that name is there, replaced in place as before. O_NOFOLLOW: a link at
        // the name is not followed, and the open fails. O_NONBLOCK: opening a pipe without a
        // reader would otherwise wait for ever.
        fd = openat(dir, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        openError = errno;
        if (fd >= 0 || openError != ENOENT || tryNew)
            break;
        tryNew = true;
    }
    if (fd < 0) {
        why = openError == ELOOP ? "a link, not followed" : "cannot open the file";
        return false;
    }
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    bool ok = false;
    // Nothing is emptied or written before the file is known to be a regular file of this
    // name alone: a file with further names (hard links) rewritten in place would change
    // under every other name too.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        why = "not a regular file";
    else if (info.st_nlink > 1)
        why = "a file with further names";
    else if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0)
        why = "cannot write the file";
    else if (!WriteAll(fd, bytes))
        why = "cannot write the file";
    else
        ok = true;
    if (close(fd) != 0 && ok) {
        why = "cannot write the file";
        ok = false;
    }
    return ok;
}

// ---- Documents read ----------------------------------------------------------------------

DocumentFile::DocumentFile(const std::string& platformPath) : path_(platformPath)
{
    // The folder through the held one: one look-up of the folder's name, and the file opened
    // by its last part. A name whose folder cannot be opened (or that ends in a slash) is
    // opened by the whole name, its folder looked up by its own name when asked for.
    const std::string base = LastPart(platformPath);
    struct stat folderInfo;
    int dir = base.empty() ? -1 : FolderAsNamedNow(FolderPart(platformPath), folderInfo);
    const char* name = base.c_str();
    if (dir >= 0) {
        FolderId id;
        id.volume = static_cast<uint64_t>(folderInfo.st_dev);
        id.index = static_cast<uint64_t>(folderInfo.st_ino);
        folder_ = id;
        folderKnown_ = true;
    } else {
        dir = AT_FDCWD;
        name = platformPath.c_str();
    }
    // O_NONBLOCK: opening a pipe without a writer would otherwise wait for ever. O_NOCTTY: a
    // terminal opened here never becomes the process's own.
    const int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0) {
        if (fstat(fd, &info) != 0) {
            close(fd);
            return;
        }
    } else if (errno == ENOENT || fstatat(dir, name, &info, 0) != 0) {
        // Nothing there, a dangling link, or a name that cannot be looked up: no such file.
        return;
    }
    // A name that is there but cannot be opened (a socket, a file that may not be read) is
    // told by its look-up; only a regular file opened stays open.
    kind_ = S_ISDIR(info.st_mode)   ? Kind::Folder
            : S_ISREG(info.st_mode) ? Kind::Regular
                                    : Kind::Other;
    if (kind_ == Kind::Regular && fd >= 0) {
        fd_ = fd;
        size_ = static_cast<uint64_t>(info.st_size);
    } else if (fd >= 0) {
        close(fd);
    }
}

DocumentFile::~DocumentFile()
{
    if (fd_ >= 0)
        close(static_cast<int>(fd_));
}

std::optional<FolderId> DocumentFile::folder()
{
    if (!folderKnown_) {
        folder_ = FolderOf(path_);
        folderKnown_ = true;
    }
    return folder_;
}

namespace {

// The bytes of the regular file open as fd, which showed size, up to limit; null when a read
// fails or there are more. Asked for one byte more than the size seen, so that a file of that
// size is read, and its end seen, in one read: a read of a regular file that returns fewer bytes
// than asked for has come to its end. A file grown since is read on, up to the limit.
std::optional<std::string> ReadToEnd(int fd, uint64_t size, size_t limit)
{
    std::string text;
    size_t want = static_cast<size_t>(size) + 1;
    for (;;) {
        const size_t at = text.size();
        text.resize(at + want);
        const ssize_t n = ::read(fd, text.data() + at, want);
        if (n < 0 && errno == EINTR) {
            text.resize(at);
            continue;
        }
        if (n < 0)
            return std::nullopt;
        text.resize(at + static_cast<size_t>(n));
        if (text.size() > limit)
            return std::nullopt;
        if (static_cast<size_t>(n) < want)
            return text;
        want = std::min(std::max<size_t>(text.size(), 16 * 1024), limit + 1 - text.size());
    }
}

} // namespace

std::optional<std::string> DocumentFile::read(size_t limit)
{
    if (fd_ < 0)
        return std::nullopt;
    // A file that shows more than the limit is refused unread.
    std::optional<std::string> text;
    if (size_ <= limit)
        text = ReadToEnd(static_cast<int>(fd_), size_, limit);
    close(static_cast<int>(fd_));
    fd_ = -1;
    return text;
}

std::unique_ptr<ActionQueue> ActionQueue::Create(Perform perform)
{
    return std::make_unique<PosixQueue>(std::move(perform));
}

} // namespace hostsim::platform
