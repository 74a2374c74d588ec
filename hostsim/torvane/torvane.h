// What hostsim knows of the torvane module: its library, its command and dialogs with
// their items (resources/torvane_ui.h, the module's own names), and the texts of its log
// and status that hostsim reads (log/log_lines.h). The generic host knows none of it; the
// convert verb, the progress line and the host window's account of the last batch use it.
#pragma once

#include <string_view>

#include "log/log_lines.h"
#include "resources/torvane_ui.h"

namespace hostsim::torvane {

// The module's library, beside hostsim unless told otherwise.
constexpr char kModuleName[] = "torvane";

// A log line as the results dialog shows it, without its line end.
constexpr std::string_view LogLineText(std::string_view format)
{
    return format.substr(0, format.size() - (format.ends_with('\n') ? 1 : 0));
}

} // namespace hostsim::torvane
