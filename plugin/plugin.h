// The plug-in's routines, as the entry points, the dialogs and the batch call each other.
#pragma once

#include <cstdint>

#include "host/host_calls.h"
#include "host/kit/kit.h"
#include "resources/torvane_ui.h"

struct WrittenNames;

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
// Converts an entry of folder's listing. Nonzero when the document got its lines in the log;
// 0 when its name could not be made, so that the walk must report its folder as not done whole.
int32_t ConvertDocument(FilePath* entry, const DirHandle* folder);
// The document of the FM file, or 0; *alreadyOpen nonzero when the host handed back a
// document that was open before (the user's own), which the batch must leave open.
HostId OpenForConversion(const char* fmName, int32_t* alreadyOpen);
int32_t CountBodyPages(HostId document);
void PumpMessages();
bool IsFmFileName(const char* name);
// Shows each control character of a name (below 0x20, and 0x7F) as '?', in place, as the
// code page shows a character it lacks: so no name makes a line of the log of its own. No
// ANSI code page has a character whose second byte is one of these.
void MarkControlCharacters(char* name);
// Releases the record of the MIF names written in a folder and empties it.
void ForgetWrittenNames(WrittenNames* written);
// Whether inner is the folder outer or lies inside it (both final path names).
bool IsWithinTree(const char* inner, const char* outer);
// "body page" for exactly 1, "body pages" for any other count.
const char* PageWord(uint32_t pages);

// ---- log (log/) -----------------------------------------------------------------------
void ShowResults();
void SaveLog();
