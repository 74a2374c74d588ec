// The kit's meeting with Windows: listings, file types, links, files and temporary files,
// through the ANSI calls of kernel32. Kit names are Windows names already.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "host/kit_internal.h"

static KitEntryType TypeOfAttributes(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return kEntryDirectory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return kEntryOther;
    return kEntryFile;
}

// Opens what the name leads to, links followed, only to ask about it; backup semantics let
// a folder be opened too. INVALID_HANDLE_VALUE on failure.
static HANDLE OpenToAsk(const char* name, DWORD flags)
{
    return CreateFileA(name, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// What the name leads to, links followed: a disk file's or folder's type, else other;
// kEntryUnknown when nothing can be reached.
static KitEntryType TypeOfTarget(const char* name)
{
    HANDLE handle = OpenToAsk(name, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return kEntryUnknown;
    BY_HANDLE_FILE_INFORMATION info;
    KitEntryType type = kEntryOther;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info))
        type = TypeOfAttributes(info.dwFileAttributes);
    CloseHandle(handle);
    return type;
}

int32_t OsReadListing(const char* folderName, DirHandle* listing)
{
    // The folder's name and "\*", without doubling a final backslash.
    char pattern[kMaxPathName + 3];
    const size_t length = std::strlen(folderName);
    std::memcpy(pattern, folderName, length);
    size_t end = length;
    if (end > 0 && folderName[end - 1] != '\\')
        pattern[end++] = '\\';
    pattern[end++] = '*';
    pattern[end] = '\0';

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder with no entries at all (a drive's empty root) is listed, and empty.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && OsEntryType(folderName) == kEntryDirectory)
            return 0;
        return -1;
    }
    int32_t result = 0;
    do {
        // What a link or junction leads to is asked for only when it is needed.
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const KitEntryType type = link ? kEntryUnknown : TypeOfAttributes(found.dwFileAttributes);
        if (!ListingAdd(listing, found.cFileName, std::strlen(found.cFileName), type,
                        link ? kLinkYes : kLinkNo)) {
            result = -1;
            break;
        }
    } while (FindNextFileA(search, &found));
    if (result == 0 && GetLastError() != ERROR_NO_MORE_FILES)
        result = -1;
    FindClose(search);
    return result;
}

KitEntryType OsEntryType(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kEntryUnknown;
    // The attributes of a link are its own; what it leads to decides.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return TypeOfTarget(name);
    return TypeOfAttributes(attributes);
}

KitLinkState OsLinkState(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return kLinkUnknown;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? kLinkYes : kLinkNo;
}

// Whether nothing at all has the name: a file of that name can be made, and it is deleted
// again at once. Wine lists no dangling symbolic link and finds no attributes for one, but
// cannot make a file in its place.
static bool NameIsFree(const char* name)
{
    HANDLE handle = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                                    FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

static bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        const char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// Whether an entry's final path is its own name in its folder's final path: false for a file
// or folder reached through a link at the name's end (Wine shows a symbolic link to a file as
// a plain file), and when that cannot be told.
static bool IsItsOwnEntry(const char* name)
{
    char full[kMaxPathName + 1];
    char* base = nullptr;
    const DWORD length = GetFullPathNameA(name, sizeof full, full, &base);
    if (length == 0 || length >= sizeof full || base == nullptr || base == full)
        return false;
    char folder[kMaxPathName + 1];
    const size_t folderLength = static_cast<size_t>(base - full);
    std::memcpy(folder, full, folderLength);
    folder[folderLength] = '\0';
    char finalFile[kMaxPathName + 1], finalFolder[kMaxPathName + 1];
    if (OsFinalPathName(name, finalFile) < 0 || OsFinalPathName(folder, finalFolder) < 0)
        return false;
    char expected[2 * kMaxPathName + 2];
    const size_t n = std::strlen(finalFolder);
    std::memcpy(expected, finalFolder, n);
    size_t at = n;
    if (n == 0 || finalFolder[n - 1] != '\\')
        expected[at++] = '\\';
    std::strcpy(expected + at, base);
    return SameNameIgnoringCase(finalFile, expected);
}

// Whether a file has further names (hard links), or that cannot be told: replacing it in
// place would rewrite the file of every other name too.
static bool HasFurtherNames(const char* name)
{
    HANDLE handle = CreateFileA(name, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    BY_HANDLE_FILE_INFORMATION info;
    const bool further = GetFileInformationByHandle(handle, &info) == 0 || info.nNumberOfLinks > 1;
    CloseHandle(handle);
    return further;
}

bool OsLeadsElsewhere(const char* name)
{
    return !IsItsOwnEntry(name);
}

KitOwnEntry OsExamineOwnEntry(const char* name)
{
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || (error == ERROR_FILE_NOT_FOUND && NameIsFree(name)))
            return kKitEntryAbsent;
        return kKitEntryOther;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return TypeOfTarget(name) == kEntryFile ? kKitEntryLinkToRegular : kKitEntryOther;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return kKitEntryOther;
    // A device name such as NUL or COM1, with any extension, has attributes too; only a
    // disk file is a regular file.
    if (TypeOfTarget(name) != kEntryFile)
        return kKitEntryOther;
    return IsItsOwnEntry(name) && !HasFurtherNames(name) ? kKitEntryRegular
                                                         : kKitEntryLinkToRegular;
}

int32_t OsFinalPathName(const char* name, char (&finalName)[kMaxPathName + 1])
{
    HANDLE handle = OpenToAsk(name, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    char resolved[kMaxPathName + 16];
    const DWORD length = GetFinalPathNameByHandleA(handle, resolved, sizeof resolved,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (length == 0 || length >= sizeof resolved)
        return -1;
    // "\\?\C:\x" is C:\x, and "\\?\UNC\server\share" is \\server\share.
    const char* start = resolved;
    size_t size = length;
    if (std::strncmp(resolved, "\\\\?\\UNC\\", 8) == 0) {
        start = resolved + 6;
        size = length - 6;
        resolved[6] = '\\';
    } else if (std::strncmp(resolved, "\\\\?\\", 4) == 0) {
        start = resolved + 4;
        size = length - 4;
    }
    if (size > kMaxPathName)
        return -1;
    std::memcpy(finalName, start, size);
    finalName[size] = '\0';
    return static_cast<int32_t>(size);
}

FILE* OsOpenFile(const char* name, const char* mode)
{
    const bool writing = std::strcmp(mode, "wb") == 0;
    HANDLE handle = CreateFileA(
        name, writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        writing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // Only a disk file: not a pipe, a console or a device such as NUL. Nothing is emptied
    // before that is known.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (writing && !SetEndOfFile(handle))) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                   _O_BINARY | (writing ? _O_WRONLY : _O_RDONLY));
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, mode);
    if (file == nullptr)
        _close(fd); // closes the handle too
    return file;
}

FILE* OsMakeTempFile(char** systemName)
{
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    char* name = static_cast<char*>(KitAllocate(MAX_PATH));
    if (name == nullptr)
        return nullptr;
    // Creates the file under a name no other file has.
    if (GetTempFileNameA(folder, "FMT", 0, name) == 0) {
        KitRelease(name);
        return nullptr;
    }
    FILE* file = std::fopen(name, "w+b");
    if (file == nullptr) {
        DeleteFileA(name);
        KitRelease(name);
        return nullptr;
    }
    *systemName = name;
    return file;
}

int32_t OsRemoveFile(const char* systemName)
{
    return DeleteFileA(systemName) ? 0 : -1;
}
