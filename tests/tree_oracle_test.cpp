// Random trees against the oracle: a fixed set of seeds, each tree converted with every
// combination of the two options, with and without a "Cancel" at a random message pump.
// scripts/soak runs the same over thousands of seeds.
#include <gtest/gtest.h>

#include "batch/fm_name_cases.h"
#include "tests/tree_oracle.h"
#include "tests/tree_runner.h"

namespace oracle {
namespace {

void RunSeeds(uint64_t first, uint64_t count, const rtree::Features& features)
{
    Runner runner(features);
    ASSERT_TRUE(runner.ready()) << runner.error();
    if (!runner.notes().empty())
        std::printf("note: %s\n", runner.notes().c_str());
    int runs = 0;
    for (uint64_t seed = first; seed < first + count; seed++) {
        const SeedReport report = runner.run(seed);
        runs += report.runs;
        for (const std::string& failure : report.failures)
            ADD_FAILURE() << failure;
    }
    // Every tree gets at least its four runs without a cancel.
    EXPECT_GE(runs, static_cast<int>(4 * count));
}

TEST(RandomTrees, PlainTrees)
{
    RunSeeds(1, 30,
             {.links = false,
              .oddTargets = false,
              .permissions = false,
              .longNames = false,
              .hardLinks = false});
}

TEST(RandomTrees, WithPermissions)
{
    RunSeeds(1001, 30,
             {.links = false,
              .oddTargets = false,
              .permissions = true,
              .longNames = false,
              .hardLinks = false});
}

TEST(RandomTrees, WithLinksOddTargetsLongNamesAndHardLinks)
{
    RunSeeds(2001, 30,
             {.links = true,
              .oddTargets = true,
              .permissions = true,
              .longNames = true,
              .hardLinks = true});
}

// The oracle's rule is the walks' rule: the same table as IsFmFileName's.
TEST(OracleRules, FmNames)
{
    for (const FmNameCase& c : kFmNameCases)
        EXPECT_EQ(IsFmName(c.name), c.fm) << rtree::Escape(c.name);
}

} // namespace
} // namespace oracle
