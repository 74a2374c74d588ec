// Small text helpers of hostsim: C-escaped quoting for the trace, path form conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// s in double quotes with C escapes (\\, \", \n, \r, \t, three-digit octal for the rest).
std::string Quote(std::string_view s);
// Quote(s), or null for a null pointer.
std::string QuoteOrNull(const char* s);

// Decimal integer of the whole token, or null.
std::optional<long long> ParseInteger(std::string_view token);

// Splits at every separator byte; empty pieces kept.
std::vector<std::string> Split(std::string_view text, char separator);

// The module's path name (backslashes) as the platform's own (slashes off Windows), and the
// reverse for names the host hands to the module.
std::string ToPlatformPath(std::string_view modulePath);
std::string ToModulePath(std::string_view platformPath);

// ASCII case-insensitive equality.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

} // namespace hostsim
