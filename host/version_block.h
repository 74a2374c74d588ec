// A reader of compiled version blocks (VS_VERSIONINFO): a tree of nodes, each a key, a value
// and children, little-endian, every node DWORD-aligned from the block's start. Every read is
// bounds-checked, so a damaged block yields -1, never a read outside it.
#pragma once

#include <cstdint>

// One node, by offsets into its block.
struct VersionNode {
    uint32_t offset;         // the node's first byte
    uint32_t length;         // wLength: the node with its children
    uint32_t valueLength;    // wValueLength as stored: UTF-16 units for text, bytes otherwise
    uint32_t type;           // wType: 1 text, 0 binary
    uint32_t keyOffset;      // the key, UTF-16, NUL-terminated
    uint32_t keyUnits;       // its units before the NUL
    uint32_t valueOffset;    // the value, DWORD-aligned after the key
    uint32_t valueBytes;     // the value's bytes, within the node
    uint32_t childrenOffset; // the first child, or offset + length when there is none
};

// Reads the node at offset, which must end by end (end <= size). 0, or -1 when damaged.
int32_t ReadVersionNode(const unsigned char* block, uint32_t size, uint32_t offset, uint32_t end,
                        VersionNode* node);

// Steps through parent's children in order. *cursor starts at parent->childrenOffset; each call
// reads the child there and moves the cursor past it. 0, or -1 at the end or on damage.
int32_t NextVersionChild(const unsigned char* block, uint32_t size, const VersionNode* parent,
                         uint32_t* cursor, VersionNode* child);

// Finds the node of path as VerQueryValue names it ("\StringFileInfo\040904b0\ClientName"):
// keys separated by backslashes and matched without regard to ASCII case; "\" is the root.
// 0, or -1 when absent or damaged.
int32_t FindVersionNode(const unsigned char* block, uint32_t size, const char* path,
                        VersionNode* node);

// The node's key as 8-bit text into out (units above 0xFF become '?'). Returns its length
// before the NUL, or -1 when it does not fit in capacity bytes.
int32_t VersionNodeKey(const unsigned char* block, uint32_t size, const VersionNode* node,
                       char* out, uint32_t capacity);

// The node's text value, up to its first NUL, as 8-bit text into out, like VersionNodeKey.
int32_t VersionNodeText(const unsigned char* block, uint32_t size, const VersionNode* node,
                        char* out, uint32_t capacity);

// Looks each of the count keys (up to 64 bytes; a longer one is not found) up under
// "\StringFileInfo\040904b0\" of the block: values[i] points to the key's NUL-terminated
// value inside storage, or is null when the block lacks the key. Returns 0, or -1 (every value
// null) when the values do not fit into storageSize bytes of storage.
int32_t ReadVersionStrings(const unsigned char* block, uint32_t size, const char* const* keys,
                           int32_t count, const char** values, char* storage, uint32_t storageSize);
