// The kit's meeting with a POSIX system: listings, file types, identities, files and
// temporary files.
//
// The kit's names use backslashes as on Windows; here each backslash becomes a slash on the
// way to the system, so the plug-in's code and its logs read the same on both platforms. A
// file whose own name holds a backslash therefore cannot be reached by its name: listings
// leave such entries out. Names that look like drive paths ("C:\x") are ordinary relative
// names here; absolute names start with a backslash ("\home\u\x").
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/kit_internal.h"

// The system's form of a kit name (at most kMaxPathName bytes) in systemName.
static void ToSystemName(const char* name, char (&systemName)[kMaxPathName + 1])
{
    size_t i = 0;
    for (; name[i] != '\0' && i < kMaxPathName; i++)
        systemName[i] = name[i] == '\\' ? '/' : name[i];
    systemName[i] = '\0';
}

static KitEntryType TypeOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return kEntryDirectory;
    if (S_ISREG(mode))
        return kEntryFile;
    return kEntryOther;
}

// What the listing says of an entry; links and unknown kinds are left to a later stat.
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

int32_t OsReadListing(const char* folderName, DirHandle* listing)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(folderName, systemName);
    DIR* dir = opendir(systemName);
    if (dir == nullptr)
        return -1;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (!ListingAdd(listing, entry->d_name, std::strlen(entry->d_name),
                        TypeOfDirent(entry->d_type))) {
            closedir(dir);
            return -1;
        }
    }
    const bool failed = errno != 0;
    closedir(dir);
    if (failed)
        return -1;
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

int32_t OsIdentity(const char* name, uint64_t* volume, uint64_t* index)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    struct stat info;
    if (stat(systemName, &info) != 0)
        return 0;
    *volume = static_cast<uint64_t>(info.st_dev);
    *index = static_cast<uint64_t>(info.st_ino);
    return 1;
}

FILE* OsOpenFile(const char* name, const char* mode)
{
    char systemName[kMaxPathName + 1];
    ToSystemName(name, systemName);
    FILE* file = std::fopen(systemName, mode);
    if (file == nullptr)
        return nullptr;
    // Reading a folder opened "rb" fails only later; refuse it here.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OsMakeTempFile(char** systemName)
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
    *systemName = name;
    return file;
}

int32_t OsRemoveFile(const char* systemName)
{
    return unlink(systemName) == 0 ? 0 : -1;
}
