// The plug-in's one global record. Zero at load; the batch and the dialogs share it on the
// host's user-interface thread, one routine at a time, so it needs no lock.
#pragma once

#include <cstdint>

#include "host/host_ops.h"
#include "host/kit.h"

// One folder that a walk is inside, linked to the folder above it. The levels live on
// the walk's own stack frames.
struct WalkLevel {
    uint64_t volume; // with index: the folder's identity on its file system
    uint64_t index;
    const WalkLevel* parent; // the folder above, or null at the chosen folder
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
    int32_t dirStatus;           // OpenDir and NextEntry write it; nothing reads it
    char statusText[256];        // status texts formatted by the walks and ConvertDocument
    const WalkLevel* walkLevel;  // the walks push and pop it; null outside a walk
};

extern ConverterState gState;
