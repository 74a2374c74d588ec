// The batch run and its two folder walks: the counting walk, which only counts the FM
// files, and the converting walk, which hands each of them to ConvertDocument.
#include "log/log_lines.h"
#include "plugin/plugin.h"
#include "plugin/state.h"

namespace {

void setConvertEnabled(int32_t enabled)
{
    ConverterState& s = gState;
    SetIntProperty(s.chooseDialog, GetDialogItem(s.chooseDialog, kItemConvert),
                   TV_PROP_ITEM_ENABLED, enabled);
}

int32_t checkBoxState(int32_t item)
{
    ConverterState& s = gState;
    return GetIntProperty(s.chooseDialog, GetDialogItem(s.chooseDialog, item), TV_PROP_ITEM_STATE);
}

void showStatus(const char* text)
{
    ConverterState& s = gState;
    char buffer[sizeof s.statusText];
    CopyString(buffer, text, sizeof buffer);
    SetItemText(s.chooseDialog, kItemStatus, buffer);
}

// An entry that the walk goes into rather than takes for a file.
bool isSubfolder(const FilePath* entry)
{
    return gState.recurseFolders != 0 && IsDirectory(entry) != 0;
}

// ---- the trees a walk covers -------------------------------------------------------------
// A walk follows a link to a folder only when what it leads to lies outside every tree that
// the walk already covers: the chosen folder's and those of the links it has followed. So a
// link back up, a link across the tree and a web of links inside it are passed over, and
// every folder is walked once, by its real path; a link out of the tree is walked once.

void clearWalkTrees()
{
    ConverterState& s = gState;
    FreeMemory(s.walkTrees);
    s.walkTrees = nullptr;
    s.walkTreesLength = 0;
    s.walkTreesCapacity = 0;
}

// Adds a final path name to the record; false when out of memory.
bool recordTree(const char* finalName)
{
    ConverterState& s = gState;
    uint32_t n = StringLength(finalName) + 1;
    if (s.walkTreesCapacity - s.walkTreesLength < n) {
        uint32_t capacity = s.walkTreesCapacity < 256 ? 256 : s.walkTreesCapacity;
        while (capacity - s.walkTreesLength < n)
            capacity *= 2;
        char* trees = AllocString(capacity);
        if (trees == nullptr)
            return false;
        for (uint32_t i = 0; i < s.walkTreesLength; i++)
            trees[i] = s.walkTrees[i];
        FreeMemory(s.walkTrees);
        s.walkTrees = trees;
        s.walkTreesCapacity = capacity;
    }
    for (uint32_t i = 0; i < n; i++)
        s.walkTrees[s.walkTreesLength + i] = finalName[i];
    s.walkTreesLength += n;
    return true;
}

// Whether the tree of finalName meets a tree that the walk covers.
bool meetsWalkTrees(const char* finalName)
{
    ConverterState& s = gState;
    for (uint32_t at = 0; at < s.walkTreesLength; at += StringLength(s.walkTrees + at) + 1) {
        const char* tree = s.walkTrees + at;
        if (IsWithinTree(finalName, tree) || IsWithinTree(tree, finalName))
            return true;
    }
    return false;
}

enum WalkDecision {
    kWalkInto,    // an ordinary folder, or a link into a tree not covered yet (now recorded)
    kPassOver,    // a link into a tree that the walk covers: no line
    kCannotCheck, // a link whose target cannot be resolved or recorded
};

// How the walk takes a subfolder entry. Only links cost a system call.
WalkDecision decideWalk(const FilePath* entry)
{
    ConverterState& s = gState;
    if (IsLink(entry) == 0)
        return kWalkInto;
    if (s.walkTreesLength == 0) {
        char* chosen = FinalPathName(s.walkFolder);
        bool recorded = chosen != nullptr && recordTree(chosen);
        FreeMemory(chosen);
        if (!recorded)
            return kCannotCheck;
    }
    char* target = FinalPathName(entry);
    if (target == nullptr)
        return kCannotCheck;
    WalkDecision choice = kPassOver;
    if (!meetsWalkTrees(target))
        choice = recordTree(target) ? kWalkInto : kCannotCheck;
    FreeMemory(target);
    return choice;
}

// ---- the walks ----------------------------------------------------------------------------

// Lists folder for a walk; null when it cannot be listed, and then *passOver says whether the
// walk passes over it without a line. A subfolder that its folder's listing showed as a folder
// but that has become a link since (the tree changed during the batch) is not followed by the
// listing: the link rule decides, as it would have if the link had been there at the listing.
DirHandle* listForWalk(FilePath* folder, bool* passOver)
{
    ConverterState& s = gState;
    *passOver = false;
    if (folder == s.walkFolder)
        return OpenDir(folder, &s.dirStatus);
    // A link that the walk follows was taken by the rule already; only a folder that was no
    // link at the listing and is one now is taken again.
    const bool listedAsLink = IsLink(folder) != 0;
    DirHandle* listing = OpenDir(folder, &s.dirStatus);
    if (listing != nullptr || listedAsLink || IsLink(folder) == 0)
        return listing;
    const WalkDecision choice = decideWalk(folder);
    *passOver = choice == kPassOver;
    return choice == kWalkInto ? OpenDir(folder, &s.dirStatus) : nullptr;
}

// kLogFolderNotOpened for a link to a folder that the walk cannot check, with its name as the walk
// shows a folder it enters: in the current folder item, which turns its backslashes into slashes in
// place.
void logLinkNotChecked(char* folderName)
{
    ConverterState& s = gState;
    MarkControlCharacters(folderName);
    SetItemText(s.chooseDialog, kItemCurrentFolder, folderName);
    PrintToChannel(s.log, kLogFolderNotOpened, folderName);
}

} // namespace

