// Measures the counting walk over a generated tree against GNU find and against a plain
// readdir walk that stats every entry, all in one run, and prints the ratios.
//   walk_bench [FOLDERS [FILES_PER_FOLDER [ROUNDS]]]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/plugin.h"
#include "plugin/state.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A tree of nested folders, each with files of which every third is an FM file.
void makeTree(const fs::path& root, int folders, int files)
{
    fs::remove_all(root);
    for (int f = 0; f < folders; ++f) {
        fs::path folder =
            root / ("group" + std::to_string(f % 10)) / ("folder " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < files; ++i) {
            const char* ext = i % 3 == 0 ? ".fm" : (i % 3 == 1 ? ".mif" : ".txt");
            std::ofstream(folder / ("doc" + std::to_string(i) + ext)) << "x";
        }
    }
}

// The module's counting walk over root, with recursion; returns the FM files found.
uint32_t moduleCount(const std::string& backslashName)
{
    ConverterState& s = gState;
    s = ConverterState{};
    s.recurseFolders = 1;
    FilePath* path = PathFromName(backslashName.c_str(), nullptr, 0);
    CountDocuments(path);
    FreePath(path);
    return s.documentsFound;
}

// The same walk with readdir and one stat per entry.
uint32_t statWalk(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    uint32_t found = 0;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string full = folder + "/" + name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            found += statWalk(full);
        else if (IsFmFileName(full.c_str()))
            ++found;
    }
    return found;
}

uint32_t findCount(const std::string& folder)
{
    std::string command = "find '" + folder + "' -iname '*.fm' -type f | wc -l";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    unsigned long n = 0;
    if (std::fscanf(pipe, "%lu", &n) != 1)
        n = 0;
    pclose(pipe);
    return static_cast<uint32_t>(n);
}

template <typename F> double bestSeconds(int rounds, uint32_t* result, F f)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        *result = f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    int folders = argc > 1 ? std::atoi(argv[1]) : 2000;
    int files = argc > 2 ? std::atoi(argv[2]) : 30;
    int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    fs::path root = fs::temp_directory_path() / "torvane-walk-bench";
    makeTree(root, folders, files);
    std::string native = root.string();
    std::string backslash = native;
    std::replace(backslash.begin(), backslash.end(), '/', '\\');

    uint32_t nModule = 0, nStat = 0, nFind = 0;
    statWalk(native); // warm the cache for all three
    double tModule = bestSeconds(rounds, &nModule, [&] { return moduleCount(backslash); });
    double tStat = bestSeconds(rounds, &nStat, [&] { return statWalk(native); });
    double tFind = bestSeconds(rounds, &nFind, [&] { return findCount(native); });
    fs::remove_all(root);

    std::printf("tree: %d folders, %d files each, best of %d rounds\n", folders, files, rounds);
    std::printf("counting walk      %8.4f s  %u FM files\n", tModule, nModule);
    std::printf("readdir + stat     %8.4f s  %u FM files\n", tStat, nStat);
    std::printf("GNU find           %8.4f s  %u FM files\n", tFind, nFind);
    std::printf("ratio stat walk / counting walk: %.2f\n", tStat / tModule);
    std::printf("ratio GNU find / counting walk:  %.2f\n", tFind / tModule);
    bool agree = nModule == nStat && nModule == nFind;
    if (!agree)
        std::printf("the three counts differ\n");
    return agree ? 0 : 1;
}
