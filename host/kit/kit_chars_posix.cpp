// Path names off Windows are bytes: a byte is a character.
#include <cstring>

#include "host/kit/kit_internal.h"

const char* KitLastCharOf(const char* s, size_t n, unsigned char byte)
{
    for (size_t i = n; i > 0; i--) {
        if (static_cast<unsigned char>(s[i - 1]) == byte)
            return s + i - 1;
    }
    return nullptr;
}

bool KitEndsInChar(const char* s, size_t n, unsigned char byte)
{
    return n > 0 && static_cast<unsigned char>(s[n - 1]) == byte;
}

void KitReplaceChar(char* s, unsigned char from, unsigned char to)
{
    for (; *s != '\0'; ++s) {
        if (static_cast<unsigned char>(*s) == from)
            *s = static_cast<char>(to);
    }
}

// A Linux name may begin and end with a double quote: taking them off would name another
// folder than the one typed.
void UnquotePastedName(char*) {}
