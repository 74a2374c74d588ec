// What hostsim knows of the torvane module: its command, its two dialogs with the items the
// host reads and the scripted conversion drives, and the status text between batches. The
// generic host knows none of it; the convert verb, the progress line and the host window's
// account of the last batch use it.
#pragma once

#include <cstdint>

namespace hostsim::torvane {

// The module's library, beside hostsim unless told otherwise.
constexpr char kModuleName[] = "torvane";
constexpr char kCommandLabel[] = "Convert FM files to MIF files...";

// The converter dialog: resource "choose", modal dialog 1.
constexpr char kConverterResource[] = "choose";
constexpr int32_t kConverterDialog = 1;
constexpr int32_t kItemFolderBox = 2;
constexpr int32_t kItemRecurse = 4;
constexpr int32_t kItemOverwrite = 5;
constexpr int32_t kItemStatus = 9;
constexpr int32_t kItemCurrentFolder = 11;
constexpr int32_t kItemCurrentDocument = 13;
constexpr int32_t kItemConvert = 14;
constexpr int32_t kItemCancel = 15;
constexpr char kStatusIdle[] = "Idle";

// The results dialog: resource "results", modal dialog 3.
constexpr char kResultsResource[] = "results";
constexpr int32_t kResultsDialog = 3;
constexpr int32_t kItemLog = 1;
constexpr int32_t kItemClose = 2;
constexpr int32_t kItemSaveLog = 3;
// The log's last line when the batch was cancelled.
constexpr char kLogCancelled[] = "Cancelled";

} // namespace hostsim::torvane
