// The host operations that hostsim serves to the module through its TvHostInterface.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hostsim/host_impl.h"

namespace hostsim {

namespace fs = std::filesystem;

// ---- calls --------------------------------------------------------------------------------

Call::Call(HostImpl& host, const char* operation) : host_(host), operation_(operation)
{
    // The counts are kept at hand by the address of the operation's name; otherwise they are
    // looked up by the name as given, and a new map key is made only at an operation's
    // first call.
    HostImpl::CountCache& cache =
        host.countCache_[(reinterpret_cast<uintptr_t>(operation) >> 3) % host.countCache_.size()];
    // The slot is matched by pointer, not by text. Two names that fall into the same slot push
    // each other out, which costs a map lookup but loses no count, because the numbers live in the
    // maps.
    if (cache.operation != operation) {
        auto counted = host.callCounts.find(std::string_view(operation));
        if (counted == host.callCounts.end())
            counted = host.callCounts.emplace(operation, 0).first;
        // The slot points into callCounts, so the map must keep its elements in place when others
        // are inserted. Code that erases from callCounts or runCalls_ must also reset the slots,
        // or they would point at dead counters. runCount starts null and is looked up at the first
        // call during a run.
        cache = {operation, &counted->second, nullptr};
    }
    // The count is raised before the faults are checked, so the first call is number 1, as
    // Fault::parse expects.
    const int n = ++*cache.count;
    // With call 3, a plain fault hits the third call; with andLater it hits 3, 4, 5 and so on.
    // This merely sets the mark: each operation has to ask faulted() itself and choose what a
    // failure looks like.
    for (const Fault& f : host.activeFaults) {
        if (f.operation == operation && (n == f.call || (f.andLater && n > f.call)))
            faulted_ = true;
    }
    // The line is reserved now and filled in by the destructor, so calls made inside this one are
    // listed after it although they finish first. An index is kept rather than a pointer because
    // the trace may reallocate as it grows.
    line_ = host.options.keepTrace ? host.trace.size() : kNoLine;
    if (line_ != kNoLine)
        host.trace.emplace_back();
    // Triggers count calls within the current run, while faults use the count above, which is not
    // tied to a run.
    if (host.running_) {
        if (cache.runCount == nullptr) {
            auto run = host.runCalls_.find(std::string_view(operation));
            if (run == host.runCalls_.end())
                run = host.runCalls_.emplace(operation, 0).first;
            cache.runCount = &run->second;
        }
        // This comes last on purpose. What the trigger starts may make calls of its own and reuse
        // the slot, so cache must not be read after it. The trigger also acts before the operation
        // has done its work.
        host.fire(TriggerKind::Call, operation, ++*cache.runCount, {});
    }
}

// Writes the trace line at the end of the call, when arguments and result are known, in the form
// "Name(args) -> result [fault]"; the last two parts are left out when they do not apply.
Call::~Call()
{
    if (line_ == kNoLine)
        return;
    std::string line = std::string(operation_) + "(" + args_ + ")";
    if (!result_.empty())
        line += " -> " + result_;
    if (faulted_)
        line += " [fault]";
    // The reserved line must still be there, so the trace may not be shortened while a Call is
    // alive.
    host_.trace[line_] = std::move(line);
}

// Gives the count alone and leaves the entries unread, since a list may come from the module with
// a bad entries pointer.
std::string Call::Format(const TvParamList* list)
{
    return list == nullptr ? std::string("null") : "list(" + std::to_string(list->count) + ")";
}

// ---- helpers ------------------------------------------------------------------------------

namespace {

// The open list property that lets the host go on past a document's condition.
int32_t WaiverFor(DocFlag flag)
{
    // userOpen sets each of these to 1 to pass every condition, and openDocument looks up the one
    // that matches a flag found in the file. A new flag needs a case here and a place in
    // userOpen's list.
    switch (flag) {
    case DocFlag::OlderVersion:
        return open_param::kUpdateOlder;
    case DocFlag::MissingFonts:
        return open_param::kSubstituteFonts;
    case DocFlag::Locked:
        return open_param::kIgnoreLock;
    case DocFlag::MissingRefs:
        return open_param::kIgnoreMissingRefs;
    case DocFlag::RecoveryFile:
        return open_param::kIgnoreRecovery;
    case DocFlag::UnresolvedXrefs:
        return open_param::kIgnoreXrefs;
    case DocFlag::StaleInsets:
        return open_param::kLeaveInsets;
    }
    return 0;
}

// Writes the first line of each paragraph. "Title\nmore" gives "Title"; a paragraph without a line
// break is taken whole, since find then returns npos. With bodyPages false the other kinds of page
// remain.
std::string PlainText(const DocumentData& data, bool bodyPages)
{
    std::string out;
    for (const PageData& page : data.pages) {
        if (page.kind == PageKind::Body && !bodyPages)
            continue;
        for (const std::string& para : page.paragraphs)
            out += para.substr(0, para.find('\n')) + "\n";
    }
    return out;
}

std::string FormatRegistration(const TvRegistrationList* list)
{
    if (list == nullptr)
        return "null";
    // RegisterClient formats the list for the trace before it checks it, so the same test is
    // needed here to keep a damaged list from being read. The two limits of 64 belong together.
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

std::string FormatMessage(const TvMessage* m)
{
    if (m == nullptr)
        return "null";
    return "{" + std::to_string(m->window) + " " + std::to_string(m->message) + " " +
           std::to_string(m->wParam) + " " + std::to_string(m->lParam) + "}";
}

} // namespace

// Makes a zero-terminated copy that the host owns through allocations. The module holds the bare
// address and hands it back to ReleaseMemory; until then it counts as a live allocation.
char* HostImpl::newString(std::string_view text)
{
    auto memory = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(memory.get(), text.data(), text.size());
    memory[text.size()] = '\0';
    // The address is both the key and what the caller gets, so it is taken before the owner is
    // moved into the map.
    char* raw = memory.get();
    allocations.emplace(raw, std::move(memory));
    return raw;
}

// Builds a list whose header, entries and strings share one owner, so that FreeParams can drop
// them together. An empty input still gives a real list with count 0 and null entries, which must
// be released like any other.
TvParamList* HostImpl::newParamList(const std::vector<ParamEntry>& entries)
{
    auto list = std::make_unique<HostParamList>();
    for (const ParamEntry& e : entries) {
        TvParam p{e.property, e.type, e.intValue, nullptr};
        if (e.stringValue) {
            auto s = std::make_unique<char[]>(e.stringValue->size() + 1);
            std::memcpy(s.get(), e.stringValue->c_str(), e.stringValue->size() + 1);
            // The characters are on the heap, so this address stays good when the owning pointer
            // is moved into strings.
            p.stringValue = s.get();
            list->strings.push_back(std::move(s));
        }
        list->entries.push_back(p);
    }
    // Set after the loop, because each push_back may move the entries and leave an earlier data()
    // pointer dangling.
    list->header.count = static_cast<uint32_t>(list->entries.size());
    list->header.entries = list->entries.empty() ? nullptr : list->entries.data();
    // The module sees the address of the header, not of the HostParamList around it, and
    // FreeParams searches by that same address.
    TvParamList* raw = &list->header;
    allocations.emplace(raw, std::move(list));
    return raw;
}

template <size_t N>
TvParamList* HostImpl::defaultList(Call& call, const std::array<DefaultParam, N>& table)
{
    call.args();
    std::vector<ParamEntry> entries;
    // An injected fault gives the module an empty list rather than null, and that list still has
    // to be released.
    if (!call.faulted()) {
        // The table's value is used for integer parameters; the others start with 0 and no string.
        for (const DefaultParam& d : table)
            entries.push_back({d.property, d.type, d.type == TV_PARAM_INT ? d.value : 0, {}});
    }
    TvParamList* list = newParamList(entries);
    if (call.tracing())
        call.note("list(" + std::to_string(list->count) + ")");
    return list;
}

Dialog* HostImpl::openDialog(TvHostId id) const
{
    Dialog* d = objects.find<Dialog>(id);
    // A closed dialog remains among the objects, since CloseObject merely marks it, so finding it
    // is not enough.
    return d != nullptr && !d->closed ? d : nullptr;
}

// Finds an item by the pair of ids the module gives. An item of another dialog, or of a dialog
// already closed, counts as not found, so the property operations need no checks of their own for
// that.
DialogItem* HostImpl::itemOf(TvHostId dialog, TvHostId item) const
{
    if (openDialog(dialog) == nullptr)
        return nullptr;
    DialogItem* i = objects.find<DialogItem>(item);
    return i != nullptr && i->dialog == dialog ? i : nullptr;
}

void HostImpl::addFault(std::string text)
{
    // Printed before the text is moved into the record below, which would leave it unspecified.
    if (options.err != nullptr)
        progress_.around([&] { *options.err << "hostsim: module fault: " << text << "\n"; });
    faults.push_back(std::move(text));
}

bool HostImpl::ask(const std::string& question)
{
    // The scripted user is never asked during a run: it answers every question "Cancel".
    questions.push_back(question);
    return false;
}

// Hands out a new list without looking at the old pointer, which the callers have checked and set
// to null. When the module passes no address, no list is made and none can leak.
void HostImpl::setReturned(TvParamList** returned, const std::vector<ParamEntry>& entries)
{
    if (returned != nullptr)
        *returned = newParamList(entries);
}

// Removes the document entirely, unlike a dialog, which is kept and marked closed. The document
// itself goes last, because its pages, path and byUser are read through the reference until then.
void HostImpl::closeDocument(Document& document)
{
    for (const TvHostId page : document.pages)
        objects.destroy(page);
    // The key must equal the current platformPath; saveDocument changes both together when a
    // document takes a new name.
    openByPath_.erase(document.platformPath);
    if (document.byUser) {
        documents.userClosed++;
    } else {
        // openNow covers the module's documents alone, so the user's do not disturb it.
        documents.closed++;
        documents.openNow--;
    }
    objects.destroy(document.id());
}

TvHostId HostImpl::openAt(const std::string& platformPath) const
{
    // The exact path is tried first; the loop below asks about the files themselves and is needed
    // just when the spelling differs.
    if (const auto it = openByPath_.find(platformPath); it != openByPath_.end())
        return it->second;
    // The same file by another name: another case on Windows, another form of the path.
    for (const auto& [path, id] : openByPath_) {
        if (platform::SameFile(path, platformPath))
            return id;
    }
    return 0;
}

std::vector<OpenDocumentState> HostImpl::openDocumentStates() const
{
    std::vector<OpenDocumentState> states;
    for (const auto& [path, id] : openByPath_) {
        if (const Document* d = objects.find<Document>(id))
            states.push_back({id, d->path, d->byUser, d->changed});
    }
    // Ids grow with every document made.
    std::sort(states.begin(), states.end(),
              [](const OpenDocumentState& a, const OpenDocumentState& b) { return a.id < b.id; });
    return states;
}

bool HostImpl::userOpen(const std::string& path, std::string& why)
{
    // The user goes on past every question the host asks, and sees the document.
    ParamSnapshot params;
    for (const DocFlag flag :
         {DocFlag::OlderVersion, DocFlag::MissingFonts, DocFlag::Locked, DocFlag::MissingRefs,
          DocFlag::RecoveryFile, DocFlag::UnresolvedXrefs, DocFlag::StaleInsets})
        params.push_back({WaiverFor(flag), TV_PARAM_INT, 1, {}});
    params.push_back({open_param::kShowDialogs, TV_PARAM_INT, 0, {}});
    params.push_back({open_param::kFormatCheck, TV_PARAM_INT, open_param::kDocumentsOnly, {}});
    params.push_back({open_param::kShowWindow, TV_PARAM_INT, 1, {}});
    params.push_back({open_param::kAddToRecent, TV_PARAM_INT, 1, {}});
    TvHostId id = 0;
    // A document that was already open also gives an id, so this succeeds without changing who
    // opened it.
    const std::string outcome = openDocument(path, params, id, true);
    if (id == 0) {
        why = outcome;
        return false;
    }
    return true;
}

// ---- registration and menus ---------------------------------------------------------------

int32_t HostImpl::RegisterClient(const TvClientCallbacks* callbacks, int32_t versionWord,
                                 const TvRegistrationList* list)
{
    Call call(*this, "RegisterClient");
    call.args(std::string(callbacks != nullptr ? "callbacks" : "null"), versionWord,
              FormatRegistration(list));
    if (call.faulted())
        return call.result(-1);
    if (registered_)
        return call.result(-1, "already registered");
    // A larger struct is accepted and a smaller one refused, since the copy below reads
    // sizeof(TvClientCallbacks) bytes.
    if (callbacks == nullptr || callbacks->version != TV_CLIENT_CALLBACKS_VERSION ||
        callbacks->size < sizeof(TvClientCallbacks))
        return call.result(-1, "callbacks of an unknown version");
    if (list != nullptr && (list->count > 64 || (list->count > 0 && list->entries == nullptr)))
        return call.result(-1, "damaged registration list");
    // Nothing is stored until every check has passed, so a refused call leaves the host as it was
    // and the module may try again. The struct is copied, so the module's own need not outlive the
    // call.
    callbacks_ = *callbacks;
    registered_ = true;
    registration.registered = true;
    registration.versionWord = versionWord;
    registration.entries.clear();
    // A null list is allowed and registers the module with no entries; a null value in an entry
    // becomes an empty one.
    for (uint32_t i = 0; list != nullptr && i < list->count; i++) {
        const TvRegistrationEntry& e = list->entries[i];
        registration.entries.emplace_back(e.number, e.value != nullptr ? e.value : "");
    }
    return call.result(0);
}

int32_t HostImpl::SetHostSwitch(int32_t code, int32_t state)
{
    Call call(*this, "SetHostSwitch");
    call.args(code, state);
    if (call.faulted())
        return call.result(0);
    // No code is refused, and a later call for the same code replaces the earlier state.
    switches_[code] = std::to_string(state);
    return call.result(1);
}

TvHostId HostImpl::GetNamedObject(TvHostId context, int32_t type, const char* name)
{
    Call call(*this, "GetNamedObject");
    call.args(context, type, name);
    // Names are looked up in the host as a whole, so the context has to be 0.
    if (call.faulted() || context != 0 || name == nullptr)
        return call.result(TvHostId{0});
    const std::string n = name;
    HostObject* found = nullptr;
    // The module's number is cast as it stands; a type without a case here finds nothing and gives
    // 0.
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

TvHostId HostImpl::GetIdProperty(TvHostId context, TvHostId object, int32_t property)
{
    Call call(*this, "GetIdProperty");
    call.args(context, object, property);
    if (call.faulted())
        return call.result(TvHostId{0});
    // Gives the id that follows after in the chain. For {5, 8, 9}, 5 gives 8, while 9, being last,
    // and 7, being absent, both give 0. The bound i + 1 < size also covers an empty chain.
    auto next = [](const std::vector<TvHostId>& chain, TvHostId after) -> TvHostId {
        for (size_t i = 0; i + 1 < chain.size(); i++) {
            if (chain[i] == after)
                return chain[i + 1];
        }
        return 0;
    };
    TvHostId id = 0;
    switch (property) {
    case prop::kFirstMenuItem:
        // For a first item the menu is the object and the context is 0. For the next item below,
        // the menu moves to the context and the object is the item reached so far.
        if (const Menu* m = objects.find<Menu>(object); m != nullptr && context == 0)
            id = m->items.empty() ? 0 : m->items.front();
        break;
    case prop::kNextMenuItem:
        if (const Menu* m = objects.find<Menu>(context))
            id = next(m->items, object);
        break;
    case prop::kFirstBodyPage:
        // Here the document is expected as both context and object, unlike a menu, where the
        // context must be 0.
        if (const Document* d = objects.find<Document>(object); d != nullptr && context == object)
            id = d->bodyPages.empty() ? 0 : d->bodyPages.front();
        break;
    case prop::kNextPage:
        // The walk runs over bodyPages, so pages of other kinds are not reached this way.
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
    Call call(*this, "GetIntProperty");
    call.args(context, object, property);
    // An injected fault is treated as an unknown item, so both give 0. The module cannot tell
    // either from an unticked or disabled item. The other property operations use the same
    // pattern.
    const DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr)
        return call.result(0);
    // Asked for the state of an item that is not a check box, this falls through to the final 0.
    if (property == prop::kItemState && item->kind == ItemKind::CheckBox)
        return call.result(face_->state(*item));
    if (property == prop::kItemEnabled)
        return call.result(face_->enabled(*item) ? 1 : 0);
    return call.result(0);
}

void HostImpl::SetIntProperty(TvHostId context, TvHostId object, int32_t property, int32_t value)
{
    Call call(*this, "SetIntProperty");
    call.args(context, object, property, value);
    DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr)
        return;
    // itemOf has already found the dialog open, so this lookup cannot give null. The index was set
    // by OpenDialogResource.
    DialogRecord& record = dialogs[objects.find<Dialog>(context)->record];
    if (property == prop::kItemState && item->kind == ItemKind::CheckBox) {
        // The item gets 0 or 1, but the record keeps what the module passed: for 5 the state
        // becomes 1 and 5 is recorded.
        face_->setState(*item, value != 0 ? 1 : 0);
        record.states[item->number].push_back(value);
    } else if (property == prop::kItemEnabled) {
        face_->setEnabled(*item, value != 0);
        record.enabled[item->number].push_back(value);
    } else {
        call.note("no such property");
    }
}

char* HostImpl::GetStringProperty(TvHostId context, TvHostId object, int32_t property)
{
    Call call(*this, "GetStringProperty");
    call.args(context, object, property);
    const DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    if (item == nullptr || property != prop::kItemText)
        return call.result(static_cast<char*>(nullptr));
    // The module receives a copy of its own and has to release it; changing it does not touch the
    // item.
    return call.result(newString(face_->text(*item)));
}

void HostImpl::SetStringProperty(TvHostId context, TvHostId object, int32_t property,
                                 const char* value)
{
    Call call(*this, "SetStringProperty");
    call.args(context, object, property, value);
    DialogItem* item = call.faulted() ? nullptr : itemOf(context, object);
    // A null value is ignored, so the text is kept; an empty string does replace it.
    if (item == nullptr || property != prop::kItemText || value == nullptr)
        return;
    face_->setText(*item, value);
    shown(*item, value);
}

int32_t HostImpl::IsInMenu(TvHostId menu, TvHostId item, int32_t flags)
{
    Call call(*this, "IsInMenu");
    call.args(menu, item, flags);
    const Menu* m = call.faulted() ? nullptr : objects.find<Menu>(menu);
    // Id 0 stands for no object, so it is answered before the search.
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
    Call call(*this, "AddToMenu");
    call.args(menu, item);
    Menu* m = call.faulted() ? nullptr : objects.find<Menu>(menu);
    if (m == nullptr)
        return call.result(0);
    // Menus, dialogs and the rest are objects too, so the kind has to be checked before the id
    // goes into the chain.
    if (objects.find<Separator>(item) == nullptr && objects.find<Command>(item) == nullptr)
        return call.result(0, "not a menu item");
    // A repeated id would trap a walk by kNextMenuItem, which finds the first match: in {5, 8, 5,
    // 9} the item after 5 would be 8 each time, and 9 would never be reached.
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
    Call call(*this, "AddMenuCommand");
    call.args(command, menu, name, label, shortcut);
    Menu* m = call.faulted() ? nullptr : objects.find<Menu>(menu);
    if (m == nullptr)
        return call.result(TvHostId{0});
    if (name == nullptr || *name == '\0' || label == nullptr)
        return call.result(TvHostId{0}, "no name or label");
    // GetNamedObject finds a command by name alone, so a second one of the same name could not be
    // told apart. The test covers all commands, not just those in this menu.
    if (objects.findNamed<Command>(name) != nullptr)
        return call.result(TvHostId{0}, "a command of that name exists");
    Command* c = objects.create<Command>();
    if (c == nullptr)
        return call.result(TvHostId{0});
    c->number = command;
    c->name = name;
    c->label = label;
    c->shortcut = shortcut != nullptr ? shortcut : "";
    c->module = true;
    // The new command goes to the end of the menu in the same step, so no AddToMenu call is
    // needed; one would be refused as a repeat.
    m->items.push_back(c->id());
    return call.result(c->id());
}

// ---- dialogs ------------------------------------------------------------------------------

TvHostId HostImpl::OpenDialogResource(int32_t kind, const char* name)
{
    Call call(*this, "OpenDialogResource");
    call.args(kind, name);
    if (running_ && name != nullptr && EqualsIgnoreCase(name, "results"))
        resultsAsked_ = true; // a batch ran, whether or not its results can be shown
    constexpr TvHostId none = 0;
    if (call.faulted())
        return call.result(none);
    if (kind != kDialogResourceKind || name == nullptr)
        return call.result(none, "not a dialog resource");
    if (!registered_ || callbacks_.GetResource == nullptr)
        return call.result(none, "the module serves no resources");
    constexpr int32_t kMaxResource = 1 << 16;
    // Asks the module twice for a resource: first with no buffer, to learn the size, then with a
    // buffer of that size. The second answer must equal the first, or the bytes cannot be relied
    // on. An empty resource is accepted without the second call.
    auto fetch = [&](int32_t type, std::vector<uint8_t>& bytes, std::string& why) {
        const int32_t size = callbacks_.GetResource(type, name, nullptr, 0);
        // A negative size means there is no such resource. The upper limit, 65536 bytes inclusive,
        // keeps a wrong answer from causing a huge allocation.
        if (size < 0 || size > kMaxResource) {
            why = size < 0 ? "no resource of type " + std::to_string(type)
                           : "resource of type " + std::to_string(type) + " too large";
            return false;
        }
        bytes.assign(static_cast<size_t>(size), 0);
        if (size > 0 && callbacks_.GetResource(type, name, bytes.data(), size) != size) {
            why = "resource of type " + std::to_string(type) + " changed size";
            return false;
        }
        return true;
    };
    std::vector<uint8_t> templateBytes, companionBytes;
    std::string why;
    // Both resources are required. The second is not asked for when the first fails, so why holds
    // the first failure.
    if (!fetch(kResourceTypeDialog, templateBytes, why) ||
        !fetch(kResourceTypeCompanion, companionBytes, why))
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

    // Everything that can be wrong with the resources has been checked by now, so no half-built
    // dialog has to be undone for that reason. From here on the one failure left is running out of
    // ids.
    Dialog* dialog = objects.create<Dialog>();
    if (dialog == nullptr)
        return call.result(none, "out of ids");
    dialog->resource = name;
    dialog->templateBytes = std::move(templateBytes);
    dialog->defaultItem = companion->words[2];
    for (const DialogItemSpec& layout : *layouts) {
        DialogItem* item = objects.create<DialogItem>();
        // Undoes the items made so far and then the dialog. No DialogRecord has been added yet, so
        // a failed opening leaves none behind.
        if (item == nullptr) {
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
    // Taken before the push_back below, so it is the position the new record will get: with two
    // records already there, it is 2. SetIntProperty and CloseObject find the record through it.
    dialog->record = dialogs.size();
    DialogRecord record;
    record.id = dialog->id();
    record.resource = name;
    dialogs.push_back(std::move(record));
    return call.result(dialog->id());
}

int32_t HostImpl::RunModalDialog(int32_t number, TvHostId dialog)
{
    Call call(*this, "RunModalDialog");
    call.args(number, dialog);
    Dialog* d = call.faulted() ? nullptr : openDialog(dialog);
    if (d == nullptr)
        return call.result(0);
    // A dialog can be named again while its own run is still going on, since the module acts
    // during the run. A second run of the same dialog is refused.
    if (d->running)
        return call.result(0, "already running");
    return call.result(runModal(*d, number));
}

TvHostId HostImpl::GetDialogItem(TvHostId dialog, int32_t item)
{
    Call call(*this, "GetDialogItem");
    call.args(dialog, item);
    const Dialog* d = call.faulted() ? nullptr : openDialog(dialog);
    // The item is a position in the order in which the items were created, starting at 0: with
    // three items, 0 to 2 are valid. The negative test comes before the cast to an unsigned type.
    if (d == nullptr || item < 0 || static_cast<size_t>(item) >= d->items.size())
        return call.result(TvHostId{0});
    return call.result(d->items[static_cast<size_t>(item)]);
}

int32_t HostImpl::CloseObject(TvHostId object, int32_t flags)
{
    Call call(*this, "CloseObject");
    call.args(object, flags);
    if (call.faulted()) {
        // The object stays open, as the module's close did not happen. Its id is noted so that
        // this can be told from a close that was never tried.
        closeFaulted_.insert(object);
        return call.result(0);
    }
    // The type is taken from the id alone, so it is known even when the object no longer exists.
    const bool closable =
        TypeOf(object) == ObjectType::Dialog || TypeOf(object) == ObjectType::Document;
    // Closing something that is not there is a breach by the module, so it goes into the faults as
    // well as giving 0. issued() separates an id that was once valid from one that never was.
    auto gone = [&](const char* what) {
        addFault(std::string("CloseObject of ") + what + " " + std::to_string(object) +
                 (objects.issued(object) ? ", already closed" : ", which the host never gave out"));
        return call.result(0);
    };
    if (Dialog* d = objects.find<Dialog>(object)) {
        // The dialog is still found after its close, so a second close has to be caught by the
        // flag.
        if (d->closed)
            return gone("dialog");
        d->closed = true;
        d->running = false; // a dialog closed during its own modal run ends that run
        dialogs[d->record].closed = true;
        return call.result(1);
    }
    if (Document* doc = objects.find<Document>(object)) {
        closeDocument(*doc);
        return call.result(1);
    }
    // A closed document has been destroyed and is no longer found above, so a second close arrives
    // here.
    if (TypeOf(object) == ObjectType::Document)
        return gone("document");
    // A menu, command or other living object is refused without a fault; what remains after this
    // is an id with no object behind it.
    if (!closable && objects.contains(object))
        return call.result(0, "cannot be closed");
    return gone("object");
}

int32_t HostImpl::ShowAlert(const char* message, int32_t kind)
{
    Call call(*this, "ShowAlert");
    call.args(message, kind);
    if (call.faulted() || message == nullptr)
        return call.result(0);
    // Recorded before the trigger fires and before the alert is shown, so whatever reacts to the
    // alert already finds it in the list.
    alerts.emplace_back(message);
    if (const Dialog* d = innermost(); d != nullptr && d->number == 3)
        ++alertsInResults_;
    if (options.err != nullptr)
        progress_.around([&] { *options.err << "alert: " << message << "\n"; });
    fire(TriggerKind::Alert, {}, 0, message);
    face_->alert(message); // in a scripted run closed at once
    return call.result(1);
}

void HostImpl::SetEventResult(int32_t result)
{
    Call call(*this, "SetEventResult");
    call.args(result);
    if (call.faulted())
        return;
    // There is an entry here for each event being handled. Without one the result has nothing to
    // apply to, which is reported as the module's fault.
    if (events_.empty()) {
        addFault("SetEventResult(" + std::to_string(result) + ") outside a dialog event");
        return;
    }
    // The innermost event takes the result. The last call wins: any other value after
    // kKeepDialogOpen lets the dialog close again.
    events_.back().keepOpen = result == kKeepDialogOpen;
}

// Where a person's chooser starts: the folder the module passes, else the folder of the
// document the host opened last (as a host's file dialogs start where the user last worked),
// else empty, and the face chooses.
fs::path HostImpl::ChooserStart(const char* startFolder) const
{
    if (startFolder != nullptr && *startFolder != '\0')
        return platform::FileSystemPath(ToPlatformPath(startFolder));
    return lastDocumentFolder_;
}

// The name a person's save chooser suggests: the one the module passes, else one made from
// the chooser's title, its words after "Save" ("Save log": "log.txt"), else "untitled.txt".
std::string HostImpl::ChooserName(int32_t mode, const char* title, const char* initial)
{
    // Mode 2 is the save chooser; for any other mode no name is suggested.
    if (mode != 2)
        return "";
    if (initial != nullptr && *initial != '\0')
        return initial;
    std::string name = title != nullptr ? title : "";
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix; 5 is its length. "Save a/b" leaves "a/b", which the loop below turns into "a_b". A
    // title of just "Save " leaves nothing and ends as "untitled.txt".
    if (name.rfind("Save ", 0) == 0)
        name.erase(0, 5);
    else
        name.clear();
    for (char& c : name) {
        // strchr would also match a zero character, but the name came from a C string and holds
        // none.
        if (std::strchr("\\/:*?\"<>|", c) != nullptr)
            c = '_';
    }
    return (name.empty() ? std::string("untitled") : name) + ".txt";
}

int32_t HostImpl::AskForPath(char** answer, const char* title, const char* startFolder,
                             const char* initial, int32_t mode, const char* help)
{
    Call call(*this, "AskForPath");
    call.args(std::string(answer != nullptr ? "&answer" : "null"), title, startFolder, initial,
              mode, help);
    // Cleared before any check, so after a cancel or a refusal the module finds null and not an
    // old pointer.
    if (answer != nullptr)
        *answer = nullptr;
    if (call.faulted() || answer == nullptr)
        return call.result(-1);
    if (mode != 2 && mode != 3)
        return call.result(-1, "unknown chooser mode");
    std::optional<std::string> chosen;
    // Queued answers come first, even when a person drives the host. Each is used once, in the
    // order queued, so a script needs one per chooser.
    if (!answers_.empty()) {
        chosen = answers_.front();
        answers_.pop_front();
    } else if (userDriven_) {
        chosen = face_->chooser(mode, title != nullptr ? title : "", ChooserStart(startFolder),
                                ChooserName(mode, title, initial));
    } else {
        return call.result(-1, "no answer queued: cancel");
    }
    if (!chosen)
        return call.result(-1, "cancel");
    // The path is kept as chosen, while the module gets it converted by ToModulePath, in memory it
    // has to release.
    if (mode == 2)
        lastSavedLog_ = *chosen;
    *answer = newString(ToModulePath(*chosen));
    return call.result(0, "answer " + Quote(*answer));
}

// ---- documents ----------------------------------------------------------------------------

std::string HostImpl::openDocument(const std::string& path, const ParamSnapshot& params,
                                   TvHostId& result, bool byUser)
{
    // Set before the first return, so a caller can take 0 as failure whatever the text says. The
    // text returned is the outcome kept in the OpenRecord.
    result = 0;
    // A parameter the module leaves out takes the host's default, so a short list and a full one
    // go through the same checks.
    auto get = [&](int32_t p) { return ParamOr(params, p, OpenDefault(p)); };
    if (path.empty())
        return "empty path";
    if (get(open_param::kShowDialogs) != 0) {
        ask("open dialog for " + path);
        return "the open dialog was cancelled";
    }
    const std::string platformPath = ToPlatformPath(path);
    std::error_code ec;
    // The error_code form does not throw. A status that could not be read has the type none, which
    // exists() counts as absent.
    const fs::file_status status = fs::status(platform::FileSystemPath(platformPath), ec);
    if (fs::is_directory(status))
        return "a folder";
    if (!fs::exists(status))
        return "no such file";
    if (!fs::is_regular_file(status))
        return "not a regular file";
    // Checked before the file is read: a second open gives the id of the first and adds no object,
    // no count and no recent entry. The document's own path and window stay as they were.
    if (const TvHostId open = openAt(platformPath); open != 0) {
        result = open;
        // OpenDocument compares this exact text to fill in the "was already open" entry, so the
        // two must be changed together.
        return "already open";
    }
    auto data = ReadDocumentFile(platformPath);
    if (!data) {
        return get(open_param::kFormatCheck) == open_param::kDocumentsOnly
                   ? "not a document"
                   : "not a document, and the host would ask which filter to use";
    }
    // Each flag in the file needs its own waiver, and the first without one ends the open. With
    // kIgnoreLock 1 and kLeaveInsets 0, a file that is locked and has stale insets gets past the
    // lock and stops at the insets.
    for (const DocFlag flag : data->flags) {
        if (get(WaiverFor(flag)) != 1)
            return "the host would ask: " + std::string(FlagName(flag));
    }
    Document* doc = objects.create<Document>();
    if (doc == nullptr)
        return "out of ids";
    for (const PageData& pageData : data->pages) {
        Page* page = objects.create<Page>();
        // Nothing has been counted or entered in openByPath_ yet, so destroying the pages and the
        // document undoes the open completely.
        if (page == nullptr) {
            for (const TvHostId id : doc->pages)
                objects.destroy(id);
            objects.destroy(doc->id());
            return "out of ids";
        }
        page->document = doc->id();
        page->kind = pageData.kind;
        // pages holds every page, so that closeDocument can destroy them all; bodyPages is the
        // part the module can walk.
        doc->pages.push_back(page->id());
        if (pageData.kind == PageKind::Body)
            doc->bodyPages.push_back(page->id());
    }
    doc->path = path;
    // Both forms are kept: path as it was given, for reporting, and platformPath as the key in
    // openByPath_.
    doc->platformPath = platformPath;
    doc->data = std::move(*data);
    doc->readOnly = get(open_param::kReadOnly) != 0;
    doc->visible = get(open_param::kShowWindow) != 0;
    // The user's document holds the user's changes, not saved yet.
    doc->byUser = byUser;
    doc->changed = byUser;
    if (get(open_param::kAddToRecent) != 0)
        recentFiles_.push_back(path);
    openByPath_[platformPath] = doc->id();
    lastDocumentFolder_ = platform::FileSystemPath(platformPath).parent_path();
    if (byUser) {
        documents.userOpened++;
    } else {
        documents.opened++;
        documents.openNow++;
        // The highest number open at once: after open, open, close, open, openNow has gone 1, 2,
        // 1, 2 and maxOpen is 2.
        documents.maxOpen = std::max(documents.maxOpen, documents.openNow);
    }
    result = doc->id();
    return "opened";
}

TvHostId HostImpl::OpenDocument(const char* path, const TvParamList* params, TvParamList** returned)
{
    Call call(*this, "OpenDocument");
    if (call.tracing())
        call.args(path, FormatParams(params),
                  std::string(returned != nullptr ? "&returned" : "null"));
    // Counts every call, the faulted and refused ones included; opened grows just when a document
    // is made.
    documents.openCalls++;
    if (returned != nullptr) {
        // A pointer still held there would be overwritten and its list lost, so this is reported
        // as a fault. The call then goes on with null in its place.
        if (*returned != nullptr)
            addFault("OpenDocument: the return list's address does not hold null");
        *returned = nullptr;
    }
    OpenRecord record;
    record.path = path != nullptr ? path : "";
    std::string problem;
    // The parameters are copied into the record first, so the open works on the copy and the
    // record shows what was used.
    const bool readable = SnapshotParams(params, record.params, problem);
    TvHostId document = 0;
    // The order matters: an injected fault hides everything else, an unreadable list is a breach
    // by the module, and a null path is merely a failed open.
    if (call.faulted()) {
        record.outcome = "fault";
    } else if (!readable) {
        addFault("OpenDocument: " + problem);
        record.outcome = problem;
    } else if (path == nullptr) {
        record.outcome = "no path";
    } else {
        // openDocument does not say whether it added to the recent files, so the size is compared
        // before and after.
        const size_t recentBefore = recentFiles_.size();
        record.outcome = openDocument(record.path, record.params, document);
        record.recent = recentFiles_.size() > recentBefore;
        if (const Document* d = objects.find<Document>(document))
            record.window = d->visible;
    }
    record.document = document;
    // After an injected fault no list is handed out, so *returned stays null and the module must
    // cope with that. Otherwise entry 1 holds 0 for success or -1 for failure, and the failure
    // list has no other entry.
    if (!call.faulted()) {
        const int32_t wasOpen = record.outcome == "already open" ? 1 : 0;
        if (document != 0)
            setReturned(returned, {{1, TV_PARAM_INT, 0, {}},
                                   {2, TV_PARAM_STRING, 0, record.path},
                                   {TV_OPEN_RETURN_WAS_ALREADY_OPEN, TV_PARAM_INT, wasOpen, {}}});
        else
            setReturned(returned, {{1, TV_PARAM_INT, -1, {}}});
    }
    // Copied because the record is moved away below, and the trace needs the outcome whether or
    // not records are kept.
    const std::string outcome = record.outcome;
    if (options.keepRecords)
        openRecords.push_back(std::move(record));
    return call.result(document, outcome);
}

bool HostImpl::saveDocument(Document& document, const std::string& path,
                            const ParamSnapshot& params, std::string& outcome)
{
    // As in openDocument, what the module leaves out takes the default, here that of saving.
    auto get = [&](int32_t p) { return ParamOr(params, p, SaveDefault(p)); };
    // Sets the outcome and gives false in one step, so each refusal below is a single return.
    auto refuse = [&](std::string why) {
        outcome = std::move(why);
        return false;
    };
    if (path.empty())
        return refuse("empty path");
    const std::string platformPath = ToPlatformPath(path);
    // Tested before any parameter is looked at, so no setting allows it. The files are compared
    // rather than the names, which catches another spelling of the same path.
    if (platform::SameFile(platformPath, document.platformPath)) {
        addFault("SaveDocument onto the document's own file " + Quote(path));
        return refuse("the document's own file");
    }
    if (get(save_param::kDoNotAsk) != 1) {
        ask("save dialog for " + path);
        return refuse("the save dialog was cancelled");
    }
    if (document.readOnly)
        return refuse("the document is read-only");
    // Of the conditions a document can carry, saving asks about these two; the others matter when
    // it is opened.
    if (document.data.has(DocFlag::UnresolvedXrefs) && get(save_param::kIgnoreXrefs) != 1)
        return refuse("the host would ask: unresolved-xrefs");
    if (document.data.has(DocFlag::MissingFonts) && get(save_param::kIgnoreFonts) != 1)
        return refuse("the host would ask: missing-fonts");
    std::error_code ec;
    const fs::file_status status = fs::status(platform::FileSystemPath(platformPath), ec);
    if (fs::is_directory(status))
        return refuse("the target is a folder");
    if (fs::exists(status)) {
        // An existing file is replaced only when the parameters say so; otherwise the host would
        // have to ask, which counts as a refusal.
        if (get(save_param::kOnExisting) != save_param::kReplaceExisting)
            return refuse("the host would ask: replace the existing file");
        if (get(save_param::kBackup) == 1) {
            // The old file is moved aside under its full name plus ".backup", so "a.mif" becomes
            // "a.mif.backup" and the write below finds the name free. A failed rename ends the
            // save before anything is written.
            fs::rename(platform::FileSystemPath(platformPath),
                       platform::FileSystemPath(platformPath + ".backup"), ec);
            if (ec)
                return refuse("cannot make the backup");
        }
    }
    const bool bodyPages = get(save_param::kTemplateOnly) != 1;
    const int32_t type = get(save_param::kFileType);
    std::string text;
    if (type == save_param::kTypeMif)
        text = WriteMif(document.data, bodyPages);
    else if (type == save_param::kTypeText)
        text = PlainText(document.data, bodyPages);
    else {
        // Pages are erased from a copy, since the document stays open and must keep its body
        // pages.
        DocumentData copy = document.data;
        if (!bodyPages)
            std::erase_if(copy.pages, [](const PageData& p) { return p.kind == PageKind::Body; });
        text = WriteDocument(copy);
    }
    std::string why;
    if (!platform::WriteRegularFile(platformPath, text, why))
        return refuse(why);
    // Otherwise the save is a copy: the document keeps its own name, and its changes.
    if (get(save_param::kTakeNewName) == 1) {
        // The old key has to go before platformPath is overwritten. Left behind, it would make
        // openAt report the old file as still open, and closeDocument would not remove it.
        openByPath_.erase(document.platformPath);
        document.path = path;
        document.platformPath = platformPath;
        openByPath_[platformPath] = document.id();
        document.changed = false;
    }
    documents.saved++;
    outcome = type == save_param::kTypeMif    ? "saved as MIF"
              : type == save_param::kTypeText ? "saved as plain text"
                                              : "saved as a hostsim document";
    return true;
}

int32_t HostImpl::SaveDocument(TvHostId document, const char* path, const TvParamList* params,
                               TvParamList** returned)
{
    Call call(*this, "SaveDocument");
    if (call.tracing())
        call.args(document, path, FormatParams(params),
                  std::string(returned != nullptr ? "&returned" : "null"));
    documents.saveCalls++;
    if (returned != nullptr) {
        if (*returned != nullptr)
            addFault("SaveDocument: the return list's address does not hold null");
        *returned = nullptr;
    }
    // The record is filled in whatever happens, so a failed save shows up in saveRecords with its
    // reason.
    SaveRecord record;
    record.document = document;
    record.path = path != nullptr ? path : "";
    std::string problem;
    const bool readable = SnapshotParams(params, record.params, problem);
    Document* doc = objects.find<Document>(document);
    bool saved = false;
    if (call.faulted()) {
        record.outcome = "fault";
    } else if (!readable) {
        addFault("SaveDocument: " + problem);
        record.outcome = problem;
    } else if (doc == nullptr) {
        // An id that is not an open document is a breach by the module, for instance a document it
        // has already closed. A null path is not counted as one.
        addFault("SaveDocument of " + std::to_string(document) + ", which is not an open document");
        record.outcome = "no such document";
    } else if (path == nullptr) {
        record.outcome = "no path";
    } else {
        saved = saveDocument(*doc, record.path, record.params, record.outcome);
    }
    record.result = saved ? 1 : 0;
    // As with opening, the status is 0 or -1 and no list is made after an injected fault; the call
    // itself returns 1 or 0.
    if (!call.faulted())
        setReturned(returned, {{1, TV_PARAM_INT, saved ? 0 : -1, {}}});
    const std::string outcome = record.outcome;
    if (options.keepRecords)
        saveRecords.push_back(std::move(record));
    return call.result(saved ? 1 : 0, outcome);
}

// ---- parameter lists and memory -----------------------------------------------------------

TvParamList* HostImpl::DefaultOpenParams()
{
    Call call(*this, "DefaultOpenParams");
    return defaultList(call, kDefaultOpenParams);
}

TvParamList* HostImpl::DefaultSaveParams()
{
    Call call(*this, "DefaultSaveParams");
    return defaultList(call, kDefaultSaveParams);
}

int32_t HostImpl::FindParam(const TvParamList* list, int32_t property)
{
    Call call(*this, "FindParam");
    call.args(list, property);
    // The list is the module's and may be damaged, so its count and entries are checked before the
    // loop reads them. A damaged list, an absent property and an injected fault all give -4.
    if (call.faulted() || list == nullptr || list->count > kMaxParamEntries ||
        (list->count > 0 && list->entries == nullptr))
        return call.result(-4);
    for (uint32_t i = 0; i < list->count; i++) {
        // The result is an index from 0, and the first match wins when a property occurs twice.
        if (list->entries[i].property == property)
            return call.result(static_cast<int32_t>(i));
    }
    return call.result(-4);
}

void HostImpl::FreeParams(TvParamList* list)
{
    Call call(*this, "FreeParams");
    call.args(list);
    // Releasing null does nothing and is no fault.
    if (list == nullptr)
        return;
    const auto it = allocations.find(list);
    // The address must be one the host handed out, and it must belong to a list. A string passed
    // here is reported and stays allocated, so it still counts in liveAllocations().
    if (it == allocations.end() ||
        !std::holds_alternative<std::unique_ptr<HostParamList>>(it->second)) {
        addFault("FreeParams of a list that the host did not hand out (or already released)");
        return;
    }
    // Erasing the entry destroys the HostParamList, and with it the entries and their strings; the
    // module must not keep pointers to any of them.
    allocations.erase(it);
}

void HostImpl::ReleaseMemory(void* memory)
{
    Call call(*this, "ReleaseMemory");
    // Looked up by address, before the memory is read for the trace, so an unknown pointer is
    // never followed.
    const auto it = allocations.find(memory);
    if (memory == nullptr) {
        call.args(std::string("null"));
        return;
    }
    if (it == allocations.end()) {
        call.args(std::string("unknown"));
        addFault("ReleaseMemory of memory that the host did not hand out (or already released)");
        return;
    }
    // The text is put into the trace while it still exists; the erase below frees it.
    if (const auto* s = std::get_if<std::unique_ptr<char[]>>(&it->second)) {
        if (call.tracing())
            call.args(Quote(s->get()));
    } else {
        call.args(std::string("list"));
        // The wrong operation is reported, but the list is freed all the same, so the one mistake
        // does not also show up as a leak.
        addFault("ReleaseMemory of a parameter list (FreeParams releases lists)");
    }
    allocations.erase(it);
}

// ---- the thread's queue off Windows -------------------------------------------------------

int32_t HostImpl::PeekMessage(TvMessage* message, uintptr_t window, uint32_t first, uint32_t last,
                              uint32_t flags)
{
    // A pump begins with the first look after the queue was found empty.
    if (lastPeekEmpty_) {
        // If peeks find 1, 1 and 0 messages, the three belong to one pump and the next peek starts
        // another. The trigger fires before the Call is made, so the trace lines it causes come
        // ahead of this peek's.
        ++pumps_;
        fire(TriggerKind::Pump, {}, pumps_, {});
    }
    Call call(*this, "PeekQueueMessage");
    if (call.tracing())
        call.args(std::string(message != nullptr ? "&message" : "null"), window, first, last,
                  flags);
    const int32_t found = call.faulted() ? 0 : queue_->peek(message, window, first, last, flags);
    // An injected fault looks like an empty queue here too, so the next peek begins a new pump.
    lastPeekEmpty_ = found == 0;
    // The message is read for the trace only when one was found; otherwise its contents mean
    // nothing.
    if (found != 0 && call.tracing())
        return call.result(found, FormatMessage(message));
    return call.result(found);
}

int32_t HostImpl::TranslateMessage(const TvMessage* message)
{
    Call call(*this, "TranslateQueueMessage");
    if (call.tracing())
        call.args(FormatMessage(message));
    // With an injected fault the queue is not asked, and the module is told that nothing was
    // translated.
    return call.result(call.faulted() ? 0 : queue_->translate(message));
}

intptr_t HostImpl::DispatchMessage(const TvMessage* message)
{
    Call call(*this, "DispatchQueueMessage");
    if (call.tracing())
        call.args(FormatMessage(message));
    // The message is then not delivered at all: the queue's dispatch is skipped and the module
    // gets 0.
    if (call.faulted())
        return call.result(intptr_t{0});
    return call.result(queue_->dispatch(message));
}

} // namespace hostsim
