// The version-block reader: offsets are checked against the node and the block before every
// read, in 64-bit arithmetic so that no length can wrap around.
#include "host/version_block.h"

#include <cstring>

namespace {

// Parses a block in place: ReadVersionNode turns raw bytes into a VersionNode of offsets and is
// the one place where a node's lengths are checked and clamped. NextVersionChild calls it for one
// sibling at a time, and FindVersionNode descends from the root by walking children at each level.
// The text functions take the resulting node and copy its UTF-16 out as 8-bit text.
// ReadVersionStrings joins these steps for a list of keys. No state is kept between calls, so a
// node means something only with the block it was read from.
constexpr uint32_t kNodeHeader = 6; // wLength, wValueLength, wType

uint32_t ReadWord(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// Rounds up to a multiple of four counted from the block's start: 17 gives 20, and 20 stays 20.
uint64_t AlignUp(uint64_t offset)
{
    return (offset + 3) & ~static_cast<uint64_t>(3);
}

unsigned FoldAscii(unsigned c)
{
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Whether the node's key equals the len bytes of name, without regard to ASCII case.
bool KeyMatches(const unsigned char* block, const VersionNode* node, const char* name, uint32_t len)
{
    // Comparing lengths first keeps "Client" from matching "ClientName"; name is a slice of a path
    // and need not end at len.
    if (node->keyUnits != len)
        return false;
    for (uint32_t i = 0; i < len; i++) {
        unsigned unit = ReadWord(block + node->keyOffset + 2 * i);
        unsigned byte = static_cast<unsigned char>(name[i]);
        if (FoldAscii(unit) != FoldAscii(byte))
            return false;
    }
    return true;
}

// Copies units UTF-16 units at offset as 8-bit text, stopping early at a NUL.
int32_t CopyUnits(const unsigned char* block, uint32_t offset, uint32_t units, char* out,
                  uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return -1;
    uint32_t n = 0;
    for (; n < units; n++) {
        unsigned unit = ReadWord(block + offset + 2 * n);
        if (unit == 0)
            break;
        // Keeps one byte for the NUL: "Maker" fails with capacity 5 at n = 4 and fits with 6. On
        // failure out may hold a partial text without a NUL.
        if (n + 1 >= capacity)
            return -1;
        out[n] = static_cast<char>(unit <= 0xFF ? unit : '?');
    }
    out[n] = '\0';
    return static_cast<int32_t>(n);
}

} // namespace

int32_t ReadVersionNode(const unsigned char* block, uint32_t size, uint32_t offset, uint32_t end,
                        VersionNode* node)
{
    if (block == nullptr || node == nullptr || end > size)
        return -1;
    if (static_cast<uint64_t>(offset) + kNodeHeader > end)
        return -1;
    const uint32_t length = ReadWord(block + offset);
    const uint64_t nodeEnd = static_cast<uint64_t>(offset) + length;
    // The lower bound also rejects a zero length. With the key's NUL required below, an accepted
    // node spans at least 8 bytes, so a walk over siblings always advances.
    if (length < kNodeHeader || nodeEnd > end)
        return -1;

    VersionNode n = {};
    n.offset = offset;
    n.length = length;
    n.valueLength = ReadWord(block + offset + 2);
    n.type = ReadWord(block + offset + 4);
    n.keyOffset = offset + kNodeHeader;

    // The key must end with its NUL inside the node.
    uint64_t at = n.keyOffset;
    for (;;) {
        if (at + 2 > nodeEnd)
            return -1;
        if (ReadWord(block + at) == 0)
            break;
        at += 2;
    }
    n.keyUnits = static_cast<uint32_t>((at - n.keyOffset) / 2);

    // A value that claims more than the node holds is cut at the node's end.
    uint64_t valueOffset = AlignUp(at + 2);
    // Alignment can step past the end, since wLength counts no trailing padding. A node at 0 with
    // a one-letter key and no value ends at 10, while the aligned offset is 12.
    if (valueOffset > nodeEnd)
        valueOffset = nodeEnd;
    // Text lengths count UTF-16 units, so they are doubled to bytes; other types already store
    // bytes.
    uint64_t valueBytes = n.type == 1 ? 2 * static_cast<uint64_t>(n.valueLength) : n.valueLength;
    if (valueOffset + valueBytes > nodeEnd)
        valueBytes = nodeEnd - valueOffset;
    uint64_t children = AlignUp(valueOffset + valueBytes);
    if (children > nodeEnd)
        children = nodeEnd;

    n.valueOffset = static_cast<uint32_t>(valueOffset);
    n.valueBytes = static_cast<uint32_t>(valueBytes);
    n.childrenOffset = static_cast<uint32_t>(children);
    *node = n;
    return 0;
}

int32_t NextVersionChild(const unsigned char* block, uint32_t size, const VersionNode* parent,
                         uint32_t* cursor, VersionNode* child)
{
    if (parent == nullptr || cursor == nullptr)
        return -1;
    const uint64_t parentEnd = static_cast<uint64_t>(parent->offset) + parent->length;
    const uint64_t at = AlignUp(*cursor);
    // The end of the children and a bad cursor give the same -1. Past this check, at is below
    // parentEnd and so fits in 32 bits.
    if (parentEnd > size || at < parent->childrenOffset || at >= parentEnd)
        return -1;
    // The child is bounded by its parent's end, not the block's, so it cannot claim bytes of the
    // parent's siblings. On failure the cursor stays where it was.
    if (ReadVersionNode(block, size, static_cast<uint32_t>(at), static_cast<uint32_t>(parentEnd),
                        child) != 0)
        return -1;
    *cursor = child->offset + child->length;
    return 0;
}

int32_t FindVersionNode(const unsigned char* block, uint32_t size, const char* path,
                        VersionNode* node)
{
    if (path == nullptr || node == nullptr)
        return -1;
    VersionNode current;
    if (ReadVersionNode(block, size, 0, size, &current) != 0)
        return -1;

    const char* p = path;
    for (;;) {
        // Runs of backslashes count as one, and leading or trailing ones are skipped, so "\" ends
        // here with the root as the result.
        while (*p == '\\')
            p++;
        if (*p == '\0')
            break;
        uint32_t len = 0;
        while (p[len] != '\0' && p[len] != '\\')
            len++;

        VersionNode child;
        uint32_t cursor = current.childrenOffset;
        bool found = false;
        // The first matching sibling wins. A damaged sibling ends the walk, so keys after it count
        // as absent.
        while (NextVersionChild(block, size, &current, &cursor, &child) == 0) {
            if (KeyMatches(block, &child, p, len)) {
                found = true;
                break;
            }
        }
        if (!found)
            return -1;
        current = child;
        p += len;
    }
    *node = current;
    return 0;
}

int32_t VersionNodeKey(const unsigned char* block, uint32_t size, const VersionNode* node,
                       char* out, uint32_t capacity)
{
    if (block == nullptr || node == nullptr ||
        static_cast<uint64_t>(node->keyOffset) + 2 * static_cast<uint64_t>(node->keyUnits) > size)
        return -1;
    return CopyUnits(block, node->keyOffset, node->keyUnits, out, capacity);
}

int32_t VersionNodeText(const unsigned char* block, uint32_t size, const VersionNode* node,
                        char* out, uint32_t capacity)
{
    if (block == nullptr || node == nullptr ||
        static_cast<uint64_t>(node->valueOffset) + node->valueBytes > size)
        return -1;
    // Halving drops an odd last byte, which cannot form a whole unit.
    return CopyUnits(block, node->valueOffset, node->valueBytes / 2, out, capacity);
}

int32_t ReadVersionStrings(const unsigned char* block, uint32_t size, const char* const* keys,
                           int32_t count, const char** values, char* storage, uint32_t storageSize)
{
    static const char kTable[] = "\\StringFileInfo\\040904b0\\";
    constexpr size_t kMaxKey = 64;
    uint32_t used = 0;
    for (int32_t i = 0; i < count; i++) {
        values[i] = nullptr;
        // Exactly large enough: the prefix's 25 characters, a 64-byte key and the NUL that sizeof
        // kTable counts make 90 bytes.
        char path[sizeof kTable + kMaxKey];
        if (keys[i] == nullptr || std::strlen(keys[i]) > kMaxKey)
            continue;
        std::memcpy(path, kTable, sizeof kTable - 1);
        std::memcpy(path + sizeof kTable - 1, keys[i], std::strlen(keys[i]) + 1);

        VersionNode node;
        if (FindVersionNode(block, size, path, &node) != 0)
            continue;
        // used never exceeds storageSize, because a successful copy takes at most the remaining
        // capacity, so the subtraction cannot wrap.
        const int32_t n = VersionNodeText(block, size, &node, storage + used, storageSize - used);
        if (n < 0) {
            // Clears the whole array, as earlier entries already point into storage and later ones
            // have not been reset yet.
            for (int32_t j = 0; j < count; j++)
                values[j] = nullptr;
            return -1;
        }
        values[i] = storage + used;
        // Values are packed one after another, each with its NUL: after "Maker" at 0, the next
        // starts at 6.
        used += static_cast<uint32_t>(n) + 1;
    }
    return 0;
}
