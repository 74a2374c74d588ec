// The host operations: each forwards through the connected host interface. What the host
// hands back (strings, parameter lists) is copied into module memory and the host's copy
// returned to the host, so that neither side frees the other's memory.
#include <cstddef>
#include <cstring>

#include "host/host_calls.h"
#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"

static const TvHostInterface* gHost; // set by SetHostInterface; null: no host

// True when the connected host's table holds operation op and fills it.
#define HOST_HAS(op) HOST_TABLE_HAS(gHost, op)

void SetHostInterface(const TvHostInterface* host)
{
    gHost = host;
}

const TvHostInterface* CurrentHostInterface()
{
    return gHost;
}

// Hands a string back to the host that gave it out.
static void ReleaseHostMemory(void* memory)
{
    if (memory != nullptr && HOST_HAS(ReleaseMemory))
        gHost->ReleaseMemory(gHost->host, memory);
}

// ---- parameter lists in module memory ---------------------------------------------------

// A list handed out through the return address of OpenDocument or SaveDocument: the kit
// allocated the struct too, so FreeParams releases it whole. Such lists are chained, so
// that FreeParams can tell them from lists the caller holds.
struct ReturnedList {
    ParamList list; // first, so that the caller's pointer is the block's address
    ReturnedList* next;
};
static ReturnedList* gReturnedLists;

// Releases the entries of list and their string values; leaves the list empty.
static void ReleaseEntries(ParamList* list)
{
    if (list->entries != nullptr) {
        for (uint32_t i = 0; i < list->count; i++)
            KitRelease(list->entries[i].stringValue);
        KitRelease(list->entries);
    }
    list->count = 0;
    list->entries = nullptr;
}

// Copies the host's list into module memory. String values are copied; the string pointer
// of any other entry is dropped, as it is not the module's to keep. False (to empty) when
// out of memory or when the host's list is not whole.
static bool CopyHostList(const TvParamList* from, ParamList* to)
{
    to->count = 0;
    to->entries = nullptr;
    if (from->count == 0)
        return true;
    size_t bytes = 0;
    if (from->entries == nullptr || __builtin_mul_overflow(from->count, sizeof(TvParam), &bytes))
        return false;
    TvParam* entries = static_cast<TvParam*>(KitAllocate(bytes));
    if (entries == nullptr)
        return false;
    to->entries = entries;
    for (uint32_t i = 0; i < from->count; i++) {
        const TvParam& source = from->entries[i];
        entries[i] = source;
        entries[i].stringValue = nullptr;
        to->count = i + 1;
        if (source.type != TV_PARAM_STRING || source.stringValue == nullptr)
            continue;
        const size_t length = std::strlen(source.stringValue);
        char* value = static_cast<char*>(KitAllocate(length + 1));
        if (value == nullptr) {
            ReleaseEntries(to);
            return false;
        }
        std::memcpy(value, source.stringValue, length + 1);
        entries[i].stringValue = value;
    }
    return true;
}

// The module's copy of a list that the host gave out, which goes back to the host.
static ParamList TakeHostList(TvParamList* hostList)
{
    ParamList list = {0, nullptr};
    if (hostList == nullptr)
        return list;
    if (CopyHostList(hostList, &list) && list.entries != nullptr)
        KitCountParamList(1);
    if (HOST_HAS(FreeParams))
        gHost->FreeParams(gHost->host, hostList);
    return list;
}

// A returned list of OpenDocument or SaveDocument in module memory; null when the host
// returned none or memory ran out. The host's list goes back to the host either way.
static ParamList* TakeReturnedList(TvParamList* hostList)
{
    if (hostList == nullptr)
        return nullptr;
    ReturnedList* block = static_cast<ReturnedList*>(KitAllocate(sizeof(ReturnedList)));
    if (block == nullptr || !CopyHostList(hostList, &block->list)) {
        KitRelease(block);
        block = nullptr;
    }
    if (HOST_HAS(FreeParams))
        gHost->FreeParams(gHost->host, hostList);
    if (block == nullptr)
        return nullptr;
    block->next = gReturnedLists;
    gReturnedLists = block;
    KitCountParamList(1);
    return &block->list;
}

