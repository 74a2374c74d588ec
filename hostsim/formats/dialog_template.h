// Dialog resources as the host reads them out of the module: the classic Windows dialog
// template (DLGTEMPLATE / DLGITEMTEMPLATE) and the host's companion data (type 500).
// Both parsers check every bound and reject what they cannot read whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hostsim {

constexpr uint32_t kStyleDisabled = 0x08000000; // WS_DISABLED
constexpr uint32_t kStyleSetFont = 0x00000040;  // DS_SETFONT
constexpr uint16_t kClassButton = 0x0080;
constexpr uint16_t kClassEdit = 0x0081;
constexpr uint16_t kClassStatic = 0x0082;

// A name-or-ordinal field: an atom (0xFFFF, then the ordinal) or a UTF-16 string.
struct NameOrOrdinal {
    uint16_t ordinal = 0; // nonzero: the atom
    std::string name;     // else the string, 8-bit (characters above 0xFF become '?')
    bool operator==(const NameOrOrdinal&) const = default;
};

struct TemplateControl {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal text;
    std::vector<uint8_t> creationData;
    bool operator==(const TemplateControl&) const = default;
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameOrOrdinal menu;
    NameOrOrdinal windowClass;
    std::string title;
    uint16_t pointSize = 0; // with DS_SETFONT
    std::string font;
    std::vector<TemplateControl> controls;
    bool operator==(const DialogTemplate&) const = default;
};

struct CompanionRecord {
    uint16_t controlId = 0;
    uint16_t kind = 0;
    uint16_t wordA = 0;
    uint16_t wordB = 0;
    std::string text;
    bool operator==(const CompanionRecord&) const = default;
};

struct CompanionData {
    std::array<uint16_t, 11> words{}; // bytes 0-21; [2] default button, [3] item count
    std::string helpLink;
    std::vector<CompanionRecord> records;
    bool operator==(const CompanionData&) const = default;
};

// Kinds of dialog items, as the companion records give them.
enum class ItemKind : uint16_t {
    Frame = 1,
    PushButton = 2,
    Label = 4,
    CheckBox = 5,
    TextBox = 9,
};

// One item of a dialog as the host builds it: item number n is control id 100 + n.
struct DialogItemSpec {
    int32_t number = 0;
    ItemKind kind = ItemKind::Label;
    std::string text;
    bool enabled = true;
};

constexpr uint16_t kFirstControlId = 100;

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes,
                                                  std::string* error = nullptr);
std::optional<CompanionData> ParseCompanionData(std::span<const uint8_t> bytes,
                                                std::string* error = nullptr);
// The items of the dialog, by item number. Null with error when template and companion
// data do not agree (count, ids 100 + n, kinds that do not fit the control).
std::optional<std::vector<DialogItemSpec>> BuildDialogItems(const DialogTemplate& dialog,
                                                            const CompanionData& companion,
                                                            std::string* error = nullptr);

// The bytes of a classic template and of companion data (for tests and test modules).
std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& dialog);
std::vector<uint8_t> EncodeCompanionData(const CompanionData& companion);

} // namespace hostsim
