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
#define TV_CLIENT_CALLBACKS_VERSION 2u

/* The version word that the module registers with. */
#define TV_CLIENT_VERSION_WORD 0x6000000

typedef uint32_t TvHostId; /* object type in the top 8 bits; 0 = none or failure */

/* ---- parameter lists ------------------------------------------------------------ */

#define TV_PARAM_INT 1
#define TV_PARAM_STRING 3

/* FindParam's answer when the list holds no entry of the property. */
#define TV_PARAM_ABSENT (-4)

/* Properties of the open list (DefaultOpenParams, OpenDocument) that a module sets and the
 * host acts on, with the values that mean something other than off/on. */
#define TV_OPEN_READ_ONLY 2            /* 1: open read-only; the document cannot be saved */
#define TV_OPEN_SHOW_DIALOGS 5         /* nonzero: the host shows its open dialog (asks) */
#define TV_OPEN_UPDATE_OLDER 19        /* 1: update an older version without asking */
#define TV_OPEN_SUBSTITUTE_FONTS 20    /* 1: substitute missing fonts without asking */
#define TV_OPEN_IGNORE_LOCK 22         /* 1: open a locked document without asking */
#define TV_OPEN_IGNORE_MISSING_REFS 23 /* 1: go on without missing referenced files */
#define TV_OPEN_FORMAT_CHECK 24        /* TV_OPEN_DOCUMENTS_ONLY: refuse a non-document at once */
#define TV_OPEN_IGNORE_RECOVERY 25     /* 1: open the file, not its recovery copy */
#define TV_OPEN_IGNORE_XREFS 28        /* 1: do not ask about unresolved cross-references */
#define TV_OPEN_SHOW_WINDOW 29         /* 1: show the document in a window */
#define TV_OPEN_ADD_TO_RECENT 30       /* 1: add the file to the recent files list */
#define TV_OPEN_LEAVE_INSETS 40        /* 1: leave stale text insets, do not ask */
#define TV_OPEN_DOCUMENTS_ONLY 11

/* Properties of the save list (DefaultSaveParams, SaveDocument), likewise. */
#define TV_SAVE_DO_NOT_ASK 1     /* 1: save without the save dialog; 0: interactive */
#define TV_SAVE_BACKUP 2         /* 1: rename an existing target to NAME.backup first */
#define TV_SAVE_TEMPLATE_ONLY 3  /* 1: leave the body pages out */
#define TV_SAVE_FILE_TYPE 6      /* TV_SAVE_TYPE_* */
#define TV_SAVE_ON_EXISTING 17   /* TV_SAVE_REPLACE_EXISTING: replace without asking */
#define TV_SAVE_IGNORE_XREFS 19  /* 1: do not warn about unresolved cross-references */
#define TV_SAVE_TAKE_NEW_NAME 20 /* 1: the document takes the saved name */
#define TV_SAVE_IGNORE_FONTS 21  /* 1: do not warn about substituted fonts */
#define TV_SAVE_TYPE_MIF 1       /* MIF text */
#define TV_SAVE_TYPE_DOCUMENT 2  /* the host's own document format */
#define TV_SAVE_TYPE_TEXT 3      /* plain text */
#define TV_SAVE_REPLACE_EXISTING 7

/* Properties of the list that OpenDocument and SaveDocument return, all integers but the
 * path. TV_RETURN_WAS_ALREADY_OPEN (OpenDocument only) is 1 when the document was already
 * open in the host before this call (the user's own, perhaps with changes not saved) and the
 * call handed back that open document; 0 when this call opened it. A module leaves an
 * already open document open and unchanged: closing it would close the user's document and
 * discard what was not saved. */
#define TV_RETURN_STATUS 1 /* 0 done, -1 not */
#define TV_RETURN_PATH 2
#define TV_RETURN_WAS_ALREADY_OPEN 3

/* ---- objects, properties and the other numbers of the operations --------------------- */

/* Object types: GetNamedObject's type, and the top 8 bits of every TvHostId. */
#define TV_OBJECT_DOCUMENT 0x04
#define TV_OBJECT_PAGE 0x0A
#define TV_OBJECT_DIALOG 0x2B
#define TV_OBJECT_DIALOG_ITEM 0x2C
#define TV_OBJECT_MENU 0x37 /* 55 */
#define TV_OBJECT_COMMAND 0x38
#define TV_OBJECT_SEPARATOR 0x39 /* 57 */

/* Object properties (Get/Set...Property). */
#define TV_PROP_ITEM_TEXT 1701       /* string: a dialog item's text */
#define TV_PROP_ITEM_STATE 1702      /* int: a check box's state, 0 or 1 */
#define TV_PROP_ITEM_ENABLED 1708    /* int: 0 disabled, 1 enabled */
#define TV_PROP_FIRST_BODY_PAGE 415  /* id: a document's first body page (context: it) */
#define TV_PROP_NEXT_PAGE 694        /* id: the page after a page (context: its document) */
#define TV_PROP_FIRST_MENU_ITEM 1927 /* id: a menu's first item (context: 0) */
#define TV_PROP_NEXT_MENU_ITEM 1923  /* id: the item after an item (context: its menu) */

