// The client kit's services as the plug-in calls them: memory and strings, formatted
// printing, file paths, directory listings, channels and the lower-case table.
// Path names travel with backslashes; off Windows the kit converts at the system boundary.
#pragma once

#include <cstddef>
#include <cstdint>

struct FilePath;  // one file or folder by its path name
struct DirHandle; // a snapshot of one folder's listing
struct Channel;   // a buffered byte stream over a file

// Limits of the kit's path names, in bytes before the NUL.
constexpr uint32_t kMaxPathName = 1023;

// ---- memory and strings ---------------------------------------------------------------

// n + 1 zero bytes, or null. Released with FreeMemory.
char* AllocString(uint32_t n);
// A new copy of s (null for null), released with FreeMemory.
char* CopyOfString(const char* s);
void FreeMemory(void* buffer);                               // null allowed
void FreeString(char** s);                                   // frees *s and nulls it; null allowed
uint32_t StringLength(const char* s);                        // 0 for null
void CopyString(char* dst, const char* src, uint32_t count); // at most count - 1 bytes, then NUL
void AppendString(char* dst, const char* src);
// Into s at the last character byte, or null. On Windows, in a double-byte ANSI code page,
// the second byte of a character is never taken for one (it can equal a backslash).
char* FindLastChar(const char* s, int byte);
// Replaces every character from of s by to, characters taken as FindLastChar takes them;
// null s, or a NUL for either, does nothing.
void ReplaceChar(char* s, int from, int to);
// A folder name as the user pasted it: on Windows, where no file name holds a double quote,
// one pair of double quotes around the whole of s (as the system's "Copy as path" gives a
// path) is taken off in place. Off Windows a double quote is a name's own character and s
// is left as it is. Null s does nothing.
void UnquotePastedName(char* s);

// ---- formatted printing ---------------------------------------------------------------
// The formatter knows exactly "%d", "%s" (null prints nothing) and "%%".

struct PrintArg {
    enum Kind { kInt, kString } kind;
    int32_t intValue;
    const char* stringValue;
    PrintArg(int32_t v) : kind(kInt), intValue(v), stringValue(nullptr) {}
    PrintArg(uint32_t v) : kind(kInt), intValue(static_cast<int32_t>(v)), stringValue(nullptr) {}
    PrintArg(const char* s) : kind(kString), intValue(0), stringValue(s) {}
    PrintArg(char* s) : kind(kString), intValue(0), stringValue(s) {}
};

// Formats into buffer of capacity bytes, always NUL-terminated, never past capacity.
// Returns the number of bytes written before the NUL.
uint32_t FormatToBuffer(char* buffer, size_t capacity, const char* format, const PrintArg* args,
                        size_t count);
// Appends the formatted bytes to channel. Returns 0, or -1 when the channel is null or
// a write failed.
int32_t FormatToChannel(Channel* channel, const char* format, const PrintArg* args, size_t count);

// The buffer's bound is taken from the array at the call, so no call can overrun it.
template <size_t N, typename... Args>
uint32_t PrintToBuffer(char (&buffer)[N], const char* format, Args... values)
{
    const PrintArg args[] = {PrintArg(values)..., PrintArg(static_cast<const char*>(nullptr))};
    return FormatToBuffer(buffer, N, format, args, sizeof...(Args));
}

template <typename... Args>
int32_t PrintToChannel(Channel* channel, const char* format, Args... values)
{
    const PrintArg args[] = {PrintArg(values)..., PrintArg(static_cast<const char*>(nullptr))};
    return FormatToChannel(channel, format, args, sizeof...(Args));
}

// ---- paths and listings ---------------------------------------------------------------

// Null for a null or empty name, a name longer than kMaxPathName, or no memory.
FilePath* PathFromName(const char* name, const FilePath* base, int32_t flags);
// The path name with backslashes, a new string (FreeMemory), or null.
char* NameFromPath(const FilePath* path, int32_t flags);
// Zero for a listing's entry that no path name can reach: its name holds a backslash, which
// would read as a separator (the listing gives it with '?' for each), or on Windows its name
// has no exact form in the ANSI code page (the listing gives it with the code page's
// replacement characters), or it ends in a dot or a space, which Windows drops. The kit then asks
// the system nothing of it: OpenDir fails, IsLink answers 0, FinalPathName and OpenChannel give
// null and ExamineOwnEntry kKitEntryOther; its listing's type still answers IsDirectory and
// IsRegularFile (no system call is made when the listing did not say). Nonzero for every
// other path.
int32_t IsReachable(const FilePath* path);
int32_t IsDirectory(const FilePath* path);   // nonzero if a folder of that name exists
int32_t IsRegularFile(const FilePath* path); // nonzero if a regular file of that name exists
void FreePath(FilePath* path);               // null allowed

