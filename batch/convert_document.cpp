// The conversion of one FM document into a MIF file beside it: progress, the overwrite
// test (before the open, again right before the save, and what the save left after it), open
// and save with the plug-in's parameters, the body-page count and the log.
#include "log/log_lines.h"
#include "plugin/plugin.h"
#include "plugin/state.h"

namespace {

struct ParamChange {
    int32_t property;
    int32_t value;
};

// What the open must not do in a batch: stop to ask the user, show dialogs, and so on.
// The order is the order in which the host's list is changed.
constexpr ParamChange kOpenChanges[] = {
    {TV_OPEN_IGNORE_MISSING_REFS, 1}, {TV_OPEN_IGNORE_XREFS, 1},
    {TV_OPEN_IGNORE_LOCK, 1},         {TV_OPEN_IGNORE_RECOVERY, 1},
    {TV_OPEN_UPDATE_OLDER, 1},        {TV_OPEN_LEAVE_INSETS, 1},
    {TV_OPEN_SUBSTITUTE_FONTS, 1},    {TV_OPEN_FORMAT_CHECK, TV_OPEN_DOCUMENTS_ONLY},
    {TV_OPEN_SHOW_DIALOGS, 0},        {TV_OPEN_READ_ONLY, 0},
    {TV_OPEN_ADD_TO_RECENT, 0},       {TV_OPEN_SHOW_WINDOW, 0},
};

// Saving as MIF text under the given name.
constexpr ParamChange kSaveChanges[] = {
    {TV_SAVE_BACKUP, 0},
    {TV_SAVE_FILE_TYPE, TV_SAVE_TYPE_MIF},
    {TV_SAVE_TEMPLATE_ONLY, 0},
    {TV_SAVE_DO_NOT_ASK, 1},
    {TV_SAVE_ON_EXISTING, TV_SAVE_REPLACE_EXISTING},
    {TV_SAVE_IGNORE_XREFS, 1},
    {TV_SAVE_IGNORE_FONTS, 1},
    {TV_SAVE_TAKE_NEW_NAME, 0},
};

// Sets the integer values of list; false when an entry is missing, as in a list that
// the host could not build, since sending its defaults would do something else.
template <size_t N> bool applyChanges(ParamList* list, const ParamChange (&changes)[N])
{
    for (const ParamChange& change : changes) {
        int32_t index = FindParam(list, change.property);
        if (index < 0 || static_cast<uint32_t>(index) >= list->count)
            return false;
        list->entries[index].intValue = change.value;
    }
    return true;
}

// The status text of the document about to be converted. The count of found documents
// is 0 only for a file that the counting walk did not see; it counts as 1 then.
void showProgress()
{
    ConverterState& s = gState;
    uint32_t found = s.documentsFound != 0 ? s.documentsFound : 1;
    uint32_t percentage = (s.documentsConverted + 1) * 100 / found;
    PrintToBuffer(s.statusText, kStatusConvertingPercent, percentage);
    SetItemText(s.chooseDialog, kItemStatus, s.statusText);
}

// A new string: fmName with its final two characters replaced by "mif", or null.
char* makeMifName(const char* fmName)
{
    uint32_t n = StringLength(fmName);
    if (n < 2)
        return nullptr;
    char* mifName = AllocString(n + 2);
    if (mifName == nullptr)
        return nullptr;
    CopyString(mifName, fmName, n - 1);
    AppendString(mifName, "mif");
    return mifName;
}

// ---- the MIF names written in the current folder ------------------------------------------
// Two documents of one folder can have one MIF name (b.fm and b.FM on a file system that tells
// case; names that the code page shows alike): the first one saved keeps it. Only names of
// the same folder can be one, so the record is the current folder's.

constexpr uint32_t kSlotFree = 0;

// The slot of name in the table, or of the free slot where it would go.
uint32_t findSlot(const WrittenNames& written, const char* name, uint32_t hash)
{
    const uint32_t mask = written.slotCount - 1;
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t* slot = written.slots + 2 * i;
        if (slot[1] == kSlotFree)
            return i;
        if (slot[0] == hash && IsSameName(written.names + slot[1] - 1, name) != 0)
            return i;
    }
}

