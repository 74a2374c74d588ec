// The kit's path objects and directory listings, common to both platforms. Names are kept
// in the backslash form; kit_files_*.cpp meet the system.
#include <algorithm>
#include <cstring>

#include "host/kit.h"
#include "host/kit_internal.h"

// ---- paths ------------------------------------------------------------------------------

// A new path of the name made of head, a backslash unless head ends in one or is empty,
// and tail; slashes become backslashes. Null when longer than kMaxPathName or out of
// memory. The caller counts it if it hands it out.
static FilePath* MakePath(const char* head, size_t headLength, const char* tail, size_t tailLength,
                          KitEntryType type, KitLinkState link)
{
    const bool separator = headLength > 0 && tailLength > 0 && head[headLength - 1] != '\\' &&
                           head[headLength - 1] != '/';
    const size_t length = headLength + (separator ? 1 : 0) + tailLength;
    if (length > kMaxPathName)
        return nullptr;
    FilePath* path = static_cast<FilePath*>(KitAllocate(sizeof(FilePath) + length + 1));
    if (path == nullptr)
        return nullptr;
    char* name = reinterpret_cast<char*>(path + 1);
    std::memcpy(name, head, headLength);
    if (separator)
        name[headLength] = '\\';
    std::memcpy(name + length - tailLength, tail, tailLength);
    name[length] = '\0';
    std::replace(name, name + length, '/', '\\');
    path->name = name;
    path->length = static_cast<uint32_t>(length);
    path->type = type;
    path->link = link;
    return path;
}

