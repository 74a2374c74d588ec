// The version-block reader on blocks built here: finding values as VerQueryValue names them,
// walking children, and damaged or truncated blocks, which it refuses without reading past
// their end.
#include "host/version_block.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/test_bytes.h"

namespace {

// A version block whose one string table (US English, Unicode) holds these strings.
VersionSpec BlockOfStrings(std::vector<VersionSpec> strings)
{
    VersionSpec table;
    table.key = "040904B0";
    table.type = 1;
    table.children = std::move(strings);
    VersionSpec info;
    info.key = "StringFileInfo";
    info.type = 1;
    info.children = {table};
    VersionSpec root;
    root.key = "VS_VERSION_INFO";
    root.binary = FixedPart();
    root.children = {info};
    return root;
}

VersionSpec SampleBlock()
{
    return BlockOfStrings({StringNode("CompanyName", "Maker"), StringNode("ClientName", "Name"),
                           StringNode("Empty", ""), StringNode("Last", "end")});
}

std::optional<std::string> Query(const Bytes& block, const char* path)
{
    VersionNode node;
    if (FindVersionNode(block.data(), static_cast<uint32_t>(block.size()), path, &node) != 0)
        return std::nullopt;
    char text[64];
    if (VersionNodeText(block.data(), static_cast<uint32_t>(block.size()), &node, text,
                        sizeof text) < 0)
        return std::nullopt;
    return std::string(text);
}

TEST(VersionBlockReader, FindsValuesAsVerQueryValueNamesThem)
{
    const Bytes block = EncodeVersionNode(SampleBlock());
    const struct Case {
        const char* path;
        std::optional<std::string> want;
    } cases[] = {
        {"\\StringFileInfo\\040904b0\\ClientName", "Name"},
        {"\\StringFileInfo\\040904B0\\clientname", "Name"},
        {"StringFileInfo\\040904b0\\CompanyName", "Maker"},
        {"\\\\StringFileInfo\\\\040904b0\\Last\\", "end"},
        {"\\StringFileInfo\\040904b0\\Empty", ""},
        // absent keys
        {"\\StringFileInfo\\040904b0\\FileDescription", std::nullopt},
        {"\\StringFileInfo\\040904b0\\Client", std::nullopt},
        {"\\StringFileInfo\\040904b0\\ClientNameX", std::nullopt},
        {"\\StringFileInfo\\040704b0\\ClientName", std::nullopt},
        {"\\VarFileInfo\\Translation", std::nullopt},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.path);
        EXPECT_EQ(tc.want, Query(block, tc.path));
    }

    VersionNode root;
    ASSERT_EQ(0, FindVersionNode(block.data(), static_cast<uint32_t>(block.size()), "\\", &root));
    EXPECT_EQ(FixedPart().size(), root.valueBytes);
    EXPECT_EQ(0, memcmp(FixedPart().data(), block.data() + root.valueOffset, root.valueBytes));
}

TEST(VersionBlockReader, WalksChildrenInOrder)
{
    const Bytes block = EncodeVersionNode(SampleBlock());
    const uint32_t size = static_cast<uint32_t>(block.size());
    VersionNode table;
    ASSERT_EQ(0, FindVersionNode(block.data(), size, "\\StringFileInfo\\040904b0", &table));
    std::vector<std::string> keys;
    uint32_t cursor = table.childrenOffset;
    VersionNode child;
    while (NextVersionChild(block.data(), size, &table, &cursor, &child) == 0) {
        char key[32];
        ASSERT_GE(VersionNodeKey(block.data(), size, &child, key, sizeof key), 0);
        keys.push_back(key);
    }
    EXPECT_EQ((std::vector<std::string>{"CompanyName", "ClientName", "Empty", "Last"}), keys);

    // An output too small for the value is refused, not cut.
    VersionNode company;
    ASSERT_EQ(0, FindVersionNode(block.data(), size, "\\StringFileInfo\\040904b0\\CompanyName",
                                 &company));
    char out[5];
    EXPECT_EQ(-1, VersionNodeText(block.data(), size, &company, out, sizeof out));
    char fits[6];
    EXPECT_EQ(5, VersionNodeText(block.data(), size, &company, fits, sizeof fits));
    EXPECT_STREQ("Maker", fits);
}

