// The module's version block as the registration reads it, in process: this test program
// carries the module's resources too (linked on Windows, embedded elsewhere).
#include "host/module_resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kTypeVersion = 16;

// The version block is read only when it fits the storage whole (the registration gives 4,096
// bytes), and every value is null when it does not.
TEST(ModuleVersionStrings, ReadOnlyWhenTheBlockFitsItsStorage)
{
    const int32_t blockSize = GetModuleResource(kTypeVersion, "#1", nullptr, 0);
    ASSERT_GT(blockSize, 0);
    ASSERT_LT(blockSize, 4096);
    const char* const keys[] = {"ClientName", "FileDescription", "ClientType"};
    const struct Case {
        const char* label;
        uint32_t storage;
        bool read;
    } cases[] = {
        {"the registration's storage", 4096, true},
        {"exactly the block", static_cast<uint32_t>(blockSize), true},
        {"one byte short of the block", static_cast<uint32_t>(blockSize) - 1, false},
        {"room for the values only", 32, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        std::vector<char> storage(tc.storage, 'x');
        const char* values[3] = {"stale", "stale", "stale"};
        const int32_t got = ReadModuleVersionStrings(keys, 3, values, storage.data(), tc.storage);
        if (tc.read) {
            EXPECT_EQ(0, got);
            ASSERT_NE(nullptr, values[0]);
            ASSERT_NE(nullptr, values[2]);
            EXPECT_STREQ("Brisquel TORVANE", values[0]);
            EXPECT_EQ(nullptr, values[1]) << "the block has no FileDescription";
            EXPECT_STREQ("Standard", values[2]);
        } else {
            EXPECT_EQ(-1, got);
            EXPECT_EQ(nullptr, values[0]);
            EXPECT_EQ(nullptr, values[1]);
            EXPECT_EQ(nullptr, values[2]);
        }
    }
}

} // namespace
