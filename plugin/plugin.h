// The plug-in's routines, as the entry points, the dialogs and the batch call each other.
#pragma once

#include <cstdint>

#include "host/kit.h"
#include "host/host_ops.h"

// ---- entry (plugin/) ------------------------------------------------------------------
void InstallCommand(int32_t code); // the body of F_ApiInitialize

// ---- converter dialog (dialog/) -------------------------------------------------------
void RunCommand(int32_t command);                                    // F_ApiCommand
void DispatchDialogEvent(int32_t dialog, int32_t item, int32_t modifiers); // F_ApiDialogEvent
void ResetChooseDialog();
void SetItemText(HostId dialog, int32_t item, char* text);
char* GetItemText(HostId dialog, int32_t item);

// ---- batch (batch/) -------------------------------------------------------------------
void RunBatch(FilePath* folder);
void CountDocuments(FilePath* folder);
void ConvertFolder(FilePath* folder);
void ConvertDocument(FilePath* entry);
HostId OpenForConversion(const char* fmName);
int32_t SaveAsMif(HostId document, const char* mifName);
int32_t CountBodyPages(HostId document);
void PumpMessages();
bool IsFmFileName(const char* name);

// ---- log (log/) -----------------------------------------------------------------------
void ShowResults();
void SaveLog();
