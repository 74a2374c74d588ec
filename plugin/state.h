// The plug-in's one global record. Zero at load; the batch and the dialogs share it on the
// host's user-interface thread, one routine at a time, so it needs no lock.
#pragma once

#include <cstdint>

#include "host/host_calls.h"
#include "host/kit/kit.h"

// The MIF names that the converting walk has written in one folder, so that a batch never
// writes one twice: a table of the names by NameHash, compared with IsSameName.
struct WrittenNames {
    uint32_t* slots;        // two words a slot: a name's hash and its offset in names + 1 (0: free)
    uint32_t slotCount;     // a power of two; 0 before the first name
    uint32_t count;         // names in the table
    uint32_t lastSlot;      // the slot of the name added last, which a failed save takes back
    char* names;            // the names, each NUL-terminated
    uint32_t namesLength;   // bytes of names in use
    uint32_t namesCapacity; // bytes of names allocated
};

struct ConverterState {
    HostId chooseDialog;         // F_ApiCommand sets it on opening the dialog; never cleared
    HostId resultsDialog;        // ShowResults sets it and clears it before returning
    int32_t recurseFolders;      // RunBatch reads it from item 4 at batch start
    int32_t overwriteExisting;   // RunBatch reads it from item 5 at batch start
    int32_t batchRunning;        // RunBatch sets 1; ResetChooseDialog clears
    int32_t cancelRequested;     // "Cancel" sets 1; ResetChooseDialog clears
    uint32_t documentsFound;     // CountDocuments adds; ResetChooseDialog clears
    uint32_t documentsConverted; // ConvertDocument adds on a save; ResetChooseDialog clears
    uint32_t bodyPagesConverted; // ConvertDocument adds on a save; ResetChooseDialog clears
    Channel* log;                // RunBatch creates and deletes it; null outside a batch
    int32_t dirStatus;           // OpenDir and NextEntry write it; the walks read NextEntry's
    char statusText[256];        // status texts formatted by the walks and ConvertDocument
    // The trees that the current walk covers, so that it follows a link to a folder only
    // into a tree it has not covered yet: RunBatch empties the record before each walk.
    const FilePath* walkFolder; // RunBatch: the chosen folder during the walks, else null
    char* walkTrees;            // the walks: final path names, each NUL-terminated, the chosen
                                // folder's first (made at the first link); null when empty
    uint32_t walkTreesLength;   // bytes of walkTrees in use
    uint32_t walkTreesCapacity; // bytes of walkTrees allocated, its final NUL not counted
    WrittenNames* writtenHere;  // ConvertFolder: the MIF names written in the folder it
                                // converts in, while it does; else null
};

extern ConverterState gState;
