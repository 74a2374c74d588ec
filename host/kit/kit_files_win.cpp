// The kit's meeting with Windows: listings, file types, links, files and temporary files.
// Kit names are Windows names in the ANSI code page already, as the host's calls take them;
// listings and final path names come from the wide calls and are converted without best fit.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <cwchar>

#include "host/kit/kit_internal.h"

// ---- names in the ANSI code page ------------------------------------------------------

// The wide form of an ANSI name into wide, its NUL included; false when it is not valid in
// the code page or longer than the 8-bit calls of the system, and so the host's, take a name
// (MAX_PATH - 1 characters): what they cannot reach is not reached through the wide calls.
static bool WideOfAnsi(const char* name, wchar_t (&wide)[MAX_PATH])
{
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH) > 0;
}

// The ANSI form of the n wide characters of wide into ansi (capacity bytes, NUL added): its
// length, or -1 when it does not fit. *exact tells whether the ANSI name names the same entry:
// no character replaced by the code page's default one, none turned into another by a best
// fit (U+FF0F into a slash, a macron's a into a), so that the name converts back unchanged.
static int AnsiOfWide(const wchar_t* wide, int n, char* ansi, int capacity, bool* exact)
{
    bool ascii = true;
    for (int i = 0; i < n && ascii; i++)
        ascii = wide[i] < 0x80;
    if (ascii) {
        // The same bytes in every ANSI code page.
        if (n >= capacity)
            return -1;
        for (int i = 0; i < n; i++)
            ansi[i] = static_cast<char>(wide[i]);
        ansi[n] = '\0';
        *exact = true;
        return n;
    }
    // UTF-8 as the ANSI code page takes no default character; the round trip tells.
    BOOL usedDefault = FALSE;
    const bool utf8 = GetACP() == CP_UTF8;
    const int length = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, n, ansi,
                                           capacity - 1, nullptr, utf8 ? nullptr : &usedDefault);
    if (length <= 0)
        return -1;
    ansi[length] = '\0';
    wchar_t back[kMaxPathName + 1];
    const int backLength =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, length, back, kMaxPathName + 1);
    *exact = !usedDefault && backLength == n &&
             std::memcmp(back, wide, static_cast<size_t>(n) * sizeof(wchar_t)) == 0;
    return length;
}

// The final path name of what handle is open on, links resolved, with "\\?\" taken off, into
// finalName; its length, or -1.
static int WideFinalPathOfHandle(HANDLE handle, wchar_t (&finalName)[kMaxPathName + 1])
{
    wchar_t resolved[kMaxPathName + 16];
    const DWORD length = GetFinalPathNameByHandleW(handle, resolved, kMaxPathName + 16,
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= kMaxPathName + 16)
        return -1;
    // "\\?\C:\x" is C:\x, and "\\?\UNC\server\share" is \\server\share.
    const wchar_t* start = resolved;
    size_t size = length;
    if (std::wcsncmp(resolved, L"\\\\?\\UNC\\", 8) == 0) {
        start = resolved + 6;
        size = length - 6;
        resolved[6] = L'\\';
    } else if (std::wcsncmp(resolved, L"\\\\?\\", 4) == 0) {
        start = resolved + 4;
        size = length - 4;
    }
    if (size > kMaxPathName)
        return -1;
    std::wmemcpy(finalName, start, size);
    finalName[size] = L'\0';
    return static_cast<int>(size);
}

// The final path name of what the wide name leads to (see WideFinalPathOfHandle).
static int WideFinalPathName(const wchar_t* name, wchar_t (&finalName)[kMaxPathName + 1])
{
    HANDLE handle = CreateFileW(name, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    const int length = WideFinalPathOfHandle(handle, finalName);
    CloseHandle(handle);
    return length;
}

// ---- listings and types ---------------------------------------------------------------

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
    // FileBasicInfo, not GetFileInformationByHandle, which also asks for the volume's serial.
    FILE_BASIC_INFO info;
    KitEntryType type = kEntryOther;
    if (GetFileType(handle) == FILE_TYPE_DISK &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info))
        type = TypeOfAttributes(info.FileAttributes);
    CloseHandle(handle);
    return type;
}

