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

/* The counters of the module's kit, in the order of their fields in TvKitCounters: the one
 * list of them. Each row is
 *   X(field, live, what it counts, offset)
 * live is 1 for a count of the kit's live objects, which a run that leaked nothing ends with
 * at 0 (the leak checks of the tests and of hostsim), and 0 for a tally. Every field is an
 * int32_t at its offset on every target; new rows go at the end, so that the offsets stay. */
#define TV_KIT_COUNTERS(X)                                                                         \
    X(strings, 1, "strings", 0)                                                                    \
    X(paths, 1, "paths", 4)                                                                        \
    X(listings, 1, "listings", 8)                                                                  \
    X(channels, 1, "channels", 12)                                                                 \
    X(paramLists, 1, "parameter lists", 16)                                                        \
    /* kit operations made to fail so far (SetKitFault) */                                         \
    X(faultsFired, 0, "faults fired", 20)

/* The kit's counters (TV_KIT_COUNTERS), for leak checks. */
typedef struct TvKitCounters {
#define TV_KIT_COUNTER_FIELD(field, live, what, offset) int32_t field;
    TV_KIT_COUNTERS(TV_KIT_COUNTER_FIELD)
#undef TV_KIT_COUNTER_FIELD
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

#define TV_KIT_COUNTER_PIN(field, live, what, offset)                                              \
    TV_LAYOUT(offsetof(TvKitCounters, field), offset, offset);
TV_KIT_COUNTERS(TV_KIT_COUNTER_PIN)
#undef TV_KIT_COUNTER_PIN
enum {
    TV_KIT_COUNTER_COUNT = 0
#define TV_KIT_COUNTER_ONE(field, live, what, offset) +1
    TV_KIT_COUNTERS(TV_KIT_COUNTER_ONE)
#undef TV_KIT_COUNTER_ONE
};
TV_LAYOUT(sizeof(TvKitCounters), 4 * TV_KIT_COUNTER_COUNT, 4 * TV_KIT_COUNTER_COUNT);
TV_LAYOUT(offsetof(TvTestHooks, version), 0, 0);
TV_LAYOUT(offsetof(TvTestHooks, size), 4, 4);
TV_LAYOUT(offsetof(TvTestHooks, GetKitCounters), 8, 8);
TV_LAYOUT(offsetof(TvTestHooks, SetKitFault), 12, 16);
TV_LAYOUT(sizeof(TvTestHooks), 16, 24);

#ifdef __cplusplus
}

#include <string>

/* The kit's live objects in c, as "strings 1, paths 0, ..." (every live counter, in the order
 * of TV_KIT_COUNTERS); empty when none is live. The leak checks report it. */
inline std::string TvKitLiveObjects(const TvKitCounters& c)
{
    bool any = false;
    std::string report;
#define TV_KIT_COUNTER_REPORT(field, live, what, offset)                                           \
    if (live) {                                                                                    \
        any = any || c.field != 0;                                                                 \
        report += (report.empty() ? "" : ", ") + std::string(what " ") + std::to_string(c.field);  \
    }
    TV_KIT_COUNTERS(TV_KIT_COUNTER_REPORT)
#undef TV_KIT_COUNTER_REPORT
    return any ? report : std::string();
}

/* Whether a and b count the same live objects (the tallies aside). */
inline bool TvKitSameLiveObjects(const TvKitCounters& a, const TvKitCounters& b)
{
    bool same = true;
#define TV_KIT_COUNTER_SAME(field, live, what, offset)                                             \
    same = same && (!(live) || a.field == b.field);
    TV_KIT_COUNTERS(TV_KIT_COUNTER_SAME)
#undef TV_KIT_COUNTER_SAME
    return same;
}
#endif

#endif
