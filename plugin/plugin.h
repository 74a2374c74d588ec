// The plug-in's routines, as the entry points, the dialogs and the batch call each other.
#pragma once

#include <cstdint>

#include "host/host_calls.h"
#include "host/kit/kit.h"

// ---- dialogs ----------------------------------------------------------------------------
// Two dialogs, each known to the host by its resource name and, while it runs modally, by
// its dialog number. The converter dialog is the resource "choose", held in
// ConverterState::chooseDialog (ResetChooseDialog puts it back to idle) and run as dialog 1;
// the results dialog is the resource "results", held in resultsDialog and run as dialog 3.
constexpr char kConverterResource[] = "choose";
constexpr char kResultsResource[] = "results";
constexpr int32_t kConverterDialog = 1;
constexpr int32_t kResultsDialog = 3;
// Converter dialog items.
constexpr int32_t kItemFolderBox = 2;
constexpr int32_t kItemChoose = 3;
constexpr int32_t kItemRecurse = 4;
constexpr int32_t kItemOverwrite = 5;
constexpr int32_t kItemStatus = 9;
constexpr int32_t kItemCurrentFolder = 11;
constexpr int32_t kItemCurrentDocument = 13;
constexpr int32_t kItemConvert = 14;
constexpr int32_t kItemCancel = 15;
constexpr int32_t kItemHelp = 16;
// Results dialog items.
constexpr int32_t kItemLog = 1;
constexpr int32_t kItemSaveLog = 3;

// ---- entry (plugin/) ------------------------------------------------------------------
void InstallCommand(int32_t code); // the body of F_ApiInitialize

// ---- converter dialog (dialog/) -------------------------------------------------------
void RunCommand(int32_t command);                                          // F_ApiCommand
void DispatchDialogEvent(int32_t dialog, int32_t item, int32_t modifiers); // F_ApiDialogEvent
void ResetChooseDialog();
void SetItemText(HostId dialog, int32_t item, char* text);
char* GetItemText(HostId dialog, int32_t item);

// ---- batch (batch/) -------------------------------------------------------------------
void RunBatch(FilePath* folder);
void CountDocuments(FilePath* folder);
void ConvertFolder(FilePath* folder);
// Nonzero when the document got its lines in the log; 0 when its name could not be made,
// so that the walk must report its folder as not done whole.
int32_t ConvertDocument(FilePath* entry);
// The document of the FM file, or 0; *alreadyOpen nonzero when the host handed back a
// document that was open before (the user's own), which the batch must leave open.
HostId OpenForConversion(const char* fmName, int32_t* alreadyOpen);
int32_t CountBodyPages(HostId document);
void PumpMessages();
bool IsFmFileName(const char* name);
// "body page" for exactly 1, "body pages" for any other count.
const char* PageWord(uint32_t pages);

// ---- log (log/) -----------------------------------------------------------------------
void ShowResults();
void SaveLog();
