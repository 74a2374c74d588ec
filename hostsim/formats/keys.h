// The keys that the scripted user presses in a dialog and a face delivers, by their Windows
// virtual-key codes.
#pragma once

#include <cstdint>

namespace hostsim {

constexpr int32_t kKeyTab = 0x09;
constexpr int32_t kKeyReturn = 0x0D;
constexpr int32_t kKeyEscape = 0x1B;

} // namespace hostsim
