// For the tests of the module's resources: little-endian bytes built by hand, and version
// blocks laid out as the resource compiler lays them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void PutWord(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutDword(Bytes& b, uint32_t v)
{
    PutWord(b, v & 0xFFFF);
    PutWord(b, v >> 16);
}

inline void PutText16(Bytes& b, const std::string& s)
{
    for (unsigned char c : s)
        PutWord(b, c);
    PutWord(b, 0);
}

inline void Pad4(Bytes& b)
{
    while (b.size() % 4 != 0)
        b.push_back(0);
}

inline void SetWord(Bytes& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A version-block node as the resource compiler lays it out: header, key, value and children,
// each DWORD-aligned; wLength counts no padding after the node's last byte.
struct VersionSpec {
    std::string key;
    uint32_t type = 0; // 1 text, 0 binary
    std::string text;  // type 1 without children: the value, stored with its NUL
    Bytes binary;      // type 0: the value
    std::vector<VersionSpec> children;
};

inline Bytes EncodeVersionNode(const VersionSpec& n)
{
    Bytes b;
    // A text node with children is a block (StringFileInfo, a string table): it has no value.
    const bool textValue = n.type == 1 && n.children.empty();
    const uint32_t valueLength = textValue ? static_cast<uint32_t>(n.text.size() + 1)
                                           : static_cast<uint32_t>(n.binary.size());
    PutWord(b, 0); // wLength, set below
    PutWord(b, valueLength);
    PutWord(b, n.type);
    PutText16(b, n.key);
    Pad4(b);
    if (textValue)
        PutText16(b, n.text);
    else
        b.insert(b.end(), n.binary.begin(), n.binary.end());
    for (const VersionSpec& child : n.children) {
        Pad4(b);
        Bytes c = EncodeVersionNode(child);
        b.insert(b.end(), c.begin(), c.end());
    }
    SetWord(b, 0, static_cast<uint32_t>(b.size()));
    return b;
}

inline VersionSpec StringNode(const std::string& key, const std::string& value)
{
    VersionSpec n;
    n.key = key;
    n.type = 1;
    n.text = value;
    return n;
}

// The fixed part (VS_FIXEDFILEINFO) of the module's version block, as torvane.rc gives it.
inline Bytes FixedPart()
{
    const uint32_t fields[] = {
        0xFEEF04BD,             // signature
        0x00010000,             // structure version
        0x00010000, 0x00010000, // file version 1.0.1.0
        0x00010000, 0x00010000, // product version 1.0.1.0
        0x3F,                   // flags mask
        0,                      // flags
        0x00010004,             // operating system
        1,                      // file type
        0,                      // subtype
        0,          0,          // date
    };
    Bytes b;
    for (uint32_t f : fields)
        PutDword(b, f);
    return b;
}
