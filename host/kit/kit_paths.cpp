// The kit's path objects and directory listings, common to both platforms. Names are kept
// in the backslash form; kit_files_*.cpp meet the system.
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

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

static_assert(sizeof(ListedEntry) == 14, "a listing holds one of these for every entry");
static_assert(kMaxPathName < 1024, "an entry's length is 10 bits wide");
static_assert(kEntryOther < 4 && kLinkYes < 4, "an entry's type and link are 2 bits wide");

namespace {

constexpr size_t kHeadBytes = sizeof(uint64_t);

ListedEntry& EntryAt(const DirHandle* listing, uint32_t index)
{
    return listing->entryChunks[index >> kEntryChunkShift][index & (kEntriesPerChunk - 1)];
}

// The entries that a listing's chunk holds: all but the last chunk are full.
size_t EntriesInChunk(const DirHandle* listing, uint32_t chunk)
{
    return chunk + 1 < listing->entryChunkCount ? kEntriesPerChunk
                                                : listing->count - size_t{chunk} * kEntriesPerChunk;
}

// The name's bytes past its head, entry.length - kHeadBytes of them; none for a short name.
const char* TailOf(const DirHandle* listing, const ListedEntry& entry)
{
    return listing->nameChunks[entry.offset >> kNameChunkShift] +
           (entry.offset & (kNameChunkSize - 1));
}

// A head as it lies in memory, its highest byte first, and back: a head is the name's first
// 8 bytes read as one number with the first byte highest.
uint64_t HeadBytes(uint64_t head)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(head);
#else
    return head;
#endif
}

// Copies count bytes, touching none past them. Most names' tails are shorter than 16 bytes:
// two words that overlap copy them without the call, and without the start-up of the string
// instructions that the compiler would inline for a length it does not know.
void CopyShort(char* out, const char* in, size_t count)
{
    if (count >= 16) {
        std::memcpy(out, in, count);
    } else if (count >= 8) {
        uint64_t first;
        uint64_t last;
        std::memcpy(&first, in, 8);
        std::memcpy(&last, in + count - 8, 8);
        std::memcpy(out, &first, 8);
        std::memcpy(out + count - 8, &last, 8);
    } else if (count >= 4) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, in, 4);
        std::memcpy(&last, in + count - 4, 4);
        std::memcpy(out, &first, 4);
        std::memcpy(out + count - 4, &last, 4);
    } else if (count > 0) {
        out[0] = in[0];
        out[count / 2] = in[count / 2];
        out[count - 1] = in[count - 1];
    }
}

// Writes the entry's name (entry.length bytes, no NUL) to out.
void CopyEntryName(const DirHandle* listing, const ListedEntry& entry, char* out)
{
    if (entry.length < kHeadBytes) {
        for (size_t i = 0; i < entry.length; i++)
            out[i] = static_cast<char>(entry.head >> (8 * (kHeadBytes - 1 - i)));
        return;
    }
    const uint64_t bytes = HeadBytes(entry.head);
    std::memcpy(out, &bytes, kHeadBytes);
    if (entry.length > kHeadBytes)
        CopyShort(out + kHeadBytes, TailOf(listing, entry), entry.length - kHeadBytes);
}

// Whether any byte of s[0, n) is byte, a word at a time (the last word overlapping the one
// before it): a name is mostly 8 to 24 bytes, for which a call to the string functions costs
// more than the test.
bool HasByte(const char* s, size_t n, unsigned char byte)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t pattern = kOnes * byte;
    // A byte of word equal to byte is a zero byte of word ^ pattern; the test for a zero byte
    // is exact for whether there is one.
    auto holds = [pattern](uint64_t word) {
        word ^= pattern;
        return ((word - kOnes) & ~word & (kOnes << 7)) != 0;
    };
    if (n < 8) {
        for (size_t i = 0; i < n; i++) {
            if (static_cast<unsigned char>(s[i]) == byte)
                return true;
        }
        return false;
    }
    uint64_t word;
    for (size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&word, s + i, 8);
        if (holds(word))
            return true;
    }
    std::memcpy(&word, s + n - 8, 8);
    return holds(word);
}

