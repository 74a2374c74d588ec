// A small module for hostsim's own tests: it registers, adds a command and runs one dialog,
// "probe", whose buttons call the host operations that the tests need.
#include <cstring>
#include <string>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/formats/dialog_template.h"

#ifdef _WIN32
#include <windows.h>
// C linkage keeps the name free of C++ mangling, so a by-name lookup such as GetProcAddress can
// find the entry point.
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the symbol exported even when the module is built with hidden
// visibility.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Set by F_ApiClientInit before it registers the callbacks; everything below calls the host
// through it.
const TvHostInterface* gHost;
// Set by OnCommand before the dialog runs, because the event handlers look up their items through
// it.
TvHostId gDialog;

TvHostId Item(int32_t n)
{
    return gHost->GetDialogItem(gHost->host, gDialog, n);
}

void SetText(int32_t n, const std::string& text)
{
    gHost->SetStringProperty(gHost->host, gDialog, Item(n), TV_PROP_ITEM_TEXT, text.c_str());
}

// Changes an entry that the list already has. A property that FindParam does not find is skipped
// silently, so a mistyped number in the text box has no effect and gives no message.
void SetInt(TvParamList* list, int32_t property, int32_t value)
{
    const int32_t i = gHost->FindParam(gHost->host, list, property);
    if (i >= 0)
        list->entries[i].intValue = value;
}

// One "o5=1" piece from the text box. Only 'o' and 's' are applied later; a piece with another
// letter is parsed and then ignored.
struct Change {
    char list;
    int32_t property, value;
};

void OpenAndSave()
{
    // The host's string is copied before it is released; a null one counts as an empty path.
    char* text = gHost->GetStringProperty(gHost->host, gDialog, Item(1), TV_PROP_ITEM_TEXT);
    std::string path = text != nullptr ? text : "";
    gHost->ReleaseMemory(gHost->host, text);
    std::vector<Change> changes;
    std::string target;
    bool keep = false; // "keep": the document is left open
    if (const size_t bar = path.find('|'); bar != std::string::npos) {
        // The added comma ends the last piece like the others, so the loop needs no special case
        // for it. The tail is copied before path is cut at the bar.
        std::string rest = path.substr(bar + 1) + ",";
        path.resize(bar);
        // With "a.fm|o5=1,keep" the pieces are "o5=1" and "keep". The first gives list 'o',
        // property 5 (stoi stops at the '=') and value 1, so a number has to follow both the
        // letter and the '='.
        for (size_t at = 0, comma; (comma = rest.find(',', at)) != std::string::npos;
             at = comma + 1) {
            const std::string piece = rest.substr(at, comma - at);
            if (piece.rfind("to=", 0) == 0)
                target = piece.substr(3);
            else if (piece == "keep")
                keep = true;
            else if (piece.size() > 2 && piece.find('=') != std::string::npos)
                changes.push_back({piece[0], std::stoi(piece.substr(1)),
                                   std::stoi(piece.substr(piece.find('=') + 1))});
        }
    }
    const bool batchLists =
        gHost->GetIntProperty(gHost->host, gDialog, Item(2), TV_PROP_ITEM_STATE) != 0;
    TvParamList* open = gHost->DefaultOpenParams(gHost->host);
    if (batchLists) {
        for (int32_t p : {TV_OPEN_IGNORE_MISSING_REFS, TV_OPEN_IGNORE_XREFS, TV_OPEN_IGNORE_LOCK,
                          TV_OPEN_IGNORE_RECOVERY, TV_OPEN_UPDATE_OLDER, TV_OPEN_LEAVE_INSETS,
                          TV_OPEN_SUBSTITUTE_FONTS})
            SetInt(open, p, 1);
        SetInt(open, TV_OPEN_FORMAT_CHECK, TV_OPEN_DOCUMENTS_ONLY);
        for (int32_t p :
             {TV_OPEN_SHOW_DIALOGS, TV_OPEN_READ_ONLY, TV_OPEN_ADD_TO_RECENT, TV_OPEN_SHOW_WINDOW})
            SetInt(open, p, 0);
    }
    // Applied after the batch values, so a change typed in the text box wins over the check box.
    for (const Change& c : changes) {
        if (c.list == 'o')
            SetInt(open, c.property, c.value);
    }
    TvParamList* returned = nullptr;
    const TvHostId doc = gHost->OpenDocument(gHost->host, path.c_str(), open, &returned);
    bool wasOpen = false;
    // The flag is read out here because the returned list is freed just below; the list may also
    // be null.
    for (uint32_t i = 0; returned != nullptr && i < returned->count; i++) {
        if (returned->entries[i].property == TV_RETURN_WAS_ALREADY_OPEN)
            wasOpen = returned->entries[i].intValue == 1;
    }
    // Both lists are released before the result is tested, so the early return for a failed open
    // leaves neither behind.
    gHost->FreeParams(gHost->host, returned);
    gHost->FreeParams(gHost->host, open);
    if (doc == 0) {
        SetText(1, "cannot open");
        return;
    }
    int pages = 0;
    // The document gives the first page and each page gives the next, until the id is 0. Three
    // pages take four calls.
    for (TvHostId page = gHost->GetIdProperty(gHost->host, doc, doc, TV_PROP_FIRST_BODY_PAGE);
         page != 0; page = gHost->GetIdProperty(gHost->host, doc, page, TV_PROP_NEXT_PAGE))
        ++pages;
    TvParamList* save = gHost->DefaultSaveParams(gHost->host);
    if (batchLists) {
        SetInt(save, TV_SAVE_BACKUP, 0);
        SetInt(save, TV_SAVE_FILE_TYPE, TV_SAVE_TYPE_MIF);
        SetInt(save, TV_SAVE_TEMPLATE_ONLY, 0);
        SetInt(save, TV_SAVE_DO_NOT_ASK, 1);
        SetInt(save, TV_SAVE_ON_EXISTING, TV_SAVE_REPLACE_EXISTING);
        SetInt(save, TV_SAVE_IGNORE_XREFS, 1);
        SetInt(save, TV_SAVE_IGNORE_FONTS, 1);
        SetInt(save, TV_SAVE_TAKE_NEW_NAME, 0);
    }
    for (const Change& c : changes) {
        if (c.list == 's')
            SetInt(save, c.property, c.value);
    }
    // Without "to=", the last two characters are replaced: "a.fm" becomes "a.mif". This relies on
    // a two-letter extension.
    if (target.empty())
        target = path.substr(0, path.size() - 2) + "mif";
    // Cleared because it still points to the list freed after the open.
    returned = nullptr;
    const int32_t saved = gHost->SaveDocument(gHost->host, doc, target.c_str(), save, &returned);
    gHost->FreeParams(gHost->host, returned);
    gHost->FreeParams(gHost->host, save);
    if (!keep)
        gHost->CloseObject(gHost->host, doc, 1);
    // The result, such as "saved 3 (already open)", replaces the path in item 1, so a further run
    // needs the path entered again.
    SetText(1, (saved != 0 ? "saved " : "not saved ") + std::to_string(pages) +
                   (wasOpen ? " (already open)" : ""));
}