// The host's view of a module list; it reads the same entries.
static const TvParamList* HostView(const ParamList* list, TvParamList* view)
{
    if (list == nullptr)
        return nullptr;
    view->count = list->count;
    view->entries = list->entries;
    return view;
}

ParamList DefaultOpenParams()
{
    if (!HOST_HAS(DefaultOpenParams))
        return {0, nullptr};
    return TakeHostList(gHost->DefaultOpenParams(gHost->host));
}

ParamList DefaultSaveParams()
{
    if (!HOST_HAS(DefaultSaveParams))
        return {0, nullptr};
    return TakeHostList(gHost->DefaultSaveParams(gHost->host));
}

int32_t FindParam(const ParamList* list, int32_t property)
{
    if (list == nullptr || !HOST_HAS(FindParam))
        return TV_PARAM_ABSENT;
    TvParamList view;
    const int32_t index = gHost->FindParam(gHost->host, HostView(list, &view), property);
    // Only an index into the list may be used to index it.
    if (index < 0 || static_cast<uint32_t>(index) >= list->count)
        return TV_PARAM_ABSENT;
    return index;
}

void FreeParams(ParamList* list)
{
    if (list == nullptr)
        return;
    for (ReturnedList** link = &gReturnedLists; *link != nullptr; link = &(*link)->next) {
        ReturnedList* block = *link;
        if (&block->list != list)
            continue;
        *link = block->next;
        ReleaseEntries(&block->list);
        KitRelease(block);
        KitCountParamList(-1);
        return;
    }
    if (list->entries != nullptr)
        KitCountParamList(-1);
    ReleaseEntries(list);
}

// ---- documents --------------------------------------------------------------------------

HostId OpenDocument(const char* path, const ParamList* params, ParamList** returned)
{
    if (returned != nullptr)
        *returned = nullptr;
    if (!HOST_HAS(OpenDocument))
        return 0;
    TvParamList view;
    TvParamList* hostReturned = nullptr;
    const HostId document =
        gHost->OpenDocument(gHost->host, path, HostView(params, &view), &hostReturned);
    ParamList* list = TakeReturnedList(hostReturned);
    if (returned != nullptr)
        *returned = list;
    else
        FreeParams(list);
    return document;
}

HostId OpenDocumentReading(const char* path, const ParamList* params, int32_t property,
                           int32_t* value)
{
    if (!HOST_HAS(OpenDocument))
        return 0;
    TvParamList view;
    TvParamList* hostReturned = nullptr;
    const HostId document =
        gHost->OpenDocument(gHost->host, path, HostView(params, &view), &hostReturned);
    if (hostReturned != nullptr && (hostReturned->count == 0 || hostReturned->entries != nullptr)) {
        for (uint32_t i = 0; i < hostReturned->count; i++) {
            const TvParam& entry = hostReturned->entries[i];
            if (entry.property != property)
                continue;
            if (entry.type == TV_PARAM_INT && value != nullptr)
                *value = entry.intValue;
            break;
        }
    }
    if (hostReturned != nullptr && HOST_HAS(FreeParams))
        gHost->FreeParams(gHost->host, hostReturned);
    return document;
}

int32_t SaveDocument(HostId document, const char* path, const ParamList* params,
                     ParamList** returned)
{
    if (returned != nullptr)
        *returned = nullptr;
    if (!HOST_HAS(SaveDocument))
        return 0;
    TvParamList view;
    TvParamList* hostReturned = nullptr;
    const int32_t result =
        gHost->SaveDocument(gHost->host, document, path, HostView(params, &view), &hostReturned);
    ParamList* list = TakeReturnedList(hostReturned);
    if (returned != nullptr)
        *returned = list;
    else
        FreeParams(list);
    return result;
}

// ---- strings from the host --------------------------------------------------------------

char* GetStringProperty(HostId context, HostId object, int32_t property)
{
    if (!HOST_HAS(GetStringProperty))
        return nullptr;
    char* hostString = gHost->GetStringProperty(gHost->host, context, object, property);
    char* copy = CopyOfString(hostString);
    ReleaseHostMemory(hostString);
    return copy;
}