// Siblings after nodes of every length modulo four: wLength counts no padding, and the next
// sibling starts at the next multiple of four. Keys are found whatever the case of each ASCII
// letter, a and z included.
TEST(VersionBlockReader, SiblingsAfterNodesOfAnyLength)
{
    VersionSpec root;
    root.key = "Odd";
    for (uint8_t n = 1; n <= 4; n++) {
        VersionSpec child;
        child.key = (n % 2 == 1 ? "az" : "AZ") + std::to_string(n);
        child.binary = Bytes(n, n);
        root.children.push_back(child);
    }
    root.children.push_back(StringNode("Last", "end"));
    const Bytes block = EncodeVersionNode(root);
    const uint32_t size = static_cast<uint32_t>(block.size());
    VersionNode top;
    ASSERT_EQ(0, ReadVersionNode(block.data(), size, 0, size, &top));
    std::vector<std::string> keys;
    std::vector<uint32_t> lengths;
    uint32_t cursor = top.childrenOffset;
    VersionNode child;
    while (NextVersionChild(block.data(), size, &top, &cursor, &child) == 0) {
        char key[8];
        ASSERT_GE(VersionNodeKey(block.data(), size, &child, key, sizeof key), 0);
        keys.push_back(key);
        lengths.push_back(child.length % 4);
        if (child.type == 0) {
            EXPECT_EQ(block[child.valueOffset], child.valueBytes) << key;
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"az1", "AZ2", "az3", "AZ4", "Last"}));
    EXPECT_EQ(lengths, (std::vector<uint32_t>{1, 2, 3, 0, 0}));
    for (const char* path : {"\\AZ1", "\\aZ3", "\\az4", "\\Az2", "\\LAST"}) {
        VersionNode node;
        EXPECT_EQ(0, FindVersionNode(block.data(), size, path, &node)) << path;
    }
    EXPECT_EQ(std::optional<std::string>("end"), Query(block, "\\last"));
}

// The keys that the registration looks up: one of the longest length (64) is still looked up,
// a longer one is not (its path would not fit).
TEST(VersionBlockReader, KeysOfTheLongestLengthAreLookedUp)
{
    const std::string longest(64, 'K'), tooLong(65, 'L');
    const Bytes block = EncodeVersionNode(
        BlockOfStrings({StringNode(longest, "longest"), StringNode(tooLong, "too long")}));
    const char* keys[] = {longest.c_str(), tooLong.c_str()};
    const char* values[2] = {"x", "x"};
    char storage[64];
    ASSERT_EQ(0, ReadVersionStrings(block.data(), static_cast<uint32_t>(block.size()), keys, 2,
                                    values, storage, sizeof storage));
    ASSERT_NE(nullptr, values[0]);
    EXPECT_STREQ("longest", values[0]);
    EXPECT_EQ(nullptr, values[1]);
}

// Every prefix of the block, in a buffer of exactly that size: no read outside it (the
// sanitizer build checks that), and a value is found only when all of its node is there.
TEST(VersionBlockReader, TruncatedBlocksNeverReadPastTheirEnd)
{
    const Bytes whole = EncodeVersionNode(SampleBlock());
    for (size_t n = 0; n <= whole.size(); n++) {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const std::optional<std::string> got = Query(cut, "\\StringFileInfo\\040904b0\\Last");
        if (n == whole.size()) {
            EXPECT_EQ(std::optional<std::string>("end"), got);
        } else {
            EXPECT_EQ(std::nullopt, got);
        }
    }
}

TEST(VersionBlockReader, DamagedLengthsAreRefused)
{
    const Bytes whole = EncodeVersionNode(SampleBlock());
    // Offsets of the nodes on the way to "Last": root, StringFileInfo, 040904B0, its children.
    std::vector<size_t> nodes;
    {
        const uint32_t size = static_cast<uint32_t>(whole.size());
        VersionNode n;
        for (const char* p : {"\\", "\\StringFileInfo", "\\StringFileInfo\\040904b0",
                              "\\StringFileInfo\\040904b0\\Last"}) {
            ASSERT_EQ(0, FindVersionNode(whole.data(), size, p, &n)) << p;
            nodes.push_back(n.offset);
        }
    }
    for (size_t node : nodes) {
        for (uint32_t length : {0u, 1u, 5u, 0xFFFFu}) {
            SCOPED_TRACE("node at " + std::to_string(node) + ", wLength " + std::to_string(length));
            Bytes b = whole;
            SetWord(b, node, length);
            EXPECT_EQ(std::nullopt, Query(b, "\\StringFileInfo\\040904b0\\Last"));
        }
    }
    // A value length beyond its node is cut at the node's end, never read past it.
    Bytes b = whole;
    VersionNode last;
    ASSERT_EQ(0, FindVersionNode(b.data(), static_cast<uint32_t>(b.size()),
                                 "\\StringFileInfo\\040904b0\\Last", &last));
    SetWord(b, last.offset + 2, 0xFFFF);
    EXPECT_EQ(std::optional<std::string>("end"), Query(b, "\\StringFileInfo\\040904b0\\Last"));
    // A key with no NUL inside its node.
    Bytes noNul = whole;
    for (size_t i = last.keyOffset; i < last.offset + last.length; i++)
        noNul[i] = 'A';
    EXPECT_EQ(std::nullopt, Query(noNul, "\\StringFileInfo\\040904b0\\Last"));
    EXPECT_EQ(-1, FindVersionNode(nullptr, 0, "\\", &last));
}

} // namespace
