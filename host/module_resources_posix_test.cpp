// The .res parser that serves the module's resources off Windows, on files built here:
// entries found by type and name, and damaged files, never read past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/module_resources.h"
#include "host/test_bytes.h"

namespace {

// One entry of a compiled resource file: type and name as ordinals or strings.
struct ResEntry {
    int type; // ordinal, or 0 with typeName
    std::string typeName;
    int id; // ordinal, or 0 with name
    std::string name;
    Bytes data;
};

void PutResId(Bytes& b, int ordinal, const std::string& text)
{
    if (ordinal != 0) {
        PutWord(b, 0xFFFF);
        PutWord(b, static_cast<uint32_t>(ordinal));
    } else {
        PutText16(b, text);
    }
}

Bytes EncodeRes(const std::vector<ResEntry>& entries)
{
    Bytes file;
    for (const ResEntry& e : entries) {
        Bytes header;
        PutResId(header, e.type, e.typeName);
        PutResId(header, e.id, e.name);
        while ((header.size() + 8) % 4 != 0)
            header.push_back(0);
        PutDword(header, 0);     // DataVersion
        PutWord(header, 0x1030); // MemoryFlags
        PutWord(header, 0x0409); // LanguageId
        PutDword(header, 0);     // Version
        PutDword(header, 0);     // Characteristics
        Pad4(file);
        PutDword(file, static_cast<uint32_t>(e.data.size()));
        PutDword(file, static_cast<uint32_t>(header.size() + 8));
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), e.data.begin(), e.data.end());
    }
    return file;
}

const std::vector<ResEntry> kSampleRes = {
    {0, "", 0, "", {}}, // the empty entry that opens every file
    {0, "MYTYPE", 0, "CHOOSE", {9, 9}},
    {5, "", 0, "CHOOSE", {1, 2, 3}},
    {500, "", 7, "", {4, 5}},
    {16, "", 1, "", {6, 7, 8, 9, 10}},
};

std::optional<Bytes> FindIn(const Bytes& file, int32_t type, const char* name)
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    if (FindResourceInFile(file.data(), file.size(), type, name, &data, &size) != 0)
        return std::nullopt;
    EXPECT_GE(data, file.data());
    EXPECT_LE(data + size, file.data() + file.size());
    return Bytes(data, data + size);
}

TEST(ResFileParser, FindsEntriesByTypeAndName)
{
    const Bytes file = EncodeRes(kSampleRes);
    const struct Case {
        int32_t type;
        const char* name;
        std::optional<Bytes> want;
    } cases[] = {
        {5, "choose", Bytes{1, 2, 3}},
        {5, "CHOOSE", Bytes{1, 2, 3}},
        {500, "#7", Bytes{4, 5}},
        {16, "#1", Bytes{6, 7, 8, 9, 10}},
        // absent: a string type is never a numeric one, ids and names do not mix
        {5, "#7", std::nullopt},
        {500, "choose", std::nullopt},
        {16, "1", std::nullopt},
        {5, "choosex", std::nullopt},
        {5, "choos", std::nullopt},
        {0, "", std::nullopt},
        {0x10005, "choose", std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::to_string(tc.type) + " " + tc.name);
        EXPECT_EQ(tc.want, FindIn(file, tc.type, tc.name));
    }
}

TEST(ResFileParser, DamagedFilesNeverReadPastTheirEnd)
{
    const Bytes whole = EncodeRes(kSampleRes);
    for (size_t n = 0; n <= whole.size(); n++) {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const std::optional<Bytes> got = FindIn(cut, 16, "#1");
        if (n == whole.size()) {
            EXPECT_EQ(std::optional<Bytes>(Bytes{6, 7, 8, 9, 10}), got);
        } else {
            EXPECT_EQ(std::nullopt, got);
        }
    }

    // Each entry's DataSize and HeaderSize made huge, tiny or wrapping.
    std::vector<size_t> starts;
    for (size_t at = 0; at + 8 <= whole.size();) {
        starts.push_back(at);
        const size_t data = whole[at] | whole[at + 1] << 8;
        const size_t header = whole[at + 4] | whole[at + 5] << 8;
        at = (at + header + data + 3) & ~static_cast<size_t>(3);
    }
    ASSERT_EQ(kSampleRes.size(), starts.size());
    for (size_t start : starts) {
        for (size_t field : {0u, 4u}) {
            for (uint32_t value : {0xFFFFFFFFu, 0xFFFFFFF8u, 0x7FFFFFFFu, 0u, 4u}) {
                SCOPED_TRACE("entry at " + std::to_string(start) + ", field " +
                             std::to_string(field) + " = " + std::to_string(value));
                Bytes b = whole;
                for (int i = 0; i < 4; i++)
                    b[start + field + i] = static_cast<uint8_t>(value >> (8 * i));
                // Found or not, never out of range (FindIn checks); the last entry's own
                // DataSize may shorten its data to what the file holds.
                const std::optional<Bytes> got = FindIn(b, 16, "#1");
                if (got.has_value()) {
                    const Bytes whole = {6, 7, 8, 9, 10};
                    ASSERT_LE(got->size(), whole.size());
                    EXPECT_TRUE(std::equal(got->begin(), got->end(), whole.begin()));
                }
            }
        }
    }

    // A string type that runs to the end of the file without its NUL.
    Bytes b = EncodeRes({{0, "", 0, "", {}}});
    PutDword(b, 0);
    PutDword(b, 64);
    for (int i = 0; i < 28; i++)
        PutWord(b, 'A');
    EXPECT_EQ(std::nullopt, FindIn(b, 5, "AAAA"));
}

} // namespace