// Whether the batch has written name in the current folder.
bool writtenBefore(const char* name)
{
    const WrittenNames* written = gState.writtenHere;
    if (written == nullptr || written->count == 0)
        return false;
    return written->slots[2 * findSlot(*written, name, NameHash(name)) + 1] != kSlotFree;
}

// A table of twice as many slots with every name of written in it; false when out of memory.
bool growSlots(WrittenNames& written)
{
    const uint32_t count = written.slotCount == 0 ? 16 : written.slotCount * 2;
    if (count > UINT32_MAX / 8)
        return false;
    uint32_t* slots = reinterpret_cast<uint32_t*>(AllocString(count * 8));
    if (slots == nullptr)
        return false;
    WrittenNames bigger = written;
    bigger.slots = slots;
    bigger.slotCount = count;
    for (uint32_t i = 0; i < written.slotCount; i++) {
        const uint32_t* slot = written.slots + 2 * i;
        if (slot[1] != kSlotFree) {
            uint32_t* to = slots + 2 * findSlot(bigger, written.names + slot[1] - 1, slot[0]);
            to[0] = slot[0];
            to[1] = slot[1];
        }
    }
    FreeMemory(written.slots);
    written = bigger;
    return true;
}

// Adds name (not in the table) to the current folder's record before its save; false when out
// of memory, and then the name must not be saved, since it could be saved again.
bool reserveWritten(const char* name)
{
    WrittenNames* written = gState.writtenHere;
    if (written == nullptr)
        return true;
    if ((written->count + 1) * 2 > written->slotCount && !growSlots(*written))
        return false;
    const uint32_t n = StringLength(name) + 1;
    if (written->namesCapacity - written->namesLength < n) {
        uint32_t capacity = written->namesCapacity < 1024 ? 1024 : written->namesCapacity;
        while (capacity - written->namesLength < n)
            capacity *= 2;
        char* names = AllocString(capacity);
        if (names == nullptr)
            return false;
        for (uint32_t i = 0; i < written->namesLength; i++)
            names[i] = written->names[i];
        FreeMemory(written->names);
        written->names = names;
        written->namesCapacity = capacity;
    }
    CopyString(written->names + written->namesLength, name, n);
    const uint32_t hash = NameHash(name);
    const uint32_t i = findSlot(*written, name, hash);
    written->slots[2 * i] = hash;
    written->slots[2 * i + 1] = written->namesLength + 1;
    written->namesLength += n;
    written->count += 1;
    written->lastSlot = i;
    return true;
}

// Takes back the name reserveWritten added last, whose save did not happen or failed. Nothing
// was added after it, so no other name's probe passes its slot.
void unreserveWritten()
{
    WrittenNames* written = gState.writtenHere;
    if (written == nullptr)
        return;
    uint32_t* slot = written->slots + 2 * written->lastSlot;
    written->namesLength = slot[1] - 1;
    slot[0] = 0;
    slot[1] = kSlotFree;
    written->count -= 1;
}

// ---- the MIF name's own entry ------------------------------------------------------------

// What may be done with the MIF name, from its own entry, a link at its end not followed.
enum MifTarget {
    kMifSave,       // nothing there, or a regular file that may be replaced
    kMifExists,     // the MIF file exists and is kept: kLogMifExists
    kMifUnsafe,     // the save could write elsewhere, destroy a file or never end: kLogNotSaved
    kMifUnexamined, // the entry could not be examined for a reason that says nothing of it (no
                    // permission to search its folder, the folder gone): the host may still be
                    // asked to open the document, but never to save under the name
};

