// `hostsim convert`: what the user asks of the torvane module, the script that asks it, and
// the exit statuses that only a convert run gives (the others are in hostsim/hostsim.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hostsim/hostsim.h"

namespace hostsim {

constexpr int kExitRefused = 1;     // the module started no batch (an alert, or its dialog did
                                    // not open)
constexpr int kExitNoResults = 5;   // a batch ran, but its results dialog did not open
constexpr int kExitLogNotSaved = 6; // the log was not saved whole (the module alerted while
                                    // saving it)

// What `hostsim convert` does, as a scripted user.
struct ConvertRequest {
    std::string folder; // typed into item 2 as given, even when empty
    bool recurse = false;
    bool overwrite = false;
    std::optional<std::string> saveLog; // click "Save log" and answer with this file
};

// The script that `convert` runs (see docs/hostsim.md for the script language).
std::string ConvertScript(const ConvertRequest& request);

namespace torvane {

// The text of the results dialog's log item at each modal run of that dialog, over the
// dialogs that a host recorded (Host::resultsTexts).
std::vector<std::string> ResultsTexts(const std::vector<DialogRecord>& dialogs);

} // namespace torvane

} // namespace hostsim
