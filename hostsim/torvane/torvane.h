// What hostsim knows of the torvane module, as the rest of hostsim may ask it: its library
// (convert.h has what convert asks of it, and the texts its results dialog showed). The module's
// own names (its command, dialogs and items in resources/torvane_ui.h, its log and status lines in
// log/log_lines.h) are this room's alone: its files include them themselves, so that a room that
// includes this header does not reach them through it.
#pragma once

#include <string>
#include <string_view>

#include "hostsim/hostsim.h"

namespace hostsim::torvane {

// The module's library, beside hostsim unless told otherwise.
constexpr char kModuleName[] = "torvane";

// A log line as the results dialog shows it, without its line end.
constexpr std::string_view LogLineText(std::string_view format)
{
    return format.substr(0, format.size() - (format.ends_with('\n') ? 1 : 0));
}

} // namespace hostsim::torvane
