// Path names off Windows are bytes: a byte is a character.
#include <cstring>

#include "host/kit/kit.h"
#include "host/kit/kit_internal.h"

const char* KitLastCharOf(const char* s, size_t n, unsigned char byte)
{
    return static_cast<const char*>(memrchr(s, byte, n));
}

bool KitEndsInChar(const char* s, size_t n, unsigned char byte)
{
    return n > 0 && static_cast<unsigned char>(s[n - 1]) == byte;
}

void KitReplaceChar(char* s, unsigned char from, unsigned char to)
{
    // From one byte to replace to the next with strchr, which steps over the bytes between
    // them (most of a path name's) many at a time; a NUL is never replaced.
    if (from == '\0')
        return;
    while ((s = std::strchr(s, from)) != nullptr)
        *s++ = static_cast<char>(to);
}

int32_t IsSameName(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

uint32_t NameHash(const char* name)
{
    uint32_t hash = 2166136261u; // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

// A Linux name may begin and end with a double quote: taking them off would name another
// folder than the one typed.
void UnquotePastedName(char*) {}
