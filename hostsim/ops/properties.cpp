// The host operations on object properties: dialog items, the pages of a document, menu
// items.
#include "hostsim/core/host_impl.h"

namespace hostsim {

// Serves the module's reads and writes of object properties. GetIdProperty lets the module walk a
// menu or a document's body pages as a chain, asking for the first id and then for the one after
// each. The integer and string operations instead find a dialog item through itemOf and read or
// change it through face_. After a fault, or when no object or property fits, the getters give 0
// or null and the setters change nothing.
TvHostId HostImpl::GetIdProperty(TvHostId context, TvHostId object, int32_t property)
{
    Call call(*this, __func__);
    call.args(context, object, property);
    if (call.faulted())
        return call.result(TvHostId{0});
    // The id that follows after in the chain: in 5, 8, 9 the one after 5 is 8, while 9 or an id
    // not in the chain gives 0, which ends the walk. Writing the bound as i + 1 keeps an empty
    // chain from wrapping around.
    auto next = [](const std::vector<TvHostId>& chain, TvHostId after) -> TvHostId {
        for (size_t i = 0; i + 1 < chain.size(); i++) {
            if (chain[i] == after)
                return chain[i + 1];
        }
        return 0;
    };
    TvHostId id = 0;
    switch (property) {
    case TV_PROP_FIRST_MENU_ITEM:
        // Here the menu is the object and context must be 0; for the next item the menu is the
        // context and object is the item already reached.
        if (const Menu* m = objects.find<Menu>(object); m != nullptr && context == 0)
            id = m->items.empty() ? 0 : m->items.front();
        break;
    case TV_PROP_NEXT_MENU_ITEM:
        if (const Menu* m = objects.find<Menu>(context))
            id = next(m->items, object);
        break;
    case TV_PROP_FIRST_BODY_PAGE:
        // The document has to be given twice, as context and as object.
        if (const Document* d = objects.find<Document>(object); d != nullptr && context == object)
            id = d->bodyPages.empty() ? 0 : d->bodyPages.front();
        break;
    case TV_PROP_NEXT_PAGE:
        if (const Document* d = objects.find<Document>(context))
            id = next(d->bodyPages, object);
        break;
    default:
        break;
    }
    return call.result(id);
}

int32_t HostImpl::GetIntProperty(TvHostId context, TvHostId object, int32_t property)
{
    Call call(*this, __func__);
    call.args(context, object, property);
    const DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr)
        return call.result(0);
    if (property == TV_PROP_ITEM_STATE && item->kind == ItemKind::CheckBox)
        return call.result(face_->state(*item));
    if (property == TV_PROP_ITEM_ENABLED)
        return call.result(face_->enabled(*item) ? 1 : 0);
    return call.result(0);
}

void HostImpl::SetIntProperty(TvHostId context, TvHostId object, int32_t property, int32_t value)
{
    Call call(*this, __func__);
    call.args(context, object, property, value);
    DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr)
        return;
    // Relies on itemOf giving an item only when context is a dialog, as the result of find is used
    // unchecked.
    DialogRecord& record = dialogs[objects.find<Dialog>(context)->record];
    if (property == TV_PROP_ITEM_STATE && item->kind == ItemKind::CheckBox) {
        face_->setState(*item, value != 0 ? 1 : 0);
        // The history keeps the value as passed, while the face gets 0 or 1: a value of 5 sets the
        // state to 1 and is recorded as 5.
        if (options.keepHistory)
            record.states[item->number].push_back(value);
    } else if (property == TV_PROP_ITEM_ENABLED) {
        face_->setEnabled(*item, value != 0);
        if (options.keepHistory)
            record.enabled[item->number].push_back(value);
    } else {
        call.note("no such property");
    }
}

char* HostImpl::GetStringProperty(TvHostId context, TvHostId object, int32_t property)
{
    Call call(*this, __func__);
    call.args(context, object, property);
    const DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr || property != TV_PROP_ITEM_TEXT)
        return call.result(static_cast<char*>(nullptr));
    // The module gets a copy of its own, which stays in allocations until it calls ReleaseMemory.
    return call.result(newString(face_->text(*item)));
}

void HostImpl::SetStringProperty(TvHostId context, TvHostId object, int32_t property,
                                 const char* value)
{
    Call call(*this, __func__);
    call.args(context, object, property, value);
    DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr || property != TV_PROP_ITEM_TEXT || value == nullptr)
        return;
    face_->setText(*item, value);
    shown(*item, value);
}

} // namespace hostsim
