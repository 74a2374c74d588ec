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

// The open and save list properties that hostsim acts on are the contract's TV_OPEN_* and
// TV_SAVE_* (host/host_interface.h).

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
