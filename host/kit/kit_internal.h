// What the kit's own files share: the layout of its objects, its allocator with fault
// injection, the live-object counters, and the platform layer (kit_files_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/host_test_hooks.h"
#include "host/kit/kit.h"

// ---- counters and faults, for tests -----------------------------------------------------

// The counters are the test hooks' own (TV_KIT_COUNTERS), which hand them out as they are.
using KitCounters = TvKitCounters;
KitCounters KitLiveCounters();

// The kinds of host/kit_faults.def, of the same numbers; kKitFaultKinds is their number.
enum KitFaultKind : int32_t {
#define TV_KIT_FAULT(NAME, Name, word, number, what) kKitFault##Name = number,
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
};
constexpr int32_t kKitFaultKinds = 0
#define TV_KIT_FAULT(NAME, Name, word, number, what) +1
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
    ;
// The nth operation of that kind from now fails (n = 0: none). Counting restarts.
void KitFailNth(KitFaultKind kind, int32_t n);
// How many kinds have an operation armed to fail: while none has, asking costs a load and a
// test where it is asked, which the walks do at every entry.
extern int32_t gKitFaultsArmed;
// KitFaultHit's count for an armed kind.
bool KitFaultCountDown(KitFaultKind kind);
// True when this operation of that kind is the one to fail.
inline bool KitFaultHit(KitFaultKind kind)
{
    return gKitFaultsArmed != 0 && KitFaultCountDown(kind);
}
// Moves the parameter-list counter; the parameter-list code of host/ calls it.
void KitCountParamList(int32_t delta);

// ---- memory and counters --------------------------------------------------------------

// Live kit objects; each file that hands an object out moves its counter.
extern KitCounters gKitLive;

// The kit's own allocations: null when out of memory or when the alloc fault fires.
// None of these move a counter; the caller counts the object it builds.
void* KitAllocate(size_t size);
void* KitReallocate(void* block, size_t size);
void KitRelease(void* block); // null allowed

// Buffers of kMaxPathName + 1 bytes lent from a fixed set, so that handing out the name of a
// listing's entry costs no allocation. Null when every one is lent or size is larger. A walk
// holds at most a name per level of nesting and one more; deeper than the set, names are
// allocated. Under AddressSanitizer only size bytes of a lent buffer may be touched, and none
// once it is back, as with an allocation of that size.
char* KitLendName(size_t size);
// Takes back a lent buffer; false (and nothing done) for any other block.
bool KitReturnName(void* block);

// ---- characters of path names (kit_chars_*.cpp) ----------------------------------------
// On Windows path names are in the ANSI code page, where the second byte of a double-byte
// character can equal a backslash: these step by characters there, by bytes elsewhere.

// The last byte of s[0, n) that is a character of its own equal to byte, or null.
const char* KitLastCharOf(const char* s, size_t n, unsigned char byte);
// Whether s[0, n) ends in the character byte.
bool KitEndsInChar(const char* s, size_t n, unsigned char byte);
// Replaces every character from of the NUL-terminated s by to.
void KitReplaceChar(char* s, unsigned char from, unsigned char to);

// ---- paths and listings ---------------------------------------------------------------

// What a listing said about an entry, so that asking again costs no system call.
enum KitEntryType : uint8_t {
    kEntryUnknown,   // not known: ask the system
    kEntryDirectory, // a folder
    kEntryFile,      // a regular file
    kEntryOther,     // neither (device, pipe, socket)
};

// Whether an entry itself is a link (symbolic link; on Windows a reparse point).
enum KitLinkState : uint8_t {
    kLinkUnknown, // not known: ask the system
    kLinkNo,      // not a link
    kLinkYes,     // a link
};

// One block: the struct, then the name's bytes and its NUL.
struct FilePath {
    char* name;        // backslash form, at most kMaxPathName bytes
    uint32_t length;   // bytes before the NUL
    KitEntryType type; // from the listing that gave this path, else unknown
    // From the listing that gave this path, else unknown; OpenDir corrects a folder listed as
    // no link that has become one since.
    mutable KitLinkState link;
    bool unreachable; // from the listing: no system call can reach the entry by this name
    DirHandle* owner; // the listing whose entry block this is (FreePath keeps it), else null
};

