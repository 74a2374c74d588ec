// The host operations as the plug-in calls them. Each forwards through the host interface
// that F_ApiClientInit connected; with no host connected, each fails as the host would
// (0, null, -1, an empty list).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_interface.h"

using HostId = TvHostId;

// A parameter list in module memory: a count and an array of entries.
struct ParamList {
    uint32_t count;
    TvParam* entries;
};

// True when the host's table is long enough to hold operation op and fills it: a host built
// against an older, shorter table is never called beyond its end.
#define HOST_TABLE_HAS(table, op)                                                                  \
    ((table) != nullptr && (table)->size >= offsetof(TvHostInterface, op) + sizeof((table)->op) && \
     (table)->op != nullptr)

// The host interface that calls forward through; null when none is connected.
void SetHostInterface(const TvHostInterface* host);
const TvHostInterface* CurrentHostInterface();

int32_t SetHostSwitch(int32_t code, int32_t state);
HostId GetNamedObject(HostId context, int32_t type, const char* name);
HostId GetIdProperty(HostId context, HostId object, int32_t property);
int32_t GetIntProperty(HostId context, HostId object, int32_t property);
void SetIntProperty(HostId context, HostId object, int32_t property, int32_t value);
// A new string (FreeMemory), or null.
char* GetStringProperty(HostId context, HostId object, int32_t property);
void SetStringProperty(HostId context, HostId object, int32_t property, const char* value);
int32_t IsInMenu(HostId menu, HostId item, int32_t flags);
int32_t AddToMenu(HostId menu, HostId item);
HostId AddMenuCommand(int32_t command, HostId menu, const char* name, const char* label,
                      const char* shortcut);
HostId OpenDialogResource(int32_t kind, const char* name);
int32_t RunModalDialog(int32_t number, HostId dialog);
HostId GetDialogItem(HostId dialog, int32_t item);
int32_t CloseObject(HostId object, int32_t flags);
int32_t ShowAlert(const char* message, int32_t kind);
void SetEventResult(int32_t result);
// 0 with *answer a new string (FreeString) or null; -1 when nothing was chosen.
int32_t AskForPath(char** answer, const char* title, const char* startFolder, const char* initial,
                   int32_t mode, const char* help);
// *returned receives a new list (FreeParams) or stays null.
HostId OpenDocument(const char* path, const ParamList* params, ParamList** returned);
// OpenDocument that reads one integer property of the host's return list where the host
// keeps it, without a copy in module memory, so that it is read even when memory runs out:
// *value gets the value of the list's first entry of that property when it is an integer,
// and is left as it was when there is no list or no such entry.
HostId OpenDocumentReading(const char* path, const ParamList* params, int32_t property,
                           int32_t* value);
int32_t SaveDocument(HostId document, const char* path, const ParamList* params,
                     ParamList** returned);
// New lists in module memory, released with FreeParams; count 0 when none could be had.
ParamList DefaultOpenParams();
ParamList DefaultSaveParams();
int32_t FindParam(const ParamList* list, int32_t property); // -4 when absent
// Releases the entries of a list; null allowed; count becomes 0. A list that the host
// returned through an address (OpenDocument, SaveDocument) is released whole, so the
// pointer may no longer be used afterwards.
void FreeParams(ParamList* list);
