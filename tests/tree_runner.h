// Random trees against the oracle: for one seed, the tree is written afresh for every run,
// the real module converts it inside hostsim with each combination of the two options, with
// and without a "Cancel" at a random message pump, and each run is held to the oracle:
// the log, the documents opened and saved (by path name, in order), the converter dialog's
// status texts, the MIF files and their body pages, every other file unchanged, nothing
// written outside, no temporary log left, nothing leaked.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/random_tree.h"

namespace oracle {

struct SeedReport {
    uint64_t seed = 0;
    int runs = 0;
    std::vector<std::string> failures; // one message per failed run
};

class Runner {
  public:
    // Makes a private folder in the temporary folder and points the kit's temporary folder
    // into it. Features that this machine cannot give are turned off (see notes()).
    explicit Runner(const rtree::Features& features);
    ~Runner(); // removes the folder, restores the temporary folder
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const rtree::Features& features() const { return features_; }
    // What was turned off and why; empty when nothing was.
    const std::string& notes() const { return notes_; }

    SeedReport run(uint64_t seed);

  private:
    friend class AsUser;
    bool switchUser_ = false; // run the batches as an unprivileged user (the caller is root)
    uid_t user_ = static_cast<uid_t>(-1);
    rtree::Features features_;
    std::string error_, notes_, savedTemp_;
    bool hadTemp_ = false;
    rtree::fs::path base_;
};

// The same trees under Wine, for the Windows build: each run is hostsim.exe's convert of the
// tree in a locale whose ANSI code page is given, held to the oracle's log (saved and shown)
// and to what the batch wrote. The trees have Windows names and nothing that needs POSIX
// links or permissions; runs are without "Cancel".
struct WineSetup {
    std::string wineRun;  // the build tree's wine-run.sh
    std::string hostsim;  // hostsim.exe, with torvane.dll beside it
    std::string lang;     // the locale that sets the ANSI code page, as LANG
    std::string codePage; // that code page's iconv name
};

class WineRunner {
  public:
    explicit WineRunner(const WineSetup& setup);
    ~WineRunner(); // removes its folder
    WineRunner(const WineRunner&) = delete;
    WineRunner& operator=(const WineRunner&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    static rtree::Features Features();

    SeedReport run(uint64_t seed);

  private:
    WineSetup setup_;
    std::string error_;
    rtree::fs::path base_;
};

} // namespace oracle