/* OpenDialogResource's kind for a dialog resource. */
#define TV_RESOURCE_KIND_DIALOG 43
/* ShowAlert's kind: a message with one button to close it. */
#define TV_ALERT_NOTE 2
/* SetEventResult from a dialog event: the host keeps the dialog open (any other result, or
 * none, closes it and ends its modal run). */
#define TV_EVENT_KEEP_DIALOG_OPEN (-10000)
/* AskForPath's modes. */
#define TV_CHOOSE_SAVE_FILE 2
#define TV_CHOOSE_FOLDER 3
/* Initialize's code when the host has started. */
#define TV_INITIALIZE_STARTED 1
/* GetResource's types: the module's dialog templates and their companion data. Type 0
 * asks for the module's full path. */
#define TV_RESOURCE_TYPE_PATH 0
#define TV_RESOURCE_TYPE_DIALOG 5
#define TV_RESOURCE_TYPE_COMPANION 500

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
    /* The module's extension of the contract of that name, at that version or a later one
     * that keeps its layout, or null when the module has none (each extension's header says
     * what its struct holds; host/host_test_hooks.h is one). */
    const void* (*GetExtension)(const char* name, uint32_t version);
} TvClientCallbacks;

/* ---- host operations ------------------------------------------------------------ */

/* The kinds of the operations in host_operations.def. */
#define TV_OP_CONNECT 1
#define TV_OP_SETUP 2
#define TV_OP_RUN 3
#define TV_OP_RELEASE 4
#define TV_OP_QUEUE 5

/* An operation's parameters, the host pointer first: TV_HOST_PARAMETERS (int32_t code) is
 * (void* host, int32_t code), TV_HOST_PARAMETERS () is (void* host). */
#define TV_HOST_PARAMETERS(...) (void* host __VA_OPT__(, ) __VA_ARGS__)

typedef struct TvHostInterface {
    uint32_t version; /* TV_HOST_INTERFACE_VERSION */
    uint32_t size;    /* sizeof(TvHostInterface) */
    void* host;       /* passed back as the first argument of every operation */

    /* The operations of host_operations.def, in its order. */
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    result(*name) TV_HOST_PARAMETERS parameters;
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
} TvHostInterface;

/* The module's registration entry, as exported. instance is the module's handle as the host
 * loaded it: on Windows the HMODULE that LoadLibrary gave, elsewhere the handle that dlopen
 * gave (the module reads its version block from its own image; the handle only says that
 * the host has one). With a handle and a null registration list the module registers the
 * list built from its version block; with a null handle it registers the list given, and
 * with neither it registers with no list. host is refused (-1) unless its version is
 * TV_HOST_INTERFACE_VERSION and its size at least TV_HOST_INTERFACE_FIRST_SIZE. */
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
TV_LAYOUT(offsetof(TvClientCallbacks, version), 0, 0);
TV_LAYOUT(offsetof(TvClientCallbacks, size), 4, 4);
TV_LAYOUT(offsetof(TvClientCallbacks, Initialize), 8, 8);
TV_LAYOUT(offsetof(TvClientCallbacks, Command), 12, 16);
TV_LAYOUT(offsetof(TvClientCallbacks, DialogEvent), 16, 24);
TV_LAYOUT(offsetof(TvClientCallbacks, Message), 20, 32);
TV_LAYOUT(offsetof(TvClientCallbacks, Notify), 24, 40);
TV_LAYOUT(offsetof(TvClientCallbacks, Quit), 28, 48);
TV_LAYOUT(offsetof(TvClientCallbacks, GetResource), 32, 56);
TV_LAYOUT(offsetof(TvClientCallbacks, GetExtension), 36, 64);
TV_LAYOUT(sizeof(TvClientCallbacks), 40, 72);
TV_LAYOUT(offsetof(TvHostInterface, version), 0, 0);
TV_LAYOUT(offsetof(TvHostInterface, size), 4, 4);
TV_LAYOUT(offsetof(TvHostInterface, host), 8, 8);
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    TV_LAYOUT(offsetof(TvHostInterface, name), ilp32, p64);
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
/* The table ends with its last operation: its size is that of its three leading fields and
 * one pointer for each row of host_operations.def, as pinned below. */
enum {
    TV_HOST_OPERATION_COUNT = 0
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64) +1
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
};
TV_LAYOUT(sizeof(TvHostInterface), 12 + 4 * TV_HOST_OPERATION_COUNT,
          16 + 8 * TV_HOST_OPERATION_COUNT);
/* The size of the first table of this version, through DispatchQueueMessage: every host of
 * the version fills at least that much, and a module refuses a shorter table. Rows added at
 * the end of host_operations.def keep the version and leave this figure as it is: a table
 * at least this long but shorter than the module's is an older host's, whose missing
 * operations the module takes as failed calls and never calls beyond the table's end. */
#define TV_HOST_INTERFACE_FIRST_SIZE                                                               \
    (offsetof(TvHostInterface, DispatchQueueMessage) + sizeof(void*))
TV_LAYOUT(TV_HOST_INTERFACE_FIRST_SIZE, 124, 240);
/* TV_LAYOUT and TV_STATIC_ASSERT stay defined for the extensions' headers. */

#ifdef __cplusplus
}
#endif

#endif