// Adds a pointer to a chunk table that holds slots pointers, doubling it when full.
template <typename T> bool AddChunk(T**& table, uint32_t& count, uint32_t& slots, T* chunk)
{
    if (count == slots) {
        const uint32_t grown = slots == 0 ? 8 : slots * 2;
        if (grown <= slots || grown > SIZE_MAX / sizeof(T*))
            return false;
        void* block = KitReallocate(table, grown * sizeof(T*));
        if (block == nullptr)
            return false;
        table = static_cast<T**>(block);
        slots = grown;
    }
    table[count++] = chunk;
    return true;
}

// Room for one more entry: the first chunk doubles up to full size, then a new chunk is added.
bool RoomForEntry(DirHandle* listing)
{
    if (listing->count < listing->capacity)
        return true;
    if (listing->capacity == UINT32_MAX - kEntriesPerChunk + 1)
        return false;
    if (listing->capacity < kEntriesPerChunk) {
        const uint32_t grown = listing->capacity == 0 ? 32 : listing->capacity * 2;
        ListedEntry* first = listing->entryChunkCount == 0 ? nullptr : listing->entryChunks[0];
        void* block = KitReallocate(first, grown * sizeof(ListedEntry));
        if (block == nullptr)
            return false;
        if (first == nullptr &&
            !AddChunk(listing->entryChunks, listing->entryChunkCount, listing->entryChunkSlots,
                      static_cast<ListedEntry*>(block))) {
            KitRelease(block);
            return false;
        }
        listing->entryChunks[0] = static_cast<ListedEntry*>(block);
        listing->capacity = grown;
        return true;
    }
    void* block = KitAllocate(kEntriesPerChunk * sizeof(ListedEntry));
    if (block == nullptr)
        return false;
    if (!AddChunk(listing->entryChunks, listing->entryChunkCount, listing->entryChunkSlots,
                  static_cast<ListedEntry*>(block))) {
        KitRelease(block);
        return false;
    }
    listing->capacity += kEntriesPerChunk;
    return true;
}

// Room for length more name bytes in the last name chunk: the first chunk doubles up to full
// size, then a new chunk is added (the rest of the full one is left unused: a name's bytes
// are never split). Null when out of memory.
char* RoomForName(DirHandle* listing, size_t length)
{
    if (listing->nameChunkCount > 0 && listing->nameChunkSize - listing->nameUsed >= length)
        return listing->nameChunks[listing->nameChunkCount - 1] + listing->nameUsed;
    if (listing->nameChunkCount <= 1 && listing->nameChunkSize < kNameChunkSize) {
        uint32_t grown = listing->nameChunkSize == 0 ? 1024 : listing->nameChunkSize * 2;
        while (grown < kNameChunkSize && grown - listing->nameUsed < length)
            grown *= 2;
        char* first = listing->nameChunkCount == 0 ? nullptr : listing->nameChunks[0];
        void* block = KitReallocate(first, grown);
        if (block == nullptr)
            return nullptr;
        if (first == nullptr && !AddChunk(listing->nameChunks, listing->nameChunkCount,
                                          listing->nameChunkSlots, static_cast<char*>(block))) {
            KitRelease(block);
            return nullptr;
        }
        listing->nameChunks[0] = static_cast<char*>(block);
        listing->nameChunkSize = grown;
        if (grown - listing->nameUsed >= length)
            return listing->nameChunks[0] + listing->nameUsed;
    }
    // A position is 16 bits and a chunk's number the 16 above it.
    if (listing->nameChunkCount > UINT16_MAX)
        return nullptr;
    void* block = KitAllocate(kNameChunkSize);
    if (block == nullptr)
        return nullptr;
    if (!AddChunk(listing->nameChunks, listing->nameChunkCount, listing->nameChunkSlots,
                  static_cast<char*>(block))) {
        KitRelease(block);
        return nullptr;
    }
    listing->nameChunkSize = kNameChunkSize;
    listing->nameUsed = 0;
    return static_cast<char*>(block);
}

