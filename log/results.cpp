// The results dialog, which shows the whole conversion log when a batch ends, and
// "Save log", which copies the log into a file of the user's choice.
#include "plugin/plugin.h"
#include "plugin/state.h"

namespace {

// Reads the whole log into a new buffer (FreeMemory), NUL-terminated; null when it
// cannot be read whole.
char* readWholeLog()
{
    ConverterState& s = gState;
    int32_t length = ChannelPosition(s.log);
    if (length < 0 || SeekChannel(s.log, 0, 0) != 0)
        return nullptr;
    char* buffer = AllocString(static_cast<uint32_t>(length));
    if (buffer == nullptr)
        return nullptr;
    if (length > 0 && ReadChannel(buffer, length, 1, s.log) != 1) {
        FreeMemory(buffer);
        return nullptr;
    }
    buffer[length] = '\0';
    return buffer;
}

void alertSaveFailed(const char* fileName)
{
    static const char kFormat[] = "Unable to save the log to '%s'.";
    if (StringLength(fileName) == 0) {
        ShowAlert("Unable to save the log.", kAlertKind);
        return;
    }
    uint32_t capacity = sizeof kFormat + StringLength(fileName);
    char* text = AllocString(capacity);
    if (text == nullptr) {
        ShowAlert("Unable to save the log.", kAlertKind);
        return;
    }
    const PrintArg args[] = {PrintArg(fileName)};
    FormatToBuffer(text, capacity, kFormat, args, 1);
    ShowAlert(text, kAlertKind);
    FreeMemory(text);
}

} // namespace

// Shows the whole log, with slashes for backslashes, and returns when the user has closed
// the dialog. The log itself is left as it was.
void ShowResults()
{
    ConverterState& s = gState;
    s.resultsDialog = OpenDialogResource(kResourceDialog, "results");
    if (s.resultsDialog == 0) {
        ShowAlert("Unable to open the dialog resource 'results'.", kAlertKind);
        return;
    }
    char* buffer = readWholeLog();
    if (buffer != nullptr) {
        SetItemText(s.resultsDialog, kItemLog, buffer);
    } else {
        // The log can still be saved whole even when it cannot be shown.
        char note[] = "The conversion log cannot be shown here. Use \"Save log\" to keep it.";
        SetItemText(s.resultsDialog, kItemLog, note);
    }
    RunModalDialog(kResultsDialog, s.resultsDialog);
    CloseObject(s.resultsDialog, 1);
    s.resultsDialog = 0;
    FreeMemory(buffer);
}

// Copies the whole log into a file that the user chooses. A file that cannot be written
// whole is reported, so that a failed save never looks like a saved log.
void SaveLog()
{
    ConverterState& s = gState;
    char* choice = nullptr;
    if (AskForPath(&choice, "Save log", "", "", kChooseSaveFile, "") != 0)
        return;
    FilePath* path = PathFromName(choice, nullptr, 0);
    if (path != nullptr) {
        bool saved = false;
        Channel* out = OpenChannel(path, "w");
        if (out != nullptr) {
            int32_t copied = -1;
            if (SeekChannel(s.log, 0, 0) == 0)
                copied = CopyChannel(s.log, out);
            int32_t closed = CloseChannel(out);
            saved = copied == 0 && closed == 0;
        }
        if (!saved)
            alertSaveFailed(choice);
        FreePath(path);
    } else {
        alertSaveFailed(choice);
    }
    FreeString(&choice);
}