FilePath* PathFromName(const char* name, const FilePath* base, int32_t flags)
{
    (void)flags;
    // Names are whole: no base folder is applied.
    if (name == nullptr || name[0] == '\0' || base != nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    if (length > kMaxPathName || KitFaultHit(kKitFaultPath))
        return nullptr;
    FilePath* path = MakePath(name, length, "", 0, kEntryUnknown, kLinkUnknown);
    if (path != nullptr)
        gKitLive.paths++;
    return path;
}

char* NameFromPath(const FilePath* path, int32_t flags)
{
    (void)flags;
    if (path == nullptr || KitFaultHit(kKitFaultPath))
        return nullptr;
    return CopyOfString(path->name);
}

void FreePath(FilePath* path)
{
    if (path == nullptr)
        return;
    gKitLive.paths--;
    KitRelease(path);
}

// What the path denotes: what its listing said, else what the system says now.
static KitEntryType EntryType(const FilePath* path)
{
    if (path->type != kEntryUnknown)
        return path->type;
    return OsEntryType(path->name);
}

int32_t IsDirectory(const FilePath* path)
{
    return path != nullptr && EntryType(path) == kEntryDirectory;
}

int32_t IsRegularFile(const FilePath* path)
{
    return path != nullptr && EntryType(path) == kEntryFile;
}

int32_t IsLink(const FilePath* path)
{
    if (path == nullptr)
        return 0;
    const KitLinkState link = path->link != kLinkUnknown ? path->link : OsLinkState(path->name);
    return link == kLinkYes && OsLeadsElsewhere(path->name);
}

char* FinalPathName(const FilePath* path)
{
    if (path == nullptr)
        return nullptr;
    char finalName[kMaxPathName + 1];
    if (OsFinalPathName(path->name, finalName) < 0)
        return nullptr;
    return CopyOfString(finalName);
}

KitOwnEntry ExamineOwnEntry(const FilePath* path)
{
    if (path == nullptr)
        return kKitEntryOther;
    return OsExamineOwnEntry(path->name);
}

// ---- listings ---------------------------------------------------------------------------

bool ListingAdd(DirHandle* listing, const char* name, size_t length, KitEntryType type,
                KitLinkState link)
{
    if (length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.'))
        return true;
    // A backslash inside a name would read as a folder separator: the entry cannot be named.
    if (std::memchr(name, '\\', length) != nullptr)
        return true;
    // Leave out what no path can hold rather than hand out a shortened, different name.
    const FilePath* folder = listing->folder;
    const bool separator = folder->length > 0 && folder->name[folder->length - 1] != '\\';
    if (folder->length + (separator ? 1 : 0) + length > kMaxPathName)
        return true;

    if (listing->count == listing->capacity) {
        const uint32_t capacity = listing->capacity == 0 ? 32 : listing->capacity * 2;
        if (capacity <= listing->capacity || capacity > SIZE_MAX / sizeof(ListedEntry))
            return false;
        void* entries = KitReallocate(listing->entries, capacity * sizeof(ListedEntry));
        if (entries == nullptr)
            return false;
        listing->entries = static_cast<ListedEntry*>(entries);
        listing->capacity = capacity;
    }
    if (listing->poolCapacity - listing->poolUsed < length + 1) {
        size_t capacity = listing->poolCapacity == 0 ? 1024 : listing->poolCapacity * 2;
        while (capacity - listing->poolUsed < length + 1)
            capacity *= 2;
        void* pool = KitReallocate(listing->pool, capacity);
        if (pool == nullptr)
            return false;
        listing->pool = static_cast<char*>(pool);
        listing->poolCapacity = capacity;
    }
    std::memcpy(listing->pool + listing->poolUsed, name, length);
    listing->pool[listing->poolUsed + length] = '\0';
    listing->entries[listing->count++] = {static_cast<uint32_t>(listing->poolUsed),
                                          static_cast<uint32_t>(length), type, link};
    listing->poolUsed += length + 1;
    return true;
}

void ListingSort(DirHandle* listing)
{
    const char* pool = listing->pool;
    std::sort(listing->entries, listing->entries + listing->count,
              [pool](const ListedEntry& a, const ListedEntry& b) {
                  return std::strcmp(pool + a.offset, pool + b.offset) < 0;
              });
}

// Releases the listing's memory without touching the counters.
static void ReleaseListing(DirHandle* listing)
{
    KitRelease(listing->folder);
    KitRelease(listing->pool);
    KitRelease(listing->entries);
    KitRelease(listing);
}

DirHandle* OpenDir(const FilePath* folder, int32_t* status)
{
    int32_t ignored;
    if (status == nullptr)
        status = &ignored;
    *status = -1;
    if (folder == nullptr || KitFaultHit(kKitFaultListing))
        return nullptr;
    DirHandle* listing = static_cast<DirHandle*>(KitAllocate(sizeof(DirHandle)));
    if (listing == nullptr)
        return nullptr;
    std::memset(listing, 0, sizeof(DirHandle));
    listing->folder = MakePath(folder->name, folder->length, "", 0, kEntryDirectory, kLinkUnknown);
    if (listing->folder == nullptr || OsReadListing(folder->name, listing) != 0) {
        ReleaseListing(listing);
        return nullptr;
    }
    gKitLive.listings++;
    *status = 0;
    return listing;
}

FilePath* NextEntry(DirHandle* listing, int32_t* status)
{
    int32_t ignored;
    if (status == nullptr)
        status = &ignored;
    *status = 0;
    if (listing == nullptr || listing->next >= listing->count)
        return nullptr;
    const ListedEntry& entry = listing->entries[listing->next];
    FilePath* path = nullptr;
    if (!KitFaultHit(kKitFaultPath))
        path = MakePath(listing->folder->name, listing->folder->length,
                        listing->pool + entry.offset, entry.length, entry.type, entry.link);
    if (path == nullptr) {
        // The entry stays the next one, so that nothing is passed over.
        *status = -1;
        return nullptr;
    }
    listing->next++;
    gKitLive.paths++;
    return path;
}

void CloseDir(DirHandle* listing)
{
    if (listing == nullptr)
        return;
    gKitLive.listings--;
    ReleaseListing(listing);
}
