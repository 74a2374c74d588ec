// The host behind hostsim::Host: the host operations it serves to the module, the modal
// runs and the scripted user. core/ holds the call record, loading and the modal runs,
// ops/ the operations by concern, user/ the scripted user.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "hostsim/core/objects.h"
#include "hostsim/core/params.h"
#include "hostsim/core/run_driver.h"
#include "hostsim/core/run_watch.h"
#include "hostsim/core/seam.h"
#include "hostsim/formats/script.h"
#include "hostsim/formats/text_util.h"
#include "hostsim/hostsim.h"
#include "hostsim/platform/platform.h"

namespace hostsim {

// A parameter list in host memory, as handed to the module.
struct HostParamList {
    TvParamList header{};
    std::vector<TvParam> entries;
    std::vector<std::unique_ptr<char[]>> strings;
};

class HostImpl;

// One host operation as the module called it: counts the call, arms a fault, fires the
// call triggers and writes its trace line (reserved at the start, so nested operations
// follow it) when it ends. With no trace asked for, nothing of the line is formatted.
// Every operation's member function opens one, named by the function itself:
//     Call call(*this, __func__);
// so that the name counted and matched against faults is that of the member, which is its
// row's in host/host_operations.def; a name that is no row's stops hostsim.
class Call {
  public:
    Call(HostImpl& host, const char* operation);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    template <typename... A> void args(const A&... a)
    {
        if (!tracing())
            return;
        std::string joined;
        ((joined += (joined.empty() ? "" : ", ") + Format(a)), ...);
        args_ = std::move(joined);
    }
    // Whether this call fails by an armed fault. Asking is what makes the fault fire: only
    // then does the trace line say "[fault]".
    bool faulted()
    {
        consulted_ = true;
        return faulted_;
    }
    // Whether the call has a trace line; arguments that cost to format are built only then.
    bool tracing() const { return line_ != kNoLine; }
    // Records the result (and a note after it) and hands it back.
    template <typename T> T result(T value, const std::string& note = {})
    {
        if (!tracing())
            return value;
        result_ = Format(value);
        if (!note.empty())
            result_ += " (" + note + ")";
        return value;
    }
    void note(const std::string& text)
    {
        if (tracing())
            result_ = "(" + text + ")";
    }

    static std::string Format(const char* s) { return QuoteOrNull(s); }
    static std::string Format(char* s) { return QuoteOrNull(s); }
    static std::string Format(const std::string& s) { return s; }
    // A list in brief: "list(42)" or "null"; FormatParams gives every entry.
    static std::string Format(const TvParamList* list);
    static std::string Format(TvParamList* list)
    {
        return Format(static_cast<const TvParamList*>(list));
    }
    template <typename T>
    requires std::is_integral_v<T>
    static std::string Format(T value) { return std::to_string(value); }

  private:
    static constexpr size_t kNoLine = static_cast<size_t>(-1);
    HostImpl& host_;
    const char* operation_;
    size_t line_;
    std::string args_, result_;
    bool faulted_ = false;
    bool consulted_ = false;
};

// The host object. Its data members follow one rule: those without a trailing underscore are
// what the host holds and records, which its two friends use directly as well as its own
// functions: Host (hostsim/host.cpp) reads the records and sets the faults, Call
// (core/call.cpp) counts, faults and traces each operation. Those with a trailing underscore
// are HostImpl's own working state, which only its member functions (core/, ops/) touch.
class HostImpl final : private FaceHost, private UserHost {
  public:
    explicit HostImpl(HostOptions options);
    ~HostImpl() override;

    // ---- loading (core/loading.cpp) and runs (core/runs.cpp) ----
    bool load();
    void unload();
    // A run of the script; its status as Host::runScript says. runFaulted tells afterwards
    // whether the module broke the contract during it.
    int runScript(std::string_view text);
    int runUser(); // a person drives the GUI face's windows
    void writeTrace() const;
    void clearRecords();

    // ---- the host operations (ops/) ----
    // One member function for each operation of host/host_operations.def, of its name.
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    result name parameters;
#include "host/host_operations.def"
#undef TV_HOST_OPERATION

    // Who acts in script runs (also told of every run), and a watch told of every run;
    // both must outlive the host.
    void setDriver(RunDriver* driver)
    {
        driver_ = driver;
        addWatch(driver);
    }
    void addWatch(RunWatch* watch)
    {
        watches_.push_back(watch);
    }
    // The module's test hooks, or null when it has none.
    const TvTestHooks* testHooks() const;
    TvKitCounters kitCounters() const;
    void setKitFault(int32_t kind, int32_t n);
    std::vector<MenuLine> menuLines() const;
    std::vector<OpenDocumentState> openDocumentStates() const;
    // The user opens the document of that platform path, as with the host's File menu: the
    // user answers the host's questions to go on, the document shows in a window and is
    // marked changed. False with why set when it cannot be opened.
    bool userOpen(const std::string& path, std::string& why) override;
    // A person's chooser: where it starts and the file name it suggests (AskForPath).
    std::filesystem::path ChooserStart(const char* startFolder) const;
    static std::string ChooserName(int32_t mode, const char* title, const char* initial);

  private:
    friend class Call;
    friend class Host;