// A save goes only onto nothing or onto a regular file of the folder's own, in the folder that
// the walk listed: a save through a link could replace a file that is not the MIF file (the FM
// file itself, or one outside the tree), a pipe or device would be written into or never let
// the save end, and a folder swapped since its listing (for a link, say) is not the folder
// whose documents these are.
MifTarget checkMifTarget(const DirHandle* folder, const char* mifName)
{
    ConverterState& s = gState;
    FilePath* path = PathFromName(mifName, nullptr, 0);
    if (path == nullptr)
        return kMifUnsafe;
    KitOwnEntry entry = ExamineListedEntry(folder, path);
    FreePath(path);
    switch (entry) {
    case kKitEntryAbsent:
        return kMifSave;
    case kKitEntryRegular:
        return s.overwriteExisting != 0 ? kMifSave : kMifExists;
    case kKitEntryLinkToRegular:
        return s.overwriteExisting != 0 ? kMifUnsafe : kMifExists;
    case kKitEntryUnknown:
        return kMifUnexamined;
    default:
        return kMifUnsafe;
    }
}

// A name as the log shows it (MarkControlCharacters), in shown; names of the kit's paths
// and their MIF names fit.
using ShownName = char[kMaxPathName + 3];
void showName(const char* name, ShownName& shown)
{
    CopyString(shown, name, sizeof shown);
    MarkControlCharacters(shown);
}

// Whether what the host saved under mifName is a regular file of that name alone, in the
// folder that the walk listed: only then is the MIF file the document's own.
bool isOwnMifFile(const DirHandle* folder, const char* mifName)
{
    FilePath* path = PathFromName(mifName, nullptr, 0);
    const bool own = path != nullptr && ExamineListedEntry(folder, path) == kKitEntryRegular;
    FreePath(path);
    return own;
}

// The log line of a document whose MIF name the save must not go to.
void logRefusal(MifTarget target, const char* mifName)
{
    ConverterState& s = gState;
    if (target == kMifExists) {
        ShownName shown;
        showName(mifName, shown);
        PrintToChannel(s.log, kLogMifExists, shown);
    } else {
        PrintToChannel(s.log, kLogNotSaved);
    }
}

// Saves document as MIF under mifName, a name in folder. The host saves by name, and what the
// name holds, or the folder its name leads to, may have changed since it was first examined
// (while the host read the document and the pump ran; a shared folder), so it is examined again
// right before the host is asked, and once more after the save: a save that did not leave a
// file of the folder's own under the name did not save this document's MIF file. kMifSave when
// the host was asked, with saved telling whether it saved; otherwise what the second
// examination found (an entry that still cannot be examined is unsafe), and nothing was asked
// of the host.
MifTarget saveAsMif(const DirHandle* folder, HostId document, const char* mifName, bool& saved)
{
    ParamList list = DefaultSaveParams();
    ParamList* returned = nullptr;
    MifTarget target = kMifSave;
    saved = false;
    if (applyChanges(&list, kSaveChanges)) {
        target = checkMifTarget(folder, mifName);
        if (target == kMifUnexamined)
            target = kMifUnsafe;
        if (target == kMifSave && !reserveWritten(mifName))
            target = kMifUnsafe;
        if (target == kMifSave) {
            // A name the host says it saved stays taken even when what it left there is not
            // this document's own file: the host may have written under it.
            const bool hostSaved = SaveDocument(document, mifName, &list, &returned) != 0;
            if (!hostSaved)
                unreserveWritten();
            saved = hostSaved && isOwnMifFile(folder, mifName);
        }
    }
    FreeParams(returned);
    FreeParams(&list);
    return target;
}

} // namespace

