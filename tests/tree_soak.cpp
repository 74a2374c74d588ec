// tree_soak: random trees against the oracle, many seeds at a time.
//
//   tree_soak [N] [--first SEED] [--features LIST]   N seeds from SEED (default 2000 from 1)
//   tree_soak --show SEED [--features LIST]          the tree of one seed, one line an entry
//   tree_soak [N] [--first SEED] --wine WINE_RUN HOSTSIM_EXE LANG CODEPAGE
//       trees of Windows names converted by hostsim.exe under Wine in the locale LANG, whose
//       ANSI code page has the iconv name CODEPAGE (CP1252, CP932, ...)
//
// LIST is "all", "none" or a comma list of links, odd, perms, hardlinks, each of which may
// be taken away with a leading "-" (default: all but hardlinks). Prints every failed run
// as it comes and a last line with the seeds, trees, runs and failures; exits 1 when a run
// failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/random_tree.h"
#include "tests/tree_runner.h"

namespace {

// Runs the seeds, printing each failed run; then the summary line. 0, or 1 when a run failed.
template <class Runner>
int RunSeeds(Runner& runner, uint64_t first, uint64_t count, const std::string& what)
{
    uint64_t trees = 0, runs = 0, failures = 0;
    for (uint64_t seed = first; seed < first + count; seed++) {
        const oracle::SeedReport report = runner.run(seed);
        trees++;
        runs += static_cast<uint64_t>(report.runs);
        failures += report.failures.size();
        for (const std::string& failure : report.failures)
            std::printf("%s\n", failure.c_str());
        std::fflush(stdout);
    }
    std::printf("seeds %llu-%llu (%s): trees %llu, runs %llu, failures %llu\n",
                static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + count - 1), what.c_str(),
                static_cast<unsigned long long>(trees), static_cast<unsigned long long>(runs),
                static_cast<unsigned long long>(failures));
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t first = 1, count = 2000;
    bool show = false, windows = false;
    rtree::Features features;
    oracle::WineSetup wine;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if ((arg == "--first" || arg == "--show") && i + 1 < argc) {
            first = std::strtoull(argv[++i], nullptr, 10);
            show = show || arg == "--show";
        } else if (arg == "--features" && i + 1 < argc) {
            if (!rtree::ParseFeatures(argv[++i], features)) {
                std::fprintf(stderr, "tree_soak: unknown feature in %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--wine" && i + 4 < argc) {
            windows = true;
            wine.wineRun = argv[++i];
            wine.hostsim = argv[++i];
            wine.lang = argv[++i];
            wine.codePage = argv[++i];
        } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
            count = std::strtoull(arg.c_str(), nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: tree_soak [N] [--first SEED] [--features LIST]\n"
                                 "       tree_soak [N] [--first SEED] --wine WINE_RUN HOSTSIM_EXE "
                                 "LANG CODEPAGE\n"
                                 "       tree_soak --show SEED [--features LIST]\n");
            return 2;
        }
    }
    if (show) {
        std::fputs(rtree::Describe(rtree::Generate(first, features)).c_str(), stdout);
        return 0;
    }

    if (windows) {
        oracle::WineRunner runner(wine);
        if (!runner.ready()) {
            std::fprintf(stderr, "tree_soak: %s\n", runner.error().c_str());
            return 2;
        }
        return RunSeeds(runner, first, count, "Windows names under Wine, " + wine.codePage);
    }
    oracle::Runner runner(features);
    if (!runner.ready()) {
        std::fprintf(stderr, "tree_soak: %s\n", runner.error().c_str());
        return 2;
    }
    if (!runner.notes().empty())
        std::fprintf(stderr, "tree_soak: %s\n", runner.notes().c_str());
    return RunSeeds(runner, first, count, rtree::FeatureText(runner.features()));
}
