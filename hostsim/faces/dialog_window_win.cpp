// The Win32 face's dialog windows (dialog_window_win.h): the dialog procedure, the default
// frame, the focus of disabled controls, and the paced texts of the module.
#include "hostsim/faces/dialog_window_win.h"

#include <algorithm>

#include "hostsim/faces/capture_win.h"
#include "hostsim/formats/dialog_template.h"

namespace hostsim::gui {

namespace {

constexpr UINT kSyncFrame = WM_APP + 1; // posted to a dialog: put its default frame right
constexpr DWORD kTextInterval = 50;     // ms between the texts that reach the controls
constexpr UINT_PTR kTextTimer = 1;      // a dialog's timer: show the texts that wait

void ShowText(HWND control, const std::string& text)
{
    // One call for the whole text, however long.
    SetWindowTextA(control, IsMultiLineEdit(control) ? ToControlText(text).c_str() : text.c_str());
}

// The default frame on the button that Enter presses: the dialog manager presses the
// focused push button when it has the default style, else the default id's button. It
// moves the frame only when it moves the focus itself, so a focus that comes back by
// other ways (an owned window closing, a control disabled under it) leaves a stale
// frame, which this puts right: the focused push button takes the frame, otherwise the
// default id's button.
void SyncDefaultFrame(HWND dialog)
{
    const HWND focus = GetFocus();
    HWND framed = nullptr;
    if (focus != nullptr && GetParent(focus) == dialog && IsPushButton(focus))
        framed = focus;
    else if (const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
             HIWORD(def) == DC_HASDEFID)
        framed = GetDlgItem(dialog, LOWORD(def));
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsPushButton(c))
            continue;
        const LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
        const LONG want = c == framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if (type != want)
            SendMessageA(c, BM_SETSTYLE, static_cast<WPARAM>(want), TRUE);
    }
}

// Where the focus goes from a control that is being disabled: a person who pressed it
// with Enter or Space may press again before seeing it disabled, and the next tab stop
// (in the converter dialog "Cancel") would take that press. So the focus goes to the
// nearest tab stop before the control that no key clicks (a text box, where Enter
// presses the default button, disabled now, and Space is a character), which leaves the
// control's next tab stop one Tab away; to the next tab stop when there is none.
HWND QuietStop(HWND dialog, HWND control)
{
    HWND first = nullptr;
    for (HWND c = GetNextDlgTabItem(dialog, control, TRUE);
         c != nullptr && c != control && c != first; c = GetNextDlgTabItem(dialog, c, TRUE)) {
        if (first == nullptr)
            first = c;
        if ((SendMessageA(c, WM_GETDLGCODE, 0, 0) &
             (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0)
            return c;
    }
    return GetNextDlgTabItem(dialog, control, FALSE);
}

// Centres the window over another (the work area when there is none), inside the work area.
void Centre(HWND window, HWND over)
{
    RECT r, o, work;
    GetWindowRect(window, &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (over == nullptr || !GetWindowRect(over, &o))
        o = work;
    const int w = r.right - r.left, h = r.bottom - r.top;
    int x = (o.left + o.right - w) / 2, y = (o.top + o.bottom - h) / 2;
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

bool IsPushButton(HWND control)
{
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    const LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiA(name, "Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsMultiLineEdit(HWND control)
{
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    return lstrcmpiA(name, "Edit") == 0 && (GetWindowLongA(control, GWL_STYLE) & ES_MULTILINE);
}

// ---- the open dialogs ---------------------------------------------------------------------

DialogWindow* OpenDialogs::of(HWND window) const
{
    for (DialogWindow* d : windows_) {
        if (d->window() == window)
            return d;
    }
    return nullptr;
}

DialogWindow* OpenDialogs::of(TvHostId dialog) const
{
    for (DialogWindow* d : windows_) {
        if (d->dialog().id() == dialog)
            return d;
    }
    return nullptr;
}

// ---- the paced texts ----------------------------------------------------------------------

void PacedTexts::set(HWND control, const std::string& text)
{
    if (GetTickCount() - lastShown_ >= kTextInterval) {
        showNow(control, text);
        showWaiting(); // the others that wait go with it
        return;
    }
    const auto [it, added] = waiting_.insert_or_assign(control, text);
    if (added)
        SetTimer(GetParent(control), kTextTimer, kTextInterval, nullptr);
}

void PacedTexts::showNow(HWND control, const std::string& text)
{
    waiting_.erase(control);
    ShowText(control, text);
}

void PacedTexts::showWaiting()
{
    std::map<HWND, std::string> waiting;
    waiting.swap(waiting_);
    for (const auto& [control, text] : waiting) {
        if (IsWindow(control))
            ShowText(control, text);
    }
    lastShown_ = GetTickCount();
}

void PacedTexts::showWaiting(HWND control)
{
    const auto it = waiting_.find(control);
    if (it == waiting_.end())
        return;
    const std::string text = std::move(it->second);
    waiting_.erase(it);
    ShowText(control, text);
}

// ---- a dialog window ----------------------------------------------------------------------

DialogWindow::DialogWindow(Dialog& dialog, FaceHost& host, PacedTexts& texts, OpenDialogs& open)
    : dialog_(dialog), host_(host), texts_(texts), open_(open)
{
}

DialogWindow::~DialogWindow()
{
    std::erase(open_.windows_, this);
}

bool DialogWindow::open(HWND owner)
{
    const HWND window = CreateDialogIndirectParamA(
        GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(dialog_.templateBytes.data()),
        owner, &DialogWindow::Procedure, reinterpret_cast<LPARAM>(this));
    if (window == nullptr)
        return false;
    window_ = window;
    // After WM_INITDIALOG the dialog manager selects the whole text of the first edit
    // control; the caret goes to the start, so that Enter replaces nothing.
    for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsMultiLineEdit(c)) {
            SendMessageA(c, EM_SETSEL, 0, 0);
            SendMessageA(c, EM_SCROLLCARET, 0, 0);
        }
    }
    return true;
}

void DialogWindow::close()
{
    std::erase(open_.windows_, this);
    DestroyWindow(window_);
}

HWND DialogWindow::control(int32_t n)
{
    const auto it = controls_.find(n);
    if (it != controls_.end())
        return it->second;
    // The dialog manager made the controls with the window, and they stay until it goes.
    const HWND control = GetDlgItem(window_, kFirstControlId + n);
    controls_[n] = control;
    return control;
}

std::string DialogWindow::text(const DialogItem& item)
{
    const HWND control = this->control(item.number);
    if (control == nullptr)
        return item.text;
    texts_.showWaiting(control);
    const int length = GetWindowTextLengthA(control);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), length + 1)));
    return IsMultiLineEdit(control) ? FromControlText(text) : text;
}

