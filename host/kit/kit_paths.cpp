// The kit's path objects and directory listings, common to both platforms. Names are kept
// in the backslash form; kit_files_*.cpp meet the system.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"

// ---- paths ------------------------------------------------------------------------------

// The path of the name made of head, a backslash unless head ends in one or is empty, and
// tail, built in block (at least sizeof(FilePath) + length + 1 bytes). Slashes in tail
// become backslashes; head is a kit name already.
static FilePath* BuildPath(void* block, const char* head, size_t headLength, const char* tail,
                           size_t tailLength, size_t length, KitEntryType type, KitLinkState link)
{
    FilePath* path = static_cast<FilePath*>(block);
    char* name = reinterpret_cast<char*>(path + 1);
    std::memcpy(name, head, headLength);
    if (length > headLength + tailLength)
        name[headLength] = '\\';
    char* appended = name + length - tailLength;
    std::memcpy(appended, tail, tailLength);
    name[length] = '\0';
    KitReplaceChar(appended, '/', '\\');
    path->name = name;
    path->length = static_cast<uint32_t>(length);
    path->type = type;
    path->link = link;
    path->unreachable = false;
    path->owner = nullptr;
    return path;
}

// The length of head joined to tail as BuildPath joins them.
static size_t JoinedLength(const char* head, size_t headLength, size_t tailLength)
{
    const bool separator = headLength > 0 && tailLength > 0 &&
                           !KitEndsInChar(head, headLength, '\\') &&
                           !KitEndsInChar(head, headLength, '/');
    return headLength + (separator ? 1 : 0) + tailLength;
}

// A new path in a block of its own (see BuildPath). Null when longer than kMaxPathName or
// out of memory. The caller counts it if it hands it out.
static FilePath* MakePath(const char* head, size_t headLength, const char* tail, size_t tailLength,
                          KitEntryType type, KitLinkState link)
{
    const size_t length = JoinedLength(head, headLength, tailLength);
    if (length > kMaxPathName)
        return nullptr;
    void* block = KitAllocate(sizeof(FilePath) + length + 1);
    if (block == nullptr)
        return nullptr;
    return BuildPath(block, head, headLength, tail, tailLength, length, type, link);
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
    FilePath* path = MakePath("", 0, name, length, kEntryUnknown, kLinkUnknown);
    if (path != nullptr)
        gKitLive.paths++;
    return path;
}

char* NameFromPath(const FilePath* path, int32_t flags)
{
    (void)flags;
    if (path == nullptr || KitFaultHit(kKitFaultPath))
        return nullptr;
    // A lent buffer when one is free, else an allocation; the alloc fault applies to both.
    if (KitFaultHit(kKitFaultAlloc))
        return nullptr;
    char* name = KitLendName(path->length + 1);
    if (name == nullptr)
        name = static_cast<char*>(std::malloc(path->length + 1));
    if (name == nullptr)
        return nullptr;
    std::memcpy(name, path->name, path->length + 1);
    gKitLive.strings++;
    return name;
}

void FreePath(FilePath* path)
{
    if (path == nullptr)
        return;
    gKitLive.paths--;
    // A listing's entry block stays with its listing for the next entry.
    if (path->owner != nullptr)
        path->owner->entryHandedOut = false;
    else
        KitRelease(path);
}

// What the path denotes: what its listing said, else what the system says now. Nothing is
// asked by the name of an entry that no name reaches: it would ask about another entry.
static KitEntryType EntryType(const FilePath* path)
{
    if (path->type != kEntryUnknown || path->unreachable)
        return path->type;
    return OsEntryType(path->name);
}

int32_t IsReachable(const FilePath* path)
{
    return path != nullptr && !path->unreachable;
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
    if (path == nullptr || path->unreachable)
        return 0;
    const KitLinkState link = path->link != kLinkUnknown ? path->link : OsLinkState(path->name);
    return link == kLinkYes && OsLeadsElsewhere(path->name);
}

char* FinalPathName(const FilePath* path)
{
    if (path == nullptr || path->unreachable)
        return nullptr;
    char finalName[kMaxPathName + 1];
    if (OsFinalPathName(path->name, finalName) < 0)
        return nullptr;
    return CopyOfString(finalName);
}

KitOwnEntry ExamineOwnEntry(const FilePath* path)
{
    if (path == nullptr || path->unreachable)
        return kKitEntryOther;
    const KitOwnEntry entry = OsExamineOwnEntry(path->name);
    return entry == kKitEntryUnknown ? kKitEntryOther : entry;
}

KitOwnEntry ExamineListedEntry(const DirHandle* listing, const FilePath* path)
{
    if (listing == nullptr || path == nullptr || path->unreachable || listing->held == -1)
        return kKitEntryOther;
    // Only a name of the listed folder: its name, a backslash unless it ends in one, and a
    // last part without separators.
    const FilePath* folder = listing->folder;
    if (path->length <= folder->length ||
        std::memcmp(path->name, folder->name, folder->length) != 0)
        return kKitEntryOther;
    uint32_t at = folder->length;
    if (folder->length == 0 || !KitEndsInChar(folder->name, folder->length, '\\')) {
        if (path->name[at] != '\\')
            return kKitEntryOther;
        at++;
    }
    const char* base = path->name + at;
    if (base[0] == '\0' || KitLastCharOf(base, path->length - at, '\\') != nullptr)
        return kKitEntryOther;
    return OsExamineListedEntry(listing, path->name, base);
}