// Converts the FM file of entry, an entry of folder's listing; the caller keeps both. The
// outcome goes to the log, the status items and the counters; every document opened here is
// closed here, but one that was open before (the user's own, perhaps with changes not saved)
// is left open and unchanged: its MIF file is saved as a copy, which leaves the document its
// own name. 0 when the document's name could not be made, and so no line names it.
int32_t ConvertDocument(FilePath* entry, const DirHandle* folder)
{
    ConverterState& s = gState;
    showProgress();

    char* fmName = NameFromPath(entry, 0);
    if (fmName == nullptr)
        return 0;
    // The log and the dialog show the name with its control characters marked; the host gets
    // it as it is.
    ShownName shownName;
    showName(fmName, shownName);
    const char* documentName = "";
    char* lastBackslash = FindLastChar(shownName, '\\');
    if (lastBackslash != nullptr) {
        documentName = lastBackslash + 1;
        PrintToChannel(s.log, kLogDocumentStarted, documentName);
        SetItemText(s.chooseDialog, kItemCurrentDocument, lastBackslash + 1);
    }

    // A document that no name of the host's reaches (its name has no exact form in the code
    // page of the host's calls) cannot be opened: the host is asked nothing.
    if (IsReachable(entry) == 0) {
        PrintToChannel(s.log, kLogNotOpened);
        FreeMemory(fmName);
        return 1;
    }

    // Without the MIF name, or when what it names cannot be written safely, nothing is
    // opened or saved. A name that cannot be examined yet goes on to the open, whose own
    // failure then tells the truth; the examination before the save decides. A MIF file that
    // this batch has written is kept, whatever the overwrite option.
    char* mifName = makeMifName(fmName);
    MifTarget target = mifName == nullptr       ? kMifUnsafe
                       : writtenBefore(mifName) ? kMifExists
                                                : checkMifTarget(folder, mifName);
    if (target != kMifSave && target != kMifUnexamined) {
        logRefusal(target, mifName);
        FreeMemory(mifName);
        FreeMemory(fmName);
        return 1;
    }

    PumpMessages();
    if (s.cancelRequested == 0) {
        int32_t alreadyOpen = 0;
        HostId document = OpenForConversion(fmName, &alreadyOpen);
        if (document == 0) {
            PrintToChannel(s.log, kLogNotOpened);
        } else {
            PumpMessages();
            if (s.cancelRequested == 0) {
                int32_t pages = CountBodyPages(document);
                bool saved = false;
                target = saveAsMif(folder, document, mifName, saved);
                if (target != kMifSave) {
                    logRefusal(target, mifName);
                } else if (saved) {
                    PrintToChannel(s.log, kLogDocumentConverted, documentName, pages,
                                   PageWord(static_cast<uint32_t>(pages)));
                    s.bodyPagesConverted += static_cast<uint32_t>(pages);
                    s.documentsConverted += 1;
                } else {
                    PrintToChannel(s.log, kLogNotSaved);
                }
            }
            if (alreadyOpen == 0)
                CloseObject(document, 1);
        }
    }
    FreeMemory(mifName);
    FreeMemory(fmName);
    return 1;
}

void MarkControlCharacters(char* name)
{
    if (name == nullptr)
        return;
    for (unsigned char* p = reinterpret_cast<unsigned char*>(name); *p != 0; ++p) {
        if (*p < 0x20 || *p == 0x7F)
            *p = '?';
    }
}

void ForgetWrittenNames(WrittenNames* written)
{
    FreeMemory(written->slots);
    FreeMemory(written->names);
    *written = {};
}

const char* PageWord(uint32_t pages)
{
    return pages == 1 ? kPageWordOne : kPageWordOther;
}

// Opens the FM file with the batch's open parameters; the document, or 0. The host's
// return list says whether the document was open before; a host that does not say opened it.
HostId OpenForConversion(const char* fmName, int32_t* alreadyOpen)
{
    ParamList list = DefaultOpenParams();
    HostId document = 0;
    int32_t wasOpen = 0;
    if (applyChanges(&list, kOpenChanges))
        document = OpenDocumentReading(fmName, &list, TV_RETURN_WAS_ALREADY_OPEN, &wasOpen);
    FreeParams(&list);
    *alreadyOpen = document != 0 && wasOpen != 0 ? 1 : 0;
    return document;
}

// The number of body pages of an open document.
int32_t CountBodyPages(HostId document)
{
    int32_t count = 0;
    for (HostId page = GetIdProperty(document, document, TV_PROP_FIRST_BODY_PAGE); page != 0;
         page = GetIdProperty(document, page, TV_PROP_NEXT_PAGE))
        ++count;
    return count;
}
