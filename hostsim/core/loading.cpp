// Making the host, loading and unloading the module, and what a run leaves to check.
#include <algorithm>
#include <fstream>

#include "hostsim/core/host_impl.h"

namespace hostsim {

namespace {

// Every interface operation gets back to its HostImpl through this. The pointer must be the one
// the constructor stored in the interface's host field, because a cast from void* checks nothing.
HostImpl& H(void* host)
{
    return *static_cast<HostImpl*>(host);
}

// The module keeps its one connection to the host in global state.
int gLoadedHosts = 0;

} // namespace

// Fills the function table that load() hands to the module. The table holds this object's own
// address, so the object must stay where it is while the module is loaded. The body reads options,
// not opts, which has been moved from by then.
HostImpl::HostImpl(HostOptions opts) : options(std::move(opts))
{
    TvHostInterface& i = interface_;
    i.version = TV_HOST_INTERFACE_VERSION;
    i.size = sizeof(TvHostInterface);
    i.host = this;
    // Each operation's field calls the member function of its name.
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    i.name = [] TV_HOST_PARAMETERS parameters -> result { return H(host).name arguments; };
#include "host/host_operations.def"
#undef TV_HOST_OPERATION

    activeFaults = options.faults;
    // The word "cancel" becomes an empty optional and other text is kept as it is: "yes", "cancel"
    // gives "yes", then nullopt.
    for (const std::string& a : options.answers)
        answers_.push_back(a == "cancel" ? std::nullopt : std::optional<std::string>(a));
    // The result may be null; load() then refuses to start, as a constructor has no result to
    // report it with.
    face_ = options.gui ? MakeWin32Face(*this) : MakeHeadlessFace(*this);
}

// Does nothing further if the module was already unloaded, since unload() returns at once when
// loaded_ is false.
HostImpl::~HostImpl()
{
    unload();
}

// Makes Separator1 to Separator9 even when there is no menu, then fills the menu from the
// configured names. A separator that is not listed still exists and can be found by name, but
// stands in no menu.
void HostImpl::buildMenu()
{
    for (int n = 1; n <= 9; n++) {
        Separator* s = objects.create<Separator>();
        // Assigned, then appended: GCC 12 falsely warns (-Wrestrict) on a literal + a temporary.
        s->name = "Separator";
        s->name += std::to_string(n);
    }
    if (!options.menu.exists)
        return;
    Menu* menu = objects.create<Menu>();
    menu->name = "UtilitiesMenu";
    utilitiesMenu = menu->id();
    for (const std::string& name : options.menu.items) {
        // A name that matches a separator places that separator, and only the first time. The
        // items "Separator1", "Print", "Separator1" give two entries. Other names each make a new
        // command, so a repeated command name gives two commands.
        if (const Separator* s = objects.findNamed<Separator>(name)) {
            if (std::find(menu->items.begin(), menu->items.end(), s->id()) == menu->items.end())
                menu->items.push_back(s->id());
            continue;
        }
        Command* c = objects.create<Command>();
        c->name = name;
        c->label = name;
        menu->items.push_back(c->id());
    }
}

// Goes from the cheap refusals to opening the library, making the queue and connecting. Before
// loaded_ is set, a failing step releases what it holds itself; after that, failures go through
// unload(). On false, loadError holds the reason.
bool HostImpl::load()
{
    if (loaded_) {
        loadError = "the module is already loaded";
        return false;
    }
    if (face_ == nullptr) {
        loadError = "the GUI face needs the Windows build";
        return false;
    }
    if (gLoadedHosts > 0) {
        loadError = "another Host holds a module in this process";
        return false;
    }
    const std::string path = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    std::string why;
    library_ = platform::Library::Open(path, why);
    // Stored before the null test, so the path is known after a failed open too.
    modulePath_ = path;
    if (library_ == nullptr) {
        loadError = why;
        return false;
    }
    const auto init = reinterpret_cast<TvClientInitFn>(library_->symbol("F_ApiClientInit"));
    if (init == nullptr) {
        loadError = path + " exports no F_ApiClientInit";
        library_.reset();
        return false;
    }
    // The callback looks up driver_ when an action is delivered, not here, so a driver must be in
    // place before the first delivery.
    queue_ = platform::ActionQueue::Create([this](uint32_t id) { driver_->deliver(id); });
    if (std::string why; !queue_->ready(why)) {
        // Without its queue no scripted action could reach the module's pump.
        loadError = "the host's message queue cannot be made: " + why;
        queue_.reset();
        library_.reset();
        return false;
    }
    buildMenu();
    ++gLoadedHosts;
    // The count and the flag are set before the module runs, because unload() does nothing unless
    // loaded_ is true and takes one off the count. Set later, a failed connection would not be
    // undone.
    loaded_ = true;
    const int32_t connected = init(library_->handle(), &interface_, nullptr, nullptr);
    // A zero result is not enough: registered_ must also be true by now, since the callbacks are
    // used only after registration.
    if (connected != 0 || !registered_) {
        loadError = connected != 0 ? "F_ApiClientInit returned " + std::to_string(connected)
                                   : "the module did not register";
        unload();
        return false;
    }
    // These go through the module's test hooks, which are reachable only once it is registered.
    // They are set before Initialize so that they can already act on it.
    for (const KitFault& k : options.kitFaults)
        setKitFault(k.kind, k.n);
    exitStatus = kExitOk;
    if (options.initializeCode) {
        // Only faults added by Initialize or by the checks after it count. With 2 faults before
        // and 3 after, the status becomes kExitModuleFault, yet load() goes on and can still
        // return true.
        const size_t faultsBefore = faults.size();
        callbacks_.Initialize(*options.initializeCode);
        endOfRunChecks();
        if (faults.size() > faultsBefore)
            exitStatus = kExitModuleFault;
    }
    for (const std::string& path : options.userDocuments) {
        std::string why;
        if (!userOpen(path, why)) {
            loadError = "the user cannot open " + Quote(path) + ": " + why;
            unload();
            return false;
        }
    }
    return true;
}

// Order matters here. Quit runs while the module's code is still mapped, and the trace is written
// after it so that lines added during Quit are kept. The library goes after the queue. Clearing
// registered_ stops later calls into the unloaded module through testHooks().
void HostImpl::unload()
{
    if (!loaded_)
        return;
    if (registered_ && callbacks_.Quit != nullptr)
        callbacks_.Quit();
    writeTrace();
    registered_ = false;
    queue_.reset();
    library_.reset();
    loaded_ = false;
    --gLoadedHosts;
}

void HostImpl::writeTrace() const
{
    if (options.tracePath.empty())
        return;
    // Binary mode keeps each line end a single '\n' on Windows too, and an earlier trace at this
    // path is replaced.
    std::ofstream out(options.tracePath, std::ios::binary | std::ios::trunc);
    for (const std::string& line : trace)
        out << line << '\n';
}

const TvTestHooks* HostImpl::testHooks() const
{
    if (!registered_ || callbacks_.GetExtension == nullptr)
        return nullptr;
    const auto* hooks = static_cast<const TvTestHooks*>(
        callbacks_.GetExtension(TV_TEST_HOOKS_NAME, TV_TEST_HOOKS_VERSION));
    // A table smaller than the host's own struct is refused, because reading its later fields
    // would run past its end. The table belongs to the module, so the pointer must not be kept
    // beyond unload().
    if (hooks == nullptr || hooks->size < sizeof(TvTestHooks))
        return nullptr;
    return hooks;
}

TvKitCounters HostImpl::kitCounters() const
{
    // Without hooks, or without this function among them, the counters stay zero.
    TvKitCounters c{};
    if (const TvTestHooks* hooks = testHooks(); hooks != nullptr && hooks->GetKitCounters)
        hooks->GetKitCounters(&c);
    return c;
}

void HostImpl::setKitFault(int32_t kind, int32_t n)
{
    if (const TvTestHooks* hooks = testHooks(); hooks != nullptr && hooks->SetKitFault)
        hooks->SetKitFault(kind, n);
}

std::vector<MenuLine> HostImpl::menuLines() const
{
    std::vector<MenuLine> lines;
    const Menu* menu = objects.find<Menu>(utilitiesMenu);
    if (menu == nullptr)
        return lines;
    // An id that is no longer a live separator or command is left out of the lines.
    for (const TvHostId id : menu->items) {
        if (const Separator* s = objects.find<Separator>(id))
            lines.push_back({true, s->name, "", 0});
        else if (const Command* c = objects.find<Command>(id))
            lines.push_back({false, c->name, c->label, c->number});
    }
    return lines;
}

// Adds a fault for each kind of thing still held and releases nothing. It asks the module for its
// kit counters, so it has to run before unload() for those to count.
void HostImpl::endOfRunChecks()
{
    if (!allocations.empty()) {
        size_t lists = 0;
        // The allocations that are not parameter lists are counted as strings: 5 allocations with
        // 2 lists give "3 strings, 2 parameter lists".
        for (const auto& [memory, owner] : allocations)
            lists += std::holds_alternative<std::unique_ptr<HostParamList>>(owner) ? 1 : 0;
        addFault(std::to_string(allocations.size()) + " host allocations never released (" +
                 std::to_string(allocations.size() - lists) + " strings, " + std::to_string(lists) +
                 " parameter lists)");
    }
    for (const auto& [path, id] : openByPath_) {
        // The user's documents are the user's to close.
        const Document* document = objects.find<Document>(id);
        if ((document == nullptr || !document->byUser) && closeFaulted_.count(id) == 0)
            addFault("document " + Quote(path) + " (" + std::to_string(id) + ") left open");
    }
    for (const DialogRecord& d : dialogs) {
        if (!d.closed && closeFaulted_.count(d.id) == 0)
            addFault("dialog " + Quote(d.resource) + " (" + std::to_string(d.id) +
                     ") never closed");
    }
    if (const std::string live = TvKitLiveObjects(kitCounters()); !live.empty())
        addFault("kit objects still live: " + live);
}

// Does nothing during a run, when the records are in use. Answers not yet used are dropped along
// with the records.
void HostImpl::clearRecords()
{
    if (running)
        return;
    alerts.clear();
    questions.clear();
    output.clear();
    scriptErrors.clear();
    faults.clear();
    trace.clear();
    openRecords.clear();
    saveRecords.clear();
    answers_.clear();
    // Records index the dialogs, so they go only when every dialog is closed; a closed
    // dialog that goes leaves its id issued, and a second close of it is still a fault.
    const bool allClosed =
        std::all_of(dialogs.begin(), dialogs.end(), [](const DialogRecord& d) { return d.closed; });
    // One open dialog keeps all records in place, since each Dialog holds its record's index. If
    // record 0 is closed and record 1 open, record 0 is only emptied, and index 1 stays right.
    for (DialogRecord& record : dialogs) {
        if (!record.closed)
            continue;
        if (Dialog* d = objects.find<Dialog>(record.id)) {
            for (const TvHostId item : d->items)
                objects.destroy(item);
            d->items.clear();
            if (allClosed)
                objects.destroy(record.id);
        }
        record.texts.clear();
        record.enabled.clear();
        record.states.clear();
        record.textsAtRun.clear();
    }
    if (allClosed)
        dialogs.clear();
}

} // namespace hostsim
