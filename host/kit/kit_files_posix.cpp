// The kit's meeting with a POSIX system: listings, file types, links, files and temporary
// files.
//
// The kit's names use backslashes as on Windows; here each backslash becomes a slash on the
// way to the system, so the plug-in's code and its logs read the same on both platforms. A
// file whose own name holds a backslash therefore cannot be reached by its name: listings
// give such entries as unreachable. Names that look like drive paths ("C:\x") are ordinary relative
// names here; absolute names start with a backslash ("\home\u\x").
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/kit/kit_internal.h"

// The system's form of a kit name (at most kMaxPathName bytes) in systemName.
static void ToSystemName(const char* name, char (&systemName)[kMaxPathName + 1])
{
    // Copied whole, then each backslash found by memchr, which steps over the bytes between
    // them many at a time.
    const size_t n = strnlen(name, kMaxPathName);
    std::memcpy(systemName, name, n);
    systemName[n] = '\0';
    char* const end = systemName + n;
    for (char* at = systemName; (at = static_cast<char*>(std::memchr(at, '\\', end - at)));)
        *at++ = '/';
}

static KitEntryType TypeOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return kEntryDirectory;
    if (S_ISREG(mode))
        return kEntryFile;
    return kEntryOther;
}

// What the listing says of an entry. What a link leads to, and unknown kinds, are left to
// a later stat; an unknown kind may be a link, which a later lstat tells.
static KitEntryType TypeOfDirent(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return kEntryDirectory;
    case DT_REG:
        return kEntryFile;
    case DT_UNKNOWN:
    case DT_LNK:
        return kEntryUnknown;
    default:
        return kEntryOther;
    }
}

static KitLinkState LinkOfDirent(unsigned char type)
{
    if (type == DT_LNK)
        return kLinkYes;
    return type == DT_UNKNOWN ? kLinkUnknown : kLinkNo;
}

// One record of getdents64, as Linux lays it out.
struct SystemDirent {
    uint64_t inode;
    int64_t next;
    unsigned short size;
    unsigned char type;
    char name[1];
};
static_assert(offsetof(SystemDirent, name) == 19, "getdents64's record");

// The length of a record's name, from the record's size: the system pads a record to 8 bytes
// after the name's NUL, so that NUL lies in its last 8 bytes, after nothing but the name's
// bytes (the bytes after the NUL are not written: they are what the buffer held before). The
// record's last word, its bytes before the name's start taken as not NUL, thus has the NUL as
// its first zero byte, which saves a strlen of every name.
static size_t NameLength(const SystemDirent* entry)
{
    constexpr size_t kNameAt = offsetof(SystemDirent, name);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const size_t size = entry->size;
    if (size >= kNameAt + 2 && size % 8 == 0) { // a name of a byte or more, and its NUL
        const char* record = reinterpret_cast<const char*>(entry);
        uint64_t word;
        std::memcpy(&word, record + size - 8, 8);
        const size_t before = size - 8 < kNameAt ? kNameAt - (size - 8) : 0;
        if (before > 0)
            word |= (uint64_t{1} << (8 * before)) - 1; // the header's bytes, as not NUL
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        const uint64_t zeros = (word - kOnes) & ~word & (kOnes << 7);
        if (zeros != 0)
            return size - 8 + static_cast<size_t>(__builtin_ctzll(zeros)) / 8 - kNameAt;
    }
#endif
    // Not the layout expected: the name's NUL, within the record.
    return strnlen(entry->name, entry->size > kNameAt ? entry->size - kNameAt : 0);
}

int32_t OsReadListing(const char* folderName, const DirHandle* parent, const char* base,
                      bool noLinkAtEnd, DirHandle* listing)
{
    char systemName[kMaxPathName + 1];
    // In the parent's folder by the entry's own name (no separator: its system form is
    // itself), else by the whole name from the current folder.
    const int at = parent != nullptr ? static_cast<int>(parent->held) : AT_FDCWD;
    const char* name = base;
    if (parent == nullptr) {
        ToSystemName(folderName, systemName);
        name = systemName;
    }
    const int fd =
        openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noLinkAtEnd ? O_NOFOLLOW : 0));
    if (fd < 0) {
        // O_NOFOLLOW meets a link at the end as ELOOP (ENOTDIR on some systems).
        struct stat info;
        if (noLinkAtEnd && (errno == ELOOP || errno == ENOTDIR) &&
            fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
            return 1;
        return -1;
    }
    // The folder stays open as the listing's, for ExamineListedEntry and for the listings of
    // its subfolders.
    // The records straight from the system into a large buffer: a folder of a few entries
    // costs one call and the one that finds its end, and no stream is set up for it.
    alignas(8) char records[64 * 1024];
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, records, sizeof records);
        if (got == 0)
            break;
        if (got < 0) {
            close(fd);
            return -1;
        }
        for (long offset = 0; offset < got;) {
            const SystemDirent* entry = reinterpret_cast<const SystemDirent*>(records + offset);
            offset += entry->size;
            if (!ListingAdd(listing, entry->name, NameLength(entry), TypeOfDirent(entry->type),
                            LinkOfDirent(entry->type))) {
                close(fd);
                return -1;
            }
        }
    }
    listing->held = fd;
    listing->heldKnown = false;
    // Byte order, so that every walk of the same tree meets the same entries in turn.
    ListingSort(listing);
    return 0;
}

