// hostsim: the stand-in host. Loads the module as the real host does, serves its host
// operations, plays a scripted user, injects faults and records what the module did. The
// public face over hostsim's rooms; what it says of the torvane module comes from torvane/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/hostsim.h"
#include "hostsim/torvane/convert.h"

namespace hostsim {

class HostImpl;
class ScriptedUser;
namespace torvane {
class TorvaneWatch;
}

// One host with one loaded module. Only one Host may hold a module at a time in a
// process, since the module keeps its connection to the host in global state.
class Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host(); // calls the module's Quit, writes the trace, unloads the module
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module, lets it register, applies the kit faults and calls Initialize.
    // False with loadError() set when the module cannot be loaded or does not register.
    bool load();
    const std::string& loadError() const;

    // Runs a scenario (the script language of docs/hostsim.md) and returns its exit
    // status: kExitOk, kExitScriptFailed (parse error, an action that failed, script
    // ended inside a modal dialog) or kExitModuleFault.
    int runScript(std::string_view script);
    // Runs ConvertScript(request): kExitOk, kExitRefused, kExitNoResults or kExitLogNotSaved
    // by what the batch did, otherwise as runScript.
    int convert(const ConvertRequest& request);
    // The GUI face: shows the host window and lets a person drive it until it is closed:
    // kExitOk, kExitScriptFailed when a window could not be made (the run then ends),
    // kExitModuleFault; kExitUsage when there is no GUI face.
    int runUser();

    // Between runs: forgets what was recorded so far (alerts, questions, output, errors,
    // faults, trace, open and save records, the records and items of closed dialogs) and
    // any chooser answers still queued, so that a long series of runs in one host starts
    // each run alike and keeps its memory bounded. Live objects and their checks stay.
    void clearRecords();

    // Fault injection while loaded (in addition to HostOptions); clearFaults drops every
    // host-operation fault, those of HostOptions too.
    void addFault(const Fault& fault);
    void clearFaults();
    void setKitFault(int32_t kind, int32_t n);

    // ---- observations ----
    int exitStatus() const; // of the last run; kExitUsage before a successful load
    const Registration& registration() const;
    std::vector<MenuLine> utilitiesMenu() const;
    std::string menuText() const; // one line per item, as `hostsim menu` prints it

    const std::vector<std::string>& alerts() const;       // every alert text, in order
    const std::vector<std::string>& questions() const;    // questions the host put to the user
    const std::vector<std::string>& output() const;       // what the scripted user printed
    const std::vector<std::string>& scriptErrors() const; // actions that failed, etc.
    const std::vector<std::string>& faults() const;       // module's breaches of the contract
    const std::vector<std::string>& trace() const;        // one line per host operation

    const std::vector<DialogRecord>& dialogs() const;
    // Texts (SetStringProperty TV_PROP_ITEM_TEXT) given to item `item` of every dialog opened from
    // `resource`, in order, across all its openings.
    std::vector<std::string> textHistory(std::string_view resource, int32_t item) const;
    // SetIntProperty TV_PROP_ITEM_ENABLED values given to that item, in order.
    std::vector<int32_t> enabledHistory(std::string_view resource, int32_t item) const;
    // The text of item 1 of the "results" dialog at each of its modal runs.
    std::vector<std::string> resultsTexts() const;
    bool modalDialogOpen() const; // a modal run is still going on
    int openDialogs() const;      // dialogs opened and not closed

    const DocumentCounts& documents() const;
    // Every document open in the host now, the user's too, in the order they were opened.
    std::vector<OpenDocumentState> openDocuments() const;
    const std::vector<OpenRecord>& openRecords() const;
    const std::vector<SaveRecord>& saveRecords() const;
    // Calls of a host operation by the module so far.
    int callCount(std::string_view operation) const;

    // Host memory handed to the module and not yet released (strings and lists).
    size_t liveAllocations() const;
    // The module's kit counters (zeros when the module does not provide them).
    TvKitCounters kitCounters() const;

  private:
    std::unique_ptr<torvane::TorvaneWatch> torvane_; // outlives impl_, which tells it of runs
    std::unique_ptr<HostImpl> impl_;
    std::unique_ptr<ScriptedUser> user_; // acts in impl_'s script runs; outlives it too
};

} // namespace hostsim