// The entries in chunks as one sequence for std::sort: entry i of the listing at position i.
class EntryCursor {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ListedEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = ListedEntry*;
    using reference = ListedEntry&;

    EntryCursor() = default;
    EntryCursor(ListedEntry* const* chunks, difference_type at) : chunks_(chunks), at_(at) {}

    reference operator*() const
    {
        return chunks_[at_ >> kEntryChunkShift][at_ & (kEntriesPerChunk - 1)];
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    EntryCursor& operator++()
    {
        at_++;
        return *this;
    }
    EntryCursor& operator--()
    {
        at_--;
        return *this;
    }
    EntryCursor operator++(int)
    {
        EntryCursor before = *this;
        at_++;
        return before;
    }
    EntryCursor operator--(int)
    {
        EntryCursor before = *this;
        at_--;
        return before;
    }
    EntryCursor& operator+=(difference_type n)
    {
        at_ += n;
        return *this;
    }
    EntryCursor& operator-=(difference_type n)
    {
        at_ -= n;
        return *this;
    }
    friend EntryCursor operator+(EntryCursor c, difference_type n) { return c += n; }
    // n + cursor: an iterator of this category has it, though std::sort never adds that way.
    [[maybe_unused]] friend EntryCursor operator+(difference_type n, EntryCursor c)
    {
        return c += n;
    }
    friend EntryCursor operator-(EntryCursor c, difference_type n) { return c -= n; }
    friend difference_type operator-(const EntryCursor& a, const EntryCursor& b)
    {
        return a.at_ - b.at_;
    }
    friend bool operator==(const EntryCursor& a, const EntryCursor& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const EntryCursor& a, const EntryCursor& b) { return a.at_ <=> b.at_; }

    // The count entries from here as one array when they lie in one chunk, else null.
    ListedEntry* InOneChunk(size_t count) const
    {
        const size_t last = static_cast<size_t>(at_) + count - 1;
        if (static_cast<size_t>(at_) >> kEntryChunkShift != last >> kEntryChunkShift)
            return nullptr;
        return &**this;
    }

  private:
    ListedEntry* const* chunks_ = nullptr;
    difference_type at_ = 0;
};

// An array is one chunk's entries already.
ListedEntry* InOneChunk(ListedEntry* first, size_t count)
{
    (void)count;
    return first;
}

ListedEntry* InOneChunk(const EntryCursor& first, size_t count)
{
    return first.InOneChunk(count);
}

} // namespace

