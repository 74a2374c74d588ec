// The host's default parameter lists, position by position, and reading the lists the
// module passes.
#include "hostsim/core/params.h"

#include <gtest/gtest.h>

namespace hostsim {
namespace {

constexpr int32_t I = TV_PARAM_INT;
constexpr int32_t S = TV_PARAM_STRING;

TEST(Params, DefaultOpenListPositionByPosition)
{
    // position: property, type, default
    const DefaultParam expected[42] = {
        {1, I, 0},   {5, I, 1},  {7, I, 0},  {8, I, 0},  {33, I, 0}, {9, I, 0},   {10, I, 0},
        {11, I, 0},  {13, I, 0}, {2, I, 0},  {14, I, 0}, {15, I, 0}, {16, I, 12}, {17, I, 5},
        {18, I, 0},  {19, I, 0}, {20, I, 0}, {21, I, 5}, {22, I, 0}, {23, I, 0},  {28, I, 0},
        {24, I, 0},  {25, I, 0}, {32, I, 0}, {26, I, 1}, {27, I, 0}, {29, I, 0},  {6, I, 0},
        {30, I, 0},  {42, I, 0}, {4, I, 0},  {3, I, 0},  {12, I, 0}, {31, S, 0},  {36, I, 12},
        {35, I, 12}, {34, S, 0}, {37, I, 0}, {38, S, 0}, {39, S, 0}, {40, I, 0},  {41, I, 0},
    };
    ASSERT_EQ(kDefaultOpenParams.size(), 42u);
    std::vector<bool> seen(43, false);
    for (size_t i = 0; i < 42; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kDefaultOpenParams[i].property, expected[i].property);
        EXPECT_EQ(kDefaultOpenParams[i].type, expected[i].type);
        EXPECT_EQ(kDefaultOpenParams[i].value, expected[i].value);
        const int32_t p = kDefaultOpenParams[i].property;
        ASSERT_TRUE(p >= 1 && p <= 42);
        EXPECT_FALSE(seen[p]) << "property " << p << " twice";
        seen[p] = true;
    }
}

TEST(Params, DefaultSaveListPositionByPosition)
{
    const DefaultParam expected[20] = {
        {1, I, 0},  {4, I, 1},  {5, I, 2},    {6, I, 2},  {7, I, 0},  {8, I, 0},  {10, I, 0},
        {9, I, 0},  {11, I, 1}, {13, I, 438}, {2, I, 0},  {12, I, 0}, {3, I, 0},  {14, I, 0},
        {16, S, 0}, {18, S, 0}, {17, I, 0},   {20, I, 0}, {19, I, 0}, {21, I, 0},
    };
    ASSERT_EQ(kDefaultSaveParams.size(), 20u);
    for (size_t i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kDefaultSaveParams[i].property, expected[i].property);
        EXPECT_EQ(kDefaultSaveParams[i].type, expected[i].type);
        EXPECT_EQ(kDefaultSaveParams[i].value, expected[i].value);
        EXPECT_NE(kDefaultSaveParams[i].property, 15);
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
