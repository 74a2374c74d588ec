/* The contract between a host and the torvane module: the host operations that the
 * module calls, and the callback entries that the module registers with the host.
 * Plain C, shared by the module and hostsim. Every field is 32 bits wide or a pointer (or
 * pointer-wide: a window handle and the two message parameters), on both widths of Windows.
 *
 * Memory never crosses the boundary to be freed on the other side: what the host
 * returns (strings, parameter lists) the module copies and hands back to the host
 * with ReleaseMemory / FreeParams; what the module passes, the host copies. */
#ifndef TORVANE_HOST_INTERFACE_H
#define TORVANE_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TV_HOST_INTERFACE_VERSION 1u
#define TV_CLIENT_CALLBACKS_VERSION 1u

/* The version word that the module registers with. */
#define TV_CLIENT_VERSION_WORD 0x6000000

typedef uint32_t TvHostId; /* object type in the top 8 bits; 0 = none or failure */

/* ---- parameter lists ------------------------------------------------------------ */

#define TV_PARAM_INT 1
#define TV_PARAM_STRING 3

/* A property of OpenDocument's return list (beside 1, the status: 0 done, -1 not; and 2,
 * the path), an integer: 1 when the document was already open in the host before this call
 * (the user's own, perhaps with changes not saved) and the call handed back that open
 * document; 0 when this call opened it. A module leaves an already open document open and
 * unchanged: closing it would close the user's document and discard what was not saved. */
#define TV_OPEN_RETURN_WAS_ALREADY_OPEN 3

typedef struct TvParam {
    int32_t property;
    int32_t type;      /* TV_PARAM_INT or TV_PARAM_STRING */
    int32_t intValue;  /* TV_PARAM_INT */
    char* stringValue; /* TV_PARAM_STRING; may be null ("string, none") */
} TvParam;

typedef struct TvParamList {
    uint32_t count;
    TvParam* entries;
} TvParamList;

/* ---- the thread's message queue, served by the host off Windows ---------------- */

typedef struct TvMessage {
    uintptr_t window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;
} TvMessage;

#define TV_PM_REMOVE 1u

/* ---- registration --------------------------------------------------------------- */

typedef struct TvRegistrationEntry {
    int32_t number;    /* 2 ClientName, 3 ClientType, 4 FileDescription, ... 11 */
    const char* value; /* NUL-terminated */
} TvRegistrationEntry;

typedef struct TvRegistrationList {
    uint32_t count;
    const TvRegistrationEntry* entries;
} TvRegistrationList;

/* Live objects of the module's kit, for leak checks. */
typedef struct TvKitCounters {
    int32_t strings;
    int32_t paths;
    int32_t listings;
    int32_t channels;
    int32_t paramLists;
    int32_t faultsFired; /* kit operations made to fail so far (SetKitFault) */
} TvKitCounters;

/* Fault kinds of the module's kit: the Nth operation of that kind fails. */
#define TV_KIT_FAULT_ALLOC 1   /* string and buffer allocation */
#define TV_KIT_FAULT_PATH 2    /* PathFromName, NameFromPath, NextEntry's path */
#define TV_KIT_FAULT_LISTING 3 /* OpenDir */
#define TV_KIT_FAULT_CHANNEL 4 /* MakeTempChannel, OpenChannel */
#define TV_KIT_FAULT_WRITE 5   /* a channel's write, as a full disk fails it */

/* What the module registers: every call of the host's arrives here. */
typedef struct TvClientCallbacks {
    uint32_t version; /* TV_CLIENT_CALLBACKS_VERSION */
    uint32_t size;    /* sizeof(TvClientCallbacks) */
    void (*Initialize)(int32_t code);
    void (*Command)(int32_t command);
    void (*DialogEvent)(int32_t dialog, int32_t item, int32_t modifiers);
    void (*Message)(int32_t a, int32_t b, int32_t c);
    void (*Notify)(int32_t notification, int32_t a, int32_t b, int32_t c);
    void (*Quit)(void);
    /* Copies the bytes of the module's resource of that numeric type and name (case-
     * insensitive; "#N" names the numeric id N) into buffer when capacity suffices.
     * Type 0 gives the module's full path with its NUL. Returns the resource's size,
     * or -1 when there is no such resource. */
    int32_t (*GetResource)(int32_t type, const char* name, void* buffer, int32_t capacity);
    /* Test support: live kit objects, and making the Nth kit operation of a kind fail
     * (n = 0 turns that kind off). */
    void (*GetKitCounters)(TvKitCounters* out);
    void (*SetKitFault)(int32_t kind, int32_t n);
} TvClientCallbacks;