bool ListingAdd(DirHandle* listing, const char* name, size_t length, KitEntryType type,
                KitLinkState link, bool unreachable)
{
    if (length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.'))
        return true;
    // Leave out what no path can hold rather than hand out a shortened, different name.
    if (listing->entryStart + length > kMaxPathName)
        return true;
    // A backslash inside a name would read as a folder separator: no path reaches the entry.
    // It is listed under its name with '?' for each backslash, as a character that the code
    // page lacks is shown, and no system call is made by that name. (Where no byte is a
    // backslash, no character is one: the test by characters is made only where one is.)
    char shown[kMaxPathName + 1];
    if (HasByte(name, length, '\\') && KitLastCharOf(name, length, '\\') != nullptr) {
        std::memcpy(shown, name, length);
        shown[length] = '\0';
        KitReplaceChar(shown, '\\', '?');
        name = shown;
        unreachable = true;
    }

    if (!RoomForEntry(listing))
        return false;
    uint32_t offset = 0;
    if (length > kHeadBytes) {
        char* tail = RoomForName(listing, length - kHeadBytes);
        if (tail == nullptr)
            return false;
        CopyShort(tail, name + kHeadBytes, length - kHeadBytes);
        offset = (listing->nameChunkCount - 1) << kNameChunkShift | listing->nameUsed;
        listing->nameUsed += static_cast<uint32_t>(length - kHeadBytes);
    }
    uint64_t head = 0;
    if (length >= kHeadBytes) {
        std::memcpy(&head, name, kHeadBytes);
        head = HeadBytes(head);
    } else {
        for (size_t i = 0; i < length; i++)
            head |= static_cast<uint64_t>(static_cast<unsigned char>(name[i]))
                    << (8 * (kHeadBytes - 1 - i));
    }
    ListedEntry& entry = EntryAt(listing, listing->count++);
    entry.head = head;
    entry.offset = offset;
    entry.length = static_cast<uint16_t>(length);
    entry.unreachable = unreachable;
    entry.type = type;
    entry.link = link;
    if (length > listing->longestName)
        listing->longestName = static_cast<uint32_t>(length);
    return true;
}

namespace {

// The order of a listing: by the names' bytes, taken as unsigned. The heads decide most
// comparisons without reading the names. Equal heads of a name shorter than 8 bytes mean
// equal names (no name holds a NUL); otherwise the names differ from their ninth byte on, if
// at all. Two equal names are a reachable one and one listed with '?' for a backslash: the
// reachable one comes first.
struct ListingOrder {
    const DirHandle* listing;

    bool operator()(const ListedEntry& a, const ListedEntry& b) const
    {
        if (a.head != b.head)
            return a.head < b.head;
        int order = 0;
        if (a.length >= kHeadBytes && b.length >= kHeadBytes) {
            const size_t aTail = a.length - kHeadBytes;
            const size_t bTail = b.length - kHeadBytes;
            const size_t common = aTail < bTail ? aTail : bTail;
            order = common == 0 ? 0 : std::memcmp(TailOf(listing, a), TailOf(listing, b), common);
            if (order == 0)
                order = aTail < bTail ? -1 : aTail > bTail ? 1 : 0;
        }
        return order != 0 ? order < 0 : a.unreachable < b.unreachable;
    }
};

// Below this many entries a range is sorted by comparisons.
constexpr size_t kRadixSmallest = 64;

// An entry as two words, its first 8 bytes (the head) and its last 8 (overlapping the head by
// 2), so that moving one stays in registers: a copy of the 14-byte struct goes through the
// stack in pieces that overlap, and the processor cannot forward such stores to the load
// that reads the copy back, which then waits for them to reach the cache.
struct EntryWords {
    uint64_t head;
    uint64_t last;
};
static_assert(offsetof(ListedEntry, head) == 0, "an entry's first word is its head");

EntryWords LoadEntry(const ListedEntry* entry)
{
    EntryWords words;
    std::memcpy(&words.head, entry, sizeof words.head);
    std::memcpy(&words.last, reinterpret_cast<const char*>(entry) + sizeof(ListedEntry) - 8, 8);
    return words;
}

void StoreEntry(ListedEntry* entry, const EntryWords& words)
{
    std::memcpy(entry, &words.head, sizeof words.head);
    std::memcpy(reinterpret_cast<char*>(entry) + sizeof(ListedEntry) - 8, &words.last, 8);
}

// Sorts count entries from first, fewer than kRadixSmallest, by insertion, each entry moved
// as its two words: a folder's listing mostly has a few dozen entries, and std::sort moves
// them as structs, through the stack.
void InsertionSort(ListedEntry* first, size_t count, const ListingOrder& order)
{
    for (size_t i = 1; i < count; i++) {
        const EntryWords moving = LoadEntry(&first[i]);
        ListedEntry entry;
        StoreEntry(&entry, moving);
        size_t at = i;
        for (; at > 0; at--) {
            const ListedEntry& before = first[at - 1];
            if (before.head != moving.head ? moving.head > before.head : !order(entry, before))
                break;
            StoreEntry(&first[at], LoadEntry(&before));
        }
        if (at != i)
            StoreEntry(&first[at], moving);
    }
}

// How far ahead of a bucket's next place its entries are fetched into the cache while the
// entries are moved to their buckets: a few cache lines.
constexpr size_t kMovesAhead = 16;

// Sorts count entries from first by the bytes of their heads from byte on (0 is the
// highest), in place: the entries are put into 256 buckets by that byte, each swapped
// straight to its bucket, then every bucket is sorted by the next byte. Past the head, and
// for small buckets, the whole order decides. A pass reads the entries in sequence, where a
// sort by comparisons over a million of them reads them about twenty times, at random.
template <typename Cursor>
void RadixSort(Cursor first, size_t count, unsigned byte, const ListingOrder& order)
{
    using Step = typename std::iterator_traits<Cursor>::difference_type;
    while (count >= kRadixSmallest && byte < kHeadBytes) {
        const unsigned shift = 8 * (kHeadBytes - 1 - byte);
        size_t sizes[256] = {};
        for (size_t i = 0; i < count; i++)
            sizes[(first[static_cast<Step>(i)].head >> shift) & 0xFF]++;
        // All in one bucket: on to the next byte without moving anything.
        const unsigned firstDigit = (first[0].head >> shift) & 0xFF;
        if (sizes[firstDigit] == count) {
            byte++;
            continue;
        }
        size_t next[256];
        size_t end[256];
        size_t at = 0;
        for (unsigned digit = 0; digit < 256; digit++) {
            next[digit] = at;
            at += sizes[digit];
            end[digit] = at;
        }
        for (unsigned digit = 0; digit < 256; digit++) {
            while (next[digit] < end[digit]) {
                EntryWords moving = LoadEntry(&first[static_cast<Step>(next[digit])]);
                unsigned to = (moving.head >> shift) & 0xFF;
                while (to != digit) {
                    // Each bucket fills in sequence: its next lines are fetched ahead.
                    if (next[to] + kMovesAhead < end[to])
                        __builtin_prefetch(&first[static_cast<Step>(next[to] + kMovesAhead)], 1);
                    ListedEntry* slot = &first[static_cast<Step>(next[to]++)];
                    const EntryWords found = LoadEntry(slot);
                    StoreEntry(slot, moving);
                    moving = found;
                    to = (moving.head >> shift) & 0xFF;
                }
                StoreEntry(&first[static_cast<Step>(next[digit]++)], moving);
            }
        }
        // A bucket within one chunk is sorted as an array, without the chunk arithmetic of
        // every step over the listing.
        for (unsigned digit = 0; digit < 256; digit++) {
            if (sizes[digit] < 2)
                continue;
            const Cursor bucket = first + static_cast<Step>(end[digit] - sizes[digit]);
            if (ListedEntry* array = InOneChunk(bucket, sizes[digit]))
                RadixSort(array, sizes[digit], byte + 1, order);
            else
                RadixSort(bucket, sizes[digit], byte + 1, order);
        }
        return;
    }
    if constexpr (std::is_pointer_v<Cursor>) {
        if (count < kRadixSmallest) {
            InsertionSort(first, count, order);
            return;
        }
    }
    if (count > 1)
        std::sort(first, first + static_cast<Step>(count), order);
}

// Sorts count entries from first, which share their heads' bytes before byte, with two
// arrays of count entries, copies (null: in place). The entries go into the first copy, are
// sorted there by the fewest bytes of their heads from byte on that likely tell them apart
// (by how many values each byte takes, bytes that all share left out), a byte at a time from
// the last, each pass writing them in sequence to their buckets in the other copy and
// keeping the order of the pass before; then each run of entries equal in those bytes, mostly
// of one or two entries, is sorted by the whole order, and they go back.
template <typename Cursor>
void SortBucket(Cursor first, size_t count, unsigned byte, const ListingOrder& order,
                ListedEntry* copies)
{
    using Step = typename std::iterator_traits<Cursor>::difference_type;
    if (count < kRadixSmallest || copies == nullptr || count > kListingSortedInCopy) {
        RadixSort(first, count, byte, order);
        return;
    }
    ListedEntry* from = copies;
    ListedEntry* to = copies + count;
    // The values of the next kCounted bytes (the last one again past the head's end).
    constexpr unsigned kCounted = 4;
    uint32_t sizes[kCounted][256] = {};
    unsigned shifts[kCounted];
    for (unsigned j = 0; j < kCounted; j++)
        shifts[j] = 8 * (kHeadBytes - 1 - std::min<size_t>(byte + j, kHeadBytes - 1));
    for (size_t i = 0; i < count; i++) {
        const EntryWords entry = LoadEntry(&first[static_cast<Step>(i)]);
        for (unsigned j = 0; j < kCounted; j++)
            sizes[j][(entry.head >> shifts[j]) & 0xFF]++;
        StoreEntry(&from[i], entry);
    }
    unsigned chosen[kCounted];
    unsigned passes = 0;
    size_t values = 1;
    for (unsigned j = 0; j < kCounted && byte + j < kHeadBytes && values < count; j++) {
        size_t taken = 0;
        for (uint32_t size : sizes[j])
            taken += size != 0 ? 1 : 0;
        if (taken > 1) {
            chosen[passes++] = j;
            values *= taken;
        }
    }
    for (unsigned pass = passes; pass-- > 0;) {
        const unsigned shift = shifts[chosen[pass]];
        size_t next[256];
        size_t at = 0;
        for (unsigned digit = 0; digit < 256; digit++) {
            next[digit] = at;
            at += sizes[chosen[pass]][digit];
        }
        for (size_t i = 0; i < count; i++) {
            const EntryWords entry = LoadEntry(&from[i]);
            StoreEntry(&to[next[(entry.head >> shift) & 0xFF]++], entry);
        }
        std::swap(from, to);
    }
    // Runs of heads equal up to the last byte sorted by: the rest decides.
    const unsigned kept = passes == 0 ? byte : byte + chosen[passes - 1] + 1;
    const unsigned rest = 8 * (kHeadBytes - kept);
    auto keyOf = [rest](const ListedEntry& entry) {
        return rest >= 64 ? uint64_t{0} : entry.head >> rest;
    };
    for (size_t run = 0; run < count;) {
        size_t end = run + 1;
        const uint64_t key = keyOf(from[run]);
        while (end < count && keyOf(from[end]) == key)
            end++;
        if (end - run >= kRadixSmallest)
            std::sort(from + run, from + end, order);
        else if (end - run > 1)
            InsertionSort(from + run, end - run, order);
        run = end;
    }
    for (size_t i = 0; i < count; i++)
        StoreEntry(&first[static_cast<Step>(i)], LoadEntry(&from[i]));
}

// Moves the entries of a listing of more than one chunk into new chunks by the byte of
// their heads (0 the highest), each bucket in order at its place, as sizes (the entries of
// each value of that byte) lay them out: the entries are read once in sequence and each is
// written once, where sorting them in place swaps each to its bucket, one entry's place
// waiting for the one read before it. A chunk whose entries have all been read takes the
// entries of a later one. Each bucket fills from its start, so that the chunks written to
// and not yet full are at most two a bucket: that many chunks more than the listing holds
// are allocated first. False, and nothing moved, when they cannot be.
bool MoveToBuckets(DirHandle* listing, unsigned byte, const size_t (&sizes)[256])
{
    const uint32_t chunks = listing->entryChunkCount;
    uint32_t buckets = 0;
    for (size_t size : sizes)
        buckets += size != 0 ? 1 : 0;
    const uint32_t extra = std::min(2 * buckets + 1, chunks);
    // The free chunks (the extra ones, then those read) and the new chunk table.
    void* tables = KitAllocate((size_t{extra} + 2 * size_t{chunks}) * sizeof(ListedEntry*));
    if (tables == nullptr)
        return false;
    ListedEntry** spare = static_cast<ListedEntry**>(tables);
    ListedEntry** moved = spare + extra + chunks;
    uint32_t spares = 0;
    for (; spares < extra; spares++) {
        spare[spares] =
            static_cast<ListedEntry*>(KitAllocate(kEntriesPerChunk * sizeof(ListedEntry)));
        if (spare[spares] == nullptr) {
            while (spares > 0)
                KitRelease(spare[--spares]);
            KitRelease(tables);
            return false;
        }
    }
    for (uint32_t i = 0; i < chunks; i++)
        moved[i] = nullptr;
    // Per bucket: where its next entry goes (in the chunk that holds its next place) and the
    // end of that chunk; the place itself is counted only at a chunk's end.
    ListedEntry* at[256];
    ListedEntry* stop[256];
    size_t place[256];
    size_t start = 0;
    for (unsigned digit = 0; digit < 256; digit++) {
        at[digit] = stop[digit] = nullptr;
        place[digit] = start;
        start += sizes[digit];
    }
    const unsigned shift = 8 * (kHeadBytes - 1 - byte);
    for (uint32_t chunk = 0; chunk < chunks; chunk++) {
        ListedEntry* from = listing->entryChunks[chunk];
        const size_t inChunk = EntriesInChunk(listing, chunk);
        for (size_t i = 0; i < inChunk; i++) {
            const EntryWords entry = LoadEntry(&from[i]);
            const unsigned digit = (entry.head >> shift) & 0xFF;
            if (at[digit] == stop[digit]) {
                // On to the chunk of the bucket's next place, taking a free one if it has none.
                if (at[digit] != nullptr)
                    place[digit] = (place[digit] | (kEntriesPerChunk - 1)) + 1;
                const size_t to = place[digit] >> kEntryChunkShift;
                if (moved[to] == nullptr)
                    moved[to] = spare[--spares];
                at[digit] = moved[to] + (place[digit] & (kEntriesPerChunk - 1));
                stop[digit] = moved[to] + kEntriesPerChunk;
            }
            StoreEntry(at[digit]++, entry);
        }
        spare[spares++] = from;
    }
    for (uint32_t i = 0; i < chunks; i++)
        listing->entryChunks[i] = moved[i];
    while (spares > 0)
        KitRelease(spare[--spares]);
    KitRelease(tables);
    return true;
}

} // namespace

void ListingSort(DirHandle* listing)
{
    if (listing->count < 2)
        return;
    const ListingOrder order{listing};
    // A listing in one chunk is one array.
    if (listing->count <= kEntriesPerChunk) {
        RadixSort(listing->entryChunks[0], listing->count, 0, order);
        return;
    }
    const EntryCursor all(listing->entryChunks, 0);
    // The first byte of the heads that is not the same in all.
    size_t sizes[256];
    unsigned byte = 0;
    for (; byte < kHeadBytes; byte++) {
        const unsigned shift = 8 * (kHeadBytes - 1 - byte);
        std::fill(std::begin(sizes), std::end(sizes), size_t{0});
        for (uint32_t chunk = 0; chunk < listing->entryChunkCount; chunk++) {
            const ListedEntry* entries = listing->entryChunks[chunk];
            const size_t inChunk = EntriesInChunk(listing, chunk);
            for (size_t i = 0; i < inChunk; i++)
                sizes[(entries[i].head >> shift) & 0xFF]++;
        }
        if (sizes[(all->head >> shift) & 0xFF] != listing->count)
            break;
    }
    if (byte == kHeadBytes || !MoveToBuckets(listing, byte, sizes)) {
        RadixSort(all, listing->count, byte, order);
        return;
    }
    // Each bucket from the next byte on; those in one chunk as arrays.
    size_t largest = 0;
    for (size_t size : sizes)
        largest = std::max(largest, size);
    ListedEntry* copies = nullptr;
    if (largest >= kRadixSmallest)
        copies = static_cast<ListedEntry*>(
            KitAllocate(2 * std::min(largest, kListingSortedInCopy) * sizeof(ListedEntry)));
    size_t start = 0;
    for (unsigned digit = 0; digit < 256; digit++) {
        const size_t size = sizes[digit];
        const EntryCursor bucket = all + static_cast<std::ptrdiff_t>(start);
        start += size;
        if (size < 2)
            continue;
        if (ListedEntry* array = bucket.InOneChunk(size))
            SortBucket(array, size, byte + 1, order, copies);
        else
            SortBucket(bucket, size, byte + 1, order, copies);
    }
    KitRelease(copies);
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
    for (uint32_t i = 0; i < listing->nameChunkCount; i++)
        KitRelease(listing->nameChunks[i]);
    KitRelease(listing->nameChunks);
    for (uint32_t i = 0; i < listing->entryChunkCount; i++)
        KitRelease(listing->entryChunks[i]);
    KitRelease(listing->entryChunks);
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
    listing->entryStart = static_cast<uint32_t>(JoinedLength(folder->name, folder->length, 1) - 1);
    // A folder that its listing showed as no link is opened as such: if it has become a link
    // since, it is not followed, and its path says so from now on.
    const bool listedAsNoLink = folder->link == kLinkNo;
    // An entry of a listing that still holds its folder is opened in that folder: its name
    // past the folder's name and separator holds no separator (ListingAdd made it so).
    const DirHandle* parent = folder->owner;
    const char* base = nullptr;
    if (parent != nullptr && parent->held != -1) {
        // The separator that JoinedLength put between them, if any.
        const FilePath* listed = parent->folder;
        base = folder->name + listed->length;
        if (!KitEndsInChar(listed->name, listed->length, '\\') &&
            !KitEndsInChar(listed->name, listed->length, '/'))
            base++;
    } else {
        parent = nullptr;
    }
    const int32_t result = OsReadListing(folder->name, parent, base, listedAsNoLink, listing);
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
    const ListedEntry& entry = EntryAt(listing, listing->next);
    // The sorted entries are read in sequence, their names' tails in no order: the tail
    // wanted a few entries on is fetched into the cache while these are handed out.
    constexpr uint32_t kTailsAhead = 24;
    if (listing->next + kTailsAhead < listing->count) {
        const ListedEntry& ahead = EntryAt(listing, listing->next + kTailsAhead);
        if (ahead.length > kHeadBytes)
            __builtin_prefetch(TailOf(listing, ahead));
    }
    const FilePath* folder = listing->folder;
    FilePath* path = nullptr;
    if (!KitFaultHit(kKitFaultPath)) {
        // ListingAdd kept only names that fit: the joined length is within kMaxPathName.
        const size_t length = listing->entryStart + entry.length;
        if (listing->entry == nullptr) {
            // Made at the first entry, large enough for the longest name of the listing.
            const size_t longest = listing->entryStart + listing->longestName;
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
            if (listing->entryStart > folder->length)
                path->name[folder->length] = '\\';
            CopyEntryName(listing, entry, path->name + length - entry.length);
            path->name[length] = '\0';
            path->length = static_cast<uint32_t>(length);
            path->type = static_cast<KitEntryType>(entry.type);
            path->link = static_cast<KitLinkState>(entry.link);
            path->unreachable = entry.unreachable;
            path->owner = listing;
            listing->entryHandedOut = true;
        } else {
            // The entry block is held by an earlier entry still in use.
            char name[kMaxPathName + 1];
            CopyEntryName(listing, entry, name);
            path = MakePath(folder->name, folder->length, name, entry.length,
                            static_cast<KitEntryType>(entry.type),
                            static_cast<KitLinkState>(entry.link));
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