KitEntryType OsEntryType(const char* name)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    struct stat info;
    if (stat(systemName, &info) != 0)
        return kEntryUnknown;
    return TypeOfMode(info.st_mode);
}

KitLinkState OsLinkState(const char* name)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    struct stat info;
    if (lstat(systemName, &info) != 0)
        return kLinkUnknown;
    return S_ISLNK(info.st_mode) ? kLinkYes : kLinkNo;
}

bool OsLeadsElsewhere(const char* name)
{
    (void)name; // a symbolic link always names something else
    return true;
}

KitOwnEntry OsExamineOwnEntry(const char* name)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    struct stat info;
    if (lstat(systemName, &info) != 0)
        return errno == ENOENT ? kKitEntryAbsent : kKitEntryOther;
    // A regular file with further names is a hard link: replacing it in place would
    // rewrite the file of every other name too.
    if (S_ISREG(info.st_mode))
        return info.st_nlink > 1 ? kKitEntryLinkToRegular : kKitEntryRegular;
    if (S_ISLNK(info.st_mode) && stat(systemName, &info) == 0 && S_ISREG(info.st_mode))
        return kKitEntryLinkToRegular;
    return kKitEntryOther;
}

void OsReleaseFolder(DirHandle* listing)
{
    if (listing->held != -1)
        close(static_cast<int>(listing->held));
    listing->held = -1;
}

KitOwnEntry OsExamineListedEntry(const DirHandle* listing, const char* name, const char* base)
{
    // The entry itself, in the folder that was listed (base holds no backslash: its system
    // form is itself).
    const int fd = static_cast<int>(listing->held);
    struct stat info;
    if (!listing->heldKnown) {
        if (fstat(fd, &info) != 0)
            return kKitEntryUnknown;
        listing->heldVolume = static_cast<uint64_t>(info.st_dev);
        listing->heldIndex = static_cast<uint64_t>(info.st_ino);
        listing->heldKnown = true;
    }
    KitOwnEntry entry = kKitEntryOther;
    if (fstatat(fd, base, &info, AT_SYMLINK_NOFOLLOW) != 0)
        entry = errno == ENOENT ? kKitEntryAbsent : kKitEntryUnknown;
    else if (S_ISREG(info.st_mode))
        entry = info.st_nlink > 1 ? kKitEntryLinkToRegular : kKitEntryRegular;
    else if (S_ISLNK(info.st_mode) && fstatat(fd, base, &info, 0) == 0 && S_ISREG(info.st_mode))
        entry = kKitEntryLinkToRegular;
    // Then where the name's folder leads now, as the host will follow it: last, so that
    // nothing but the host's own save comes between this and the host's use of the name.
    char folderName[kMaxPathName + 1];
    ToSystemName(name, folderName);
    folderName[base - name > 1 ? base - name - 1 : base - name] = '\0';
    if (stat(folderName, &info) != 0)
        return kKitEntryUnknown;
    if (static_cast<uint64_t>(info.st_dev) != listing->heldVolume ||
        static_cast<uint64_t>(info.st_ino) != listing->heldIndex)
        return kKitEntryNotListed;
    return entry;
}

int32_t OsFinalPathName(const char* name, char (&finalName)[kMaxPathName + 1])
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    char resolved[PATH_MAX];
    if (realpath(systemName, resolved) == nullptr)
        return -1;
    const size_t length = std::strlen(resolved);
    if (length > kMaxPathName)
        return -1;
    for (size_t i = 0; i <= length; i++)
        finalName[i] = resolved[i] == '/' ? '\\' : resolved[i];
    return static_cast<int32_t>(length);
}

FILE* OsOpenFile(const char* name, const char* mode)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    const bool writing = std::strcmp(mode, "wb") == 0;
    // Without O_NONBLOCK, opening a pipe would wait for its other end for ever. Nothing is
    // emptied before the file is known to be a regular one.
    const int fd = open(systemName, (writing ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags != -1 &&
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && (!writing || ftruncate(fd, 0) == 0))
        file = fdopen(fd, mode);
    if (file == nullptr)
        close(fd);
    return file;
}

FILE* OsMakeTempFile(OsFileName** systemName)
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == '\0')
        folder = "/tmp";
    static const char kTemplate[] = "/FMTXXXXXX";
    const size_t folderLength = std::strlen(folder);
    char* name = static_cast<char*>(KitAllocate(folderLength + sizeof kTemplate));
    if (name == nullptr)
        return nullptr;
    std::memcpy(name, folder, folderLength);
    std::memcpy(name + folderLength, kTemplate, sizeof kTemplate);
    const int fd = mkstemp(name);
    if (fd < 0) {
        KitRelease(name);
        return nullptr;
    }
    FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        close(fd);
        unlink(name);
        KitRelease(name);
        return nullptr;
    }
    *systemName = reinterpret_cast<OsFileName*>(name);
    return file;
}

int OsFailFlush(FILE* file)
{
    const int fd = fileno(file);
    const int kept = fd >= 0 ? dup(fd) : -1;
    const int refusing = open("/dev/null", O_RDONLY);
    if (kept >= 0 && refusing >= 0 && dup2(refusing, fd) == fd) {
        std::fflush(file);
        dup2(kept, fd);
    }
    if (kept >= 0)
        close(kept);
    if (refusing >= 0)
        close(refusing);
    return EOF;
}

int32_t OsRemoveFile(const OsFileName* systemName)
{
    return unlink(reinterpret_cast<const char*>(systemName)) == 0 ? 0 : -1;
}
