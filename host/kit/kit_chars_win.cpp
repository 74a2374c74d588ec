// Path names on Windows are in the ANSI code page. In a double-byte code page (932, 936, 949,
// 950) the second byte of a character can equal a backslash or a letter, so every scan for a
// character steps by characters; in a single-byte code page a byte is a character.
#include <windows.h>

#include <cstring>

#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"

namespace {

struct LeadBytes {
    bool any;       // the code page has double-byte characters
    bool lead[256]; // bytes that start one
};

const LeadBytes& AnsiLeadBytes()
{
    static const LeadBytes table = [] {
        LeadBytes t = {};
        CPINFO info;
        if (GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1) {
            for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
                for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; b++)
                    t.lead[b] = true;
                t.any = true;
            }
        }
        return t;
    }();
    return table;
}

// The length of the character at p, of the n bytes left: 2 for a lead byte with a second
// byte after it, else 1.
inline size_t CharLength(const LeadBytes& t, const unsigned char* p, size_t n)
{
    return t.lead[*p] && n > 1 ? 2 : 1;
}

} // namespace

const char* KitLastCharOf(const char* s, size_t n, unsigned char byte)
{
    const LeadBytes& t = AnsiLeadBytes();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    if (!t.any) {
        for (size_t i = n; i > 0; i--) {
            if (p[i - 1] == byte)
                return s + i - 1;
        }
        return nullptr;
    }
    const char* last = nullptr;
    for (size_t i = 0; i < n;) {
        const size_t length = CharLength(t, p + i, n - i);
        if (length == 1 && p[i] == byte)
            last = s + i;
        i += length;
    }
    return last;
}

bool KitEndsInChar(const char* s, size_t n, unsigned char byte)
{
    if (n == 0 || static_cast<unsigned char>(s[n - 1]) != byte)
        return false;
    return !AnsiLeadBytes().any || KitLastCharOf(s, n, byte) == s + n - 1;
}

void KitReplaceChar(char* s, unsigned char from, unsigned char to)
{
    const LeadBytes& t = AnsiLeadBytes();
    const size_t n = std::strlen(s);
    unsigned char* p = reinterpret_cast<unsigned char*>(s);
    for (size_t i = 0; i < n;) {
        const size_t length = t.any ? CharLength(t, p + i, n - i) : 1;
        if (length == 1 && p[i] == from)
            p[i] = to;
        i += length;
    }
}

// ---- names compared as the file system compares them ----------------------------------

namespace {

// The wide form of an ANSI path name into wide: its length, or -1 when it does not convert.
int WideOfName(const char* name, wchar_t (&wide)[kMaxPathName + 3])
{
    const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, kMaxPathName + 3);
    return n > 0 ? n - 1 : -1;
}

// What a wide character counts as in NameHash when the system cannot map a name to capitals:
// the same for any two characters that the comparison without case takes for one. ASCII
// letters fold to small ones, with the dotless i and the long s beside them, whose capitals
// are ASCII; scripts without case (CJK, kana, Hangul, Hebrew, Arabic, Thai) stand for
// themselves; every other character, whose capital only the system's table knows, counts as
// one and the same.
unsigned FoldForHash(wchar_t c)
{
    if (c < 0x80)
        return c >= L'A' && c <= L'Z' ? c + 0x20u : c;
    if (c == 0x131)
        return L'i';
    if (c == 0x17F)
        return L's';
    if ((c >= 0x590 && c < 0x900) || (c >= 0xE00 && c < 0xE80) || (c >= 0x3000 && c < 0xA000) ||
        (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF61 && c < 0xFFA0))
        return c;
    return 0xFFFF;
}

} // namespace

int32_t IsSameName(const char* a, const char* b)
{
    wchar_t wideA[kMaxPathName + 3], wideB[kMaxPathName + 3];
    const int n = WideOfName(a, wideA);
    const int m = WideOfName(b, wideB);
    if (n < 0 || m < 0)
        return std::strcmp(a, b) == 0;
    return CompareStringOrdinal(wideA, n, wideB, m, TRUE) == CSTR_EQUAL;
}

uint32_t NameHash(const char* name)
{
    wchar_t wide[kMaxPathName + 3];
    const int n = WideOfName(name, wide);
    uint32_t hash = 2166136261u; // FNV-1a
    if (n < 0) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            hash = (hash ^ *p) * 16777619u;
        return hash;
    }
    // The comparison without case compares the names' capitals, as the file system maps
    // them; mapped to capitals by the file system's rules (the invariant locale, no
    // linguistic casing), names that it takes for one hash alike, and other names of a
    // script with case rarely do.
    wchar_t upper[kMaxPathName + 3];
    if (n > 0 && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide, n, upper, n, nullptr,
                               nullptr, 0) == n) {
        for (int i = 0; i < n; i++)
            hash = (hash ^ upper[i]) * 16777619u;
        return hash;
    }
    for (int i = 0; i < n; i++)
        hash = (hash ^ FoldForHash(wide[i])) * 16777619u;
    return hash;
}

void UnquotePastedName(char* s)
{
    if (s == nullptr)
        return;
    // A double quote is never the second byte of a double-byte character.
    const size_t n = std::strlen(s);
    if (n >= 2 && s[0] == '"' && s[n - 1] == '"') {
        std::memmove(s, s + 1, n - 2);
        s[n - 2] = '\0';
    }
}
