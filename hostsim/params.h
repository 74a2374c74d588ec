// The host's parameter lists: the default open and save lists, copies of the lists the module
// passes, and the meanings hostsim gives to the properties (docs/hostsim.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/host_interface.h"
#include "hostsim/hostsim.h"

namespace hostsim {

struct DefaultParam {
    int32_t property;
    int32_t type;  // TV_PARAM_INT, or TV_PARAM_STRING with no string
    int32_t value; // TV_PARAM_INT only
};

extern const std::array<DefaultParam, 42> kDefaultOpenParams;
extern const std::array<DefaultParam, 20> kDefaultSaveParams;

// Open list properties that hostsim acts on.
namespace open_param {
constexpr int32_t kReadOnly = 2;           // 1: open read-only; the document cannot be saved
constexpr int32_t kShowDialogs = 5;        // nonzero: the host shows its open dialog (asks)
constexpr int32_t kUpdateOlder = 19;       // 1: update an older version without asking
constexpr int32_t kSubstituteFonts = 20;   // 1: substitute missing fonts without asking
constexpr int32_t kIgnoreLock = 22;        // 1: open a locked document without asking
constexpr int32_t kIgnoreMissingRefs = 23; // 1: go on without missing referenced files
constexpr int32_t kFormatCheck = 24;       // 11: refuse a non-document at once
constexpr int32_t kIgnoreRecovery = 25;    // 1: open the file, not its recovery copy
constexpr int32_t kIgnoreXrefs = 28;       // 1: do not ask about unresolved cross-references
constexpr int32_t kShowWindow = 29;        // 1: show the document in a window
constexpr int32_t kAddToRecent = 30;       // 1: add the file to the recent files list
constexpr int32_t kLeaveInsets = 40;       // 1: leave stale text insets, do not ask
constexpr int32_t kDocumentsOnly = 11;     // the value of kFormatCheck that refuses at once
} // namespace open_param

// Save list properties that hostsim acts on.
namespace save_param {
constexpr int32_t kDoNotAsk = 1;     // 1: save without the save dialog; 0: interactive
constexpr int32_t kBackup = 2;       // 1: rename an existing target to NAME.backup first
constexpr int32_t kTemplateOnly = 3; // 1: leave the body pages out
constexpr int32_t kFileType = 6;     // 1 MIF text, 2 hostsim document, 3 plain text
constexpr int32_t kOnExisting = 17;  // 7: replace an existing file without asking
constexpr int32_t kIgnoreXrefs = 19; // 1: do not warn about unresolved cross-references
constexpr int32_t kTakeNewName = 20; // 1: the document takes the saved name
constexpr int32_t kIgnoreFonts = 21; // 1: do not warn about substituted fonts
constexpr int32_t kTypeMif = 1;
constexpr int32_t kTypeDocument = 2;
constexpr int32_t kTypeText = 3;
constexpr int32_t kReplaceExisting = 7;
} // namespace save_param

// The most entries hostsim reads from a list the module passes.
constexpr uint32_t kMaxParamEntries = 4096;

// Copies a list the module passed. False with problem set when it cannot be read whole
// (entries missing, too many, an unknown value type).
bool SnapshotParams(const TvParamList* list, ParamSnapshot& out, std::string& problem);

// The integer value of property in list, or fallback when absent or not an integer.
int32_t ParamOr(const ParamSnapshot& list, int32_t property, int32_t fallback);

// The default of an open / save property (0 when it has none).
int32_t OpenDefault(int32_t property);
int32_t SaveDefault(int32_t property);

// "[1:0 5:1 31:null ...]" for the trace.
std::string FormatParams(const TvParamList* list);

} // namespace hostsim
