// `hostsim convert` as a scripted user of the torvane module: the script that chooses the
// command, fills in the converter dialog, starts the batch and handles the results dialog.
#include <string>

#include "hostsim/formats/script.h"
#include "hostsim/hostsim.h"
#include "hostsim/torvane/torvane.h"
#include "resources/torvane_ui.h"

namespace hostsim {

std::string ConvertScript(const ConvertRequest& request)
{
    const auto n = [](int32_t number) { return std::to_string(number); };
    const std::string results = "on open " + n(kResultsDialog) + " ";
    std::string s;
    s += "choose " + ScriptQuote(kCommandLabel) + "\n";
    s += "type " + n(kItemFolderBox) + " " + ScriptQuote(request.folder) + "\n";
    s += std::string(request.recurse ? "tick " : "clear ") + n(kItemRecurse) + "\n";
    s += std::string(request.overwrite ? "tick " : "clear ") + n(kItemOverwrite) + "\n";
    s += "click " + n(kItemConvert) + "\n";
    s += "click " + n(kItemCancel) + "\n";
    if (request.saveLog) {
        s += results + "answer " + ScriptQuote(*request.saveLog) + "\n";
        s += results + "click " + n(kItemSaveLog) + "\n";
    }
    s += results + "print " + n(kItemLog) + "\n";
    s += results + "click " + n(kItemClose) + "\n";
    return s;
}

} // namespace hostsim