int32_t DialogWindow::state(const DialogItem& item)
{
    const HWND control = this->control(item.number);
    if (control == nullptr)
        return item.state;
    return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

bool DialogWindow::enabled(const DialogItem& item)
{
    const HWND control = this->control(item.number);
    return control == nullptr ? item.enabled : IsWindowEnabled(control) != FALSE;
}

void DialogWindow::setEnabled(const DialogItem& item, bool enabled)
{
    const HWND control = this->control(item.number);
    if (control == nullptr)
        return;
    // Disabling the control that has the focus would leave the focus nowhere and the
    // keyboard dead: it moves first to where a key pressed again at once does nothing
    // (QuietStop), and comes back when the control is enabled again (unless the person
    // has moved it since).
    const HWND focus = GetFocus();
    if (!enabled && focus != nullptr && (focus == control || IsChild(control, focus))) {
        SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(QuietStop(window_, control)),
                     TRUE);
        if (displaced_ == nullptr)
            displaced_ = control;
        placed_ = GetFocus();
    }
    EnableWindow(control, enabled ? TRUE : FALSE);
    if (enabled && displaced_ == control) {
        displaced_ = nullptr;
        if (GetActiveWindow() == window_ && GetFocus() == placed_)
            SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
    syncDefaultFrame();
}

void DialogWindow::keepLiveValues()
{
    texts_.showWaiting();
    for (int32_t n = 0; n < static_cast<int32_t>(dialog_.items.size()); n++) {
        DialogItem* item = host_.item(dialog_, n);
        if (item == nullptr)
            continue;
        item->text = text(*item);
        item->state = state(*item);
        item->enabled = enabled(*item);
    }
}

void DialogWindow::syncDefaultFrame()
{
    SyncDefaultFrame(window_);
}

void DialogWindow::syncDefaultFrameLater()
{
    PostMessageA(window_, kSyncFrame, 0, 0);
}

// The dialog as the module left its items before the run, over the template's; from now on
// the dialog is listed as open.
void DialogWindow::onInit(HWND window)
{
    window_ = window;
    open_.windows_.push_back(this);
    for (int32_t n = 0; n < static_cast<int32_t>(dialog_.items.size()); n++) {
        DialogItem* item = host_.item(dialog_, n);
        const HWND control = item != nullptr ? this->control(item->number) : nullptr;
        if (control == nullptr)
            continue;
        ShowText(control, item->text);
        if (item->kind == ItemKind::CheckBox)
            SendMessageA(control, BM_SETCHECK, item->state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
        EnableWindow(control, item->enabled ? TRUE : FALSE);
    }
    Centre(window, GetWindow(window, GW_OWNER));
}

INT_PTR DialogWindow::onCommand(UINT id, UINT code, HWND control)
{
    if (id == IDCANCEL && control == nullptr) {
        // Esc, Alt+F4 and closing the window: a click on the cancelling button. A dialog
        // under a window of its own (the results, an alert, a chooser) is disabled and
        // takes no user action; a WM_CLOSE posted to it is dropped.
        if (!IsWindowEnabled(window_))
            return TRUE;
        const int32_t n = CancellingItem(dialog_, host_);
        const DialogItem* item = host_.item(dialog_, n);
        if (item != nullptr && enabled(*item))
            host_.dialogEvent(dialog_, n, 0);
        return TRUE;
    }
    // Only clicks become events; a text box's EN_* notifications arrive during every
    // SetWindowText and are no user action.
    if (code == BN_CLICKED && control != nullptr && id >= kFirstControlId)
        host_.dialogEvent(dialog_, static_cast<int32_t>(id - kFirstControlId), 0);
    return TRUE;
}

INT_PTR CALLBACK DialogWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogWindow*>(l);
        SetWindowLongPtrA(window, DWLP_USER, l);
        self->onInit(window);
        return TRUE;
    }
    if (message == WM_ACTIVATE) {
        // The dialog manager gives the focus back after this message: the frame is
        // put right after that.
        if (LOWORD(w) != WA_INACTIVE)
            PostMessageA(window, kSyncFrame, 0, 0);
        return FALSE;
    }
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrA(window, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    // Only while listed as open: from WM_INITDIALOG until close.
    const bool open = self->open_.of(window) == self;
    switch (message) {
    case WM_TIMER:
        if (w != kTextTimer)
            return FALSE;
        KillTimer(window, kTextTimer);
        self->texts_.showWaiting();
        return TRUE;
    case kSyncFrame:
        if (open)
            SyncDefaultFrame(window);
        return TRUE;
    case WM_COMMAND:
        return open ? self->onCommand(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l)) : TRUE;
    default:
        return FALSE;
    }
}

} // namespace hostsim::gui
