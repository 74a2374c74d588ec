// The scripted user: a run of a script, each action carried out through the face, and the
// triggers that post an action when something observable happens.
#include <algorithm>

#include "hostsim/core/host_impl.h"

namespace hostsim {

int HostImpl::runScript(std::string_view text)
{
    runFaulted = false;
    if (!loaded_) {
        exitStatus = kExitUsage;
        return exitStatus;
    }
    const size_t errorsBefore = scriptErrors.size(), faultsBefore = faults.size();
    std::string why;
    auto parsed = ParseScript(text, &why);
    if (!parsed) {
        scriptError("script " + why);
        exitStatus = kExitScriptFailed;
        return exitStatus;
    }
    for (const Trigger& t : parsed->triggers) {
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
    watch_->runStarted();
    face_->beginRun();
    while (!aborted_) {
        if (queue_->deliverOne())
            continue;
        if (cursor_ >= script_.actions.size())
            break;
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
    watch_->runEnded();
    endOfRunChecks();
    writeTrace();
    runFaulted = faults.size() > faultsBefore;
    if (scriptErrors.size() > errorsBefore)
        exitStatus = kExitScriptFailed;
    else if (runFaulted)
        exitStatus = kExitModuleFault;
    else
        exitStatus = kExitOk;
    return exitStatus;
}

void HostImpl::scriptError(const std::string& message)
{
    scriptErrors.push_back(message);
    if (options.err != nullptr)
        watch_->aroundOutput([&] { *options.err << "hostsim: " << message << "\n"; });
}

void HostImpl::abortRun()
{
    aborted_ = true;
}

void HostImpl::print(const std::string& text)
{
    output.push_back(text);
    if (options.out == nullptr)
        return;
    watch_->aroundOutput([&] {
        *options.out << text;
        if (text.empty() || text.back() != '\n')
            *options.out << '\n';
        options.out->flush();
    });
}

void HostImpl::performNext(const Action& action)
{
    std::string error;
    if (!perform(action, error)) {
        scriptError("line " + std::to_string(action.line) + ": " + Describe(action) + ": " + error);
        abortRun();
    }
}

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
        for (TvHostId id = MakeId(ObjectType::Command, 1); objects.issued(id); ++id) {
            const Command* c = objects.find<Command>(id);
            if (c != nullptr && (c->name == action.text || c->label == action.text)) {
                command = c;
                break;
            }
        }
        if (command == nullptr)
            return fail("no menu command has that name or label");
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
        return face_->key(*dialog, action.item, error);
    case Verb::Shot:
        return face_->shot(dialog, action.text, error);
    case Verb::Inspect:
        inspect(action.text, face_->window(dialog));
        return true;
    case Verb::Answer:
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
            events_.push_back({0, false});
            callbacks_.DialogEvent(action.item, action.value, action.extra);
            events_.pop_back();
        }
        return true;
    }
    return fail("unknown action");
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
    scriptError("the script ended while dialog " + std::to_string(dialog.number) + " (" +
                Quote(dialog.resource) + ") was open");
    abortRun();
}

void HostImpl::post(const Action& action)
{
    const uint32_t id = ++nextPost_;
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
    const Action action = it->second;
    posted_.erase(it);
    if (!aborted_)
        performNext(action);
}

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
            if (t.operation != operation || number != t.count)
                continue;
            break;
        case TriggerKind::Pump:
            if (number != t.count)
                continue;
            break;
        case TriggerKind::Text:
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
