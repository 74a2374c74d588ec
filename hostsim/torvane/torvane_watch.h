// The torvane module as hostsim watches it: the progress line of a batch, what `convert`'s
// exit status rests on (the dialogs opened, the results dialog, alerts while saving the
// log), and the host window's account of the last batch and of its saved log.
#pragma once

#include <ostream>
#include <string>

#include "hostsim/core/run_watch.h"
#include "hostsim/torvane/progress_line.h"

namespace hostsim::torvane {

class TorvaneWatch final : public RunWatch {
  public:
    // progress: where the progress line goes (a terminal), or null for none.
    explicit TorvaneWatch(std::ostream* progress) { progress_.enable(progress); }

    // Script runs begun so far.
    int runs() const { return runs_; }
    // The exit status of a `convert` run, from the status and faults of the run as a script
    // (see convert.h): kExitRefused when the module started no batch, kExitNoResults when
    // its results dialog did not open, kExitLogNotSaved when an alert came while the log
    // was being saved (saveLog), otherwise the run's status.
    int convertStatus(int status, bool faulted, bool saveLog) const;

    void runStarted() override;
    void runEnded() override { progress_.clear(); }
    void dialogResourceAsked(const std::string& resource) override;
    void modalRunStarting(const Dialog& dialog, int32_t number,
                          const std::map<int32_t, std::string>& texts) override;
    void modalRunEnded(const Dialog& dialog) override;
    void itemShown(const Dialog& dialog, const DialogItem& item, const std::string& text) override;
    void alertShown(const Dialog* innermost, const std::string& message) override;
    void pathChosen(int32_t mode, const std::string& path) override;
    void aroundOutput(const std::function<void()>& print) override { progress_.around(print); }
    std::vector<std::string> hostLines() const override;

  private:
    ProgressLine progress_;
    int runs_ = 0;
    // The current run.
    int converterRuns_ = 0;     // modal runs of the converter dialog
    int resultsRuns_ = 0;       // modal runs of the results dialog
    bool resultsAsked_ = false; // the module asked for the results dialog's resource
    int alertsInResults_ = 0;   // alerts while the results dialog was the innermost run
    // Across runs, for the host window.
    std::string lastResults_;  // the log that the last results dialog showed
    std::string lastSavedLog_; // the save chooser's last answer since then
    // What became of the save to lastSavedLog_, as the module's alerts (and, once the
    // results dialog has closed, the file's presence) tell it.
    enum class Save { Written, Incomplete, Failed };
    Save lastSave_ = Save::Written;
};

} // namespace hostsim::torvane
