// The module's own walks with no host: the counting walk over a folder, and with --both
// also the converting walk after it (no host answers, so no document is opened). Prints
// the number of FM files that the counting walk found.
//   count_walk [--both] FOLDER
// Off Windows the folder is given in the system's form and turned into the module's form
// (backslashes) here; on Windows it is a Windows name already.
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/plugin.h"
#include "plugin/state.h"

int main(int argc, char** argv)
{
    int first = 1;
    bool both = false;
    if (argc > 1 && std::strcmp(argv[1], "--both") == 0) {
        both = true;
        first = 2;
    }
    if (argc != first + 1) {
        std::fprintf(stderr, "usage: count_walk [--both] FOLDER\n");
        return 2;
    }
    std::string name = argv[first];
    for (char& c : name) {
        if (c == '/')
            c = '\\';
    }
    ConverterState& s = gState;
    s.recurseFolders = 1;
    FilePath* folder = PathFromName(name.c_str(), nullptr, 0);
    if (folder == nullptr)
        return 2;
    CountDocuments(folder);
    if (both)
        ConvertFolder(folder);
    FreePath(folder);
    std::printf("%u\n", s.documentsFound);
    return 0;
}
