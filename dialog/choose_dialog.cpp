// The converter dialog: the menu command that opens it, its reset, and item text access.
// Dialog items show path names with slashes; the plug-in holds them with backslashes.
#include "log/log_lines.h"
#include "plugin/plugin.h"
#include "plugin/state.h"

// Opens the converter dialog from its resource and runs it until the host closes it.
void RunCommand(int32_t command)
{
    ConverterState& s = gState;
    if (command != 1)
        return;
    s.chooseDialog = OpenDialogResource(TV_RESOURCE_KIND_DIALOG, kConverterResource);
    if (s.chooseDialog == 0) {
        ShowAlert("Unable to open the dialog resource 'choose'.", TV_ALERT_NOTE);
        return;
    }
    ResetChooseDialog();
    RunModalDialog(kConverterDialog, s.chooseDialog);
    CloseObject(s.chooseDialog, 1);
}

// Clears the batch flags and counters and shows the idle status; touches nothing else.
void ResetChooseDialog()
{
    ConverterState& s = gState;
    s.batchRunning = 0;
    s.cancelRequested = 0;
    s.documentsFound = 0;
    s.documentsConverted = 0;
    s.bodyPagesConverted = 0;
    char idle[sizeof kStatusIdle];
    CopyString(idle, kStatusIdle, sizeof idle);
    char empty[] = "";
    SetItemText(s.chooseDialog, kItemStatus, idle);
    SetItemText(s.chooseDialog, kItemCurrentFolder, empty);
    SetItemText(s.chooseDialog, kItemCurrentDocument, empty);
}

// Sets the item's text with every backslash shown as a slash. The slashes stay in the
// caller's buffer: the converting walk logs the folder name as the dialog showed it.
void SetItemText(HostId dialog, int32_t item, char* text)
{
    HostId id = GetDialogItem(dialog, item);
    if (id == 0 || text == nullptr)
        return;
    ReplaceChar(text, '\\', '/');
    SetStringProperty(dialog, id, TV_PROP_ITEM_TEXT, text);
}

// The item's text as a new string with every slash turned into a backslash, or null.
// The caller releases it with FreeMemory.
char* GetItemText(HostId dialog, int32_t item)
{
    HostId id = GetDialogItem(dialog, item);
    if (id == 0)
        return nullptr;
    char* text = GetStringProperty(dialog, id, TV_PROP_ITEM_TEXT);
    if (text == nullptr)
        return nullptr;
    ReplaceChar(text, '/', '\\');
    return text;
}
