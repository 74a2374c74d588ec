// hostsim::Host: the public face of the host, and the parsing of its options.
#include <algorithm>

#include "hostsim/host.h"

#include "hostsim/core/host_impl.h"
#include "hostsim/torvane/torvane.h"
#include "hostsim/torvane/torvane_watch.h"
#include "hostsim/user/scripted_user.h"

namespace hostsim {

// ---- options ------------------------------------------------------------------------------

namespace {

// The host operations, and whether a fault can be injected into each.
struct OperationInfo {
    const char* name;
    // False for the release operations, which makes Fault::parse turn down a fault aimed at one of
    // them.
    bool canFail;
};
// The .def file is included with the macro defined just for this table, so one list supplies both
// the name, stringized by #name, and the flag. An operation added to that list can be named in a
// fault with no edit here.
constexpr OperationInfo kOperations[] = {
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    {#name, kind != TV_OP_RELEASE},
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
};

// The module kit's fault kinds by the words of --kit-fault.
struct KitFaultInfo {
    const char* word;
    int32_t kind;
};
constexpr KitFaultInfo kKitFaults[] = {
#define TV_KIT_FAULT(NAME, Name, word, number, what) {#word, TV_KIT_FAULT_##NAME},
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
};

// Strips spaces and tabs at both ends; other white space stays. A blank input gives an empty
// string, which MenuSetup::parse takes as an error.
std::string Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t");
    // Both positions are inclusive, hence the + 1: for " ab " first is 1, last is 2, and two
    // characters are kept.
    return std::string(s.substr(first, last - first + 1));
}

} // namespace

// The whole text is first compared with the fixed setup words, untrimmed, and only then read as a
// comma-separated list of item names. So " missing" with a leading space is not the setup word but
// a menu with one item named "missing".
std::optional<MenuSetup> MenuSetup::parse(std::string_view text)
{
    MenuSetup m;
    if (text == "missing") {
        m.exists = false;
    } else if (text == "empty") {
    } else if (text == "items") {
        m.items = {"Spelling...", "Word Count...", "Document Statistics..."};
    } else if (text == "ends-with-separator") {
        m.items = {"Spelling...", "Word Count...", "Separator1"};
    } else if (text == "sep1-sep2") {
        m.items = {"Spelling...", "Separator1", "Word Count...", "Separator2",
                   "Document Statistics..."};
    } else if (text == "all-separators") {
        // Nine tools, each followed by a separator, make 18 items; the one added after the loop is
        // the 19th, so this menu does not end with a separator.
        for (int n = 1; n <= 9; n++) {
            m.items.push_back("Tool " + std::to_string(n) + "...");
            m.items.push_back("Separator" + std::to_string(n));
        }
        m.items.push_back("Document Statistics...");
    } else {
        // One blank name rejects the whole text: "A, B" gives two items, "A, ,B" gives none at
        // all.
        for (const std::string& piece : Split(text, ',')) {
            std::string name = Trim(piece);
            if (name.empty())
                return std::nullopt;
            m.items.push_back(std::move(name));
        }
    }
    return m;
}

// Reads "operation:count" with an optional "+" at the end. "OpenDocument:2+" splits into operation
// "OpenDocument", call 2 and andLater true; without the "+" just the second call is meant.
std::optional<Fault> Fault::parse(std::string_view text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    Fault f;
    f.operation = std::string(text.substr(0, colon));
    std::string_view count = text.substr(colon + 1);
    if (!count.empty() && count.back() == '+') {
        f.andLater = true;
        count.remove_suffix(1);
    }
    const auto n = ParseInteger(count);
    // Counts start at 1 because Call numbers an operation's first call 1; a 0 would never match.
    // The upper bound keeps the cast to int exact.
    if (!n || *n < 1 || *n > INT32_MAX)
        return std::nullopt;
    f.call = static_cast<int>(*n);
    const auto known = std::find_if(std::begin(kOperations), std::end(kOperations),
                                    [&](const OperationInfo& o) { return f.operation == o.name; });
    // An unknown name is refused here, since Call compares names as text and a misspelt fault
    // would simply never strike.
    if (known == std::end(kOperations) || !known->canFail)
        return std::nullopt;
    return f;
}

// Reads "kind:n", where kind is a word of kKitFaults or a positive number. Unlike the count of a
// Fault, n may be 0.
std::optional<KitFault> KitFault::parse(std::string_view text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view kind = text.substr(0, colon);
    KitFault k;
    const auto known = std::find_if(std::begin(kKitFaults), std::end(kKitFaults),
                                    [&](const KitFaultInfo& f) { return kind == f.word; });
    // The words are tried first; a number needs no entry in the table, so a kind without a word
    // can still be given.
    if (known != std::end(kKitFaults))
        k.kind = known->kind;
    else if (const auto n = ParseInteger(kind); n && *n > 0 && *n <= INT32_MAX)
        k.kind = static_cast<int32_t>(*n);
    else
        return std::nullopt;
    const auto n = ParseInteger(text.substr(colon + 1));
    if (!n || *n < 0 || *n > INT32_MAX)
        return std::nullopt;
    k.n = static_cast<int32_t>(*n);
    return k;
}

std::string DefaultModulePath()
{
    return platform::ExecutableDirectory() + platform::PathSeparator() +
           platform::LibraryFileName(torvane::kModuleName);
}

// ---- the host -----------------------------------------------------------------------------

Host::Host(HostOptions options)
    : torvane_(
          std::make_unique<torvane::TorvaneWatch>(options.showProgress ? options.err : nullptr)),
      impl_(std::make_unique<HostImpl>(std::move(options)))
{
    // torvane_ is declared before impl_, so its initializer has read options before they are moved
    // into impl_. Swapping the two members in the class would make it read a moved-from object.
    // impl_ gets raw pointers below; ownership stays here.
    user_ = std::make_unique<ScriptedUser>(static_cast<UserHost&>(*impl_));
    impl_->setDriver(user_.get());
    impl_->addWatch(torvane_.get());
}

Host::~Host()
{
    // Members are destroyed in reverse order of declaration, so without this line user_ would go
    // before impl_, which was given a raw pointer to it.
    impl_.reset(); // unloading the module runs host operations, which tell the watches
}

bool Host::load()
{
    return impl_->load();
}

const std::string& Host::loadError() const
{
    return impl_->loadError;
}

int Host::runScript(std::string_view script)
{
    return impl_->runScript(script);
}

int Host::convert(const ConvertRequest& request)
{
    // The count before and after tells whether the script got as far as a batch. If it did not,
    // there is nothing to judge and the script's own status stands.
    const int runsBefore = torvane_->runs();
    const int status = impl_->runScript(ConvertScript(request));
    if (torvane_->runs() == runsBefore)
        return status; // the run never began
    // The status is stored as well as returned, so that exitStatus() agrees with what convert()
    // gave back.
    impl_->exitStatus =
        torvane_->convertStatus(status, impl_->runFaulted, request.saveLog.has_value());
    return impl_->exitStatus;
}

void Host::clearRecords()
{
    impl_->clearRecords();
}

int Host::runUser()
{
    return impl_->runUser();
}

void Host::addFault(const Fault& fault)
{
    // Call numbers are not restarted here: a fault on call 3 added after five calls strikes
    // nothing unless andLater is set.
    impl_->activeFaults.push_back(fault);
}

void Host::clearFaults()
{
    impl_->activeFaults.clear();
}

void Host::setKitFault(int32_t kind, int32_t n)
{
    impl_->setKitFault(kind, n);
}

int Host::exitStatus() const
{
    return impl_->exitStatus;
}

const Registration& Host::registration() const
{
    return impl_->registration;
}

std::vector<MenuLine> Host::utilitiesMenu() const
{
    return impl_->menuLines();
}

std::string Host::menuText() const
{
    // A separator is shown by its name, such as "---- Separator1", any other item by its label.
    std::string text;
    for (const MenuLine& line : impl_->menuLines())
        text += line.separator ? "---- " + line.name + "\n" : line.label + "\n";
    return text;
}

const std::vector<std::string>& Host::alerts() const
{
    return impl_->alerts;
}

const std::vector<std::string>& Host::questions() const
{
    return impl_->questions;
}

const std::vector<std::string>& Host::output() const
{
    return impl_->output;
}

const std::vector<std::string>& Host::scriptErrors() const
{
    return impl_->scriptErrors;
}

const std::vector<std::string>& Host::faults() const
{
    return impl_->faults;
}

const std::vector<std::string>& Host::trace() const
{
    return impl_->trace;
}

const std::vector<DialogRecord>& Host::dialogs() const
{
    return impl_->dialogs;
}

std::vector<std::string> Host::textHistory(std::string_view resource, int32_t item) const
{
    std::vector<std::string> texts;
    for (const DialogRecord& d : impl_->dialogs) {
        if (!EqualsIgnoreCase(d.resource, resource))
            continue;
        if (const auto it = d.texts.find(item); it != d.texts.end())
            texts.insert(texts.end(), it->second.begin(), it->second.end());
    }
    return texts;
}

std::vector<int32_t> Host::enabledHistory(std::string_view resource, int32_t item) const
{
    // Holds the values as the module passed them: SetIntProperty records a 5 as 5, although the
    // item itself is just enabled.
    std::vector<int32_t> values;
    for (const DialogRecord& d : impl_->dialogs) {
        if (!EqualsIgnoreCase(d.resource, resource))
            continue;
        if (const auto it = d.enabled.find(item); it != d.enabled.end())
            values.insert(values.end(), it->second.begin(), it->second.end());
    }
    return values;
}

std::vector<std::string> Host::resultsTexts() const
{
    return torvane::ResultsTexts(impl_->dialogs);
}

bool Host::modalDialogOpen() const
{
    return !impl_->modalStack.empty();
}

int Host::openDialogs() const
{
    // A record stays in the list after its dialog is closed, so the flag has to be tested rather
    // than the size taken.
    return static_cast<int>(std::count_if(impl_->dialogs.begin(), impl_->dialogs.end(),
                                          [](const DialogRecord& d) { return !d.closed; }));
}

const DocumentCounts& Host::documents() const
{
    return impl_->documents;
}

std::vector<OpenDocumentState> Host::openDocuments() const
{
    return impl_->openDocumentStates();
}

const std::vector<OpenRecord>& Host::openRecords() const
{
    return impl_->openRecords;
}

const std::vector<SaveRecord>& Host::saveRecords() const
{
    return impl_->saveRecords;
}

int Host::callCount(std::string_view operation) const
{
    // Uses find so that asking about an operation adds no entry. Faulted calls are counted too.
    // The names are those given to Call, so PeekMessage is found under "PeekQueueMessage".
    const auto it = impl_->callCounts.find(operation);
    return it == impl_->callCounts.end() ? 0 : it->second;
}

size_t Host::liveAllocations() const
{
    return impl_->allocations.size();
}

TvKitCounters Host::kitCounters() const
{
    return impl_->kitCounters();
}

} // namespace hostsim
