// The host operations that put something to the user: alerts and the file and folder
// choosers.
#include <cstring>
#include <filesystem>

#include "hostsim/core/host_impl.h"

namespace hostsim {

namespace fs = std::filesystem;

int32_t HostImpl::ShowAlert(const char* message, int32_t kind)
{
    Call call(*this, __func__);
    call.args(message, kind);
    if (call.faulted() || message == nullptr)
        return call.result(0);
    alerts.emplace_back(message);
    if (options.err != nullptr)
        aroundOutput([&] { *options.err << "alert: " << message << "\n"; });
    tell([&](RunWatch& w) { w.alertShown(innermost(), message); });
    face_->alert(message); // in a scripted run closed at once
    return call.result(1);
}

// Where a person's chooser starts: the folder the module passes, else the folder of the
// document the host opened last (as a host's file dialogs start where the user last worked),
// else empty, and the face chooses.
fs::path HostImpl::ChooserStart(const char* startFolder) const
{
    if (startFolder != nullptr && *startFolder != '\0')
        return platform::FileSystemPath(ToPlatformPath(startFolder));
    return lastDocumentPath_.empty() ? fs::path()
                                     : platform::FileSystemPath(lastDocumentPath_).parent_path();
}

// The name a person's save chooser suggests: the one the module passes, else one made from
// the chooser's title, its words after "Save" ("Save log": "log.txt"), else "untitled.txt".
std::string HostImpl::ChooserName(int32_t mode, const char* title, const char* initial)
{
    if (mode != TV_CHOOSE_SAVE_FILE)
        return "";
    if (initial != nullptr && *initial != '\0')
        return initial;
    std::string name = title != nullptr ? title : "";
    if (name.rfind("Save ", 0) == 0)
        name.erase(0, 5);
    else
        name.clear();
    for (char& c : name) {
        if (std::strchr("\\/:*?\"<>|", c) != nullptr)
            c = '_';
    }
    return (name.empty() ? std::string("untitled") : name) + ".txt";
}

int32_t HostImpl::AskForPath(char** answer, const char* title, const char* startFolder,
                             const char* initial, int32_t mode, const char* help)
{
    Call call(*this, __func__);
    call.args(std::string(answer != nullptr ? "&answer" : "null"), title, startFolder, initial,
              mode, help);
    if (answer != nullptr)
        *answer = nullptr;
    if (call.faulted() || answer == nullptr)
        return call.result(-1);
    if (mode != TV_CHOOSE_SAVE_FILE && mode != TV_CHOOSE_FOLDER)
        return call.result(-1, "unknown chooser mode");
    std::optional<std::string> chosen;
    if (!answers_.empty()) {
        chosen = answers_.front();
        answers_.pop_front();
    } else if (userDriven_) {
        chosen = face_->chooser(mode, title != nullptr ? title : "", ChooserStart(startFolder),
                                ChooserName(mode, title, initial));
    } else {
        return call.result(-1, "no answer queued: cancel");
    }
    if (!chosen)
        return call.result(-1, "cancel");
    tell([&](RunWatch& w) { w.pathChosen(mode, *chosen); });
    *answer = newString(ToModulePath(*chosen));
    return call.result(0, "answer " + Quote(*answer));
}

} // namespace hostsim
