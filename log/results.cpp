// The results dialog, which shows the whole conversion log when a batch ends, and
// "Save log", which copies the log into a file of the user's choice.
#include "log/log_lines.h"
#include "plugin/plugin.h"
#include "plugin/state.h"

namespace {

// Put at the end of what the results dialog shows when the log could not be written whole.
const char kIncompleteNote[] =
    "The log is incomplete because the temporary folder could not take all of it.\n";

// Reads what the log's file holds into a new buffer (FreeMemory) with room for extra more
// bytes, NUL-terminated; *length receives the bytes read. Null when it cannot be read whole.
char* readWholeLog(uint32_t extra, uint32_t* length)
{
    ConverterState& s = gState;
    // Going to the end writes the pending bytes first, so that the position is what the
    // file holds, also when some of the log could not be written.
    if (SeekChannel(s.log, 0, 2) != 0)
        return nullptr;
    int32_t size = ChannelPosition(s.log);
    if (size < 0 || SeekChannel(s.log, 0, 0) != 0)
        return nullptr;
    char* buffer = AllocString(static_cast<uint32_t>(size) + extra);
    if (buffer == nullptr)
        return nullptr;
    if (size > 0 && ReadChannel(buffer, size, 1, s.log) != 1) {
        FreeMemory(buffer);
        return nullptr;
    }
    buffer[size] = '\0';
    *length = static_cast<uint32_t>(size);
    return buffer;
}

// An alert of format, whose one "%s" is the file's name; fallback when there is no name or
// no memory for the text.
void alertNamingFile(const char* format, const char* fileName, const char* fallback)
{
    if (StringLength(fileName) == 0) {
        ShowAlert(fallback, TV_ALERT_NOTE);
        return;
    }
    uint32_t capacity = StringLength(format) + StringLength(fileName);
    char* text = AllocString(capacity);
    if (text == nullptr) {
        ShowAlert(fallback, TV_ALERT_NOTE);
        return;
    }
    const PrintArg args[] = {PrintArg(fileName)};
    FormatToBuffer(text, capacity + 1, format, args, 1);
    ShowAlert(text, TV_ALERT_NOTE);
    FreeMemory(text);
}

void alertSaveFailed(const char* fileName)
{
    alertNamingFile(kAlertLogNotSaved, fileName, kAlertLogNotSavedNoName);
}

} // namespace

// Shows the whole log, with slashes for backslashes, and returns when the user has closed
// the dialog. A log that could not be written whole says so at its end. The log itself is
// left as it was.
void ShowResults()
{
    ConverterState& s = gState;
    s.resultsDialog = OpenDialogResource(TV_RESOURCE_KIND_DIALOG, kResultsResource);
    if (s.resultsDialog == 0) {
        ShowAlert("Unable to open the dialog resource 'results'.", TV_ALERT_NOTE);
        return;
    }
    uint32_t length = 0;
    char* buffer = readWholeLog(sizeof kIncompleteNote + 1, &length);
    bool incomplete = ChannelFailed(s.log) != 0;
    if (buffer != nullptr) {
        if (incomplete) {
            // A log cut in the middle of a line still gets its note on a line of its own.
            if (length > 0 && buffer[length - 1] != '\n')
                AppendString(buffer, "\n");
            AppendString(buffer, kIncompleteNote);
        }
        SetItemText(s.resultsDialog, kItemLog, buffer);
    } else if (incomplete) {
        char note[] = "The conversion log cannot be shown here.\n"
                      "The log is incomplete because the temporary folder could not take all "
                      "of it.\n";
        SetItemText(s.resultsDialog, kItemLog, note);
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

// Copies the whole log into a file that the user chooses. A file that cannot be opened, and
// a copy that is not the whole log (the temporary log was not written whole, or the copy
// failed part way), are reported, so that a failed save never looks like a saved log. The
// file is left as written. Outside the results dialog there is no finished log to save:
// nothing is asked, written or shown.
void SaveLog()
{
    ConverterState& s = gState;
    if (s.resultsDialog == 0 || s.log == nullptr)
        return;
    char* choice = nullptr;
    if (AskForPath(&choice, "Save log", "", "", TV_CHOOSE_SAVE_FILE, "") != 0)
        return;
    FilePath* path = PathFromName(choice, nullptr, 0);
    Channel* out = path != nullptr ? OpenChannel(path, "w") : nullptr;
    if (out == nullptr) {
        alertSaveFailed(choice);
    } else {
        int32_t copied = -1;
        if (SeekChannel(s.log, 0, 0) == 0)
            copied = CopyChannel(s.log, out);
        int32_t closed = CloseChannel(out);
        if (ChannelFailed(s.log) != 0)
            alertNamingFile("The log in '%s' is incomplete because the temporary folder could "
                            "not take all of it.",
                            choice, "The saved log is incomplete.");
        else if (copied != 0 || closed != 0)
            alertNamingFile("The log in '%s' is incomplete because it could not be copied whole.",
                            choice, "The saved log is incomplete.");
    }
    FreePath(path);
    FreeString(&choice);
}
