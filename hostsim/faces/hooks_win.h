// The Win32 face's thread hooks: the keys that the module's pump takes go through the dialog
// manager, a focus change puts a dialog's default frame right, and a scripted run's alert
// closes itself.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "hostsim/core/seam.h"
#include "hostsim/faces/dialog_window_win.h"
#include "hostsim/faces/handles_win.h"

namespace hostsim::gui {

// A thread hook, unhooked when its owner goes.
using Hook = Owned<HHOOK, UnhookWindowsHookEx>;

// The key and focus hooks of the face's thread over the open dialogs, unhooked when it goes;
// one at a time in a process.
class DialogHooks {
  public:
    explicit DialogHooks(const OpenDialogs& dialogs);
    ~DialogHooks();
    DialogHooks(const DialogHooks&) = delete;
    DialogHooks& operator=(const DialogHooks&) = delete;

    // PeekMessage with PM_REMOVE for the face's own modal loop, which does its dialog's keys
    // itself: the key hook leaves the message alone.
    BOOL peekOwn(MSG& m);

  private:
    static LRESULT CALLBACK KeyHook(int code, WPARAM w, LPARAM l);
    static LRESULT CALLBACK FocusHook(int code, WPARAM w, LPARAM l);

    const OpenDialogs& dialogs_;
    bool ownPeek_ = false;
    Hook keys_;
    Hook focus_;
};

// While it lives, closes the next alert box that is activated, once, with OK, after handing
// it to the host to inspect, so that a scripted run never waits for a person. A box that is
// one of the face's own windows (ours) is left alone.
class AlertCloser {
  public:
    AlertCloser(FaceHost& host, std::function<bool(HWND)> ours);
    ~AlertCloser();
    AlertCloser(const AlertCloser&) = delete;
    AlertCloser& operator=(const AlertCloser&) = delete;

  private:
    static LRESULT CALLBACK Activated(int code, WPARAM w, LPARAM l);

    FaceHost& host_;
    std::function<bool(HWND)> ours_;
    bool pending_ = true;
    AlertCloser* previous_;
    Hook hook_;
};

} // namespace hostsim::gui
