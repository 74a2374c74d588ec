// The kit's meeting with Windows: listings, file types, identities, files and temporary
// files, through the ANSI calls of kernel32. Kit names are Windows names already.
#include <windows.h>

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
        const KitEntryType type = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                      ? kEntryUnknown
                                      : TypeOfAttributes(found.dwFileAttributes);
        if (!ListingAdd(listing, found.cFileName, std::strlen(found.cFileName), type)) {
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
    return TypeOfAttributes(attributes);
}

int32_t OsIdentity(const char* name, uint64_t* volume, uint64_t* index)
{
    // Backup semantics let CreateFileA open a folder; nothing is read or written.
    HANDLE handle = CreateFileA(name, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok)
        return 0;
    *volume = info.dwVolumeSerialNumber;
    *index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 1;
}

FILE* OsOpenFile(const char* name, const char* mode)
{
    if (OsEntryType(name) == kEntryDirectory)
        return nullptr;
    return std::fopen(name, mode);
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