void Pump()
{
#ifdef _WIN32
    MSG m;
    // The null window takes messages for any window of this thread. Dispatching runs their window
    // procedures inside this loop, so a user action queued for a window here is performed before
    // Pump returns. PM_REMOVE lets the loop end.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
#else
    TvMessage m;
    while (gHost->PeekQueueMessage(gHost->host, &m, 0, 0, 0, TV_PM_REMOVE)) {
        gHost->TranslateQueueMessage(gHost->host, &m);
        gHost->DispatchQueueMessage(gHost->host, &m);
    }
#endif
}

void OnInitialize(int32_t code)
{
    if (code != TV_INITIALIZE_STARTED)
        return;
    gHost->SetHostSwitch(gHost->host, 8, 1);
    const TvHostId menu = gHost->GetNamedObject(gHost->host, 0, TV_OBJECT_MENU, "UtilitiesMenu");
    // The command number 1 is the one that OnCommand tests for.
    gHost->AddMenuCommand(gHost->host, 1, menu, "probe", "Probe...", "");
}

void OnCommand(int32_t command)
{
    if (command != 1)
        return;
    gDialog = gHost->OpenDialogResource(gHost->host, TV_RESOURCE_KIND_DIALOG, "probe");
    if (gDialog == 0) {
        gHost->ShowAlert(gHost->host, "no probe dialog", TV_ALERT_NOTE);
        return;
    }
    // The 1 is the dialog number that comes back to OnDialogEvent. The call is modal, so the
    // dialog is closed only after it has ended.
    gHost->RunModalDialog(gHost->host, 1, gDialog);
    gHost->CloseObject(gHost->host, gDialog, 1);
}

void OnDialogEvent(int32_t dialog, int32_t item, int32_t)
{
    if (dialog != 1)
        return;
    // Cases that break reach SetEventResult below, which keeps the dialog open; only "Close"
    // returns before it.
    switch (item) {
    case 3:
        OpenAndSave();
        break;
    case 4:
        SetText(1, "closing");
        return; // no result: the host closes the dialog
    case 5:
        SetText(1, "pumping");
        Pump();
        SetText(1, "pumped");
        break;
    case 8: {
        char* answer = nullptr;
        const int32_t chosen =
            gHost->AskForPath(gHost->host, &answer, "Choose", "C:\\", "", TV_CHOOSE_FOLDER, "");
        // Zero together with a non-null answer means a folder was chosen. SetText copies the
        // answer into a string, so it can be released afterwards.
        SetText(1, chosen == 0 && answer != nullptr ? answer : "cancelled");
        gHost->ReleaseMemory(gHost->host, answer);
        break;
    }
    case 7:
        gHost->GetStringProperty(gHost->host, gDialog, Item(1), TV_PROP_ITEM_TEXT);
        break;
    default:
        break;
    }
    gHost->SetEventResult(gHost->host, TV_EVENT_KEEP_DIALOG_OPEN);
}

