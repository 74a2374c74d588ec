// Path names on Windows are in the ANSI code page. In a double-byte code page (932, 936, 949,
// 950) the second byte of a character can equal a backslash or a letter, so every scan for a
// character steps by characters; in a single-byte code page a byte is a character.
#include <windows.h>

#include <cstring>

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