int32_t AskForPath(char** answer, const char* title, const char* startFolder, const char* initial,
                   int32_t mode, const char* help)
{
    if (answer == nullptr)
        return -1;
    *answer = nullptr;
    if (!HOST_HAS(AskForPath))
        return -1;
    char* hostAnswer = nullptr;
    const int32_t result =
        gHost->AskForPath(gHost->host, &hostAnswer, title, startFolder, initial, mode, help);
    // A choice that cannot be copied is no choice: the caller would have nothing to use.
    char* copy = result == 0 ? CopyOfString(hostAnswer) : nullptr;
    const bool lost = hostAnswer != nullptr && copy == nullptr;
    ReleaseHostMemory(hostAnswer);
    if (result != 0 || lost)
        return -1;
    *answer = copy;
    return 0;
}

// ---- plain forwarding -------------------------------------------------------------------

int32_t SetHostSwitch(int32_t code, int32_t state)
{
    return HOST_HAS(SetHostSwitch) ? gHost->SetHostSwitch(gHost->host, code, state) : 0;
}

HostId GetNamedObject(HostId context, int32_t type, const char* name)
{
    return HOST_HAS(GetNamedObject) ? gHost->GetNamedObject(gHost->host, context, type, name) : 0;
}

HostId GetIdProperty(HostId context, HostId object, int32_t property)
{
    return HOST_HAS(GetIdProperty) ? gHost->GetIdProperty(gHost->host, context, object, property)
                                   : 0;
}

int32_t GetIntProperty(HostId context, HostId object, int32_t property)
{
    return HOST_HAS(GetIntProperty) ? gHost->GetIntProperty(gHost->host, context, object, property)
                                    : 0;
}

void SetIntProperty(HostId context, HostId object, int32_t property, int32_t value)
{
    if (HOST_HAS(SetIntProperty))
        gHost->SetIntProperty(gHost->host, context, object, property, value);
}

void SetStringProperty(HostId context, HostId object, int32_t property, const char* value)
{
    if (HOST_HAS(SetStringProperty))
        gHost->SetStringProperty(gHost->host, context, object, property, value);
}

int32_t IsInMenu(HostId menu, HostId item, int32_t flags)
{
    return HOST_HAS(IsInMenu) ? gHost->IsInMenu(gHost->host, menu, item, flags) : 0;
}

int32_t AddToMenu(HostId menu, HostId item)
{
    return HOST_HAS(AddToMenu) ? gHost->AddToMenu(gHost->host, menu, item) : 0;
}

HostId AddMenuCommand(int32_t command, HostId menu, const char* name, const char* label,
                      const char* shortcut)
{
    if (!HOST_HAS(AddMenuCommand))
        return 0;
    return gHost->AddMenuCommand(gHost->host, command, menu, name, label, shortcut);
}

HostId OpenDialogResource(int32_t kind, const char* name)
{
    return HOST_HAS(OpenDialogResource) ? gHost->OpenDialogResource(gHost->host, kind, name) : 0;
}

int32_t RunModalDialog(int32_t number, HostId dialog)
{
    return HOST_HAS(RunModalDialog) ? gHost->RunModalDialog(gHost->host, number, dialog) : 0;
}

HostId GetDialogItem(HostId dialog, int32_t item)
{
    return HOST_HAS(GetDialogItem) ? gHost->GetDialogItem(gHost->host, dialog, item) : 0;
}

int32_t CloseObject(HostId object, int32_t flags)
{
    return HOST_HAS(CloseObject) ? gHost->CloseObject(gHost->host, object, flags) : 0;
}

int32_t ShowAlert(const char* message, int32_t kind)
{
    return HOST_HAS(ShowAlert) ? gHost->ShowAlert(gHost->host, message, kind) : 0;
}

void SetEventResult(int32_t result)
{
    if (HOST_HAS(SetEventResult))
        gHost->SetEventResult(gHost->host, result);
}
