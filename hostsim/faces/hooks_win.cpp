// The Win32 face's thread hooks (hooks_win.h).
#include "hostsim/faces/hooks_win.h"

namespace hostsim::gui {

namespace {

DialogHooks* gHooks = nullptr;       // the hooks' way back to their owner
AlertCloser* gAlertCloser = nullptr; // the innermost alert closer

// A hook on this thread only.
HHOOK SetThreadHook(int kind, HOOKPROC procedure)
{
    return SetWindowsHookExA(kind, procedure, nullptr, GetCurrentThreadId());
}

} // namespace

// ---- the dialogs' hooks -------------------------------------------------------------------

DialogHooks::DialogHooks(const OpenDialogs& dialogs)
    : dialogs_(dialogs), keys_(SetThreadHook(WH_GETMESSAGE, &DialogHooks::KeyHook)),
      focus_(SetThreadHook(WH_CBT, &DialogHooks::FocusHook))
{
    gHooks = this;
}

DialogHooks::~DialogHooks()
{
    gHooks = nullptr;
}

BOOL DialogHooks::peekOwn(MSG& m)
{
    ownPeek_ = true;
    const BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    ownPeek_ = false;
    return got;
}

// The module's pump calls no IsDialogMessage: key messages that it takes from the
// queue go through IsDialogMessage of the open dialog they are for, so Tab, Esc and
// Enter work during a batch too. The face's own loop does the same itself.
LRESULT CALLBACK DialogHooks::KeyHook(int code, WPARAM w, LPARAM l)
{
    DialogHooks* hooks = gHooks;
    if (code == HC_ACTION && w == PM_REMOVE && hooks != nullptr && !hooks->ownPeek_) {
        MSG* m = reinterpret_cast<MSG*>(l);
        if (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST) {
            for (const DialogWindow* open : hooks->dialogs_) {
                const HWND dialog = open->window();
                if (m->hwnd != dialog && !IsChild(dialog, m->hwnd))
                    continue;
                if (IsDialogMessageA(dialog, m)) {
                    m->message = WM_NULL;
                    m->wParam = 0;
                    m->lParam = 0;
                }
                break;
            }
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

// A click moves the focus without the dialog manager, which then leaves the default frame
// where it was: every focus change in an open dialog puts the frame right, once the
// change is complete (posted).
LRESULT CALLBACK DialogHooks::FocusHook(int code, WPARAM w, LPARAM l)
{
    DialogHooks* hooks = gHooks;
    if (code == HCBT_SETFOCUS && hooks != nullptr && w != 0) {
        const HWND dialog = GetParent(reinterpret_cast<HWND>(w));
        if (DialogWindow* open = dialog != nullptr ? hooks->dialogs_.of(dialog) : nullptr)
            open->syncDefaultFrameLater();
    }
    return CallNextHookEx(nullptr, code, w, l);
}

// ---- the alert closer ---------------------------------------------------------------------

AlertCloser::AlertCloser(FaceHost& host, std::function<bool(HWND)> ours)
    : host_(host), ours_(std::move(ours)), previous_(gAlertCloser),
      hook_(SetThreadHook(WH_CBT, &AlertCloser::Activated))
{
    gAlertCloser = this;
}

AlertCloser::~AlertCloser()
{
    gAlertCloser = previous_;
}

LRESULT CALLBACK AlertCloser::Activated(int code, WPARAM w, LPARAM l)
{
    AlertCloser* closer = gAlertCloser;
    if (code == HCBT_ACTIVATE && closer != nullptr) {
        const HWND box = reinterpret_cast<HWND>(w);
        if (closer->pending_ && !closer->ours_(box)) {
            closer->pending_ = false;
            closer->host_.inspect("alert", box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

} // namespace hostsim::gui
