// The Win32 face's dialog windows: one DialogWindow for each of the module's dialogs while it
// shows, made by the dialog manager from the module's own template bytes, with its procedure
// and its state; the list of those open; the module's texts on their way to the controls.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "hostsim/core/seam.h"

namespace hostsim::gui {

class DialogWindow;

// The dialogs that have a window, innermost last. The face holds it; the hooks and the host
// window read it.
class OpenDialogs {
  public:
    // The open dialog of that window, of that dialog object (by its id), or null.
    DialogWindow* of(HWND window) const;
    DialogWindow* of(TvHostId dialog) const;
    DialogWindow* innermost() const { return windows_.empty() ? nullptr : windows_.back(); }
    // Innermost first.
    std::vector<DialogWindow*>::const_reverse_iterator begin() const { return windows_.rbegin(); }
    std::vector<DialogWindow*>::const_reverse_iterator end() const { return windows_.rend(); }

  private:
    friend class DialogWindow; // which adds itself when it has a window, and leaves
    std::vector<DialogWindow*> windows_;
};

// The module's texts reach the controls at most once an interval (kTextInterval); the latest
// one always does. A batch shows a folder or document name per entry, and drawing each one
// costs more than the walk itself, while a person reads no more than a few a second.
class PacedTexts {
  public:
    // The module's text for the control: shown now when the interval is over (with the others
    // that wait), otherwise when it is over, by the dialog's timer, or before anyone reads it.
    void set(HWND control, const std::string& text);
    // Shown at once; what waited for the control is dropped (what is typed replaces it).
    void showNow(HWND control, const std::string& text);
    // The texts that wait, shown now.
    void showWaiting();
    // The text that waits for that control, if any, shown now.
    void showWaiting(HWND control);

  private:
    std::map<HWND, std::string> waiting_; // control: the module's text it is to show next
    DWORD lastShown_ = 0;                 // GetTickCount of the last texts shown
};

// One of the module's dialogs while it has a window. Made by open, listed in the face's
// OpenDialogs from WM_INITDIALOG until close (or until it goes), and destroyed by close.
class DialogWindow {
  public:
    DialogWindow(Dialog& dialog, FaceHost& host, PacedTexts& texts, OpenDialogs& open);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Makes the window, owned by owner, hidden; false with GetLastError set when the dialog
    // manager cannot make it.
    bool open(HWND owner);
    // Takes the window out of the list and destroys it.
    void close();

    Dialog& dialog() const { return dialog_; }
    HWND window() const { return window_; }
    // The live control of item number n, or null when the template has none.
    HWND control(int32_t n);

    // An item as its control shows it (the item's own field when it has no control).
    std::string text(const DialogItem& item);
    int32_t state(const DialogItem& item);
    bool enabled(const DialogItem& item);
    void setEnabled(const DialogItem& item, bool enabled);
    // The items' fields keep what the controls showed, before the window goes.
    void keepLiveValues();

    // Puts the default frame right now, or once the change under way is complete (posted).
    void syncDefaultFrame();
    void syncDefaultFrameLater();

  private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void onInit(HWND window);
    INT_PTR onCommand(UINT id, UINT code, HWND control);

    Dialog& dialog_;
    FaceHost& host_;
    PacedTexts& texts_;
    OpenDialogs& open_;
    HWND window_ = nullptr;
    // The control that had the focus when it was disabled, and where the focus went.
    HWND displaced_ = nullptr;
    HWND placed_ = nullptr;
    std::map<int32_t, HWND> controls_; // item number: its control, looked up once
};

// Whether a control is a push button, a multi-line edit control.
bool IsPushButton(HWND control);
bool IsMultiLineEdit(HWND control);

} // namespace hostsim::gui