// 14 bytes an entry: a listing's memory is mostly these and the names. A name's first 8 bytes
// are its head; only the bytes past them are kept in the listing's name chunks, without a NUL.
// Packed to 2 bytes (the head is read unaligned), so that a million entries take 14 MB.
#pragma pack(push, 2)
struct ListedEntry {
    uint64_t head;            // the name's first 8 bytes, the first one highest, 0 past its end
    uint32_t offset;          // of the name's bytes past its head: chunk << 16 | position
    uint16_t length : 10;     // of the name (at most kMaxPathName)
    uint16_t unreachable : 1; // the name, as the listing gave it, reaches no entry
    uint16_t type : 2;        // a KitEntryType, as the listing said (for a link: what it leads
                              // to, or unknown)
    uint16_t link : 2;        // a KitLinkState, as the listing said
};
#pragma pack(pop)

// A listing grows without copying what it holds: its entries and names live in chunks (of
// 7 KiB and 64 KiB) that never move once full. Only the first chunk of each grows, by doubling,
// until it is full size, so that a small folder costs a small block; past it each chunk is a new
// block. Its peak is thus about what it holds, where blocks grown by doubling and copying would
// need up to three times that while they move. Entry chunks are small because the sort moves a
// big listing's entries into new chunks with one chunk being filled for each value of a byte
// (ListingSort): that many chunks more than the listing holds, at most 2 x 256 x 7 KiB.
constexpr uint32_t kEntryChunkShift = 9; // 512 entries a chunk
constexpr uint32_t kEntriesPerChunk = 1u << kEntryChunkShift;
constexpr uint32_t kNameChunkShift = 16; // 64 KiB of names a chunk, a name's position 16 bits
constexpr uint32_t kNameChunkSize = 1u << kNameChunkShift;
static_assert(kMaxPathName < kNameChunkSize, "a name's bytes fit in one chunk");

struct DirHandle {
    FilePath* folder;          // the folder's own path (the kit's copy, in the handle's block)
    FilePath* entry;           // the block NextEntry reuses for each entry's path, or null
    bool entryHandedOut;       // the entry block is a live path that FreePath has not released
    uint32_t longestName;      // bytes of the longest entry name, which the entry block holds
    uint32_t entryStart;       // where an entry's own name starts in its path: the folder's
                               // name and the separator that JoinedLength puts after it
    ListedEntry** entryChunks; // entry i is entryChunks[i >> kEntryChunkShift][i % per chunk]
    uint32_t entryChunkCount;  // chunks allocated
    uint32_t entryChunkSlots;  // pointers that entryChunks holds
    uint32_t capacity;         // entries the chunks hold
    uint32_t count;            // entries in use, in listing order until sorted
    uint32_t next;             // index of the entry NextEntry gives next
    char** nameChunks;         // the names' bytes past their heads
    uint32_t nameChunkCount;   // chunks allocated
    uint32_t nameChunkSlots;   // pointers that nameChunks holds
    uint32_t nameChunkSize;    // bytes of the last chunk (the first one grows to full size)
    uint32_t nameUsed;         // bytes in use in the last chunk
    intptr_t held;             // the listed folder, open until CloseDir (Linux: a descriptor;
                               // Windows: a HANDLE); -1 when none
    // Linux: the held folder's st_dev and st_ino, asked of its descriptor at the first
    // ExamineListedEntry (the descriptor stays the folder that was listed, so asking later
    // tells the same; a folder that no document is converted in costs no call); heldKnown
    // says whether they were asked. Windows compares final paths.
    mutable uint64_t heldVolume;
    mutable uint64_t heldIndex;
    mutable bool heldKnown;
#ifdef _WIN32
    // Under Wine: the held folder's final path, asked once when it is listed (Wine answers for
    // a handle with the path it was opened by, even after a rename); heldPathLength 0 when not
    // asked.
    wchar_t heldPath[kMaxPathName + 1];
    int32_t heldPathLength;
#endif
};

// Adds one entry of a listing being read. Leaves out ".", ".." and names that would make a
// path longer than kMaxPathName; they are not errors. An unreachable entry is one that the
// listing could only give a name that leads elsewhere or nowhere (see IsReachable); a name
// holding a backslash (the kit's separator) is one, listed with '?' for each backslash.
// Returns false only when out of memory.
bool ListingAdd(DirHandle* listing, const char* name, size_t length, KitEntryType type,
                KitLinkState link, bool unreachable = false);
// Sorts the entries by name in byte order.
void ListingSort(DirHandle* listing);
// A listing of more than one chunk is sorted by a byte of its names first, and then each group
// of names that share that byte; a group of at most this many is sorted in two copies of it
// (0.9 MB each at most, so that a big folder's sort adds little to its peak), a larger one in
// place over the chunks.
constexpr size_t kListingSortedInCopy = 1u << 16;