// An FM file's name: more than 3 bytes, ending in a dot, f and m in any case.
bool IsFmFileName(const char* name)
{
    uint32_t n = StringLength(name);
    if (n <= 3)
        return false;
    const unsigned char* end = reinterpret_cast<const unsigned char*>(name) + n - 3;
    return LowerCaseTable[end[0]] == '.' && LowerCaseTable[end[1]] == 'f' &&
           LowerCaseTable[end[2]] == 'm';
}

// outer ends in a backslash only as a root (C:\, \); its last byte may also be a character's
// second byte, and then it is a folder whose name ends in that character.
bool IsWithinTree(const char* inner, const char* outer)
{
    uint32_t i = 0;
    for (; outer[i] != '\0'; i++) {
        if (inner[i] != outer[i])
            return false;
    }
    return inner[i] == '\0' || inner[i] == '\\' ||
           (i > 0 && FindLastChar(outer, '\\') == outer + i - 1);
}

// Adds the FM files of folder (and, with recursion, of its subfolders) to documentsFound.
// A folder that cannot be listed, or not whole, is passed over without a word.
void CountDocuments(FilePath* folder)
{
    ConverterState& s = gState;
    bool passOver = false;
    DirHandle* listing = listForWalk(folder, &passOver);
    if (listing == nullptr)
        return;
    // NextEntry's -1 (out of memory) keeps the failed entry as the next one: the folder's
    // walk ends there, since asking again could go on for ever.
    for (FilePath* entry = NextEntry(listing, &s.dirStatus); entry != nullptr;
         entry = NextEntry(listing, &s.dirStatus)) {
        PumpMessages();
        if (isSubfolder(entry)) {
            if (decideWalk(entry) == kWalkInto)
                CountDocuments(entry);
        } else {
            char* name = NameFromPath(entry, 0);
            if (IsFmFileName(name)) {
                if (s.documentsFound % 10 == 0) {
                    PrintToBuffer(s.statusText, kStatusCountingSoFar, s.documentsFound);
                    SetItemText(s.chooseDialog, kItemStatus, s.statusText);
                }
                s.documentsFound += 1;
            }
            FreeMemory(name);
        }
        FreePath(entry);
        if (s.cancelRequested != 0)
            break;
    }
    CloseDir(listing);
}