    // ---- what the host holds and records: its functions and friends use them directly ----
    HostOptions options;
    std::string loadError;
    int exitStatus = kExitUsage;
    bool runFaulted = false; // the last run added to faults
    Registration registration;
    std::vector<std::string> alerts, questions, output, scriptErrors, faults, trace;
    std::vector<DialogRecord> dialogs;
    DocumentCounts documents;
    std::vector<OpenRecord> openRecords;
    std::vector<SaveRecord> saveRecords;
    std::map<std::string, int, std::less<>> callCounts;
    std::vector<Fault> activeFaults;
    ObjectTable objects;
    TvHostId utilitiesMenu = 0;
    std::vector<TvHostId> modalStack; // running modal dialogs, innermost last
    std::map<const void*, std::variant<std::unique_ptr<char[]>, std::unique_ptr<HostParamList>>>
        allocations;
    // The calls of the current run, which Call counts for the triggers while running is set.
    bool running = false;
    std::map<std::string, int, std::less<>> runCalls;
    // Operations that Call counted, by the address of their names, with their two counts
    // (the run's once counted in a run), so that a call needs no lookup by name; cleared
    // with runCalls.
    struct CountCache {
        const char* operation = nullptr;
        int* count = nullptr;
        int* runCount = nullptr;
    };
    std::array<CountCache, 64> countCache{};

    // ---- what the dialogs' face asks of the host (core/modal.cpp) ----
    void dialogEvent(Dialog& dialog, int32_t item, int32_t modifiers) override;
    void menuCommand(int32_t command) override;
    bool deliverQueued() override;
    void idle(Dialog& dialog) override;
    void problem(const std::string& message) override
    {
        scriptError(message);
        abortRun();
    }
    bool aborted() const override
    {
        return aborted_;
    }
    bool userDriven() const override
    {
        return userDriven_;
    }
    // The face's and the scripted user's (one function for both seams).
    DialogItem* item(const Dialog& dialog, int32_t number) const override;
    std::vector<MenuLine> menu() const override
    {
        return menuLines();
    }
    std::vector<std::string> hostLines() const override;
    std::string modulePath() const override
    {
        return modulePath_;
    }
    void inspect(const std::string& name, void* window) override;

    // ---- what the scripted user asks of the host (core/modal.cpp, core/runs.cpp) ----
    DialogFace& face() override
    {
        return *face_;
    }
    Dialog* innermost() const override;
    bool chooseCommand(const std::string& nameOrLabel, std::string& error) override;
    void userEvent(int32_t dialog, int32_t item, int32_t modifiers) override;
    void queueAnswer(std::optional<std::string> answer) override
    {
        answers_.push_back(std::move(answer));
    }
    const std::vector<std::string>& alertsShown() const override
    {
        return alerts;
    }
    void print(const std::string& text) override;
    bool servesQueue() const override
    {
        return queue_->servedThroughInterface();
    }
    bool post(uint32_t id, std::string& why) override
    {
        return queue_->post(id, why);
    }
    void scriptError(const std::string& message) override;
    void abortRun() override;

    // Tells every watch of the run: each(watch).
    template <typename F> void tell(F&& each)
    {
        for (RunWatch* w : watches_)
            each(*w);
    }
    // Runs print with what every watch keeps on the terminal out of its way.
    void aroundOutput(const std::function<void()>& print, size_t watch = 0);

    // ---- helpers of the operations ----
    char* newString(std::string_view text);
    TvParamList* newParamList(const std::vector<ParamEntry>& entries);
    template <size_t N>
    TvParamList* defaultList(Call& call, const std::array<DefaultParam, N>& table);
    Dialog* openDialog(TvHostId id) const;
    DialogItem* itemOf(TvHostId dialog, TvHostId item) const;
    void addFault(std::string text);
    void closeDocument(Document& document);
    bool ask(const std::string& question);
    std::string openDocument(const std::string& path, const ParamSnapshot& params,
                             TvHostId& document, bool byUser = false);
    // The open document of that platform path, or of another name of the same file; 0.
    TvHostId openAt(const std::string& platformPath) const;
    bool saveDocument(Document& document, const std::string& path, const ParamSnapshot& params,
                      std::string& outcome);
    void setReturned(TvParamList** returned, const std::vector<ParamEntry>& entries);

    // ---- loading, modal runs and runs (loading.cpp, modal.cpp, runs.cpp) ----
    void buildMenu();
    int32_t runModal(Dialog& dialog, int32_t number);
    void scriptEnded(const Dialog& dialog);
    bool sendEvent(Dialog& dialog, int32_t item, int32_t modifiers);
    void endOfRunChecks();
    void shown(const DialogItem& item, const std::string& text);

    // ---- HostImpl's own working state: only its member functions use it ----
    std::unique_ptr<DialogFace> face_;
    std::unique_ptr<platform::Library> library_;
    std::unique_ptr<platform::ActionQueue> queue_;
    TvHostInterface interface_{};
    TvClientCallbacks callbacks_{};
    bool registered_ = false;
    bool loaded_ = false;
    RunDriver* driver_ = nullptr;    // the scripted user (Host sets it)
    std::vector<RunWatch*> watches_; // told of every run: the driver, the module's watch

    struct EventFrame {
        TvHostId dialog;
        bool keepOpen;
    };
    std::vector<EventFrame> events_;
    std::deque<std::optional<std::string>> answers_; // null: cancel
    std::set<TvHostId> closeFaulted_; // ids whose CloseObject an injected fault failed
    std::map<int32_t, std::string> switches_;
    std::vector<std::string> recentFiles_;
    std::string lastDocumentPath_;               // the platform path of the document opened last
    std::string modulePath_;                     // the module loaded
    std::map<std::string, TvHostId> openByPath_; // open documents by platform path

    // The current run.
    bool aborted_ = false;
    bool userDriven_ = false;
    int pumps_ = 0;
    bool lastPeekEmpty_ = true;
};

} // namespace hostsim
