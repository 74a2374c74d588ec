/* An extension of the host contract for tests: the module's kit reports its live objects
 * and makes its own operations fail on request, so that a host under test can check for
 * leaks and drive the kit's failure paths. A host asks for it with the module's
 * GetExtension(TV_TEST_HOOKS_NAME, TV_TEST_HOOKS_VERSION); a module without it answers null. */
#ifndef TORVANE_HOST_TEST_HOOKS_H
#define TORVANE_HOST_TEST_HOOKS_H

#include "host/host_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TV_TEST_HOOKS_NAME "torvane.test-hooks"
#define TV_TEST_HOOKS_VERSION 1u

/* Live objects of the module's kit, for leak checks. */
typedef struct TvKitCounters {
    int32_t strings;
    int32_t paths;
    int32_t listings;
    int32_t channels;
    int32_t paramLists;
    int32_t faultsFired; /* kit operations made to fail so far (SetKitFault) */
} TvKitCounters;

/* Fault kinds of the module's kit (host/kit_faults.def): the Nth operation of that kind
 * fails. TV_KIT_FAULT_KINDS is their number; the kinds are 1 to TV_KIT_FAULT_KINDS. */
enum {
#define TV_KIT_FAULT(NAME, Name, word, number, what) TV_KIT_FAULT_##NAME = number,
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
    TV_KIT_FAULT_KINDS = 0
#define TV_KIT_FAULT(NAME, Name, word, number, what) +1
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
};

typedef struct TvTestHooks {
    uint32_t version; /* TV_TEST_HOOKS_VERSION */
    uint32_t size;    /* sizeof(TvTestHooks) */
    void (*GetKitCounters)(TvKitCounters* out);
    /* Makes the Nth kit operation of that kind fail from now on; n = 0 turns it off. */
    void (*SetKitFault)(int32_t kind, int32_t n);
} TvTestHooks;

TV_LAYOUT(offsetof(TvKitCounters, strings), 0, 0);
TV_LAYOUT(offsetof(TvKitCounters, paths), 4, 4);
TV_LAYOUT(offsetof(TvKitCounters, listings), 8, 8);
TV_LAYOUT(offsetof(TvKitCounters, channels), 12, 12);
TV_LAYOUT(offsetof(TvKitCounters, paramLists), 16, 16);
TV_LAYOUT(offsetof(TvKitCounters, faultsFired), 20, 20);
TV_LAYOUT(sizeof(TvKitCounters), 24, 24);
TV_LAYOUT(offsetof(TvTestHooks, version), 0, 0);
TV_LAYOUT(offsetof(TvTestHooks, size), 4, 4);
TV_LAYOUT(offsetof(TvTestHooks, GetKitCounters), 8, 8);
TV_LAYOUT(offsetof(TvTestHooks, SetKitFault), 12, 16);
TV_LAYOUT(sizeof(TvTestHooks), 16, 24);

#ifdef __cplusplus
}
#endif

#endif