// ---- listings ---------------------------------------------------------------------------

static_assert(sizeof(ListedEntry) == 16, "a listing holds one of these for every entry");
static_assert(kMaxPathName <= UINT16_MAX, "an entry's length is 16 bits wide");

bool ListingAdd(DirHandle* listing, const char* name, size_t length, KitEntryType type,
                KitLinkState link, bool unreachable)
{
    if (length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.'))
        return true;
    // A backslash inside a name would read as a folder separator: no path reaches the entry.
    // It is listed under its name with '?' for each backslash, as a character that the code
    // page lacks is shown, and no system call is made by that name.
    const bool holdsSeparator = KitLastCharOf(name, length, '\\') != nullptr;
    // Leave out what no path can hold rather than hand out a shortened, different name.
    const FilePath* folder = listing->folder;
    const bool separator = folder->length > 0 && !KitEndsInChar(folder->name, folder->length, '\\');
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
    char* copy = listing->pool + listing->poolUsed;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    if (holdsSeparator) {
        KitReplaceChar(copy, '\\', '?');
        unreachable = true;
    }
    uint64_t head = 0;
    for (size_t i = 0; i < 8; i++)
        head = head << 8 | (i < length ? static_cast<unsigned char>(copy[i]) : 0u);
    listing->entries[listing->count++] = {head,
                                          static_cast<uint32_t>(listing->poolUsed),
                                          static_cast<uint16_t>(length),
                                          unreachable,
                                          type,
                                          link};
    listing->poolUsed += length + 1;
    if (length > listing->longestName)
        listing->longestName = static_cast<uint32_t>(length);
    return true;
}

void ListingSort(DirHandle* listing)
{
    // The first 8 bytes decide most comparisons without reading the names. Equal heads of
    // a name shorter than 8 bytes mean equal names (no name holds a NUL); otherwise the
    // names differ from their ninth byte on, if at all. Two equal names are a reachable one
    // and one listed with '?' for a backslash: the reachable one comes first.
    const char* pool = listing->pool;
    std::sort(listing->entries, listing->entries + listing->count,
              [pool](const ListedEntry& a, const ListedEntry& b) {
                  if (a.head != b.head)
                      return a.head < b.head;
                  const int order = a.length < 8 || b.length < 8
                                        ? 0
                                        : std::strcmp(pool + a.offset + 8, pool + b.offset + 8);
                  return order != 0 ? order < 0 : a.unreachable < b.unreachable;
              });
}

// Releases the listing's memory without touching the counters. An entry path still handed
// out from the entry block becomes a path of its own, which FreePath releases.
static void ReleaseListing(DirHandle* listing)
{
    OsReleaseFolder(listing);
    if (listing->entryHandedOut)
        listing->entry->owner = nullptr;
    else
        KitRelease(listing->entry);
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
    // An entry that no name reaches cannot be listed.
    if (folder == nullptr || folder->unreachable || KitFaultHit(kKitFaultListing))
        return nullptr;
    // One block: the handle, then the folder's own path.
    void* block = KitAllocate(sizeof(DirHandle) + sizeof(FilePath) + folder->length + 1);
    if (block == nullptr)
        return nullptr;
    DirHandle* listing = static_cast<DirHandle*>(block);
    std::memset(listing, 0, sizeof(DirHandle));
    listing->held = -1;
    listing->folder = BuildPath(listing + 1, folder->name, folder->length, "", 0, folder->length,
                                kEntryDirectory, kLinkUnknown);
    // A folder that its listing showed as no link is opened as such: if it has become a link
    // since, it is not followed, and its path says so from now on.
    const bool listedAsNoLink = folder->link == kLinkNo;
    const int32_t result = OsReadListing(folder->name, listedAsNoLink, listing);
    if (result != 0) {
        if (result == 1)
            folder->link = kLinkYes;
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
    const FilePath* folder = listing->folder;
    const char* name = listing->pool + entry.offset;
    FilePath* path = nullptr;
    if (!KitFaultHit(kKitFaultPath)) {
        // ListingAdd kept only names that fit: the joined length is within kMaxPathName.
        const size_t length = JoinedLength(folder->name, folder->length, entry.length);
        if (listing->entry == nullptr) {
            // Made at the first entry, large enough for the longest name of the listing.
            const size_t longest = JoinedLength(folder->name, folder->length, listing->longestName);
            void* block = KitAllocate(sizeof(FilePath) + longest + 1);
            if (block != nullptr) {
                listing->entry = BuildPath(block, folder->name, folder->length, "", 0,
                                           folder->length, kEntryUnknown, kLinkUnknown);
            }
        }
        if (listing->entry != nullptr && !listing->entryHandedOut) {
            // The block holds the folder's name and separator from before: only the entry's
            // own name is written.
            path = listing->entry;
            if (length > folder->length + entry.length)
                path->name[folder->length] = '\\';
            std::memcpy(path->name + length - entry.length, name, entry.length);
            path->name[length] = '\0';
            path->length = static_cast<uint32_t>(length);
            path->type = entry.type;
            path->link = entry.link;
            path->unreachable = entry.unreachable;
            path->owner = listing;
            listing->entryHandedOut = true;
        } else {
            // The entry block is held by an earlier entry still in use.
            path =
                MakePath(folder->name, folder->length, name, entry.length, entry.type, entry.link);
            if (path != nullptr)
                path->unreachable = entry.unreachable;
        }
    }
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
