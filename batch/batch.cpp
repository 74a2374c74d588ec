// The batch run and its two folder walks: the counting walk, which only counts the FM
// files, and the converting walk, which hands each of them to ConvertDocument.
#include "plugin/plugin.h"
#include "plugin/state.h"

namespace {

void setConvertEnabled(int32_t enabled)
{
    ConverterState& s = gState;
    SetIntProperty(s.chooseDialog, GetDialogItem(s.chooseDialog, kItemConvert), kPropItemEnabled,
                   enabled);
}

int32_t checkBoxState(int32_t item)
{
    ConverterState& s = gState;
    return GetIntProperty(s.chooseDialog, GetDialogItem(s.chooseDialog, item), kPropItemState);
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

// Enters folder as a new walk level, unless a walk is already inside that very folder (a
// link or junction leading back up the tree), which would make it recurse without end.
// Returns false for such a folder. A folder whose identity cannot be read is entered.
bool enterFolder(const FilePath* folder, WalkLevel* level)
{
    ConverterState& s = gState;
    level->parent = s.walkLevel;
    if (FolderIdentity(folder, &level->volume, &level->index) == 0) {
        level->volume = 0;
        level->index = 0;
    } else {
        for (const WalkLevel* up = s.walkLevel; up != nullptr; up = up->parent) {
            if (up->volume == level->volume && up->index == level->index &&
                (up->volume != 0 || up->index != 0))
                return false;
        }
    }
    s.walkLevel = level;
    return true;
}

void leaveFolder(const WalkLevel* level)
{
    gState.walkLevel = level->parent;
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

// Adds the FM files of folder (and, with recursion, of its subfolders) to documentsFound.
// A folder that cannot be listed is passed over without a word.
void CountDocuments(FilePath* folder)
{
    ConverterState& s = gState;
    WalkLevel level;
    if (!enterFolder(folder, &level))
        return;
    DirHandle* listing = OpenDir(folder, &s.dirStatus);
    if (listing == nullptr) {
        leaveFolder(&level);
        return;
    }
    for (FilePath* entry = NextEntry(listing, &s.dirStatus); entry != nullptr;
         entry = NextEntry(listing, &s.dirStatus)) {
        PumpMessages();
        if (isSubfolder(entry)) {
            CountDocuments(entry);
        } else {
            char* name = NameFromPath(entry, 0);
            if (IsFmFileName(name)) {
                if (s.documentsFound % 10 == 0) {
                    PrintToBuffer(s.statusText, "Counting documents... %d", s.documentsFound);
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
    leaveFolder(&level);
}

// Hands every FM file of folder (and, with recursion, of its subfolders) to
// ConvertDocument. A folder that cannot be listed gets one log line.
void ConvertFolder(FilePath* folder)
{
    ConverterState& s = gState;
    if (s.cancelRequested != 0)
        return;
    WalkLevel level;
    if (!enterFolder(folder, &level))
        return;
    // Showing the name turns its backslashes into slashes in place, and the log line
    // below names the folder as the dialog shows it.
    char* folderName = NameFromPath(folder, 0);
    SetItemText(s.chooseDialog, kItemCurrentFolder, folderName);
    DirHandle* listing = OpenDir(folder, &s.dirStatus);
    if (listing == nullptr) {
        PrintToChannel(s.log, "Can't open folder '%s'\n", folderName);
        FreeMemory(folderName);
        leaveFolder(&level);
        return;
    }
    for (FilePath* entry = NextEntry(listing, &s.dirStatus); entry != nullptr;
         entry = NextEntry(listing, &s.dirStatus)) {
        PumpMessages();
        if (isSubfolder(entry)) {
            ConvertFolder(entry);
        } else {
            char* name = NameFromPath(entry, 0);
            if (IsFmFileName(name))
                ConvertDocument(entry);
            FreeMemory(name);
        }
        FreePath(entry);
        if (s.cancelRequested != 0)
            break;
    }
    CloseDir(listing);
    FreeMemory(folderName);
    leaveFolder(&level);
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
                  kAlertKind);
    } else {
        showStatus("Counting documents...");
        PrintToChannel(s.log, "Counting documents...\n");
        CountDocuments(folder);
        PrintToChannel(s.log, "%d documents found\n", s.documentsFound);
        if (s.cancelRequested != 0) {
            PrintToChannel(s.log, "Cancelled\n");
        } else {
            showStatus("Converting documents...");
            PrintToChannel(s.log, "Converting documents...\n");
            ConvertFolder(folder);
            PrintToChannel(s.log, "%d of %d documents (%d %s) converted successfully\n",
                           s.documentsConverted, s.documentsFound, s.bodyPagesConverted,
                           PageWord(s.bodyPagesConverted));
            if (s.cancelRequested != 0)
                PrintToChannel(s.log, "Cancelled\n");
        }
        ShowResults();
        CloseTempChannel(s.log);
        s.log = nullptr;
    }
    setConvertEnabled(1);
    ResetChooseDialog();
}