// Hands every FM file of folder (and, with recursion, of its subfolders) to
// ConvertDocument. A folder that cannot be listed gets kLogFolderNotOpened; so does one that the
// walk could not do whole (an entry or a name that could not be made for want of memory), after the
// lines of what was converted in it, so that the log never passes over it in silence.
void ConvertFolder(FilePath* folder)
{
    ConverterState& s = gState;
    if (s.cancelRequested != 0)
        return;
    // Showing the name turns its backslashes into slashes in place, and the log line
    // below names the folder as the dialog shows it.
    char* folderName = NameFromPath(folder, 0);
    MarkControlCharacters(folderName);
    SetItemText(s.chooseDialog, kItemCurrentFolder, folderName);
    bool passOver = false;
    DirHandle* listing = listForWalk(folder, &passOver);
    if (listing == nullptr) {
        if (!passOver)
            PrintToChannel(s.log, kLogFolderNotOpened, folderName);
        FreeMemory(folderName);
        return;
    }
    // The MIF names written here; a subfolder's walk has a record of its own.
    WrittenNames written = {};
    WrittenNames* outer = s.writtenHere;
    s.writtenHere = &written;
    bool whole = true;
    for (;;) {
        FilePath* entry = NextEntry(listing, &s.dirStatus);
        if (entry == nullptr) {
            // -1: out of memory. The failed entry stays the next one, so the walk of this
            // folder ends here.
            whole = whole && s.dirStatus == 0;
            break;
        }
        PumpMessages();
        if (isSubfolder(entry)) {
            WalkDecision choice = decideWalk(entry);
            if (choice == kWalkInto) {
                ConvertFolder(entry);
            } else if (choice == kCannotCheck) {
                char* name = NameFromPath(entry, 0);
                if (name != nullptr)
                    logLinkNotChecked(name);
                else
                    whole = false;
                FreeMemory(name);
            }
        } else {
            char* name = NameFromPath(entry, 0);
            if (name == nullptr)
                whole = false;
            else if (IsFmFileName(name) && ConvertDocument(entry, listing) == 0)
                whole = false;
            FreeMemory(name);
        }
        FreePath(entry);
        if (s.cancelRequested != 0)
            break;
    }
    CloseDir(listing);
    ForgetWrittenNames(&written);
    s.writtenHere = outer;
    if (!whole)
        PrintToChannel(s.log, kLogFolderNotOpened, folderName);
    FreeMemory(folderName);
}

// One whole batch over folder, from disabling "Convert" to the reset after the results
// dialog has closed. The caller keeps folder until it returns.
void RunBatch(FilePath* folder)
{
    ConverterState& s = gState;
    setConvertEnabled(0);
    s.batchRunning = 1;
    s.recurseFolders = checkBoxState(kItemRecurse);
    s.overwriteExisting = checkBoxState(kItemOverwrite);

    s.log = MakeTempChannel(1024);
    if (s.log == nullptr) {
        // Without its log the batch would run blind and show nothing at its end.
        ShowAlert("Unable to create the conversion log in the temporary folder, so no "
                  "documents were converted.",
                  TV_ALERT_NOTE);
    } else {
        showStatus(kStatusCounting);
        PrintToChannel(s.log, kLogCounting);
        // Both walks apply the same rule to links, each from an empty record, so that
        // the count and the conversion agree.
        s.walkFolder = folder;
        CountDocuments(folder);
        clearWalkTrees();
        PrintToChannel(s.log, kLogDocumentsFound, s.documentsFound);
        if (s.cancelRequested != 0) {
            PrintToChannel(s.log, kLogCancelled);
        } else {
            showStatus(kStatusConverting);
            PrintToChannel(s.log, kLogConverting);
            ConvertFolder(folder);
            clearWalkTrees();
            PrintToChannel(s.log, kLogSummary, s.documentsConverted, s.documentsFound,
                           s.bodyPagesConverted, PageWord(s.bodyPagesConverted));
            if (s.cancelRequested != 0)
                PrintToChannel(s.log, kLogCancelled);
        }
        s.walkFolder = nullptr;
        ShowResults();
        CloseTempChannel(s.log);
        s.log = nullptr;
    }
    setConvertEnabled(1);
    ResetChooseDialog();
}