/* ---- host operations ------------------------------------------------------------ */

typedef struct TvHostInterface {
    uint32_t version; /* TV_HOST_INTERFACE_VERSION */
    uint32_t size;    /* sizeof(TvHostInterface) */
    void* host;       /* passed back as the first argument of every operation */

    /* 0 when registered. The host copies the list; callbacks must stay valid. */
    int32_t (*RegisterClient)(void* host, const TvClientCallbacks* callbacks, int32_t versionWord,
                              const TvRegistrationList* registration);

    int32_t (*SetHostSwitch)(void* host, int32_t code, int32_t state);
    TvHostId (*GetNamedObject)(void* host, TvHostId context, int32_t type, const char* name);
    TvHostId (*GetIdProperty)(void* host, TvHostId context, TvHostId object, int32_t property);
    int32_t (*GetIntProperty)(void* host, TvHostId context, TvHostId object, int32_t property);
    void (*SetIntProperty)(void* host, TvHostId context, TvHostId object, int32_t property,
                           int32_t value);
    /* Host memory, or null; the module releases it with ReleaseMemory. */
    char* (*GetStringProperty)(void* host, TvHostId context, TvHostId object, int32_t property);
    void (*SetStringProperty)(void* host, TvHostId context, TvHostId object, int32_t property,
                              const char* value);
    int32_t (*IsInMenu)(void* host, TvHostId menu, TvHostId item, int32_t flags);
    int32_t (*AddToMenu)(void* host, TvHostId menu, TvHostId item);
    TvHostId (*AddMenuCommand)(void* host, int32_t command, TvHostId menu, const char* name,
                               const char* label, const char* shortcut);
    TvHostId (*OpenDialogResource)(void* host, int32_t kind, const char* name);
    int32_t (*RunModalDialog)(void* host, int32_t number, TvHostId dialog);
    TvHostId (*GetDialogItem)(void* host, TvHostId dialog, int32_t item);
    int32_t (*CloseObject)(void* host, TvHostId object, int32_t flags);
    int32_t (*ShowAlert)(void* host, const char* message, int32_t kind);
    void (*SetEventResult)(void* host, int32_t result);
    /* 0 with *answer set to host memory (or null), -1 when nothing was chosen. */
    int32_t (*AskForPath)(void* host, char** answer, const char* title, const char* startFolder,
                          const char* initial, int32_t mode, const char* help);
    /* *returned receives host memory or stays null; released with FreeParams. */
    TvHostId (*OpenDocument)(void* host, const char* path, const TvParamList* params,
                             TvParamList** returned);
    int32_t (*SaveDocument)(void* host, TvHostId document, const char* path,
                            const TvParamList* params, TvParamList** returned);
    /* Host memory, or null; released with FreeParams. */
    TvParamList* (*DefaultOpenParams)(void* host);
    TvParamList* (*DefaultSaveParams)(void* host);
    int32_t (*FindParam)(void* host, const TvParamList* list, int32_t property);
    /* Releases a list that the host handed out; null allowed. */
    void (*FreeParams)(void* host, TvParamList* list);
    /* Releases a string that the host handed out; null allowed. */
    void (*ReleaseMemory)(void* host, void* memory);

    /* The thread's message queue, for hosts where the module cannot reach user32.
     * Named apart from user32's calls, whose names windows.h turns into macros. */
    int32_t (*PeekQueueMessage)(void* host, TvMessage* message, uintptr_t window, uint32_t first,
                                uint32_t last, uint32_t flags);
    int32_t (*TranslateQueueMessage)(void* host, const TvMessage* message);
    intptr_t (*DispatchQueueMessage)(void* host, const TvMessage* message);
} TvHostInterface;

