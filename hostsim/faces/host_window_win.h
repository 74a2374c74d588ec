// The Win32 face's host window: its Utilities menu, its status area, its procedure, and the
// close that waits while the module's command runs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "hostsim/core/seam.h"
#include "hostsim/faces/capture_win.h"
#include "hostsim/faces/dialog_window_win.h"

namespace hostsim::gui {

class HostWindow {
  public:
    // Registers the window class (once a process); the window is made by show.
    HostWindow(FaceHost& host, const OpenDialogs& dialogs);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Makes the window when it has none yet (900 x 640 at 96 DPI, scaled to the screen's DPI,
    // within the work area), rebuilds its menu and status area and shows it; false when it
    // cannot be made.
    bool show();
    // Destroys the window, when there is one.
    void destroy();
    HWND window() const { return window_; }

    // Chooses the module's menu command as the Utilities menu does, or straight through the
    // host when the menu does not show it.
    void chooseCommand(int32_t command);
    // The Utilities menu open over the window, taken from inside the menu's loop; null when
    // there is no window or no picture.
    std::optional<Image> menuShot();
    // A close of the window that still waits in the queue when a dialog is about to be
    // made was asked before that dialog was there: taken now, it closes the window once
    // the command has returned, and never the new dialog, which the person has not seen. A
    // task manager's "End task" asks the converter dialog to close too, and whichever of the
    // two closes comes first stops the batch; the results that this brings stay, as after a
    // single close.
    void takeWaitingCloses();

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    std::string title() const;
    void buildMenu();
    void showHostLines();
    void layOut();
    void onCommand(UINT id);
    void onMenuIdle();
    bool refuseClose();

    FaceHost& host_;
    const OpenDialogs& dialogs_; // the innermost one gets a close that must wait
    HWND window_ = nullptr;
    HMENU menu_ = nullptr;
    HWND status_ = nullptr;     // the status area
    HFONT font_ = nullptr;      // the system's message font, for the status area
    int commandDepth_ = 0;      // the module's menu command is running
    bool closePending_ = false; // the window closes once the command has returned
    bool takingMenuShot_ = false;
    std::optional<Image> menuImage_;
};

} // namespace hostsim::gui
