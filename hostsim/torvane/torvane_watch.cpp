// The torvane module as hostsim watches it.
#include "hostsim/torvane/torvane_watch.h"

#include "hostsim/core/objects.h"
#include "hostsim/formats/text_util.h"
#include "hostsim/hostsim.h"
#include "hostsim/platform/platform.h"
#include "hostsim/torvane/convert.h"
#include "hostsim/torvane/torvane.h"
#include "log/log_lines.h"
#include "resources/torvane_ui.h"

namespace hostsim::torvane {

int TorvaneWatch::convertStatus(int status, bool faulted, bool saveLog) const
{
    // The scripted actions failed because no dialog opened.
    if (converterRuns_ == 0 && !faulted)
        return kExitRefused;
    if (status != kExitOk)
        return status;
    if (!resultsAsked_)
        return kExitRefused;
    if (resultsRuns_ == 0)
        return kExitNoResults;
    if (saveLog && alertsInResults_ > 0)
        return kExitLogNotSaved;
    return kExitOk;
}

void TorvaneWatch::runStarted()
{
    ++runs_;
    converterRuns_ = 0;
    resultsRuns_ = 0;
    resultsAsked_ = false;
    alertsInResults_ = 0;
}

void TorvaneWatch::dialogResourceAsked(const std::string& resource)
{
    if (EqualsIgnoreCase(resource, kResultsResource))
        resultsAsked_ = true; // a batch ran, whether or not its results can be shown
}

void TorvaneWatch::modalRunStarting(const Dialog& dialog, int32_t number,
                                    const std::map<int32_t, std::string>& texts)
{
    if (number == kConverterDialog)
        ++converterRuns_;
    if (number == kResultsDialog)
        ++resultsRuns_;
    if (EqualsIgnoreCase(dialog.resource, kResultsResource)) {
        const auto it = texts.find(kItemLog);
        lastResults_ = it != texts.end() ? it->second : std::string();
        lastSavedLog_.clear();
    }
    progress_.clear();
}

void TorvaneWatch::modalRunEnded(const Dialog& dialog)
{
    progress_.clear();
    // A save that the module did not report can still have written nothing.
    std::error_code ec;
    if (EqualsIgnoreCase(dialog.resource, kResultsResource) && !lastSavedLog_.empty() &&
        lastSave_ != Save::Failed &&
        !std::filesystem::is_regular_file(platform::FileSystemPath(lastSavedLog_), ec))
        lastSave_ = Save::Failed;
}

void TorvaneWatch::itemShown(const Dialog& dialog, const DialogItem& item, const std::string& text)
{
    if (EqualsIgnoreCase(dialog.resource, kConverterResource) && dialog.running)
        progress_.set(item.number, text);
}

void TorvaneWatch::alertShown(const Dialog* innermost, const std::string& message)
{
    if (innermost == nullptr || innermost->number != kResultsDialog)
        return;
    ++alertsInResults_;
    // After a save was chosen: the module could not write the file, or wrote it incomplete
    // (its other alerts of "Save log").
    if (lastSavedLog_.empty() || lastSave_ == Save::Failed)
        return;
    const std::string_view notSaved = kAlertLogNotSaved;
    const std::string_view start = notSaved.substr(0, notSaved.find("%s"));
    const bool failed =
        message == kAlertLogNotSavedNoName ||
        (message.starts_with(start) && message.ends_with(notSaved.substr(start.size() + 2)));
    lastSave_ = failed ? Save::Failed : Save::Incomplete;
}

void TorvaneWatch::pathChosen(int32_t mode, const std::string& path)
{
    if (mode == TV_CHOOSE_SAVE_FILE) {
        lastSavedLog_ = path;
        lastSave_ = Save::Written;
    }
}

std::vector<std::string> TorvaneWatch::hostLines() const
{
    // The summary is the log's last line but a final "Cancelled".
    std::vector<std::string> log = Split(lastResults_, '\n');
    if (!log.empty() && log.back().empty())
        log.pop_back(); // after the last line end
    const bool cancelled = !log.empty() && log.back() == LogLineText(kLogCancelled);
    if (cancelled)
        log.pop_back();
    std::vector<std::string> lines;
    if (!log.empty())
        lines.push_back("Last batch: " + log.back() + (cancelled ? " (cancelled)" : ""));
    else
        lines.push_back("Last batch: none yet");
    if (lastSavedLog_.empty())
        return lines;
    switch (lastSave_) {
    case Save::Written:
        lines.push_back("Log saved as: " + lastSavedLog_);
        break;
    case Save::Incomplete:
        lines.push_back("Log saved as: " + lastSavedLog_ + " (incomplete)");
        break;
    case Save::Failed:
        lines.push_back("Log not saved: " + lastSavedLog_);
        break;
    }
    return lines;
}

} // namespace hostsim::torvane