/* The module's registration entry, as exported. */
typedef int32_t (*TvClientInitFn)(void* instance, const TvHostInterface* host, void* companion,
                                  const TvRegistrationList* registration);

/* ---- the layout, pinned -------------------------------------------------------- */

/* The module and the host may be built apart, by other compilers: every struct above has
 * the one layout of its target, the 32-bit one (ILP32: 4-byte pointers) or the 64-bit one
 * (LLP64 on Windows, LP64 elsewhere: 8-byte pointers, the fixed-width fields unchanged).
 * TV_LAYOUT(value, ilp32, p64) checks a size or an offset against the target's figure. */
#ifdef __cplusplus
#define TV_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define TV_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
TV_STATIC_ASSERT(sizeof(void*) == 4 || sizeof(void*) == 8, "a target with 4- or 8-byte pointers");
TV_STATIC_ASSERT(sizeof(void (*)(void)) == sizeof(void*),
                 "function pointers as wide as data pointers");
TV_STATIC_ASSERT(sizeof(uintptr_t) == sizeof(void*) && sizeof(intptr_t) == sizeof(void*),
                 "uintptr_t and intptr_t as wide as a pointer");
#define TV_LAYOUT(value, ilp32, p64)                                                               \
    TV_STATIC_ASSERT((value) == (sizeof(void*) == 4 ? (ilp32) : (p64)), #value " as pinned")
TV_LAYOUT(sizeof(TvHostId), 4, 4);
TV_LAYOUT(offsetof(TvParam, property), 0, 0);
TV_LAYOUT(offsetof(TvParam, type), 4, 4);
TV_LAYOUT(offsetof(TvParam, intValue), 8, 8);
TV_LAYOUT(offsetof(TvParam, stringValue), 12, 16);
TV_LAYOUT(sizeof(TvParam), 16, 24);
TV_LAYOUT(offsetof(TvParamList, count), 0, 0);
TV_LAYOUT(offsetof(TvParamList, entries), 4, 8);
TV_LAYOUT(sizeof(TvParamList), 8, 16);
TV_LAYOUT(offsetof(TvMessage, window), 0, 0);
TV_LAYOUT(offsetof(TvMessage, message), 4, 8);
TV_LAYOUT(offsetof(TvMessage, wParam), 8, 16);
TV_LAYOUT(offsetof(TvMessage, lParam), 12, 24);
TV_LAYOUT(offsetof(TvMessage, time), 16, 32);
TV_LAYOUT(sizeof(TvMessage), 20, 40);
TV_LAYOUT(offsetof(TvRegistrationEntry, number), 0, 0);
TV_LAYOUT(offsetof(TvRegistrationEntry, value), 4, 8);
TV_LAYOUT(sizeof(TvRegistrationEntry), 8, 16);
TV_LAYOUT(offsetof(TvRegistrationList, count), 0, 0);
TV_LAYOUT(offsetof(TvRegistrationList, entries), 4, 8);
TV_LAYOUT(sizeof(TvRegistrationList), 8, 16);
TV_LAYOUT(offsetof(TvKitCounters, strings), 0, 0);
TV_LAYOUT(offsetof(TvKitCounters, paths), 4, 4);
TV_LAYOUT(offsetof(TvKitCounters, listings), 8, 8);
TV_LAYOUT(offsetof(TvKitCounters, channels), 12, 12);
TV_LAYOUT(offsetof(TvKitCounters, paramLists), 16, 16);
TV_LAYOUT(offsetof(TvKitCounters, faultsFired), 20, 20);
TV_LAYOUT(sizeof(TvKitCounters), 24, 24);
TV_LAYOUT(offsetof(TvClientCallbacks, version), 0, 0);
TV_LAYOUT(offsetof(TvClientCallbacks, size), 4, 4);
TV_LAYOUT(offsetof(TvClientCallbacks, Initialize), 8, 8);
TV_LAYOUT(offsetof(TvClientCallbacks, Command), 12, 16);
TV_LAYOUT(offsetof(TvClientCallbacks, DialogEvent), 16, 24);
TV_LAYOUT(offsetof(TvClientCallbacks, Message), 20, 32);
TV_LAYOUT(offsetof(TvClientCallbacks, Notify), 24, 40);
TV_LAYOUT(offsetof(TvClientCallbacks, Quit), 28, 48);
TV_LAYOUT(offsetof(TvClientCallbacks, GetResource), 32, 56);
TV_LAYOUT(offsetof(TvClientCallbacks, GetKitCounters), 36, 64);
TV_LAYOUT(offsetof(TvClientCallbacks, SetKitFault), 40, 72);
TV_LAYOUT(sizeof(TvClientCallbacks), 44, 80);
TV_LAYOUT(offsetof(TvHostInterface, version), 0, 0);
TV_LAYOUT(offsetof(TvHostInterface, size), 4, 4);
TV_LAYOUT(offsetof(TvHostInterface, host), 8, 8);
TV_LAYOUT(offsetof(TvHostInterface, RegisterClient), 12, 16);
TV_LAYOUT(offsetof(TvHostInterface, SetHostSwitch), 16, 24);
TV_LAYOUT(offsetof(TvHostInterface, GetNamedObject), 20, 32);
TV_LAYOUT(offsetof(TvHostInterface, GetIdProperty), 24, 40);
TV_LAYOUT(offsetof(TvHostInterface, GetIntProperty), 28, 48);
TV_LAYOUT(offsetof(TvHostInterface, SetIntProperty), 32, 56);
TV_LAYOUT(offsetof(TvHostInterface, GetStringProperty), 36, 64);
TV_LAYOUT(offsetof(TvHostInterface, SetStringProperty), 40, 72);
TV_LAYOUT(offsetof(TvHostInterface, IsInMenu), 44, 80);
TV_LAYOUT(offsetof(TvHostInterface, AddToMenu), 48, 88);
TV_LAYOUT(offsetof(TvHostInterface, AddMenuCommand), 52, 96);
TV_LAYOUT(offsetof(TvHostInterface, OpenDialogResource), 56, 104);
TV_LAYOUT(offsetof(TvHostInterface, RunModalDialog), 60, 112);
TV_LAYOUT(offsetof(TvHostInterface, GetDialogItem), 64, 120);
TV_LAYOUT(offsetof(TvHostInterface, CloseObject), 68, 128);
TV_LAYOUT(offsetof(TvHostInterface, ShowAlert), 72, 136);
TV_LAYOUT(offsetof(TvHostInterface, SetEventResult), 76, 144);
TV_LAYOUT(offsetof(TvHostInterface, AskForPath), 80, 152);
TV_LAYOUT(offsetof(TvHostInterface, OpenDocument), 84, 160);
TV_LAYOUT(offsetof(TvHostInterface, SaveDocument), 88, 168);
TV_LAYOUT(offsetof(TvHostInterface, DefaultOpenParams), 92, 176);
TV_LAYOUT(offsetof(TvHostInterface, DefaultSaveParams), 96, 184);
TV_LAYOUT(offsetof(TvHostInterface, FindParam), 100, 192);
TV_LAYOUT(offsetof(TvHostInterface, FreeParams), 104, 200);
TV_LAYOUT(offsetof(TvHostInterface, ReleaseMemory), 108, 208);
TV_LAYOUT(offsetof(TvHostInterface, PeekQueueMessage), 112, 216);
TV_LAYOUT(offsetof(TvHostInterface, TranslateQueueMessage), 116, 224);
TV_LAYOUT(offsetof(TvHostInterface, DispatchQueueMessage), 120, 232);
TV_LAYOUT(sizeof(TvHostInterface), 124, 240);
#undef TV_LAYOUT
#undef TV_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif
