// The oracle: what one batch over a folder tree must log, write and ask of the host, worked
// out from the rules of the walks, the document conversion and the log alone, over the tree
// as the file system shows it before the batch. It reads the file system and never runs the
// module. The caller takes on the user that the batch will run as before asking.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/random_tree.h"

namespace oracle {

struct Batch {
    std::string folder;   // the chosen folder: the platform's path name, as typed
    bool recurse = false; // "Recurse folders"
    bool overwrite = false;
    int cancelAtPump = 0; // the module's message pump (1-based) that handles a "Cancel"; 0: none
    // A batch of the Windows build under Wine: the ANSI code page by its iconv name, and the
    // chosen folder's Windows name (folder stays its name here). Empty: the POSIX build.
    std::string codePage;
    std::string windowsFolder;
};

struct Outcome {
    std::string log; // the whole log, byte for byte
    int pumps = 0;   // message pumps of the whole batch
    // The MIF files that the batch saves: real path -> body pages of the last save there.
    std::map<std::string, int> written;
    // What the batch asks the host to open and to save as MIF, in order: path names as the
    // module holds them.
    std::vector<std::string> opened, saved;
    // The texts given to the converter dialog's status (item 9), current folder (item 11)
    // and current document (item 13), from the dialog's opening to its reset at the end.
    // statusKnown is false when a document's percentage would divide by a count of 0.
    std::vector<std::string> status, folders, documents;
    bool statusKnown = true;
};

// documents: the body pages of every file that the host reads as a document.
Outcome Predict(const Batch& batch, const rtree::DocumentPages& documents);

// A name as the Windows kit converts it from the system's wide name (UTF-8 here) into the
// code page: each character that the code page lacks becomes '?', and the name is reachable
// only when none did and it does not end in a dot or a space. Returned in UTF-8.
std::string ShownInCodePage(const std::string& name, const std::string& codePage, bool& reachable);

// Whether the rules take this path name for an FM file's.
bool IsFmName(const std::string& path);

} // namespace oracle