// The whole listing, read at once, "." and ".." left out; *status 0. On failure
// *status -1 and null. Released with CloseDir.
DirHandle* OpenDir(const FilePath* folder, int32_t* status);
// Folder name, backslash, entry name; null at the end (*status 0) or when out of memory
// (*status -1, and the same entry comes next time). Released with FreePath. The listing
// leaves out an entry whose name would make the path longer than kMaxPathName; a path is
// never shortened. An entry whose name holds a backslash is listed, unreachable.
// An entry keeps the type its listing gave, so IsDirectory and IsRegularFile on it cost no
// further system call where the listing said (links are asked for when needed).
FilePath* NextEntry(DirHandle* listing, int32_t* status);
void CloseDir(DirHandle* listing); // null allowed
// Nonzero when the path's own entry is a link: a symbolic link, or on Windows a reparse
// point (junction or symbolic link) that leads to something other than itself. An entry
// from a listing that said it is no link answers with no system call; an entry that cannot
// be examined counts as no link.
int32_t IsLink(const FilePath* path);
// The final path name of what path leads to, every link resolved, with backslashes: a new
// string (FreeMemory), or null when it cannot be resolved, would be longer than
// kMaxPathName, or memory ran out.
char* FinalPathName(const FilePath* path);

// What a path's own entry is, examined without following a link at its end.
enum KitOwnEntry : int32_t {
    kKitEntryAbsent = 0,        // nothing of that name
    kKitEntryRegular = 1,       // a regular file, not a link
    kKitEntryLinkToRegular = 2, // a link that leads to a regular file, or a regular file
                                // with further names (a hard link)
    kKitEntryOther = 3,         // anything else (a folder, a link to anything but a regular
                                // file, a dangling link, a pipe, a device, a socket), or an
                                // entry that cannot be examined
    // Only from ExamineListedEntry:
    kKitEntryNotListed = 4, // the name's folder, as its name leads now, is not the folder that
                            // the listing holds open (it was swapped or replaced by a link)
    kKitEntryUnknown = 5,   // the entry cannot be examined for a reason that says nothing of
                            // it: no permission to search the folder, the folder gone
};
KitOwnEntry ExamineOwnEntry(const FilePath* path);
// What the own entry of path, a name in the folder that listing lists, is, but only while the
// folder's name still leads to the folder that was listed: the listing holds that folder open
// from OpenDir to CloseDir (on Windows without FILE_SHARE_DELETE, so that it cannot be renamed
// or replaced meanwhile), and the folder that the name leads to now is compared with it
// (Linux: st_dev and st_ino; Windows: the final paths of the two). kKitEntryOther for a path that
// is not a name in that folder.
KitOwnEntry ExamineListedEntry(const DirHandle* listing, const FilePath* path);

// ---- channels -------------------------------------------------------------------------

// A new empty file in the system's temporary folder, name prefix "FMT", open for reading
// and writing; null on failure. Released with CloseTempChannel, which deletes the file.
Channel* MakeTempChannel(int32_t bufferSize);
void CloseTempChannel(Channel* channel);
// mode "w": the file is created or emptied; mode "r": read only. Opening never blocks: null
// on failure, for anything that is not a regular file (a folder, a pipe, a device), and for
// any other mode. A link to a regular file is followed. Released with CloseChannel.
Channel* OpenChannel(const FilePath* path, const char* mode);
int32_t CloseChannel(Channel* channel); // writes pending bytes; 0, or -1 if that failed
// whence 0 start, 1 current, 2 end; writes pending bytes first (bytes that cannot be written
// are lost, and ChannelFailed tells). 0, or -1 when the position cannot be set.
int32_t SeekChannel(Channel* channel, int32_t position, int32_t whence);
int32_t ChannelPosition(Channel* channel); // pending bytes counted; -1 for null
// Reads size * count bytes; returns the number of whole items read.
int32_t ReadChannel(void* buffer, int32_t size, int32_t count, Channel* channel);
// Copies source from its position to its end onto destination. 0 on success, 1 on failure.
int32_t CopyChannel(Channel* source, Channel* destination);
// Nonzero once a write to the channel has failed, as ferror tells of a C stream: what the
// channel's file holds is then not all that was written to it. Nonzero for null.
int32_t ChannelFailed(const Channel* channel);

// ---- characters -----------------------------------------------------------------------

extern const unsigned char LowerCaseTable[256];

// Whether two path names name one entry of a folder by the system's rules for names: on
// Windows their wide forms compared as the file system compares names, case ignored
// (CompareStringOrdinal); elsewhere byte for byte.
int32_t IsSameName(const char* a, const char* b);
// A hash of a path name that any two names IsSameName takes for one share.
uint32_t NameHash(const char* name);
