// Scratch folders of the tests.
#pragma once

#include <filesystem>
#include <string>

namespace torvane_test {

// The path of a scratch folder NAME under the system's temporary folder, with this process's
// id in its name: test programs of two builds that run at the same time (test-all runs the
// Linux and the sanitizer builds side by side) never share one. Neither made nor removed here.
std::filesystem::path ScratchFolder(const std::string& name);

} // namespace torvane_test
