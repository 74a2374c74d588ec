// How a host and its user meet the module: the label of its command, and its two dialogs
// (torvane.rc) with the items that the plug-in addresses and a user works. The module uses
// these names, and so does hostsim's torvane room, which plays the module's user.
#pragma once

#include <cstdint>

constexpr char kCommandLabel[] = "Convert FM files to MIF files...";

// ---- dialogs ----------------------------------------------------------------------------
// Two dialogs, each known to the host by its resource name and, while it runs modally, by
// its dialog number. The converter dialog is the resource "choose", held in
// ConverterState::chooseDialog (ResetChooseDialog puts it back to idle) and run as dialog 1;
// the results dialog is the resource "results", held in resultsDialog and run as dialog 3.
// Item number n is the control whose id is 100 + n (torvane.rc), whatever its place in the
// template; it is also record n of the dialog's companion data.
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
constexpr int32_t kItemClose = 2;
constexpr int32_t kItemSaveLog = 3;
