// Loading the module, modal runs and the scripted user.
#include <algorithm>
#include <fstream>

#include "hostsim/host_impl.h"

namespace hostsim {

namespace {

// Recovers the host object from the opaque pointer that an interface call carries. The cast is
// valid because the constructor stores this in interface_.host, and the interface lambdas pass
// that pointer back.
HostImpl& H(void* host)
{
    return *static_cast<HostImpl*>(host);
}

// The module keeps its one connection to the host in global state.
int gLoadedHosts = 0;

bool IsConverterDialog(const std::string& resource)
{
    return EqualsIgnoreCase(resource, "choose");
}

} // namespace

// ---- the progress line --------------------------------------------------------------------

void ProgressLine::set(int32_t item, const std::string& text)
{
    // A null stream means the progress line is switched off, which the constructor does when
    // options.showProgress is false.
    if (err_ == nullptr)
        return;
    // Items 9, 11 and 13 each own one part of the line. Text for another item leaves the line as
    // it is, without a redraw.
    if (item == 9)
        status_ = text;
    else if (item == 11)
        folder_ = text;
    else if (item == 13)
        document_ = text;
    else
        return;
    // Clearing erases only what the terminal shows. The three stored parts keep their texts.
    if (item == 9 && text == "Idle")
        clear();
    else
        draw();
}

void ProgressLine::draw(bool force)
{
    // A terminal shows no more than some twenty updates a second anyway.
    const auto now = std::chrono::steady_clock::now();
    // An update skipped here is not lost, since its text is already stored and the next draw
    // includes it. After a draw at 0 ms, one at 30 ms is skipped and one at 60 ms shows both
    // changes. After clear(), shown_ is false, so the next draw comes out at once.
    if (!force && shown_ && now - lastDraw_ < std::chrono::milliseconds(50))
        return;
    lastDraw_ = now;
    constexpr size_t kWidth = 100; // wider lines wrap, and \r then no longer rewrites them
    std::string line = status_;
    for (const std::string* part : {&folder_, &document_}) {
        if (!part->empty())
            line += "  " + *part;
    }
    // A newline, carriage return or escape inside a text would move the cursor and spoil the
    // rewriting of the line. The cast keeps bytes from 0x80 up, as in UTF-8, from comparing as
    // negative where char is signed and being blanked too.
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    // Keeps 97 bytes and adds three dots, which makes exactly 100. The width is counted in bytes,
    // not in characters.
    if (line.size() > kWidth)
        line = line.substr(0, kWidth - 3) + "...";
    *err_ << "\r\033[K" << line << std::flush;
    shown_ = true;
}

void ProgressLine::clear()
{
    if (err_ != nullptr && shown_)
        *err_ << "\r\033[K" << std::flush;
    shown_ = false;
}

// ---- construction and loading -------------------------------------------------------------

HostImpl::HostImpl(HostOptions opts) : options(std::move(opts))
{
    // The module receives the address of interface_ and, inside it, the address of this object, so
    // the host must not move while a module is loaded.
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
    // The answer "cancel" becomes an empty optional, so this list cannot express the literal text
    // "cancel". A scripted answer has a separate flag for cancelling and has no such limit.
    for (const std::string& a : options.answers)
        answers_.push_back(a == "cancel" ? std::nullopt : std::optional<std::string>(a));
    progress_.enable(options.showProgress ? options.err : nullptr);
    // The face can come back null, as where the GUI is not available. The constructor lets that
    // pass, and load() turns it into an error before anything uses the face.
    face_ = options.gui ? MakeWin32Face(*this) : MakeHeadlessFace(*this);
}

HostImpl::~HostImpl()
{
    unload();
}

// Creates Separator1 to Separator9 first, even when there is no menu, so that names in the
// configured item list can resolve to them. A name that matches no separator becomes a new
// command, with that name as its label.
void HostImpl::buildMenu()
{
    for (int n = 1; n <= 9; n++) {
        Separator* s = objects.create<Separator>();
        s->name = "Separator" + std::to_string(n);
    }
    if (!options.menu.exists)
        return;
    Menu* menu = objects.create<Menu>();
    menu->name = "UtilitiesMenu";
    utilitiesMenu = menu->id();
    for (const std::string& name : options.menu.items) {
        if (const Separator* s = objects.findNamed<Separator>(name)) {
            // A separator can stand in the menu once, so a repeated name is ignored. A repeated
            // command name, by contrast, creates a second command.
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

// Opens the library, connects the module, runs its initialization and opens the user's documents,
// in that order. On failure it returns false with the reason in loadError, having undone what it
// had set up.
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
    // Checked before the library is opened, because a second host in the same process would share
    // the module's global connection with the first.
    if (gLoadedHosts > 0) {
        loadError = "another Host holds a module in this process";
        return false;
    }
    const std::string path = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    std::string why;
    library_ = platform::Library::Open(path, why);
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
    // The queue and the menu exist before the entry point runs, because the module already has the
    // interface during that call and can use the host through it.
    queue_ = platform::ActionQueue::Create([this](uint32_t id) { performPosted(id); });
    buildMenu();
    ++gLoadedHosts;
    // Set before the module is called, so that unload() on the failure path below does its work.
    // With loaded_ still false it would return at once and leave the library open and gLoadedHosts
    // raised.
    loaded_ = true;
    const int32_t connected = init(library_->handle(), &interface_, nullptr, nullptr);
    // A zero result is not enough. The module must also have registered during the call, since the
    // callbacks used later come from that registration.
    if (connected != 0 || !registered_) {
        loadError = connected != 0 ? "F_ApiClientInit returned " + std::to_string(connected)
                                   : "the module did not register";
        unload();
        return false;
    }
    // These faults travel through the module's own test hooks, so they can be set only once it has
    // registered. Setting them before Initialize lets them take effect during it.
    for (const KitFault& k : options.kitFaults)
        setKitFault(k.kind, k.n);
    exitStatus = kExitOk;
    if (options.initializeCode) {
        // Faults found during initialization are counted from here. They change exitStatus, but
        // loading still succeeds and the module stays loaded.
        const size_t faultsBefore = faults.size();
        callbacks_.Initialize(*options.initializeCode);
        endOfRunChecks();
        if (faults.size() > faultsBefore)
            exitStatus = kExitModuleFault;
    }
    for (const std::string& path : options.userDocuments) {
        std::string why;
        // One document that does not open undoes the whole load, so the caller never gets a host
        // with part of its documents.
        if (!userOpen(path, why)) {
            loadError = "the user cannot open " + Quote(path) + ": " + why;
            unload();
            return false;
        }
    }
    return true;
}

// Does nothing when no module is loaded, so an explicit call followed by the destructor is
// harmless. After a failed connection it also runs without a registration, and then skips Quit.
void HostImpl::unload()
{
    if (!loaded_)
        return;
    if (registered_ && callbacks_.Quit != nullptr)
        callbacks_.Quit();
    // Written after Quit so that trace lines added during that callback reach the file.
    writeTrace();
    registered_ = false;
    // The queue goes while the module's code is still mapped. The library is released after it,
    // once Quit has returned and registered_ is false, so testHooks() no longer reaches into the
    // module.
    queue_.reset();
    library_.reset();
    loaded_ = false;
    --gLoadedHosts;
}

void HostImpl::writeTrace() const
{
    if (options.tracePath.empty())
        return;
    // Truncates and writes the whole trace again each time, so the file after unload() replaces
    // the one from the last run. Lines dropped by clearRecords() are then no longer in it.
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
    // A hooks table smaller than the struct known here is treated as absent, because reading its
    // later fields would run past its end.
    if (hooks == nullptr || hooks->size < sizeof(TvTestHooks))
        return nullptr;
    return hooks;
}

TvKitCounters HostImpl::kitCounters() const
{
    // Without hooks or the counter function the counters stay zero, so endOfRunChecks() then
    // reports no live kit objects.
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
    for (const TvHostId id : menu->items) {
        // Walks the ids in menu order. An id that is neither a separator nor a command gives no
        // line.
        if (const Separator* s = objects.find<Separator>(id))
            lines.push_back({true, s->name, "", 0});
        else if (const Command* c = objects.find<Command>(id))
            lines.push_back({false, c->name, c->label, c->number});
    }
    return lines;
}

// ---- runs ---------------------------------------------------------------------------------

int HostImpl::runScript(std::string_view text, bool convert, bool saveLog)
{
    if (!loaded_) {
        exitStatus = kExitUsage;
        return exitStatus;
    }
    // The lists keep entries from loading and from earlier runs, so the outcome is judged by
    // growth. Two errors before and two after mean that this run added none.
    const size_t errorsBefore = scriptErrors.size(), faultsBefore = faults.size();
    std::string why;
    auto parsed = ParseScript(text, &why);
    if (!parsed) {
        scriptError("script " + why);
        exitStatus = kExitScriptFailed;
        return exitStatus;
    }
    for (const Trigger& t : parsed->triggers) {
        // Refused before the run starts, since such a trigger could not do its work here. script_
        // has not been replaced yet, so the previous run's state is untouched.
        if (t.kind == TriggerKind::Pump && !queue_->servedThroughInterface()) {
            scriptError("line " + std::to_string(t.action.line) +
                        ": 'on pump' needs the host's own queue, which this platform lacks");
            exitStatus = kExitScriptFailed;
            return exitStatus;
        }
    }
    script_ = std::move(*parsed);
    cursor_ = 0;
    runCalls_.clear();
    countCache_ = {};
    pumps_ = 0;
    lastPeekEmpty_ = true;
    running_ = true;
    aborted_ = false;
    modalRunsOf1_ = 0;
    modalRunsOf3_ = 0;
    resultsAsked_ = false;
    alertsInResults_ = 0;
    face_->beginRun();
    // Posted actions go before the next scripted one. With two waiting and the cursor at 3, both
    // are delivered first and then action 3 is performed. One step is taken at a time so that an
    // abort is noticed between steps.
    while (!aborted_) {
        if (queue_->deliverOne())
            continue;
        if (cursor_ >= script_.actions.size())
            break;
        // The cursor moves on before the action is performed. The action can open a modal dialog,
        // whose loop takes further actions through performScripted() with the same cursor, and
        // would otherwise repeat this one.
        performNext(script_.actions[cursor_++]);
    }
    queue_->drain(); // only after an abort can actions still wait
    if (!aborted_) {
        // Taken from the queue by the module's pump but never dispatched.
        for (const auto& [id, action] : posted_)
            scriptError("line " + std::to_string(action.line) + ": " + Describe(action) +
                        ": posted, but the module never dispatched it");
    }
    posted_.clear();
    running_ = false;
    progress_.clear();
    endOfRunChecks();
    writeTrace();
    // Taken after endOfRunChecks(), so that leaks and dialogs left open count as faults of this
    // run.
    const bool faulted = faults.size() > faultsBefore;
    // The first matching case wins. A conversion that never opened dialog 1 is a refusal even if
    // the script also failed, unless there were faults. After that, script errors outrank faults.
    // A conversion without either, with resultsAsked_ set but no modal run of dialog 3, ends as
    // kExitNoResults.
    if (convert && modalRunsOf1_ == 0 && !faulted)
        exitStatus = kExitRefused; // the scripted actions failed because no dialog opened
    else if (scriptErrors.size() > errorsBefore)
        exitStatus = kExitScriptFailed;
    else if (faulted)
        exitStatus = kExitModuleFault;
    else if (!convert)
        exitStatus = kExitOk;
    else if (!resultsAsked_)
        exitStatus = kExitRefused;
    else if (modalRunsOf3_ == 0)
        exitStatus = kExitNoResults;
    else if (saveLog && alertsInResults_ > 0)
        exitStatus = kExitLogNotSaved;
    else
        exitStatus = kExitOk;
    return exitStatus;
}

// Records what is still held as faults and releases none of it. Something that stays held is
// therefore reported again by the next run's check.
void HostImpl::endOfRunChecks()
{
    if (!allocations.empty()) {
        size_t lists = 0;
        // Whatever is not a parameter list is counted as a string. Five allocations with two lists
        // are reported as three strings and two parameter lists.
        for (const auto& [memory, owner] : allocations)
            lists += std::holds_alternative<std::unique_ptr<HostParamList>>(owner) ? 1 : 0;
        addFault(std::to_string(allocations.size()) + " host allocations never released (" +
                 std::to_string(allocations.size() - lists) + " strings, " + std::to_string(lists) +
                 " parameter lists)");
    }
    for (const auto& [path, id] : openByPath_) {
        // The user's documents are the user's to close.
        const Document* document = objects.find<Document>(id);
        // A document that is open by path but no longer found as an object is reported too. An id
        // in closeFaulted_ is exempt, both here and for the dialogs below.
        if ((document == nullptr || !document->byUser) && closeFaulted_.count(id) == 0)
            addFault("document " + Quote(path) + " (" + std::to_string(id) + ") left open");
    }
    for (const DialogRecord& d : dialogs) {
        if (!d.closed && closeFaulted_.count(d.id) == 0)
            addFault("dialog " + Quote(d.resource) + " (" + std::to_string(d.id) +
                     ") never closed");
    }
    const TvKitCounters k = kitCounters();
    if (k.strings != 0 || k.paths != 0 || k.listings != 0 || k.channels != 0 || k.paramLists != 0)
        addFault("kit objects still live: strings " + std::to_string(k.strings) + ", paths " +
                 std::to_string(k.paths) + ", listings " + std::to_string(k.listings) +
                 ", channels " + std::to_string(k.channels) + ", parameter lists " +
                 std::to_string(k.paramLists));
}

void HostImpl::clearRecords()
{
    // Refused during a run, because the run compares the sizes of scriptErrors and faults with
    // those at its start. Emptying the lists midway would hide new entries.
    if (running_)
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
    // With dialog A closed and dialog B open, A loses its items and texts, but its record and
    // object stay. B's record thus keeps its index. Both records go once B is closed as well.
    for (DialogRecord& record : dialogs) {
        if (!record.closed)
            continue;
        if (Dialog* d = objects.find<Dialog>(record.id)) {
            for (const TvHostId item : d->items)
                objects.destroy(item);
            // The item ids must go together with the items. The dialog may outlive this call, and
            // a later one would otherwise destroy the same ids again.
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

void HostImpl::scriptError(const std::string& message)
{
    scriptErrors.push_back(message);
    // The message can share its stream with the progress line, so it is written through
    // progress_.around.
    if (options.err != nullptr)
        progress_.around([&] { *options.err << "hostsim: " << message << "\n"; });
}

void HostImpl::abortRun()
{
    // Only raises a flag. The loop in runScript() tests it before each step, fire() and
    // performPosted() then do nothing further, and a dialog opened later closes at once.
    aborted_ = true;
}

void HostImpl::print(const std::string& text)
{
    output.push_back(text);
    if (options.out == nullptr)
        return;
    progress_.around([&] {
        *options.out << text;
        // The recorded output keeps the text as given. Only the stream gets a missing newline, so
        // an empty text prints a blank line.
        if (text.empty() || text.back() != '\n')
            *options.out << '\n';
        options.out->flush();
    });
}

void HostImpl::shown(const DialogItem& item, const std::string& text)
{
    // The item's dialog must still exist, as its record index is used without a test.
    const Dialog* d = objects.find<Dialog>(item.dialog);
    // Appends instead of replacing, so the record holds the sequence of texts that the item has
    // shown.
    dialogs[d->record].texts[item.number].push_back(text);
    if (IsConverterDialog(d->resource) && d->running)
        progress_.set(item.number, text);
    fire(TriggerKind::Text, {}, item.number, text);
}

// ---- modal runs ---------------------------------------------------------------------------

int32_t HostImpl::runModal(Dialog& dialog, int32_t number)
{
    {
        DialogRecord& record = dialogs[dialog.record];
        record.runs.push_back(number);
        std::map<int32_t, std::string> texts;
        // Keeps the item texts as they stand when the modal run begins, one snapshot for each
        // entry in runs. Changes made during the run do not alter it.
        for (const TvHostId id : dialog.items) {
            const DialogItem* item = objects.find<DialogItem>(id);
            texts[item->number] = item->text;
        }
        record.textsAtRun.push_back(std::move(texts));
    }
    if (number == 1)
        ++modalRunsOf1_;
    if (number == 3)
        ++modalRunsOf3_;
    // The text of item 1 is kept for hostLines(). The name of a saved log belongs to an earlier
    // batch, so it is dropped here.
    if (EqualsIgnoreCase(dialog.resource, "results")) {
        const auto& texts = dialogs[dialog.record].textsAtRun.back();
        const auto it = texts.find(1);
        lastResults_ = it != texts.end() ? it->second : std::string();
        lastSavedLog_.clear();
    }
    // The run has already been counted and recorded at this point, but the dialog never reaches
    // the face or the modal stack. An aborted run gets no additional error message.
    if (!running_ || aborted_) {
        // No scripted user is there to act: the dialog closes at once.
        if (!running_)
            scriptError("dialog " + std::to_string(number) + " (" + Quote(dialog.resource) +
                        ") opened outside a run; closed at once");
        return 1;
    }
    dialog.running = true;
    dialog.number = number;
    // The dialog is innermost before the Open trigger fires. The trigger's action is only posted,
    // so when the dialog's loop delivers it, it finds this dialog as its target.
    modalStack.push_back(dialog.id());
    progress_.clear();
    fire(TriggerKind::Open, {}, number, {});
    face_->runModal(dialog);
    dialog.running = false;
    modalStack.pop_back();
    progress_.clear();
    return 1;
}

Dialog* HostImpl::innermost() const
{
    return modalStack.empty() ? nullptr : objects.find<Dialog>(modalStack.back());
}

bool HostImpl::sendEvent(Dialog& dialog, int32_t item, int32_t modifiers)
{
    // The trace shows each event with its nesting depth: 1 for an event of the host's modal
    // loop, 2 for one that the module's pump delivered during it, and so on.
    if (options.keepTrace)
        trace.push_back("DialogEvent(" + std::to_string(dialog.number) + ", " +
                        std::to_string(item) + ", " + std::to_string(modifiers) + ") depth " +
                        std::to_string(events_.size() + 1));
    // Each event in progress has its own entry, which starts as not keeping the dialog open.
    // Events nested inside the callback pop theirs before it returns, so back() is this event's
    // entry again. If keepOpen was not set meanwhile, the dialog closes.
    events_.push_back({dialog.id(), false});
    callbacks_.DialogEvent(dialog.number, item, modifiers);
    const bool keepOpen = events_.back().keepOpen;
    events_.pop_back();
    if (!keepOpen)
        dialog.running = false; // the host closes it, and its modal run returns
    return true;
}

// ---- the scripted user --------------------------------------------------------------------

void HostImpl::performNext(const Action& action)
{
    std::string error;
    // The first action that fails ends the run, since later ones would act on a state that the
    // script does not expect.
    if (!perform(action, error)) {
        scriptError("line " + std::to_string(action.line) + ": " + Describe(action) + ": " + error);
        abortRun();
    }
}

// Performs one action on the innermost modal dialog, or on the menus when none is open. Returns
// false with the reason in error, which performNext() puts into its message.
bool HostImpl::perform(const Action& action, std::string& error)
{
    auto fail = [&](std::string why) {
        error = std::move(why);
        return false;
    };
    Dialog* dialog = innermost();
    DialogItem* item = nullptr;
    // The item of the innermost modal dialog that the action names.
    auto findItem = [&]() {
        if (dialog == nullptr) {
            error = "no modal dialog is open";
            return false;
        }
        // Item numbers are positions in the dialog's list, counted from zero. A dialog with 14
        // items accepts 0 to 13.
        if (action.item < 0 || static_cast<size_t>(action.item) >= dialog->items.size()) {
            error = "dialog " + std::to_string(dialog->number) + " has no item " +
                    std::to_string(action.item);
            return false;
        }
        item = objects.find<DialogItem>(dialog->items[static_cast<size_t>(action.item)]);
        return true;
    };
    // The named item, if it is of one of the kinds and enabled.
    auto usable = [&](std::initializer_list<ItemKind> kinds, const char* what) {
        if (!findItem())
            return false;
        if (std::find(kinds.begin(), kinds.end(), item->kind) == kinds.end()) {
            error = "item " + std::to_string(action.item) + " is not " + what;
            return false;
        }
        // Asks the face, whose view of the item decides what a user could operate at this moment.
        if (!face_->enabled(*item)) {
            error = "item " + std::to_string(action.item) + " is disabled and gets no event";
            return false;
        }
        return true;
    };

    switch (action.verb) {
    case Verb::Choose: {
        if (dialog != nullptr)
            return fail("a modal dialog is open; the menus are not available");
        const Command* command = nullptr;
        // Command ids are issued in sequence from 1, so the scan ends at the first id not yet
        // issued. An id whose command is gone is skipped, and the first match by name or label
        // wins.
        for (TvHostId id = MakeId(ObjectType::Command, 1); objects.issued(id); ++id) {
            const Command* c = objects.find<Command>(id);
            if (c != nullptr && (c->name == action.text || c->label == action.text)) {
                command = c;
                break;
            }
        }
        if (command == nullptr)
            return fail("no menu command has that name or label");
        // A command not marked as the module's can still be chosen. The action succeeds and no
        // event follows.
        if (command->module)
            face_->chooseCommand(command->number);
        return true;
    }
    case Verb::Open:
        if (dialog != nullptr)
            return fail("a modal dialog is open; the menus are not available");
        return userOpen(action.text, error);
    case Verb::Type:
        if (!usable({ItemKind::TextBox}, "a text box"))
            return false;
        return face_->type(*item, action.text, error);
    case Verb::Tick:
    case Verb::Clear: {
        if (!usable({ItemKind::CheckBox}, "a check box"))
            return false;
        const int32_t want = action.verb == Verb::Tick ? 1 : 0;
        // Clicks only when the state differs. Ticking a box that is already ticked succeeds
        // without sending the module an event.
        return face_->state(*item) == want || face_->click(*dialog, *item, 0, error);
    }
    case Verb::Click:
        // Static controls send no notifications; buttons, check boxes and text boxes can.
        if (!usable({ItemKind::PushButton, ItemKind::CheckBox, ItemKind::TextBox},
                    "a button, check box or text box"))
            return false;
        return face_->click(*dialog, *item, action.value, error);
    case Verb::Key:
        if (dialog == nullptr)
            return fail("no modal dialog is open");
        // For this verb action.item holds the key, not an item number, so findItem() does not
        // apply.
        return face_->key(*dialog, action.item, error);
    case Verb::Shot:
        // The dialog may be null here and for Inspect below, so both work without an open dialog.
        return face_->shot(dialog, action.text, error);
    case Verb::Inspect:
        inspect(action.text, face_->window(dialog));
        return true;
    case Verb::Answer:
        // Joins the end of the list, behind answers still waiting from the options or from earlier
        // actions.
        answers_.push_back(action.cancel ? std::nullopt : std::optional<std::string>(action.text));
        return true;
    case Verb::Print:
        if (!findItem())
            return false;
        print(face_->text(*item));
        return true;
    case Verb::ExpectText:
        if (!findItem())
            return false;
        if (const std::string shows = face_->text(*item); shows != action.text)
            return fail("the item shows " + Quote(shows));
        return true;
    case Verb::ExpectAlert:
        if (alerts.empty())
            return fail("no alert was shown");
        // Compares the latest alert alone. An earlier alert with the expected text does not
        // satisfy the action.
        if (alerts.back() != action.text)
            return fail("the latest alert is " + Quote(alerts.back()));
        return true;
    case Verb::ExpectEnabled:
    case Verb::ExpectState: {
        if (!findItem())
            return false;
        const int32_t value = action.verb == Verb::ExpectEnabled ? (face_->enabled(*item) ? 1 : 0)
                                                                 : face_->state(*item);
        if (value != action.value)
            return fail("it is " + std::to_string(value));
        return true;
    }
    case Verb::ExpectDialog: {
        // No open dialog counts as number -1, so an action with item -1 passes exactly when none
        // is open.
        const int32_t number = dialog != nullptr ? dialog->number : -1;
        if (number != action.item)
            return fail(dialog != nullptr ? "dialog " + std::to_string(number) + " is open"
                                          : "no modal dialog is open");
        return true;
    }
    case Verb::Event:
        if (dialog != nullptr && dialog->number == action.item) {
            sendEvent(*dialog, action.value, action.extra);
        } else {
            // The event names a dialog that is not innermost, so it goes straight to the callback.
            // The entry with id 0 separates it from an outer event still in progress, and its
            // result is dropped because there is no dialog to close.
            events_.push_back({0, false});
            callbacks_.DialogEvent(action.item, action.value, action.extra);
            events_.pop_back();
        }
        return true;
    }
    return fail("unknown action");
}

// ---- what the face asks of the host -------------------------------------------------------

void HostImpl::dialogEvent(Dialog& dialog, int32_t item, int32_t modifiers)
{
    sendEvent(dialog, item, modifiers);
}

void HostImpl::menuCommand(int32_t command)
{
    callbacks_.Command(command);
}

bool HostImpl::deliverOrPerform()
{
    // Posted actions come first here too, as in runScript(). False means that nothing was waiting
    // and the script is used up.
    return queue_->deliverOne() || performScripted();
}

bool HostImpl::performScripted()
{
    if (cursor_ >= script_.actions.size())
        return false;
    performNext(script_.actions[cursor_++]);
    return true;
}

void HostImpl::scriptEnded(const Dialog& dialog)
{
    // The error is recorded before the abort, so the run ends as failed and not as a clean end.
    scriptError("the script ended while dialog " + std::to_string(dialog.number) + " (" +
                Quote(dialog.resource) + ") was open");
    abortRun();
}

DialogItem* HostImpl::item(const Dialog& dialog, int32_t number) const
{
    if (number < 0 || static_cast<size_t>(number) >= dialog.items.size())
        return nullptr;
    return objects.find<DialogItem>(dialog.items[static_cast<size_t>(number)]);
}

void HostImpl::inspect(const std::string& name, void* window)
{
    if (options.inspect)
        options.inspect(name, window);
}

std::vector<std::string> HostImpl::hostLines() const
{
    std::vector<std::string> lines;
    std::string command = "the module's command";
    for (const MenuLine& line : menuLines()) {
        // The last command with a nonzero number supplies the label. If there is none, the general
        // wording above stays.
        if (!line.separator && line.command != 0)
            command = "\"" + line.label + "\"";
    }
    lines.push_back("Module: " + modulePath_ + " (Utilities > " + command + ")");
    if (!options.samples.empty())
        lines.push_back("Sample documents: " + options.samples);
    // The summary is the log's last line but a final "Cancelled".
    std::vector<std::string> log;
    size_t start = 0;
    // Splits at newlines, and a final newline adds no empty line. "3 done\nCancelled\n" gives two
    // lines. The second is removed below, and the batch is reported as "3 done (cancelled)".
    while (start < lastResults_.size()) {
        const size_t end = lastResults_.find('\n', start);
        log.push_back(lastResults_.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? lastResults_.size() : end + 1;
    }
    const bool cancelled = !log.empty() && log.back() == "Cancelled";
    if (cancelled)
        log.pop_back();
    if (!log.empty())
        lines.push_back("Last batch: " + log.back() + (cancelled ? " (cancelled)" : ""));
    else
        lines.push_back("Last batch: none yet");
    if (!lastSavedLog_.empty())
        lines.push_back("Log saved as: " + lastSavedLog_);
    return lines;
}

int HostImpl::runUser()
{
    if (!loaded_ || !options.gui) {
        exitStatus = kExitUsage;
        return exitStatus;
    }
    const size_t errorsBefore = scriptErrors.size(), faultsBefore = faults.size();
    // An empty script has no actions and no triggers, so nothing acts beside the real user, and
    // fire() finds nothing to post.
    script_ = {};
    cursor_ = 0;
    runCalls_.clear();
    countCache_ = {};
    running_ = true;
    aborted_ = false;
    userDriven_ = true;
    face_->beginRun();
    const bool shown = face_->runUser();
    userDriven_ = false;
    running_ = false;
    endOfRunChecks();
    writeTrace();
    // A window that could not be made ended the run: an error, never a clean end.
    if (!shown)
        exitStatus = kExitUsage;
    else if (scriptErrors.size() > errorsBefore)
        exitStatus = kExitScriptFailed;
    else if (faults.size() > faultsBefore)
        exitStatus = kExitModuleFault;
    else
        exitStatus = kExitOk;
    return exitStatus;
}

void HostImpl::post(const Action& action)
{
    const uint32_t id = ++nextPost_;
    // Stored before the id is queued, because performPosted() finds the action by this id and
    // ignores an id it does not know. If queueing fails, the entry is removed again.
    posted_.emplace(id, action);
    if (!queue_->post(id)) {
        posted_.erase(id);
        scriptError("line " + std::to_string(action.line) + ": cannot post " + Describe(action));
        abortRun();
    }
}

void HostImpl::performPosted(uint32_t id)
{
    const auto it = posted_.find(id);
    if (it == posted_.end())
        return;
    // Copied and erased before it is performed. The action can run a nested loop that changes
    // posted_, and an entry left behind would be reported as never dispatched at the end of the
    // run.
    const Action action = it->second;
    posted_.erase(it);
    // After an abort, a delivered action is dropped without being performed.
    if (!aborted_)
        performNext(action);
}

// Posts the action of each trigger that the event satisfies. Posting instead of performing keeps
// the scripted user from acting in the middle of the operation that fired the trigger. A trigger
// fires at most once.
void HostImpl::fire(TriggerKind kind, std::string_view operation, int32_t number,
                    std::string_view text)
{
    if (!running_ || aborted_)
        return;
    for (Trigger& t : script_.triggers) {
        if (t.fired || t.kind != kind)
            continue;
        switch (kind) {
        case TriggerKind::Call:
            // For calls and pumps the caller supplies the running number, which is compared
            // directly. The kinds below count their own matches in seen.
            if (t.operation != operation || number != t.count)
                continue;
            break;
        case TriggerKind::Pump:
            if (number != t.count)
                continue;
            break;
        case TriggerKind::Text:
            // The order of the tests matters, since seen may grow only for the right item and a
            // matching text. With a count of 2, the first match raises seen to 1 and is passed
            // over, and the second fires.
            if (t.item != number || !t.matchesText(text) || ++t.seen != t.count)
                continue;
            break;
        case TriggerKind::Open:
            if (t.item != number || ++t.seen != t.count)
                continue;
            break;
        case TriggerKind::Alert:
            if (++t.seen != t.count)
                continue;
            break;
        }
        t.fired = true;
        post(t.action);
    }
}

} // namespace hostsim
