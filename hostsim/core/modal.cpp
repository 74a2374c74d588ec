// Modal runs of the module's dialogs, and what the dialogs' face asks of the host.
#include "hostsim/core/host_impl.h"

namespace hostsim {

// Records the run and the item texts at its start, then hands control to the face until the dialog
// closes. The result is 1 on both paths, so it does not tell a real run from one closed at once.
int32_t HostImpl::runModal(Dialog& dialog, int32_t number)
{
    {
        // This reference ends with the block: the module may open more dialogs during the run
        // below, and no reference into dialogs should be held across that.
        DialogRecord& record = dialogs[dialog.record];
        record.runs.push_back(number);
        std::map<int32_t, std::string> texts;
        for (const TvHostId id : dialog.items) {
            const DialogItem* item = objects.find<DialogItem>(id);
            texts[item->number] = item->text;
        }
        record.textsAtRun.push_back(std::move(texts));
        tell([&](RunWatch& w) { w.modalRunStarting(dialog, number, record.textsAtRun.back()); });
    }
    // The run is already recorded and announced here, but modalRunEnded is not sent. An aborted
    // run closes its dialogs silently; only a dialog outside a run adds a script error.
    if (!running || aborted_) {
        // No scripted user is there to act: the dialog closes at once.
        if (!running)
            scriptError("dialog " + std::to_string(number) + " (" + Quote(dialog.resource) +
                        ") opened outside a run; closed at once");
        return 1;
    }
    // Both fields and the stack entry must be set before the face runs, because userEvent() finds
    // its target by innermost() and the dialog number. A nested run pushes and pops its own id, so
    // this dialog is innermost again afterwards.
    dialog.running = true;
    dialog.number = number;
    modalStack.push_back(dialog.id());
    face_->runModal(dialog);
    dialog.running = false;
    modalStack.pop_back();
    tell([&](RunWatch& w) { w.modalRunEnded(dialog); });
    return 1;
}

// Null when no modal run is active, or when the id on top no longer names a live dialog.
Dialog* HostImpl::innermost() const
{
    return modalStack.empty() ? nullptr : objects.find<Dialog>(modalStack.back());
}

// Calls the module with a fresh entry on events_. keepOpen starts false, so the dialog closes
// unless that entry is changed during the callback.
bool HostImpl::sendEvent(Dialog& dialog, int32_t item, int32_t modifiers)
{
    // The trace shows each event with its nesting depth: 1 for an event of the host's modal
    // loop, 2 for one that the module's pump delivered during it, and so on.
    if (options.keepTrace)
        trace.push_back("DialogEvent(" + std::to_string(dialog.number) + ", " +
                        std::to_string(item) + ", " + std::to_string(modifiers) + ") depth " +
                        std::to_string(events_.size() + 1));
    events_.push_back({dialog.id(), false});
    callbacks_.DialogEvent(dialog.number, item, modifiers);
    // Events nested inside the callback have popped their own entries by now, so the last one is
    // this event's again.
    const bool keepOpen = events_.back().keepOpen;
    events_.pop_back();
    if (!keepOpen)
        dialog.running = false; // the host closes it, and its modal run returns
    return true;
}

// The item's dialog must still be in the object table. Watches are told of the text even when no
// history is kept.
void HostImpl::shown(const DialogItem& item, const std::string& text)
{
    const Dialog* d = objects.find<Dialog>(item.dialog);
    if (options.keepHistory)
        dialogs[d->record].texts[item.number].push_back(text);
    tell([&](RunWatch& w) { w.itemShown(*d, item, text); });
}

void HostImpl::dialogEvent(Dialog& dialog, int32_t item, int32_t modifiers)
{
    sendEvent(dialog, item, modifiers);
}

void HostImpl::menuCommand(int32_t command)
{
    callbacks_.Command(command);
}

bool HostImpl::deliverQueued()
{
    return queue_->deliverOne();
}

void HostImpl::idle(Dialog& dialog)
{
    // A step that returns false means the script has nothing left, and the dialog is passed on to
    // be dealt with as such.
    if (!driver_->step())
        scriptEnded(dialog);
}

DialogItem* HostImpl::item(const Dialog& dialog, int32_t number) const
{
    // Numbers count from 0. The negative test comes first because the cast would turn -1 into a
    // huge index.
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
    // The last command with a nonzero number wins. The commands made by buildMenu() keep number 0
    // and are passed over, so a menu of "Print" (0) and "Tool" (7) names "Tool".
    for (const MenuLine& line : menuLines()) {
        if (!line.separator && line.command != 0)
            command = "\"" + line.label + "\"";
    }
    lines.push_back("Module: " + modulePath_ + " (Utilities > " + command + ")");
    if (!options.samples.empty())
        lines.push_back("Sample documents: " + options.samples);
    for (const RunWatch* w : watches_) {
        for (std::string& line : w->hostLines())
            lines.push_back(std::move(line));
    }
    return lines;
}

// ---- what the scripted user asks of the host ----------------------------------------------

bool HostImpl::chooseCommand(const std::string& nameOrLabel, std::string& error)
{
    const Command* command = nullptr;
    // Walks the serials from 1 up to the last one issued. A destroyed command gives null and is
    // skipped rather than ending the search. With several matches, the oldest command is taken.
    for (TvHostId id = MakeId(ObjectType::Command, 1); objects.issued(id); ++id) {
        const Command* c = objects.find<Command>(id);
        if (c != nullptr && (c->name == nameOrLabel || c->label == nameOrLabel)) {
            command = c;
            break;
        }
    }
    if (command == nullptr) {
        error = "no menu command has that name or label";
        return false;
    }
    // Choosing one of the host's own commands succeeds without any effect.
    if (command->module)
        face_->chooseCommand(command->number);
    return true;
}

// An event for the innermost dialog takes the normal path and can close it. Any other number still
// reaches the module, but under an entry with dialog id 0 whose keepOpen is discarded, so no
// dialog closes and no trace line is written.
void HostImpl::userEvent(int32_t number, int32_t item, int32_t modifiers)
{
    if (Dialog* dialog = innermost(); dialog != nullptr && dialog->number == number) {
        sendEvent(*dialog, item, modifiers);
        return;
    }
    events_.push_back({0, false});
    callbacks_.DialogEvent(number, item, modifiers);
    events_.pop_back();
}

// Nests the watches by recursion. Started at 0 with two watches, watch 0 wraps watch 1, which
// wraps print. Each watch decides when its inner function runs, so one that does not call it holds
// the output back.
void HostImpl::aroundOutput(const std::function<void()>& print, size_t watch)
{
    if (watch == watches_.size())
        print();
    else
        watches_[watch]->aroundOutput([&] { aroundOutput(print, watch + 1); });
}

} // namespace hostsim
