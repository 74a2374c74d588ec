// The host operations of registration and the Utilities menu.
#include <cstring>

#include "hostsim/core/host_impl.h"

namespace hostsim {

namespace {

// Takes the module's registration and then lets it look up and extend the menus. RegisterClient
// succeeds once and keeps the callbacks and the registration entries. GetNamedObject turns a name
// into an id, which IsInMenu, AddToMenu and AddMenuCommand take to search a menu's item list or
// append to it. Refusals come back as -1 from RegisterClient and as 0 from the others, some with a
// reason passed along to the call's result.
std::string FormatRegistration(const TvRegistrationList* list)
{
    if (list == nullptr)
        return "null";
    // This text is made before RegisterClient checks the list, so the same limits are needed here
    // to keep from reading entries that are not there. A count of 64 is printed, 65 is shown as
    // damaged.
    if (list->count > 64 || (list->count > 0 && list->entries == nullptr))
        return "[damaged, count " + std::to_string(list->count) + "]";
    std::string out = "[";
    for (uint32_t i = 0; i < list->count; i++) {
        if (i > 0)
            out += ' ';
        out += std::to_string(list->entries[i].number) + ":" + QuoteOrNull(list->entries[i].value);
    }
    return out + "]";
}

} // namespace

int32_t HostImpl::RegisterClient(const TvClientCallbacks* callbacks, int32_t versionWord,
                                 const TvRegistrationList* list)
{
    Call call(*this, __func__);
    call.args(std::string(callbacks != nullptr ? "callbacks" : "null"), versionWord,
              FormatRegistration(list));
    if (call.faulted())
        return call.result(-1);
    if (registered_)
        return call.result(-1, "already registered");
    // The size may be larger than the struct known here, but not smaller, as the whole struct is
    // read below.
    if (callbacks == nullptr || callbacks->version != TV_CLIENT_CALLBACKS_VERSION ||
        callbacks->size < sizeof(TvClientCallbacks))
        return call.result(-1, "callbacks of an unknown version");
    if (list != nullptr && (list->count > 64 || (list->count > 0 && list->entries == nullptr)))
        return call.result(-1, "damaged registration list");
    // All refusals lie above this point, so a failed call leaves nothing half registered and the
    // module may try again.
    callbacks_ = *callbacks;
    registered_ = true;
    registration.registered = true;
    registration.versionWord = versionWord;
    registration.entries.clear();
    // A null list is accepted and leaves the entries empty.
    for (uint32_t i = 0; list != nullptr && i < list->count; i++) {
        const TvRegistrationEntry& e = list->entries[i];
        // A null value is stored as an empty string, so the two cannot be told apart afterwards.
        registration.entries.emplace_back(e.number, e.value != nullptr ? e.value : "");
    }
    return call.result(0);
}

int32_t HostImpl::SetHostSwitch(int32_t code, int32_t state)
{
    Call call(*this, __func__);
    call.args(code, state);
    if (call.faulted())
        return call.result(0);
    // The state is kept as decimal text, and a later call with the same code replaces it.
    switches_[code] = std::to_string(state);
    return call.result(1);
}

TvHostId HostImpl::GetNamedObject(TvHostId context, int32_t type, const char* name)
{
    Call call(*this, __func__);
    call.args(context, type, name);
    // Names are looked up only with context 0; any other context gives 0, just as an unknown name
    // or type does.
    if (call.faulted() || context != 0 || name == nullptr)
        return call.result(TvHostId{0});
    const std::string n = name;
    HostObject* found = nullptr;
    switch (static_cast<ObjectType>(type)) {
    case ObjectType::Menu:
        found = objects.findNamed<Menu>(n);
        break;
    case ObjectType::Separator:
        found = objects.findNamed<Separator>(n);
        break;
    case ObjectType::Command:
        found = objects.findNamed<Command>(n);
        break;
    default:
        break;
    }
    return call.result(found != nullptr ? found->id() : TvHostId{0});
}

int32_t HostImpl::IsInMenu(TvHostId menu, TvHostId item, int32_t flags)
{
    Call call(*this, __func__);
    call.args(menu, item, flags);
    const Menu* m = call.faulted() ? nullptr : objects.find<Menu>(menu);
    if (m == nullptr || item == 0)
        return call.result(0);
    for (const TvHostId i : m->items) {
        if (i == item)
            return call.result(1);
    }
    return call.result(0);
}

int32_t HostImpl::AddToMenu(TvHostId menu, TvHostId item)
{
    Call call(*this, __func__);
    call.args(menu, item);
    Menu* m = call.faulted() ? nullptr : objects.find<Menu>(menu);
    if (m == nullptr)
        return call.result(0);
    // Only separators and commands can be items, so one menu cannot be put into another.
    if (objects.find<Separator>(item) == nullptr && objects.find<Command>(item) == nullptr)
        return call.result(0, "not a menu item");
    // Only this menu is searched: an item may stand in several menus, but once in each.
    for (const TvHostId i : m->items) {
        if (i == item)
            return call.result(0, "already in the menu");
    }
    m->items.push_back(item);
    return call.result(1);
}

TvHostId HostImpl::AddMenuCommand(int32_t command, TvHostId menu, const char* name,
                                  const char* label, const char* shortcut)
{
    Call call(*this, __func__);
    call.args(command, menu, name, label, shortcut);
    Menu* m = call.faulted() ? nullptr : objects.find<Menu>(menu);
    if (m == nullptr)
        return call.result(TvHostId{0});
    if (name == nullptr || *name == '\0' || label == nullptr)
        return call.result(TvHostId{0}, "no name or label");
    // Names must be unique among commands, since GetNamedObject finds a command by its name alone.
    if (objects.findNamed<Command>(name) != nullptr)
        return call.result(TvHostId{0}, "a command of that name exists");
    // Created only after the checks, so a refused call leaves no command behind that is in no
    // menu.
    Command* c = objects.create<Command>();
    if (c == nullptr)
        return call.result(TvHostId{0});
    c->number = command;
    c->name = name;
    c->label = label;
    c->shortcut = shortcut != nullptr ? shortcut : "";
    c->module = true;
    // The new id goes to the end of the menu without a duplicate check, as the command has only
    // just been made.
    m->items.push_back(c->id());
    return call.result(c->id());
}

} // namespace hostsim