// ---- channels ---------------------------------------------------------------------------

// C streams need a seek between reading and writing; the channel remembers which it did.
enum KitChannelOp : uint8_t { kChannelIdle, kChannelReading, kChannelWriting };

// A file's name in the system's own form, read only by the platform layer: bytes off Windows,
// wide characters on Windows, so that the name never passes through the code page.
struct OsFileName;

struct Channel {
    FILE* file;
    OsFileName* tempName; // a temporary channel's file (KitRelease), else null
    KitChannelOp lastOp;  // the last kind of transfer
    bool writeFailed;     // a write failed; ChannelFailed and closing report it
};

// Appends length bytes at the channel's position. False when the write failed.
bool ChannelWrite(Channel* channel, const void* bytes, size_t length);

// ---- platform layer (kit_files_posix.cpp, kit_files_win.cpp) --------------------------

// Reads the whole listing of the folder named (backslash form) into listing through
// ListingAdd. With noLinkAtEnd a link at the name's end is not followed: the folder is opened
// as what the name itself is, and listed through what was opened. Returns 0; 1 with
// noLinkAtEnd when the name's own entry is a link (nothing is listed); -1 when the folder
// cannot be listed or memory ran out. On 0 the folder that was listed stays open in
// listing->held, with its identity, until OsReleaseFolder; otherwise held stays -1.
// With parent (the listing that gave the folder as its entry base, and that still holds its
// folder) the folder may be opened as base relative to the parent's folder, so that the walk
// stays in the folders it listed and the system need not look up the whole name again; off
// Windows it is. Null: by its whole name.
int32_t OsReadListing(const char* folderName, const DirHandle* parent, const char* base,
                      bool noLinkAtEnd, DirHandle* listing);
// Closes the folder that a listing holds; none held (-1) does nothing.
void OsReleaseFolder(DirHandle* listing);
// What the entry base (a name without separators) of the listed folder is, a link at its end
// not followed, while the folder's name still leads to the listed folder (see
// ExamineListedEntry); name is the entry's whole name.
KitOwnEntry OsExamineListedEntry(const DirHandle* listing, const char* name, const char* base);
// Asks the system what the name (backslash form) is, following links; kEntryUnknown
// when nothing of that name can be reached.
KitEntryType OsEntryType(const char* name);
// Whether the name's own entry is a link; kLinkUnknown when it cannot be examined.
KitLinkState OsLinkState(const char* name);
// Whether an entry marked as a link leads to something other than itself: on Windows not
// every reparse point is a link (a cloud file's placeholder folder is one, too).
bool OsLeadsElsewhere(const char* name);
// What the name's own entry is, a link at its end not followed (see ExamineOwnEntry).
KitOwnEntry OsExamineOwnEntry(const char* name);
// The final path name of what the name leads to, in the kit's form, into finalName.
// Its length, or -1 when it cannot be resolved or does not fit kMaxPathName.
int32_t OsFinalPathName(const char* name, char (&finalName)[kMaxPathName + 1]);
// Opens the name (backslash form) as a C stream in binary mode, "wb" (created or emptied)
// or "rb", without ever blocking; null on failure and for anything but a regular file.
FILE* OsOpenFile(const char* name, const char* mode);
// Creates a new empty file in the system's temporary folder with the prefix "FMT" and
// opens it for reading and writing; *systemName receives its name in the system's form
// (KitRelease). Null on failure, and then no file is left behind. On Windows the folder,
// the name and the file are the wide calls' own: a temporary folder whose name the ANSI
// code page lacks is used as it is, never a near name of it.
FILE* OsMakeTempFile(OsFileName** systemName);
// Flushes file as a full disk fails a flush: for the flush, the stream's descriptor is one
// that takes no bytes, so that the stream drops its pending bytes and reports the failure as it
// would then. The kit's flush fault; always EOF.
int OsFailFlush(FILE* file);
// Deletes the file of that name in the system's form. 0, or -1.
int32_t OsRemoveFile(const OsFileName* systemName);
// Windows: whether examining a name that has no attributes makes and deletes a file of that
// name to tell a free name from a dangling link: -1 (the start) where the system hides
// dangling links (Wine), 0 never, 1 always. For tests of both kinds of system.
extern int32_t gKitProbeFreeNames;
