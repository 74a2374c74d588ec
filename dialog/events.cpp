// The converter dialog's events, and the dispatch of the results dialog's "Save log".
// A batch runs inside the Convert event; further events arrive nested while it pumps.
#include "plugin/plugin.h"
#include "plugin/state.h"

namespace {

const char kHelpText[] =
    "Batch converter from FM files to MIF files by Brisquel.\n\n"
    "Choose folder containing FM files you want to convert to MIF files. For every FM file "
    "MIF file of same name will be created in the same folder. All FM files will remain "
    "unchanged.\n\n"
    "To also convert FM files in all subfolders, check 'Recurse folders' check box. If you "
    "want to overwrite existing MIF files, check 'Overwrite existing MIF files'.";

const char kFolderNotAccessible[] =
    "This folder can't be accessed. Please make sure you use slashes, not backslashes, "
    "e.g. \"C:/My folder\"";

void askForFolder()
{
    char* chosen = nullptr;
    if (AskForPath(&chosen, "Choose folder with documents to convert", "C:\\", "", TV_CHOOSE_FOLDER,
                   "") != 0)
        return;
    SetItemText(gState.chooseDialog, kItemFolderBox, chosen);
    FreeString(&chosen);
}

// Validates the folder text and runs the whole batch over it. A batch is never started
// inside a running one: the disabled "Convert" keeps its clicks away, but when the host
// could not disable it, a second batch would take over the first one's log and lose it.
// A folder pasted with the double quotes that Windows puts around a copied path is read
// without them (the kit knows where a name cannot hold one).
void convert()
{
    ConverterState& s = gState;
    if (s.batchRunning != 0)
        return;
    char* text = GetItemText(s.chooseDialog, kItemFolderBox);
    if (text == nullptr)
        return;
    UnquotePastedName(text);
    if (text[0] == '\0') {
        ShowAlert("Please choose folder to convert.", TV_ALERT_NOTE);
        FreeMemory(text);
        return;
    }
    FilePath* path = PathFromName(text, nullptr, 0);
    if (path == nullptr) {
        FreeMemory(text);
        return;
    }
    DirHandle* listing = OpenDir(path, &s.dirStatus);
    if (listing == nullptr) {
        ShowAlert(kFolderNotAccessible, TV_ALERT_NOTE);
        FreePath(path);
        FreeMemory(text);
        return;
    }
    RunBatch(path);
    CloseDir(listing);
    FreePath(path);
    FreeMemory(text);
}

} // namespace

// Every event of the converter dialog keeps it open but "Cancel" outside a batch; of the
// results dialog only "Save log" keeps it open.
void DispatchDialogEvent(int32_t dialog, int32_t item, int32_t /*modifiers*/)
{
    ConverterState& s = gState;
    if (dialog == kResultsDialog) {
        if (item == kItemSaveLog) {
            SaveLog();
            SetEventResult(TV_EVENT_KEEP_DIALOG_OPEN);
        }
        return;
    }
    if (dialog != kConverterDialog)
        return;

    switch (item) {
    case kItemChoose:
        askForFolder();
        break;
    case kItemConvert:
        convert();
        break;
    case kItemCancel:
        s.cancelRequested = 1;
        break;
    case kItemHelp:
        ShowAlert(kHelpText, TV_ALERT_NOTE);
        break;
    default:
        break;
    }
    if (item == kItemCancel && s.batchRunning == 0)
        return;
    SetEventResult(TV_EVENT_KEEP_DIALOG_OPEN);
}