// Adds one entry of a listing by its wide name (n characters) and attributes. A name that does
// not convert exactly would reach another entry or none, and so would a name ending in a dot
// or a space, which Windows drops from a path's components. No Win32 name holds a control
// character (below 0x20), which Wine lists from a POSIX file system. False when out of memory.
static bool AddFound(DirHandle* listing, const wchar_t* wideName, int n, DWORD attributes)
{
    // What a link or junction leads to is asked for only when it is needed.
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const KitEntryType type = link ? kEntryUnknown : TypeOfAttributes(attributes);
    char name[kMaxPathName + 1];
    bool exact = false;
    const int length = AnsiOfWide(wideName, n, name, sizeof name, &exact);
    if (length < 0)
        return true; // longer than any kit path: left out, as ListingAdd leaves out long names
    const wchar_t last = n > 0 ? wideName[n - 1] : L'\0';
    bool control = false;
    for (int i = 0; i < n && !control; i++)
        control = wideName[i] < 0x20;
    const bool unreachable = !exact || control || last == L'.' || last == L' ';
    return ListingAdd(listing, name, static_cast<size_t>(length), type, link ? kLinkYes : kLinkNo,
                      unreachable);
}

// Whether the folder open as handle is the entry of its own name in its parent's final path:
// not a link at the name's end that was followed (Wine opens what a link leads to even when
// asked for the link itself), and so told.
static bool HandleIsItsOwnEntry(HANDLE handle, const wchar_t* name)
{
    wchar_t full[kMaxPathName + 1];
    wchar_t* base = nullptr;
    const DWORD length = GetFullPathNameW(name, kMaxPathName + 1, full, &base);
    if (length == 0 || length > kMaxPathName || base == nullptr || base == full)
        return false;
    wchar_t parent[kMaxPathName + 1];
    const size_t parentLength = static_cast<size_t>(base - full);
    std::wmemcpy(parent, full, parentLength);
    parent[parentLength] = L'\0';
    wchar_t finalFolder[kMaxPathName + 1], finalParent[kMaxPathName + 1];
    const int n = WideFinalPathName(parent, finalParent);
    if (WideFinalPathOfHandle(handle, finalFolder) < 0 || n < 0)
        return false;
    wchar_t expected[2 * kMaxPathName + 2];
    std::wmemcpy(expected, finalParent, static_cast<size_t>(n));
    size_t at = static_cast<size_t>(n);
    if (n == 0 || finalParent[n - 1] != L'\\')
        expected[at++] = L'\\';
    std::wcscpy(expected + at, base);
    return CompareStringOrdinal(finalFolder, -1, expected, -1, TRUE) == CSTR_EQUAL;
}

// The access and sharing of a listed folder's handle, held until CloseDir. Without
// FILE_SHARE_DELETE nobody can rename, delete or replace the folder meanwhile (a rename needs
// delete access); FILE_LIST_DIRECTORY makes the handle count in that check, which a handle
// of attributes alone does not.
constexpr DWORD kHeldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHeldSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

int32_t gKitProbeFreeNames = -1;

