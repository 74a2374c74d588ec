// Who acts in a script run, and what it may ask of the host. The scripted user
// (user/scripted_user.h) is the driver: the host hands it the script, lets it take a step
// whenever nothing else waits, delivers the actions it posted, and tells it of the run as a
// RunWatch, which is how its triggers see what happens. It reaches the dialogs only through
// the seam's face.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/core/run_watch.h"
#include "hostsim/core/seam.h"
#include "hostsim/formats/script.h"

namespace hostsim {

class RunDriver : public RunWatch {
  public:
    // Takes the script of the run that begins; false with why when this host cannot play it.
    virtual bool start(Script script, std::string& why) = 0;
    // Carries out the next action; false when the script has none left.
    virtual bool step() = 0;
    // A posted action's turn (the id that UserHost::post took).
    virtual void deliver(uint32_t posted) = 0;
    // The run is over (aborted: it was cut short): reports what was posted and never
    // delivered, and forgets the script.
    virtual void finish(bool aborted) = 0;
};

// What the driver may do with the host.
class UserHost {
  public:
    virtual ~UserHost() = default;
    virtual DialogFace& face() = 0;
    // The innermost modal dialog, or null; an item of a dialog by its number, or null.
    virtual Dialog* innermost() const = 0;
    virtual DialogItem* item(const Dialog& dialog, int32_t number) const = 0;
    // The user chooses the menu command of that name or label; false with error when there
    // is none.
    virtual bool chooseCommand(const std::string& nameOrLabel, std::string& error) = 0;
    // The user opens a document in the host (as HostImpl::userOpen).
    virtual bool userOpen(const std::string& path, std::string& error) = 0;
    // A DialogEvent of that dialog number, as the host would send it for the innermost
    // dialog of that number (its closing rule applied), or raw when none has that number.
    virtual void userEvent(int32_t dialog, int32_t item, int32_t modifiers) = 0;
    // The next chooser's answer (null: cancel).
    virtual void queueAnswer(std::optional<std::string> answer) = 0;
    virtual const std::vector<std::string>& alertsShown() const = 0;
    virtual void print(const std::string& text) = 0;
    virtual void inspect(const std::string& name, void* window) = 0;
    // Whether the host serves the thread's queue itself (off Windows), so that the module's
    // pumps can be counted.
    virtual bool servesQueue() const = 0;
    // Posts a message with id to the thread's queue, for the module's pump to deliver;
    // false with why when it cannot be posted.
    virtual bool post(uint32_t id, std::string& why) = 0;
    // Something went wrong: reported; abortRun ends the run.
    virtual void scriptError(const std::string& message) = 0;
    virtual void abortRun() = 0;
    virtual bool aborted() const = 0;
};

} // namespace hostsim
