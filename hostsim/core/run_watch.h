// What a part of hostsim that knows one particular module learns of its runs, so that the
// host itself knows no module: the dialogs the module asks for and runs, the texts it shows,
// its alerts and what the choosers answered, and what the watch adds to the host window.
// The torvane room's watch is one (torvane/torvane_watch.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

class Dialog;
class DialogItem;

class RunWatch {
  public:
    virtual ~RunWatch() = default;
    // A script run begins (after its script was read) or ends.
    virtual void runStarted() {}
    virtual void runEnded() {}
    // The module asked for a dialog resource during a run, whether or not it opened.
    virtual void dialogResourceAsked(const std::string& /*resource*/) {}
    // A modal run of dialog under that number begins, with the text of each item then;
    // modalRunEnded when it has ended.
    virtual void modalRunStarting(const Dialog& /*dialog*/, int32_t /*number*/,
                                  const std::map<int32_t, std::string>& /*texts*/)
    {
    }
    virtual void modalRunEnded(const Dialog& /*dialog*/) {}
    // The module gave an item of a dialog a text.
    virtual void itemShown(const Dialog& /*dialog*/, const DialogItem& /*item*/,
                           const std::string& /*text*/)
    {
    }
    // The module's Nth call of a host operation in this run, as the call begins.
    virtual void operationCalled(std::string_view /*operation*/, int /*n*/) {}
    // The module's Nth pump of the host's queue in this run (a peek after an empty one).
    virtual void pumped(int /*n*/) {}
    // An alert, with the innermost modal dialog (null: none).
    virtual void alertShown(const Dialog* /*innermost*/, const std::string& /*message*/) {}
    // A chooser of that mode answered the path.
    virtual void pathChosen(int32_t /*mode*/, const std::string& /*path*/) {}
    // Runs print, with whatever the watch keeps on the terminal out of its way.
    virtual void aroundOutput(const std::function<void()>& print) { print(); }
    // Lines for the host window, after the host's own.
    virtual std::vector<std::string> hostLines() const { return {}; }
};

} // namespace hostsim
