// The scripted user: plays a script's actions one at a time, through the dialogs' face, and
// posts a trigger's action when what it waits for happens.
#include "hostsim/user/scripted_user.h"

#include <algorithm>

#include "hostsim/formats/text_util.h"

namespace hostsim {

// ---- the run ------------------------------------------------------------------------------

bool ScriptedUser::start(Script script, std::string& why)
{
    // The whole script is checked before any member changes, so a refusal leaves the object as it
    // was, and why names the first trigger that cannot work here.
    for (const Trigger& t : script.triggers) {
        if (t.kind == TriggerKind::Pump && !host_.servesQueue()) {
            why = "line " + std::to_string(t.action.line) +
                  ": 'on pump' needs the host's own queue, which this platform lacks";
            return false;
        }
    }
    script_ = std::move(script);
    // Built from script_, since the parameter has been moved from by now. Each kind sets the bit
    // at its enum value, so kinds 0 and 2 give binary 101, and fire() can turn away the other
    // kinds with one test.
    triggerKinds_ = 0;
    for (const Trigger& t : script_.triggers)
        triggerKinds_ |= 1u << static_cast<unsigned>(t.kind);
    cursor_ = 0;
    // nextPost_ is not reset along with this map: ids keep rising from run to run, so an id left
    // over from an earlier run finds no entry in deliver().
    posted_.clear();
    playing_ = true;
    return true;
}

// False means that nothing is left to play or that no run is on. A failed action still returns
// true; its failure goes to the host through scriptError and abortRun.
bool ScriptedUser::step()
{
    if (!playing_ || cursor_ >= script_.actions.size())
        return false;
    // The cursor moves on before the action runs, so a step() made while this action is still in
    // progress takes the next one instead of repeating it.
    performNext(script_.actions[cursor_++]);
    return true;
}

void ScriptedUser::deliver(uint32_t id)
{
    const auto it = posted_.find(id);
    if (it == posted_.end())
        return;
    // Copied because the erase destroys the map's own action. The entry goes before the action
    // runs, so each post is performed at most once and finish() does not report it as undelivered.
    const Action action = it->second;
    posted_.erase(it);
    if (!host_.aborted())
        performNext(action);
}

void ScriptedUser::finish(bool aborted)
{
    // After an abort, undelivered posts are an expected consequence, so they are dropped without
    // further errors.
    if (!aborted) {
        // Taken from the queue by the module's pump but never dispatched.
        for (const auto& [id, action] : posted_)
            host_.scriptError("line " + std::to_string(action.line) + ": " + Describe(action) +
                              ": posted, but the module never dispatched it");
    }
    posted_.clear();
    script_ = {};
    triggerKinds_ = 0;
    cursor_ = 0;
    playing_ = false;
}

// ---- actions ------------------------------------------------------------------------------

void ScriptedUser::performNext(const Action& action)
{
    std::string error;
    if (!perform(action, error)) {
        host_.scriptError("line " + std::to_string(action.line) + ": " + Describe(action) + ": " +
                          error);
        host_.abortRun();
    }
}

// Performs one action and returns whether it succeeded; on failure, error holds the reason, to
// which performNext() adds the line and the action.
bool ScriptedUser::perform(const Action& action, std::string& error)
{
    auto fail = [&](std::string why) {
        error = std::move(why);
        return false;
    };
    DialogFace& face = host_.face();
    // Looked up once, before the action: a dialog that the action itself opens or closes does not
    // change which one it is aimed at.
    Dialog* dialog = host_.innermost();
    DialogItem* item = nullptr;
    // The item of the innermost modal dialog that the action names.
    auto findItem = [&]() {
        if (dialog == nullptr) {
            error = "no modal dialog is open";
            return false;
        }
        // Item numbers index the dialog's items from zero: with three items, 0 to 2 pass and 3 is
        // refused.
        if (action.item < 0 || static_cast<size_t>(action.item) >= dialog->items.size()) {
            error = "dialog " + std::to_string(dialog->number) + " has no item " +
                    std::to_string(action.item);
            return false;
        }
        item = host_.item(*dialog, action.item);
        return item != nullptr;
    };
    // The named item, if it is of one of the kinds and enabled.
    auto usable = [&](std::initializer_list<ItemKind> kinds, const char* what) {
        // Existence, then kind, then enabled state: the error names the first of these that fails,
        // and the kind test needs the item that findItem() sets.
        if (!findItem())
            return false;
        if (std::find(kinds.begin(), kinds.end(), item->kind) == kinds.end()) {
            error = "item " + std::to_string(action.item) + " is not " + what;
            return false;
        }
        if (!face.enabled(*item)) {
            error = "item " + std::to_string(action.item) + " is disabled and gets no event";
            return false;
        }
        return true;
    };

    switch (action.verb) {
    case Verb::Choose: {
        if (dialog != nullptr)
            return fail("a modal dialog is open; the menus are not available");
        return host_.chooseCommand(action.text, error);
    }
    case Verb::Open:
        if (dialog != nullptr)
            return fail("a modal dialog is open; the menus are not available");
        return host_.userOpen(action.text, error);
    case Verb::Type:
        if (!usable({ItemKind::TextBox}, "a text box"))
            return false;
        return face.type(*item, action.text, error);
    case Verb::Tick:
    case Verb::Clear: {
        if (!usable({ItemKind::CheckBox}, "a check box"))
            return false;
        const int32_t want = action.verb == Verb::Tick ? 1 : 0;
        // Tick and clear name a wanted state, not a toggle. A box already at 1 passes "tick"
        // without a click, so the module gets no event from it.
        return face.state(*item) == want || face.click(*dialog, *item, 0, error);
    }
    case Verb::Click:
        // Static controls send no notifications; buttons, check boxes and text boxes can.
        if (!usable({ItemKind::PushButton, ItemKind::CheckBox, ItemKind::TextBox},
                    "a button, check box or text box"))
            return false;
        return face.click(*dialog, *item, action.value, error);
    case Verb::Key:
        if (dialog == nullptr)
            return fail("no modal dialog is open");
        // For a key action the item field carries the key, not an item number, so it is not
        // checked against the dialog's items.
        return face.key(*dialog, action.item, error);
    case Verb::Shot:
        return face.shot(dialog, action.text, error);
    case Verb::Inspect:
        host_.inspect(action.text, face.window(dialog));
        return true;
    case Verb::Answer:
        // The answer is only queued here, so a script gives it before the click that asks for it,
        // as ConvertScript() does for the log. A cancel is nullopt, which keeps it distinct from
        // an empty answer.
        host_.queueAnswer(action.cancel ? std::nullopt : std::optional<std::string>(action.text));
        return true;
    case Verb::Print:
        // Reading needs only that the item exists, so static and disabled items can be printed
        // too; the expectations below follow the same rule.
        if (!findItem())
            return false;
        host_.print(face.text(*item));
        return true;
    case Verb::ExpectText:
        if (!findItem())
            return false;
        if (const std::string shows = face.text(*item); shows != action.text)
            return fail("the item shows " + Quote(shows));
        return true;
    case Verb::ExpectAlert:
        // Only the latest alert counts: after alerts A and B, expecting A fails. The empty test
        // must come first, as back() needs an element.
        if (const auto& alerts = host_.alertsShown(); alerts.empty())
            return fail("no alert was shown");
        else if (alerts.back() != action.text)
            return fail("the latest alert is " + Quote(alerts.back()));
        return true;
    case Verb::ExpectEnabled:
    case Verb::ExpectState: {
        if (!findItem())
            return false;
        const int32_t value =
            action.verb == Verb::ExpectEnabled ? (face.enabled(*item) ? 1 : 0) : face.state(*item);
        if (value != action.value)
            return fail("it is " + std::to_string(value));
        return true;
    }
    case Verb::ExpectDialog: {
        // With no modal dialog the number is -1, so an expectation of -1 passes exactly when none
        // is open.
        const int32_t number = dialog != nullptr ? dialog->number : -1;
        if (number != action.item)
            return fail(dialog != nullptr ? "dialog " + std::to_string(number) + " is open"
                                          : "no modal dialog is open");
        return true;
    }
    case Verb::Event:
        host_.userEvent(action.item, action.value, action.extra);
        return true;
    }
    return fail("unknown action");
}

// ---- triggers -----------------------------------------------------------------------------

void ScriptedUser::operationCalled(std::string_view operation, int n)
{
    fire(TriggerKind::Call, operation, n, {});
}

void ScriptedUser::pumped(int n)
{
    fire(TriggerKind::Pump, {}, n, {});
}

void ScriptedUser::modalRunStarting(const Dialog&, int32_t number,
                                    const std::map<int32_t, std::string>&)
{
    fire(TriggerKind::Open, {}, number, {});
}

void ScriptedUser::itemShown(const Dialog&, const DialogItem& item, const std::string& text)
{
    fire(TriggerKind::Text, {}, item.number, text);
}

void ScriptedUser::alertShown(const Dialog*, const std::string& message)
{
    // The message is passed on, but fire() counts alerts whatever their text.
    fire(TriggerKind::Alert, {}, 0, message);
}

void ScriptedUser::post(const Action& action)
{
    const uint32_t id = ++nextPost_;
    // Stored before the host is asked, so the id can already be resolved if delivery comes at
    // once. A refused post is taken out again, or it would linger as one never dispatched.
    posted_.emplace(id, action);
    if (std::string why; !host_.post(id, why)) {
        posted_.erase(id);
        host_.scriptError("line " + std::to_string(action.line) + ": cannot post " +
                          Describe(action) + (why.empty() ? "" : ": " + why));
        host_.abortRun();
    }
}

void ScriptedUser::fire(TriggerKind kind, std::string_view operation, int32_t number,
                        std::string_view text)
{
    if ((triggerKinds_ & (1u << static_cast<unsigned>(kind))) == 0 || !playing_ || host_.aborted())
        return;
    // By reference, since seen and fired must persist between events. One event can fire several
    // triggers, in script order.
    for (Trigger& t : script_.triggers) {
        if (t.fired || t.kind != kind)
            continue;
        switch (kind) {
        case TriggerKind::Call:
            // The caller supplies the running number for calls and pumps, so it is compared
            // directly; the kinds below keep their own tally in seen.
            if (t.operation != operation || number != t.count)
                continue;
            break;
        case TriggerKind::Pump:
            if (number != t.count)
                continue;
            break;
        case TriggerKind::Text:
            // The tests run left to right, so seen grows only when item and text both match. With
            // a count of 2, a match, a non-match and a match fire on the third event.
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
        // Marked before posting, so an event raised during the post cannot fire the same trigger
        // again.
        t.fired = true;
        post(t.action);
    }
}

} // namespace hostsim
