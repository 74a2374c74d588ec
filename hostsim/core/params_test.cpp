// The host's default parameter lists, what they hold, and reading the lists the module
// passes. What the defaults make the host do is tested with a module in host_test.cpp.
#include "hostsim/core/params.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace hostsim {
namespace {

constexpr int32_t I = TV_PARAM_INT;
constexpr int32_t S = TV_PARAM_STRING;

// The module finds the entries it changes by property number, so a property held twice
// would leave the second entry at its default, and a missing one would stop the batch. The
// properties that hostsim acts on, which are those the module sets, are integer entries: the
// module writes integer values into them.
TEST(Params, DefaultListsHoldEachPropertyOnce)
{
    struct Case {
        const char* name;
        std::vector<DefaultParam> list;
        int32_t last;                 // properties 1 to last...
        int32_t gap;                  // ... but this one (0: none)
        std::vector<int32_t> actedOn; // each an integer entry
    } cases[] = {
        {"open",
         {kDefaultOpenParams.begin(), kDefaultOpenParams.end()},
         42,
         0,
         {TV_OPEN_READ_ONLY, TV_OPEN_SHOW_DIALOGS, TV_OPEN_UPDATE_OLDER, TV_OPEN_SUBSTITUTE_FONTS,
          TV_OPEN_IGNORE_XREFS, TV_OPEN_IGNORE_LOCK, TV_OPEN_IGNORE_MISSING_REFS,
          TV_OPEN_FORMAT_CHECK, TV_OPEN_IGNORE_RECOVERY, TV_OPEN_SHOW_WINDOW, TV_OPEN_ADD_TO_RECENT,
          TV_OPEN_LEAVE_INSETS}},
        {"save",
         {kDefaultSaveParams.begin(), kDefaultSaveParams.end()},
         21,
         15,
         {TV_SAVE_DO_NOT_ASK, TV_SAVE_BACKUP, TV_SAVE_TEMPLATE_ONLY, TV_SAVE_FILE_TYPE,
          TV_SAVE_ON_EXISTING, TV_SAVE_IGNORE_XREFS, TV_SAVE_TAKE_NEW_NAME, TV_SAVE_IGNORE_FONTS}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::map<int32_t, int> seen;
        std::map<int32_t, int32_t> types;
        for (const DefaultParam& d : tc.list) {
            seen[d.property]++;
            types[d.property] = d.type;
            EXPECT_TRUE(d.type == I || d.type == S) << "property " << d.property;
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(tc.last - (tc.gap != 0 ? 1 : 0)))
            << "a property outside 1 to " << tc.last;
        for (int32_t p = 1; p <= tc.last; p++) {
            const auto it = seen.find(p);
            EXPECT_EQ(it != seen.end() ? it->second : 0, p == tc.gap ? 0 : 1) << "property " << p;
        }
        for (const int32_t p : tc.actedOn) {
            const auto it = types.find(p);
            EXPECT_TRUE(it != types.end() && it->second == I) << "property " << p;
        }
    }
}

TEST(Params, SnapshotsWhatTheModulePasses)
{
    char name[] = "x";
    TvParam entries[] = {
        {5, I, 0, nullptr}, {31, S, 0, name}, {34, S, 0, nullptr}, {5, I, 9, nullptr}};
    TvParamList list = {4, entries};
    ParamSnapshot snap;
    std::string problem;
    ASSERT_TRUE(SnapshotParams(&list, snap, problem)) << problem;
    ASSERT_EQ(snap.size(), 4u);
    EXPECT_EQ(snap[1].stringValue, "x");
    EXPECT_FALSE(snap[2].stringValue);
    name[0] = 'y';
    EXPECT_EQ(snap[1].stringValue, "x") << "a copy, not the module's memory";
    EXPECT_EQ(ParamOr(snap, 5, 1), 0) << "the first entry of a property counts";
    EXPECT_EQ(ParamOr(snap, 7, 42), 42);
    EXPECT_EQ(ParamOr(snap, 31, 42), 42) << "a string is no integer";
    EXPECT_EQ(IntParam(snap, 5), 0);
    EXPECT_FALSE(IntParam(snap, 7));
    EXPECT_EQ(FormatParams(&list), "[5:0 31:\"y\" 34:null 5:9]");

    EXPECT_TRUE(SnapshotParams(nullptr, snap, problem));
    EXPECT_TRUE(snap.empty());
    TvParamList noEntries = {3, nullptr};
    EXPECT_FALSE(SnapshotParams(&noEntries, snap, problem));
    TvParam badType[] = {{5, 2, 0, nullptr}};
    TvParamList bad = {1, badType};
    EXPECT_FALSE(SnapshotParams(&bad, snap, problem));
    EXPECT_NE(problem.find("unknown type"), std::string::npos);
    TvParamList huge = {kMaxParamEntries + 1, entries};
    EXPECT_FALSE(SnapshotParams(&huge, snap, problem));
}

} // namespace
} // namespace hostsim