// Whether the module runs under Wine. Asked once.
static bool RunsUnderWine()
{
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

// Whether the system hides dangling symbolic links: Wine lists none and finds no attributes
// for one, where Windows shows the link itself.
static bool HidesDanglingLinks()
{
    return gKitProbeFreeNames < 0 ? RunsUnderWine() : gKitProbeFreeNames != 0;
}

// Whether nothing at all has the name: a file of that name can be made, and it is deleted
// again at once (when the handle that MakeProbe gives is closed). Wine cannot make a file in a
// dangling link's place. The probe writes in the folder, so it runs only where the system
// hides such links.
static HANDLE MakeProbe(const char* name)
{
    return CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE |
                           FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

static bool NameIsFree(const char* name)
{
    HANDLE handle = MakeProbe(name);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

// Keeps handle as the listing's folder. Its identity is asked for by its final path when an
// entry is examined: asking for the volume's serial (GetFileInformationByHandle, FileIdInfo)
// costs a round trip to Wine's mount manager, half a millisecond a call there. Under Wine the
// final path is asked here, once: Wine answers for a handle with the path that it was opened
// by, even after a Linux process has renamed the folder, so that asking again would tell
// nothing new. On Windows it is asked at each examination.
static bool HoldFolder(HANDLE handle, DirHandle* listing)
{
    listing->held = reinterpret_cast<intptr_t>(handle);
    listing->heldPathLength = 0;
    if (RunsUnderWine()) {
        const int n = WideFinalPathOfHandle(handle, listing->heldPath);
        listing->heldPathLength = n > 0 ? n : 0;
    }
    return true;
}

// The held folder's final path (see HoldFolder), in asked when it is asked now; its length in
// *length. Null when it cannot be had.
static const wchar_t* HeldFinalPath(const DirHandle* listing, wchar_t (&asked)[kMaxPathName + 1],
                                    int* length)
{
    if (listing->heldPathLength > 0) {
        *length = listing->heldPathLength;
        return listing->heldPath;
    }
    *length = WideFinalPathOfHandle(reinterpret_cast<HANDLE>(listing->held), asked);
    return *length < 0 ? nullptr : asked;
}

// Whether the final path finalName (n characters) is an entry of the folder of final path
// folder (folderLength characters): the folder's path exactly, a backslash unless it ends in
// one, and a last part without separators; with base, that part is base, case ignored by the
// system's own rules (Été and été are one name).
static bool IsEntryOfFolder(const wchar_t* finalName, int n, const wchar_t* folder,
                            int folderLength, const wchar_t* base)
{
    if (folderLength <= 0 || n <= folderLength ||
        std::wmemcmp(finalName, folder, static_cast<size_t>(folderLength)) != 0)
        return false;
    int at = folderLength;
    if (folder[folderLength - 1] != L'\\') {
        if (finalName[at] != L'\\')
            return false;
        at++;
    }
    const wchar_t* last = finalName + at;
    if (*last == L'\0' || std::wcschr(last, L'\\') != nullptr)
        return false;
    return base == nullptr || CompareStringOrdinal(last, -1, base, -1, TRUE) == CSTR_EQUAL;
}

// Lists the folder that the wide name itself is, a link at its end not followed, through the
// handle that was checked: 0, 1 when the name's own entry is a link, -1. On 0 the handle is
// the listing's (HoldFolder).
static int32_t ReadListingOfOwnEntry(const wchar_t* name, DirHandle* listing)
{
    HANDLE handle = CreateFileW(name, kHeldAccess, kHeldSharing, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    FILE_ATTRIBUTE_TAG_INFO tag;
    int32_t result = 0;
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        result = -1;
    else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        result = 1;
    else if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        result = -1;
    else if (!HandleIsItsOwnEntry(handle, name))
        result = 1;
    // The entries, a block at a time, from the folder that was checked.
    alignas(8) unsigned char block[16 * 1024];
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo; result == 0;
         kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(handle, kind, block, sizeof block)) {
            if (GetLastError() != ERROR_NO_MORE_FILES)
                result = -1;
            break;
        }
        for (size_t at = 0;;) {
            const auto* found = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(block + at);
            const int n = static_cast<int>(found->FileNameLength / sizeof(wchar_t));
            if (!AddFound(listing, found->FileName, n, found->FileAttributes)) {
                result = -1;
                break;
            }
            if (found->NextEntryOffset == 0)
                break;
            at += found->NextEntryOffset;
        }
    }
    if (result != 0) {
        CloseHandle(handle);
        return result;
    }
    return HoldFolder(handle, listing) ? 0 : -1;
}

int32_t OsReadListing(const char* folderName, const DirHandle* parent, const char* base,
                      bool noLinkAtEnd, DirHandle* listing)
{
    // Opened by its whole name: FindFirstFileExW takes no folder to start from.
    (void)parent;
    (void)base;
    // The folder's name and "\*", without doubling a final backslash. In wide characters the
    // last one is a backslash only when it is one (in ANSI it may be a character's second byte).
    wchar_t pattern[MAX_PATH + 2];
    wchar_t folder[MAX_PATH];
    if (!WideOfAnsi(folderName, folder))
        return -1;
    size_t end = std::wcslen(folder);
    std::wmemcpy(pattern, folder, end);
    if (end > 0 && pattern[end - 1] != L'\\')
        pattern[end++] = L'\\';
    pattern[end++] = L'*';
    pattern[end] = L'\0';
    if (end >= MAX_PATH)
        return -1; // as FindFirstFileA fails for a pattern that long
    if (noLinkAtEnd)
        return ReadListingOfOwnEntry(folder, listing);

    // What the name leads to, links followed, is held first, and then listed by its name: the
    // handle keeps it from being renamed or replaced in between (and ExamineListedEntry
    // refuses every name of a folder that is not the one held).
    HANDLE held = CreateFileW(folder, kHeldAccess, kHeldSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE || !HoldFolder(held, listing))
        return -1;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder with no entries at all (a drive's empty root) is listed, and empty.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && OsEntryType(folderName) == kEntryDirectory)
            return 0;
        OsReleaseFolder(listing);
        return -1;
    }
    int32_t result = 0;
    do {
        if (!AddFound(listing, found.cFileName, static_cast<int>(std::wcslen(found.cFileName)),
                      found.dwFileAttributes)) {
            result = -1;
            break;
        }
    } while (FindNextFileW(search, &found));
    if (result == 0 && GetLastError() != ERROR_NO_MORE_FILES)
        result = -1;
    FindClose(search);
    if (result != 0)
        OsReleaseFolder(listing);
    return result;
}

void OsReleaseFolder(DirHandle* listing)
{
    if (listing->held != -1)
        CloseHandle(reinterpret_cast<HANDLE>(listing->held));
    listing->held = -1;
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

// Whether an entry's final path is its own name in its folder's final path: false for a file
// or folder reached through a link at the name's end (Wine shows a symbolic link to a file as
// a plain file), and when that cannot be told. Names are compared as the file system does,
// case ignored by the system's own rules (Été and été are one name).
static bool IsItsOwnEntry(const char* name)
{
    wchar_t wide[MAX_PATH];
    if (!WideOfAnsi(name, wide))
        return false;
    wchar_t full[kMaxPathName + 1];
    wchar_t* base = nullptr;
    const DWORD length = GetFullPathNameW(wide, kMaxPathName + 1, full, &base);
    if (length == 0 || length > kMaxPathName || base == nullptr || base == full)
        return false;
    wchar_t folder[kMaxPathName + 1];
    const size_t folderLength = static_cast<size_t>(base - full);
    std::wmemcpy(folder, full, folderLength);
    folder[folderLength] = L'\0';
    wchar_t finalFile[kMaxPathName + 1], finalFolder[kMaxPathName + 1];
    const int n = WideFinalPathName(folder, finalFolder);
    if (WideFinalPathName(wide, finalFile) < 0 || n < 0)
        return false;
    wchar_t expected[2 * kMaxPathName + 2];
    std::wmemcpy(expected, finalFolder, static_cast<size_t>(n));
    size_t at = static_cast<size_t>(n);
    if (n == 0 || finalFolder[n - 1] != L'\\')
        expected[at++] = L'\\';
    std::wcscpy(expected + at, base);
    return CompareStringOrdinal(finalFile, -1, expected, -1, TRUE) == CSTR_EQUAL;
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
    FILE_STANDARD_INFO info;
    const bool further =
        GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) == 0 ||
        info.NumberOfLinks > 1;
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
        if (error == ERROR_PATH_NOT_FOUND ||
            (error == ERROR_FILE_NOT_FOUND && (!HidesDanglingLinks() || NameIsFree(name))))
            return kKitEntryAbsent;
        // No permission says nothing of the entry itself.
        return error == ERROR_ACCESS_DENIED ? kKitEntryUnknown : kKitEntryOther;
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

// The regular file that the name (wide: its wide form) leads to, examined through one handle:
// a disk file, not a folder, whose final path is the name's last part in the held folder's
// final path (folder, folderLength characters), so that neither a link at the name's end nor
// a folder that is not the listed one was followed; then kKitEntryRegular, or
// kKitEntryLinkToRegular when it has further names. kKitEntryUnknown when that is not what
// was found: the caller then examines by names.
static KitOwnEntry ExamineFileInFolder(const char* name, const wchar_t* wide, const wchar_t* folder,
                                       int folderLength)
{
    wchar_t full[kMaxPathName + 1];
    wchar_t* base = nullptr;
    const DWORD fullLength = GetFullPathNameW(wide, kMaxPathName + 1, full, &base);
    if (fullLength == 0 || fullLength > kMaxPathName || base == nullptr || base == full)
        return kKitEntryUnknown;
    HANDLE handle = OpenToAsk(name, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return kKitEntryUnknown;
    KitOwnEntry entry = kKitEntryUnknown;
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    wchar_t finalName[kMaxPathName + 1];
    int n = -1;
    if (GetFileType(handle) == FILE_TYPE_DISK &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        !(basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
        (n = WideFinalPathOfHandle(handle, finalName)) >= 0 &&
        IsEntryOfFolder(finalName, n, folder, folderLength, base)) {
        const bool further = GetFileInformationByHandleEx(handle, FileStandardInfo, &standard,
                                                          sizeof standard) == 0 ||
                             standard.NumberOfLinks > 1;
        entry = further ? kKitEntryLinkToRegular : kKitEntryRegular;
    }
    CloseHandle(handle);
    return entry;
}

KitOwnEntry OsExamineListedEntry(const DirHandle* listing, const char* name, const char* base)
{
    wchar_t asked[kMaxPathName + 1];
    int heldLength = -1;
    const wchar_t* held = HeldFinalPath(listing, asked, &heldLength);
    if (held != nullptr) {
        // Where the system hides dangling links, a free name is told by making a file of it
        // (NameIsFree), and that file's final path tells where the name's folder leads now:
        // one lookup of the name, the folder's as well.
        if (HidesDanglingLinks()) {
            HANDLE made = MakeProbe(name);
            // A device name (NUL, COM1, with any extension) opens the device, whatever the
            // disposition: that is no free name, and is examined by names.
            if (made != INVALID_HANDLE_VALUE && GetFileType(made) != FILE_TYPE_DISK) {
                CloseHandle(made);
                made = INVALID_HANDLE_VALUE;
            }
            if (made != INVALID_HANDLE_VALUE) {
                wchar_t where[kMaxPathName + 1];
                const int n = WideFinalPathOfHandle(made, where);
                CloseHandle(made);
                if (n < 0)
                    return kKitEntryUnknown;
                return IsEntryOfFolder(where, n, held, heldLength, nullptr) ? kKitEntryAbsent
                                                                            : kKitEntryNotListed;
            }
        }
        // A plain file: one handle tells what it is, that it is its own entry and in which
        // folder.
        const DWORD attributes = GetFileAttributesA(name);
        wchar_t wide[MAX_PATH];
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            !(attributes &
              (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
            WideOfAnsi(name, wide)) {
            const KitOwnEntry entry = ExamineFileInFolder(name, wide, held, heldLength);
            if (entry != kKitEntryUnknown)
                return entry;
        }
    }
    // Everything else by names: the entry, and then where the name's folder leads now, as the
    // host will follow it: last, so that nothing but the host's own save comes between this
    // and the host's use of the name. The held handle keeps the folder from being renamed on
    // Windows; under Wine a Linux process may still rename it, and the final paths tell.
    const KitOwnEntry entry = OsExamineOwnEntry(name);
    char folderName[MAX_PATH];
    const size_t length = static_cast<size_t>(base - name);
    if (length >= sizeof folderName)
        return kKitEntryOther;
    std::memcpy(folderName, name, length);
    // The separator before base goes, unless it ends a root (C:\).
    folderName[length > 1 && name[length - 2] != ':' ? length - 1 : length] = '\0';
    wchar_t wide[MAX_PATH];
    if (!WideOfAnsi(folderName, wide))
        return kKitEntryOther;
    wchar_t now[kMaxPathName + 1];
    const int n = WideFinalPathName(wide, now);
    if (n < 0 || held == nullptr)
        return kKitEntryUnknown;
    // Two folders never have one final path at once; the held folder keeps its own.
    if (n != heldLength || std::wmemcmp(now, held, static_cast<size_t>(n)) != 0)
        return kKitEntryNotListed;
    return entry;
}

int32_t OsFinalPathName(const char* name, char (&finalName)[kMaxPathName + 1])
{
    wchar_t wide[MAX_PATH], resolved[kMaxPathName + 1];
    if (!WideOfAnsi(name, wide))
        return -1;
    const int length = WideFinalPathName(wide, resolved);
    if (length < 0)
        return -1;
    // A final path that no ANSI name reaches exactly cannot be told: never a near one.
    bool exact = false;
    const int size = AnsiOfWide(resolved, length, finalName, kMaxPathName + 1, &exact);
    return size >= 0 && exact ? size : -1;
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

// The 8-bit calls would best-fit a temporary folder that the code page lacks (Maori\Temp for
// Māori\Temp, in 1252) or fail on it (a Cyrillic name): the log is made only by the wide
// calls, and its name never leaves them.
FILE* OsMakeTempFile(OsFileName** systemName)
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return nullptr;
    wchar_t* name = static_cast<wchar_t*>(KitAllocate(MAX_PATH * sizeof(wchar_t)));
    if (name == nullptr)
        return nullptr;
    // Creates the file under a name no other file has.
    if (GetTempFileNameW(folder, L"FMT", 0, name) == 0) {
        KitRelease(name);
        return nullptr;
    }
    FILE* file = _wfopen(name, L"w+b");
    if (file == nullptr) {
        DeleteFileW(name);
        KitRelease(name);
        return nullptr;
    }
    *systemName = reinterpret_cast<OsFileName*>(name);
    return file;
}

int OsFailFlush(FILE* file)
{
    const int fd = _fileno(file);
    const int kept = fd >= 0 ? _dup(fd) : -1;
    const int refusing = _open("NUL", _O_RDONLY | _O_BINARY);
    if (kept >= 0 && refusing >= 0 && _dup2(refusing, fd) == 0) {
        std::fflush(file);
        _dup2(kept, fd);
    }
    if (kept >= 0)
        _close(kept);
    if (refusing >= 0)
        _close(refusing);
    return EOF;
}

int32_t OsRemoveFile(const OsFileName* systemName)
{
    return DeleteFileW(reinterpret_cast<const wchar_t*>(systemName)) ? 0 : -1;
}
