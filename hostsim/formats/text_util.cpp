// Small text helpers of hostsim.
#include "hostsim/formats/text_util.h"

#include <charconv>

namespace hostsim {

// Stateless helpers for quoting, number parsing, splitting, path separators and comparison. The
// script parser leans on three of them: Split cuts a script into lines, ParseInteger reads its
// numbers, and Quote writes strings that the tokenizer can read back. The path functions change
// separators only off Windows.
std::string Quote(std::string_view s)
{
    std::string out = "\"";
    for (const char c : s) {
        // char may be signed, in which case 0xFF would be negative and fail the range test and
        // shifts meant for 0 to 255.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                // Octal takes exactly three digits, so no following character joins it.
                out += '\\';
                // Two bits, then three, then three: 0xFF becomes \377 and 0x01 becomes \001.
                out += static_cast<char>('0' + ((byte >> 6) & 7));
                out += static_cast<char>('0' + ((byte >> 3) & 7));
                out += static_cast<char>('0' + (byte & 7));
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string QuoteOrNull(const char* s)
{
    return s == nullptr ? std::string("null") : Quote(s);
}

std::optional<long long> ParseInteger(std::string_view token)
{
    long long value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Refuses overflow, trailing characters as in 12a, and a token with no digits.
    if (ec != std::errc() || end != last || first == last)
        return std::nullopt;
    return value;
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // For the last piece at is npos, and substr clamps the huge length to the end. Empty text
        // gives one empty piece, and "a\n" split at the newline gives "a" and "".
        pieces.emplace_back(text.substr(start, at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + 1;
    }
}

std::string ToPlatformPath(std::string_view modulePath)
{
    std::string path(modulePath);
#ifndef _WIN32
    // From one backslash to the next with find, which steps over the bytes between them many
    // at a time.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        path[at] = '/';
#endif
    return path;
}

std::string ToModulePath(std::string_view platformPath)
{
    std::string path(platformPath);
#ifndef _WIN32
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
#endif
    return path;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        // Folds A-Z by hand, independent of the locale; bytes outside ASCII must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace hostsim
