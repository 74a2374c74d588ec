// The host's parameter lists.
#include "hostsim/core/params.h"

#include "hostsim/formats/text_util.h"

namespace hostsim {

namespace {
// Short names for the type column of the tables below. The number in an S row is not used, as
// DefaultOf() gives 0 for strings.
constexpr int32_t I = TV_PARAM_INT;
constexpr int32_t S = TV_PARAM_STRING;
} // namespace

// Position by position, as the host hands them out.
const std::array<DefaultParam, 42> kDefaultOpenParams = {{
    {1, I, 0},   {5, I, 1},  {7, I, 0},  {8, I, 0},  {33, I, 0}, {9, I, 0},   {10, I, 0},
    {11, I, 0},  {13, I, 0}, {2, I, 0},  {14, I, 0}, {15, I, 0}, {16, I, 12}, {17, I, 5},
    {18, I, 0},  {19, I, 0}, {20, I, 0}, {21, I, 5}, {22, I, 0}, {23, I, 0},  {28, I, 0},
    {24, I, 0},  {25, I, 0}, {32, I, 0}, {26, I, 1}, {27, I, 0}, {29, I, 0},  {6, I, 0},
    {30, I, 0},  {42, I, 0}, {4, I, 0},  {3, I, 0},  {12, I, 0}, {31, S, 0},  {36, I, 12},
    {35, I, 12}, {34, S, 0}, {37, I, 0}, {38, S, 0}, {39, S, 0}, {40, I, 0},  {41, I, 0},
}};

// Row order is the position in the list, not the property number, so values are found by
// searching: property 5 stands third and gives 2.
const std::array<DefaultParam, 20> kDefaultSaveParams = {{
    {1, I, 0},  {4, I, 1},  {5, I, 2},    {6, I, 2},  {7, I, 0},  {8, I, 0},  {10, I, 0},
    {9, I, 0},  {11, I, 1}, {13, I, 438}, {2, I, 0},  {12, I, 0}, {3, I, 0},  {14, I, 0},
    {16, S, 0}, {18, S, 0}, {17, I, 0},   {20, I, 0}, {19, I, 0}, {21, I, 0},
}};

// Copies the caller's list, strings included, so the result does not depend on the caller's
// memory. A null list is valid and gives an empty snapshot. On false, problem says why, and out
// may hold the entries before the bad one.
bool SnapshotParams(const TvParamList* list, ParamSnapshot& out, std::string& problem)
{
    out.clear();
    if (list == nullptr)
        return true;
    // Checked before the reserve and the loop, so a damaged count causes neither a huge allocation
    // nor a long read.
    if (list->count > kMaxParamEntries) {
        problem = "parameter list of " + std::to_string(list->count) + " entries";
        return false;
    }
    if (list->count > 0 && list->entries == nullptr) {
        problem = "parameter list of " + std::to_string(list->count) + " entries without entries";
        return false;
    }
    out.reserve(list->count);
    for (uint32_t i = 0; i < list->count; i++) {
        const TvParam& p = list->entries[i];
        ParamEntry e;
        e.property = p.property;
        e.type = p.type;
        if (p.type == TV_PARAM_INT) {
            e.intValue = p.intValue;
        } else if (p.type == TV_PARAM_STRING) {
            // A null string is accepted and leaves stringValue unset, which keeps it apart from an
            // empty string.
            if (p.stringValue != nullptr)
                e.stringValue = std::string(p.stringValue);
        } else {
            problem = "parameter " + std::to_string(p.property) + " of unknown type " +
                      std::to_string(p.type);
            return false;
        }
        out.push_back(std::move(e));
    }
    return true;
}

// The first entry for the property decides, even if it is not an integer. With 5:3 and then 5:9
// the result is 3; a string first gives the fallback.
int32_t ParamOr(const ParamSnapshot& list, int32_t property, int32_t fallback)
{
    for (const ParamEntry& e : list) {
        if (e.property == property)
            return e.type == TV_PARAM_INT ? e.intValue : fallback;
    }
    return fallback;
}

// Unlike ParamOr(), lets the caller tell a given 0 from a property that is absent or not an
// integer.
std::optional<int32_t> IntParam(const ParamSnapshot& list, int32_t property)
{
    for (const ParamEntry& e : list) {
        if (e.property == property) {
            if (e.type != TV_PARAM_INT)
                return std::nullopt;
            return e.intValue;
        }
    }
    return std::nullopt;
}

// Gives 0 for an unlisted property as well as for a string one, so 0 does not prove that the
// property exists.
template <size_t N>
static int32_t DefaultOf(const std::array<DefaultParam, N>& table, int32_t property)
{
    for (const DefaultParam& d : table) {
        if (d.property == property)
            return d.type == TV_PARAM_INT ? d.value : 0;
    }
    return 0;
}

// For example, property 16 gives 12, and property 31, a string, gives 0.
int32_t OpenDefault(int32_t property)
{
    return DefaultOf(kDefaultOpenParams, property);
}

int32_t SaveDefault(int32_t property)
{
    return DefaultOf(kDefaultSaveParams, property);
}

// Makes one line of text from a list and, unlike SnapshotParams(), does not stop at an unknown
// type. Integers 5=1 and 4=2 give "[5:1 4:2]", an empty list gives "[]", and property 3 of type 99
// would show as "3:type99".
std::string FormatParams(const TvParamList* list)
{
    if (list == nullptr)
        return "null";
    // The same limits as in SnapshotParams(), so a list refused there for its count or missing
    // entries is not walked here.
    if (list->count > kMaxParamEntries || (list->count > 0 && list->entries == nullptr))
        return "[damaged, count " + std::to_string(list->count) + "]";
    std::string out = "[";
    for (uint32_t i = 0; i < list->count; i++) {
        const TvParam& p = list->entries[i];
        if (i > 0)
            out += ' ';
        out += std::to_string(p.property) + ':';
        if (p.type == TV_PARAM_INT)
            out += std::to_string(p.intValue);
        else if (p.type == TV_PARAM_STRING)
            out += QuoteOrNull(p.stringValue);
        else
            out += "type" + std::to_string(p.type);
    }
    return out + "]";
}

} // namespace hostsim
