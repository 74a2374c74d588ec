// Fuzzes the kit's version-block reader: the input is a compiled version block. Every
// registration key is looked up, and the whole tree is walked, with every node, key and
// value checked to lie inside its parent and the block. The input is also read as the
// compiled resource file (.res) that the Linux module carries, and the version block found
// in it, if any, is read the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/module_resources.h"
#include "host/version_block.h"

namespace {

constexpr const char* kPaths[] = {
    "\\",
    "\\StringFileInfo",
    "\\StringFileInfo\\040904b0",
    "\\StringFileInfo\\040904b0\\ClientName",
    "\\StringFileInfo\\040904b0\\ClientType",
    "\\StringFileInfo\\040904b0\\FileDescription",
    "\\StringFileInfo\\040904b0\\ClientOutFormat",
    "\\VarFileInfo\\Translation",
    "\\\\stringfileinfo\\\\040904B0\\clientname\\",
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "version block: %s\n", what);
        std::abort();
    }
}

void CheckNode(const unsigned char* block, uint32_t size, const VersionNode& node, uint64_t end)
{
    const uint64_t nodeEnd = static_cast<uint64_t>(node.offset) + node.length;
    Check(nodeEnd <= end && end <= size, "a node outside its parent");
    Check(node.keyOffset + 2 * static_cast<uint64_t>(node.keyUnits) + 2 <= nodeEnd,
          "a key outside its node");
    Check(node.valueOffset >= node.keyOffset &&
              static_cast<uint64_t>(node.valueOffset) + node.valueBytes <= nodeEnd,
          "a value outside its node");
    Check(node.childrenOffset <= nodeEnd, "children outside their node");

    // A buffer of exactly the size the text needs, so that a write past it is caught.
    for (const bool key : {true, false}) {
        const uint32_t units = key ? node.keyUnits : node.valueBytes / 2;
        std::vector<char> out(units + 1);
        const int32_t n = key ? VersionNodeKey(block, size, &node, out.data(), units + 1)
                              : VersionNodeText(block, size, &node, out.data(), units + 1);
        Check(n >= 0 && static_cast<uint32_t>(n) <= units, "a text that does not fit its units");
        Check(out[n] == '\0' && std::strlen(out.data()) == static_cast<size_t>(n),
              "a text not ended where its length says");
        if (n > 0) {
            std::vector<char> small(static_cast<size_t>(n));
            const uint32_t room = static_cast<uint32_t>(n);
            const int32_t cut = key ? VersionNodeKey(block, size, &node, small.data(), room)
                                    : VersionNodeText(block, size, &node, small.data(), room);
            Check(cut == -1, "a text copied into a buffer one byte short");
        }
    }
}

// Walks the tree under node, at most depth levels; counts the nodes.
void Walk(const unsigned char* block, uint32_t size, const VersionNode& node, int depth, int& nodes)
{
    if (depth == 0 || ++nodes > 4096)
        return;
    uint32_t cursor = node.childrenOffset;
    VersionNode child;
    uint32_t previous = cursor;
    while (NextVersionChild(block, size, &node, &cursor, &child) == 0) {
        Check(child.offset >= previous && cursor > child.offset, "the walk went backwards");
        previous = cursor;
        CheckNode(block, size, child, static_cast<uint64_t>(node.offset) + node.length);
        Walk(block, size, child, depth - 1, nodes);
    }
}

void ReadBlock(const unsigned char* block, uint32_t n)
{
    for (const char* path : kPaths) {
        VersionNode node;
        if (FindVersionNode(block, n, path, &node) == 0)
            CheckNode(block, n, node, n);
    }
    VersionNode root;
    if (ReadVersionNode(block, n, 0, n, &root) == 0) {
        CheckNode(block, n, root, n);
        int nodes = 0;
        Walk(block, n, root, 8, nodes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    // A copy of exactly the input's size, so that any read past it is caught.
    std::vector<unsigned char> copy(data, data + size);
    const unsigned char* file = copy.empty() ? nullptr : copy.data();
    ReadBlock(file, static_cast<uint32_t>(size));

    const struct {
        int32_t type;
        const char* name;
    } kResources[] = {{16, "#1"}, {5, "CHOOSE"}, {500, "results"}, {5, "#0"}, {0, "#1"}};
    for (const auto& r : kResources) {
        const unsigned char* found = nullptr;
        uint32_t foundSize = 0;
        if (FindResourceInFile(file, size, r.type, r.name, &found, &foundSize) != 0)
            continue;
        Check(found >= file && found + foundSize <= file + size, "a resource outside its file");
        if (r.type == 16) {
            std::vector<unsigned char> block(found, found + foundSize);
            ReadBlock(block.empty() ? nullptr : block.data(), foundSize);
        }
    }
    return 0;
}
