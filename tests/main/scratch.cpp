#include "tests/main/scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace torvane_test {

std::filesystem::path ScratchFolder(const std::string& name)
{
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(pid));
}

} // namespace torvane_test
