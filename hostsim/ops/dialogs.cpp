// The host operations on dialogs: opening one from the module's resources, its modal run,
// its items, closing objects and the result of a dialog event.
#include <cstring>

#include "hostsim/core/host_impl.h"

namespace hostsim {

// CloseObject marks a dialog closed but leaves it in the object table, so finding the id is not
// enough: a closed dialog gives null just as an unknown id does.
Dialog* HostImpl::openDialog(TvHostId id) const
{
    Dialog* d = objects.find<Dialog>(id);
    return d != nullptr && !d->closed ? d : nullptr;
}

// Closing a dialog leaves its items in the table too, so the dialog is checked first; an item of
// another dialog also gives null.
DialogItem* HostImpl::itemOf(TvHostId dialog, TvHostId item) const
{
    if (openDialog(dialog) == nullptr)
        return nullptr;
    DialogItem* i = objects.find<DialogItem>(item);
    return i != nullptr && i->dialog == dialog ? i : nullptr;
}

// Both resources are fetched, parsed and laid out before any object is created, so a bad resource
// returns 0 with nothing to undo.
TvHostId HostImpl::OpenDialogResource(int32_t kind, const char* name)
{
    Call call(*this, __func__);
    call.args(kind, name);
    // Told ahead of the checks below, so a run's watcher also hears of requests that are then
    // refused.
    if (running && name != nullptr)
        tell([&](RunWatch& w) { w.dialogResourceAsked(name); });
    constexpr TvHostId none = 0;
    if (call.faulted())
        return call.result(none);
    if (kind != TV_RESOURCE_KIND_DIALOG || name == nullptr)
        return call.result(none, "not a dialog resource");
    if (!registered_ || callbacks_.GetResource == nullptr)
        return call.result(none, "the module serves no resources");
    constexpr int32_t kMaxResource = 1 << 16;
    // Asks the module twice: with a null buffer for the size, then with a buffer of that size to
    // fill. A negative size means no resource, and 65536 bytes is the largest accepted.
    auto fetch = [&](int32_t type, std::vector<uint8_t>& bytes, std::string& why) {
        const int32_t size = callbacks_.GetResource(type, name, nullptr, 0);
        if (size < 0 || size > kMaxResource) {
            why = size < 0 ? "no resource of type " + std::to_string(type)
                           : "resource of type " + std::to_string(type) + " too large";
            return false;
        }
        bytes.assign(static_cast<size_t>(size), 0);
        // An empty resource skips the second call and goes to the parser as zero bytes. Any other
        // count than the first answer fails, so a half-filled buffer is never parsed.
        if (size > 0 && callbacks_.GetResource(type, name, bytes.data(), size) != size) {
            why = "resource of type " + std::to_string(type) + " changed size";
            return false;
        }
        return true;
    };
    std::vector<uint8_t> templateBytes, companionBytes;
    std::string why;
    if (!fetch(TV_RESOURCE_TYPE_DIALOG, templateBytes, why) ||
        !fetch(TV_RESOURCE_TYPE_COMPANION, companionBytes, why))
        return call.result(none, why);
    const auto tmpl = ParseDialogTemplate(templateBytes, &why);
    if (!tmpl)
        return call.result(none, "template: " + why);
    const auto companion = ParseCompanionData(companionBytes, &why);
    if (!companion)
        return call.result(none, "companion data: " + why);
    const auto layouts = BuildDialogItems(*tmpl, *companion, &why);
    if (!layouts)
        return call.result(none, why);

    Dialog* dialog = objects.create<Dialog>();
    if (dialog == nullptr)
        return call.result(none, "out of ids");
    dialog->resource = name;
    dialog->templateBytes = std::move(templateBytes);
    dialog->defaultItem = companion->words[2];
    // Items are stored in layout order, which is the order GetDialogItem indexes.
    for (const DialogItemSpec& layout : *layouts) {
        DialogItem* item = objects.create<DialogItem>();
        if (item == nullptr) {
            // Undoes a partial dialog: if the third item gets no id, the two already listed are
            // destroyed, then the dialog itself.
            for (const TvHostId id : dialog->items)
                objects.destroy(id);
            objects.destroy(dialog->id());
            return call.result(none, "out of ids");
        }
        item->dialog = dialog->id();
        item->number = layout.number;
        item->kind = layout.kind;
        item->text = layout.text;
        item->enabled = layout.enabled;
        item->state = 0; // check boxes start unticked
        dialog->items.push_back(item->id());
    }
    // Taken before the push_back below, so it is the index of the new record: 0 for the first
    // dialog. CloseObject uses it later, so records must keep their positions.
    dialog->record = dialogs.size();
    DialogRecord record;
    record.id = dialog->id();
    record.resource = name;
    dialogs.push_back(std::move(record));
    return call.result(dialog->id());
}

int32_t HostImpl::RunModalDialog(int32_t number, TvHostId dialog)
{
    Call call(*this, __func__);
    call.args(number, dialog);
    Dialog* d = call.faulted() ? nullptr : openDialog(dialog);
    if (d == nullptr)
        return call.result(0);
    // One dialog cannot have two modal runs at once, so a nested call for it returns 0.
    if (d->running)
        return call.result(0, "already running");
    return call.result(runModal(*d, number));
}

TvHostId HostImpl::GetDialogItem(TvHostId dialog, int32_t item)
{
    Call call(*this, __func__);
    call.args(dialog, item);
    const Dialog* d = call.faulted() ? nullptr : openDialog(dialog);
    // The item is a zero-based position: with three items, 0 to 2 give an id and 3 gives 0.
    if (d == nullptr || item < 0 || static_cast<size_t>(item) >= d->items.size())
        return call.result(TvHostId{0});
    return call.result(d->items[static_cast<size_t>(item)]);
}

// A dialog is only marked closed, while a document is destroyed through closeDocument. Closing
// either twice is a fault, as is an id the host never issued.
int32_t HostImpl::CloseObject(TvHostId object, int32_t flags)
{
    Call call(*this, __func__);
    call.args(object, flags);
    if (call.faulted()) {
        // The object stays open after a faulted call; its id is noted here.
        closeFaulted_.insert(object);
        return call.result(0);
    }
    const bool closable =
        TypeOf(object) == ObjectType::Dialog || TypeOf(object) == ObjectType::Document;
    auto gone = [&](const char* what) {
        addFault(std::string("CloseObject of ") + what + " " + std::to_string(object) +
                 (objects.issued(object) ? ", already closed" : ", which the host never gave out"));
        return call.result(0);
    };
    if (Dialog* d = objects.find<Dialog>(object)) {
        if (d->closed)
            return gone("dialog");
        d->closed = true;
        d->running = false; // a dialog closed during its own modal run ends that run
        // The record is separate from the dialog object, so it needs its own mark.
        dialogs[d->record].closed = true;
        return call.result(1);
    }
    if (Document* doc = objects.find<Document>(object)) {
        closeDocument(*doc);
        return call.result(1);
    }
    // No live document has this id, yet its type says document, so the fault can name the kind.
    if (TypeOf(object) == ObjectType::Document)
        return gone("document");
    // A live object of another type, such as a dialog item, is refused without a fault.
    if (!closable && objects.contains(object))
        return call.result(0, "cannot be closed");
    return gone("object");
}

void HostImpl::SetEventResult(int32_t result)
{
    Call call(*this, __func__);
    call.args(result);
    if (call.faulted())
        return;
    if (events_.empty()) {
        addFault("SetEventResult(" + std::to_string(result) + ") outside a dialog event");
        return;
    }
    // Applies to the innermost event when events nest. Any other value clears the flag, so the
    // last call within an event decides.
    events_.back().keepOpen = result == TV_EVENT_KEEP_DIALOG_OPEN;
}

} // namespace hostsim
