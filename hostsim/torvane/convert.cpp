// `hostsim convert` as a scripted user of the torvane module: the script that chooses the
// command, fills in the converter dialog, starts the batch and handles the results dialog;
// and the texts that the results dialog showed.
#include <string>

#include "hostsim/torvane/convert.h"

#include "hostsim/formats/script.h"
#include "hostsim/formats/text_util.h"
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

std::vector<std::string> torvane::ResultsTexts(const std::vector<DialogRecord>& dialogs)
{
    std::vector<std::string> texts;
    for (const DialogRecord& d : dialogs) {
        if (!EqualsIgnoreCase(d.resource, kResultsResource))
            continue;
        for (const auto& run : d.textsAtRun) {
            const auto it = run.find(kItemLog);
            texts.push_back(it != run.end() ? it->second : std::string());
        }
    }
    return texts;
}

} // namespace hostsim
