// The seam between the host and the face its dialogs show: the headless face (items as
// objects with text, state and enabled) or the Win32 face (real windows, win32.cpp). The
// host operations, the trace and the scripted user talk to a DialogFace only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/core/objects.h"
#include "hostsim/formats/keys.h"

namespace hostsim {

struct MenuLine;

// What a face needs of the host.
class FaceHost {
  public:
    virtual ~FaceHost() = default;
    // A user action in a dialog: DialogEvent(dialog's number, item, modifiers), with the
    // closing rule applied.
    virtual void dialogEvent(Dialog& dialog, int32_t item, int32_t modifiers) = 0;
    // The module's menu command of that number, as chosen from the Utilities menu.
    virtual void menuCommand(int32_t command) = 0;
    // Delivers one message of the host's own thread queue, where the host serves the queue
    // (the headless face); false when none waits. The Win32 face pumps the system's queue.
    virtual bool deliverQueued() = 0;
    // The face's modal loop of dialog has nothing of its own to do: whoever drives the run
    // acts once (the next scripted action; when the script has none left, the run ends).
    virtual void idle(Dialog& dialog) = 0;
    // The face cannot carry on (a window that cannot be made): reported, and the run ends.
    virtual void problem(const std::string& message) = 0;
    virtual bool aborted() const = 0;
    // No script: a person drives the windows, and the run ends when the host window closes.
    virtual bool userDriven() const = 0;
    virtual DialogItem* item(const Dialog& dialog, int32_t number) const = 0;
    virtual std::vector<MenuLine> menu() const = 0;
    // What the host window shows a person, one line each: the module, the sample
    // documents, the last batch's summary and where its log was saved.
    virtual std::vector<std::string> hostLines() const = 0;
    // The module's path name as the host loaded it.
    virtual std::string modulePath() const = 0;
    // A window for HostOptions::inspect (a dialog, the host window or an alert box).
    virtual void inspect(const std::string& name, void* window) = 0;
};

class DialogFace {
  public:
    virtual ~DialogFace() = default;

    // ---- item properties, as the module reads and writes them ----
    virtual std::string text(const DialogItem& item) = 0;
    virtual void setText(DialogItem& item, const std::string& text) = 0;
    virtual int32_t state(const DialogItem& item) = 0;
    virtual void setState(DialogItem& item, int32_t state) = 0;
    virtual bool enabled(const DialogItem& item) = 0;
    virtual void setEnabled(DialogItem& item, bool enabled) = 0;

    // ---- the host's own windows ----
    // A run of the host begins: the face shows the host's window, when it has one.
    virtual void beginRun() {}
    // A person drives the host window until it closes (the Win32 face); false when the
    // face has no windows.
    virtual bool runUser() { return false; }
    // Chooses the module's menu command from the Utilities menu.
    virtual void chooseCommand(int32_t command) = 0;
    // The modal run of dialog; returns once dialog.running is false or the run aborted.
    virtual void runModal(Dialog& dialog) = 0;
    // Shows an alert and returns when it has been closed.
    virtual void alert(const std::string& message) = 0;
    // The system's chooser for a person, when no scripted answer waits, starting in the
    // folder start (empty: the face's own choice) and, for a save,
    // suggesting the file name name: the chosen path, or null when cancelled or when the
    // face has none.
    virtual std::optional<std::string> chooser(int32_t mode, const std::string& title,
                                               const std::filesystem::path& start,
                                               const std::string& name) = 0;

    // ---- the scripted user's hands: false with error when it cannot be done ----
    virtual bool type(DialogItem& item, const std::string& text, std::string& error) = 0;
    // A click on a button, check box or text box; modifiers go with the event.
    virtual bool click(Dialog& dialog, DialogItem& item, int32_t modifiers, std::string& error) = 0;
    virtual bool key(Dialog& dialog, int32_t key, std::string& error) = 0;
    // The innermost window (null: the host window) as a PNG file.
    virtual bool shot(Dialog* dialog, const std::string& file, std::string& error) = 0;
    // The live window of the dialog (null: the host window; null when there is none).
    virtual void* window(const Dialog* dialog) = 0;
};

// The two faces. faces/ defines them (win32_none.cpp off Windows) and the host object makes
// one when it is made (core/loading.cpp): core knows the faces by these declarations alone.

// The headless face: items are the objects' fields; a click sends its event directly.
std::unique_ptr<DialogFace> MakeHeadlessFace(FaceHost& host);
// The Win32 face; null on platforms without Win32.
std::unique_ptr<DialogFace> MakeWin32Face(FaceHost& host);

// The item of the dialog's cancelling push button ("Cancel", or "Close" where there is no
// "Cancel"), which Esc, Alt+F4 and closing the window click; -1 when there is none.
int32_t CancellingItem(const Dialog& dialog, const FaceHost& host);

} // namespace hostsim