void OnMessage(int32_t, int32_t, int32_t) {}
void OnNotify(int32_t, int32_t, int32_t, int32_t) {}
void OnQuit() {}

// The probe dialog, by item number (item 0 is a label):
//   item 1 text box: a document's path name, optionally followed by "|" and changes to the
//                    lists: "o5=1,s6=2" (open / save property = value), "to=PATH" (save there)
//   item 2 check box: start from the batch's lists
//   item 3 "Open": open, count, save as MIF    item 4 "Close": closes the dialog
//   item 5 "Pump": drains the message queue    item 6 "Never": disabled
//   item 7 "Leak": takes a host string and never releases it
//   item 8 "Choose": asks for a folder and shows the answer (or "cancelled") in item 1
std::vector<uint8_t> ProbeResource(int32_t type)
{
    using namespace hostsim;
    struct Row {
        uint16_t atom;
        uint32_t style;
        const char* text;
        uint16_t kind, wordA, wordB;
    };
    // A row's position is its item number: "Open" is at index 3 and is handled by case 3.
    // Inserting or moving a row means renumbering the cases in OnDialogEvent and the Item calls.
    const Row rows[] = {
        {kClassStatic, 0x5002000C, "Probe", 4, 0, 0},
        {kClassEdit, 0x50830080, "", 9, 0, 0xFFFF},
        {kClassButton, 0x50030003, "&Batch lists", 5, 1, 0xFFFF},
        {kClassButton, 0x50030001, "Open", 2, 0, 0},
        {kClassButton, 0x50030000, "Close", 2, 0, 0},
        {kClassButton, 0x50030000, "Pump", 2, 0, 0},
        {kClassButton, 0x58030000, "Never", 2, 0, 0},
        {kClassButton, 0x50030000, "Leak", 2, 0, 0},
        {kClassButton, 0x50030000, "Choose", 2, 0, 0},
    };
    DialogTemplate t;
    t.style = 0x04C000C0;
    t.cx = 200;
    t.cy = 100;
    t.title = "Probe";
    t.pointSize = 8;
    t.font = "Tahoma";
    CompanionData c;
    // The fourth word is the row count, nine here, taken from the table so that it follows added
    // rows.
    c.words = {0xFFFF, 0xFFFF, 3, static_cast<uint16_t>(std::size(rows)), 2, 0xFFFF, 0xFFFF, 0xFFFF,
               0xFFFF, 0xFFFF, 0};
    c.helpLink = "probe";
    uint16_t id = kFirstControlId;
    // Each row adds one control and one record under the same id, which keeps the template and the
    // companion data paired.
    for (const Row& r : rows) {
        TemplateControl control;
        control.style = r.style;
        control.id = id;
        control.windowClass.ordinal = r.atom;
        control.text.name = r.text;
        t.controls.push_back(control);
        c.records.push_back({id, r.kind, r.wordA, r.wordB, "-1"});
        ++id;
    }
    return type == 5 ? EncodeDialogTemplate(t) : EncodeCompanionData(c);
}

// Returns the full size even when nothing is copied, so a caller can ask with a null buffer,
// allocate, and ask again. A buffer that is too small is left untouched. Unknown types and names
// give -1.
int32_t OnGetResource(int32_t type, const char* name, void* buffer, int32_t capacity)
{
    if (name == nullptr || (type != 5 && type != 500))
        return -1;
    // Upper-cased, ASCII letters only, so "probe" and "Probe" both match.
    std::string n = name;
    for (char& ch : n)
        ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    if (n != "PROBE")
        return -1;
    const std::vector<uint8_t> bytes = ProbeResource(type);
    const auto size = static_cast<int32_t>(bytes.size());
    if (buffer != nullptr && capacity >= size)
        std::memcpy(buffer, bytes.data(), bytes.size());
    return size;
}

// Registration passes the address of this table, so it has static storage and stays valid while
// the module is loaded.
const TvClientCallbacks kCallbacks = {
    TV_CLIENT_CALLBACKS_VERSION,
    sizeof(TvClientCallbacks),
    OnInitialize,
    OnCommand,
    OnDialogEvent,
    OnMessage,
    OnNotify,
    OnQuit,
    OnGetResource,
    nullptr,
};

const TvRegistrationEntry kEntries[] = {{2, "Probe"}, {3, "Standard"}};
// The count must match the number of entries in kEntries.
const TvRegistrationList kRegistration = {2, kEntries};

} // namespace

PROBE_EXPORT int32_t F_ApiClientInit(void*, const TvHostInterface* host, void*,
                                     const TvRegistrationList*)
{
    if (host == nullptr)
        return -1;
    // Stored before registering, so that a callback made during RegisterClient already finds it
    // set.
    gHost = host;
    return host->RegisterClient(host->host, &kCallbacks, TV_CLIENT_VERSION_WORD, &kRegistration);
}
