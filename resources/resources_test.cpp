// The module's resources and registration, read from the real built module through its own
// GetResource: the dialog templates and their companion data, the version block, the
// registration and the hosts that the module refuses. The readers behind GetResource and the
// callback entries are tested beside their code in host/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/host_interface.h"
#include "host/test_bytes.h"
#include "host/test_registration.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace {

constexpr int32_t kTypeDialog = 5;
constexpr int32_t kTypeVersion = 16;
constexpr int32_t kTypeCompanion = 500;

// ---- comparing bytes ------------------------------------------------------------------

std::string Hex(const Bytes& b, size_t at, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = at; i < b.size() && i < at + n; i++) {
        s += kDigits[b[i] >> 4];
        s += kDigits[b[i] & 15];
        s += ' ';
    }
    return s;
}

// Compares two byte strings, naming the first difference.
void ExpectSameBytes(const Bytes& expected, const Bytes& actual)
{
    EXPECT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size() && i < actual.size(); i++) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "first difference at byte " << i << ": expected "
                          << Hex(expected, i, 16) << "\n got " << Hex(actual, i, 16);
            return;
        }
    }
}

// ---- what the module must carry ---------------------------------------------------------

constexpr uint16_t kButton = 0x80;
constexpr uint16_t kEdit = 0x81;
constexpr uint16_t kStatic = 0x82;

// Window and control styles, as the system defines them.
constexpr uint32_t kWsChild = 0x40000000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsDisabled = 0x08000000;
constexpr uint32_t kWsBorder = 0x00800000;
constexpr uint32_t kWsVscroll = 0x00200000;
constexpr uint32_t kWsTabstop = 0x00010000;
constexpr uint32_t kEsMultiline = 0x0004;
constexpr uint32_t kEsAutoVscroll = 0x0040;
constexpr uint32_t kEsAutoHscroll = 0x0080;
constexpr uint32_t kEsReadOnly = 0x0800;
constexpr uint32_t kEsWantReturn = 0x1000;

// What a control is to a person and to the host, from its class and its type style.
enum class Kind { Unknown, Label, Frame, TextBox, PushButton, DefaultButton, CheckBox };

std::ostream& operator<<(std::ostream& out, Kind kind)
{
    const char* const names[] = {"unknown",     "label",          "frame",    "text box",
                                 "push button", "default button", "check box"};
    return out << names[static_cast<int>(kind)];
}

// The host's companion record for a control of each kind: kind code, word A, word B.
struct CompanionKind {
    uint16_t code, a, b;
};

CompanionKind CompanionOf(Kind kind)
{
    switch (kind) {
    case Kind::Label:
        return {4, 0, 0};
    case Kind::Frame:
        return {1, 0, 0};
    case Kind::TextBox:
        return {9, 0, 0xFFFF};
    case Kind::PushButton:
    case Kind::DefaultButton:
        return {2, 0, 0};
    case Kind::CheckBox:
        return {5, 1, 0xFFFF};
    case Kind::Unknown:
        break;
    }
    return {0, 0, 0};
}

struct ItemRow {
    Kind kind;
    const char* text;
};

// How two items of a dialog sit to each other.
enum class Place {
    Above,     // a just above b (less than a's height between them), left edges aligned
    Before,    // a and b on one line, a to the left of b
    BottomRow, // a below every control that is not in the bottom row (b unused)
};

struct Placement {
    Place place;
    int a, b;
};

struct DialogRow {
    const char* name;
    size_t size; // of the template
    uint32_t style;
    const char* title;
    uint16_t pointSize;
    const char* font;
    std::vector<ItemRow> items;     // by item number: item n is the control with id 100 + n
    uint32_t textBoxOn, textBoxOff; // styles that every text box has, and has not
    int frame;                      // the item that holds others, or -1
    std::vector<int> framed;        // the items that lie inside it
    std::vector<Placement> placements;
    size_t companionSize;
    uint16_t words[11]; // companion bytes 0 to 21
    const char* help;
};

const DialogRow kChoose = {
    "CHOOSE",
    894,
    0x04C000C0,
    "Brisquel - Convert FM files to MIF files",
    8,
    "Tahoma",
    {
        {Kind::Label, ""}, // item 0: never seen (zero size, disabled)
        {Kind::Label, "Folder to convert:"},
        {Kind::TextBox, ""}, // the folder
        {Kind::PushButton, "Choose..."},
        {Kind::CheckBox, "&Recurse folders"},
        {Kind::CheckBox, "&Overwrite existing MIF files"},
        {Kind::Label, "Conversion progress:"},
        {Kind::Frame, ""},
        {Kind::Label, "Current status:"},
        {Kind::TextBox, ""},
        {Kind::Label, "Current folder:"},
        {Kind::TextBox, ""},
        {Kind::Label, "Current document:"},
        {Kind::TextBox, ""},
        {Kind::DefaultButton, "Convert"}, // what Enter presses
        {Kind::PushButton, "Cancel"},
        {Kind::PushButton, "Help"},
    },
    // One line each, scrolling sideways for a long path name, and editable.
    kWsBorder | kEsAutoHscroll,
    kEsMultiline | kEsReadOnly,
    7,
    {8, 9, 10, 11, 12, 13}, // the three rows of status, folder and document
    {
        {Place::Above, 1, 2},
        {Place::Before, 2, 3},
        {Place::Above, 2, 4},
        {Place::Above, 4, 5},
        {Place::Above, 6, 7},
        {Place::Before, 8, 9},
        {Place::Before, 10, 11},
        {Place::Before, 12, 13},
        {Place::BottomRow, 14, 0},
        {Place::BottomRow, 15, 0},
        {Place::BottomRow, 16, 0},
        {Place::Before, 14, 15},
        {Place::Before, 15, 16},
    },
    232,
    {0xFFFF, 0xFFFF, 14, 17, 2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
    "clnthelp:dbre template",
};

const DialogRow kResults = {
    "RESULTS",
    210,
    0x04C000C0,
    "Conversion results",
    8,
    "Tahoma",
    {
        {Kind::Label, ""},   // item 0
        {Kind::TextBox, ""}, // the log
        {Kind::DefaultButton, "Close"},
        {Kind::PushButton, "Save log"},
    },
    // The whole log, line by line, scrolled up and down; editable as well.
    kWsBorder | kWsVscroll | kEsMultiline | kEsAutoVscroll | kEsWantReturn,
    kEsReadOnly,
    -1,
    {},
    {
        {Place::BottomRow, 2, 0},
        {Place::BottomRow, 3, 0},
        {Place::Before, 2, 3},
    },
    89,
    {2, 0xFFFF, 2, 4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
    "clnthelp:dbre template",
};

VersionSpec ExpectedVersionBlock()
{
    VersionSpec table;
    table.key = "040904B0";
    table.type = 1;
    table.children = {StringNode("CompanyName", "Brisquel"),
                      StringNode("ClientName", "Brisquel TORVANE"),
                      StringNode("ClientType", "Standard")};
    VersionSpec strings;
    strings.key = "StringFileInfo";
    strings.type = 1;
    strings.children = {table};

    VersionSpec translation;
    translation.key = "Translation";
    PutWord(translation.binary, 0x0409);
    PutWord(translation.binary, 0x04B0);
    VersionSpec vars;
    vars.key = "VarFileInfo";
    vars.type = 1;
    vars.children = {translation};

    VersionSpec root;
    root.key = "VS_VERSION_INFO";
    root.binary = FixedPart();
    root.children = {strings, vars};
    return root;
}

// ---- reading a dialog template ----------------------------------------------------------

struct Cursor {
    const Bytes& b;
    size_t at = 0;
    bool ok = true;

    uint32_t Word()
    {
        if (at + 2 > b.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = b[at] | b[at + 1] << 8;
        at += 2;
        return v;
    }
    uint32_t Dword()
    {
        uint32_t lo = Word();
        return lo | Word() << 16;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    // A NUL-terminated UTF-16 text of ASCII characters.
    std::string Text()
    {
        std::string s;
        for (uint32_t c = Word(); ok && c != 0; c = Word())
            s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    }
    void Align4() { at = (at + 3) & ~static_cast<size_t>(3); }
};

struct Control {
    uint32_t style = 0;
    int x = 0, y = 0, w = 0, h = 0;
    uint16_t id = 0;
    uint16_t atom = 0;
    std::string text;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

struct Template {
    uint32_t style = 0;
    int cx = 0, cy = 0;
    std::string title;
    uint16_t pointSize = 0;
    std::string font;
    std::vector<Control> controls; // in template order
};

// Reads a classic dialog template, failing the test where it is not one as the host reads it:
// no extended styles, menu, class or creation data, and every control's class an atom.
Template ParseTemplate(const Bytes& b)
{
    Template t;
    Cursor c{b};
    t.style = c.Dword();
    EXPECT_EQ(0u, c.Dword()) << "extended style";
    const uint32_t count = c.Word();
    c.Short(); // the position: the host places the dialog
    c.Short();
    t.cx = c.Short();
    t.cy = c.Short();
    EXPECT_EQ(0u, c.Word()) << "no menu";
    EXPECT_EQ(0u, c.Word()) << "the default class";
    t.title = c.Text();
    t.pointSize = static_cast<uint16_t>(c.Word());
    t.font = c.Text();
    for (uint32_t i = 0; i < count && c.ok; i++) {
        SCOPED_TRACE("control " + std::to_string(i + 1));
        Control k;
        c.Align4();
        k.style = c.Dword();
        EXPECT_EQ(0u, c.Dword()) << "extended style";
        k.x = c.Short();
        k.y = c.Short();
        k.w = c.Short();
        k.h = c.Short();
        k.id = static_cast<uint16_t>(c.Word());
        EXPECT_EQ(0xFFFFu, c.Word()) << "class stored as an atom";
        k.atom = static_cast<uint16_t>(c.Word());
        k.text = c.Text();
        EXPECT_EQ(0u, c.Word()) << "no creation data";
        t.controls.push_back(k);
    }
    EXPECT_TRUE(c.ok) << "template ends early";
    EXPECT_EQ(b.size(), c.at) << "bytes after the last control";
    return t;
}

// The kind of a template control. Check boxes are automatic: the host ticks them, and the
// module only reads their state.
Kind KindOf(const Control& c)
{
    if (c.atom == kEdit)
        return Kind::TextBox;
    if (c.atom == kButton) {
        switch (c.style & 0xF) {
        case 0: // BS_PUSHBUTTON
            return Kind::PushButton;
        case 1: // BS_DEFPUSHBUTTON
            return Kind::DefaultButton;
        case 3: // BS_AUTOCHECKBOX
            return Kind::CheckBox;
        }
    }
    if (c.atom == kStatic) {
        switch (c.style & 0x1F) {
        case 0xC: // SS_LEFTNOWORDWRAP
            return Kind::Label;
        case 0x12: // SS_ETCHEDFRAME
            return Kind::Frame;
        }
    }
    return Kind::Unknown;
}

// The control of item n, or null when the template has none.
const Control* Item(const Template& t, int n)
{
    for (const Control& c : t.controls) {
        if (c.id == 100 + n)
            return &c;
    }
    return nullptr;
}

bool Overlap(const Control& a, const Control& b)
{
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

bool Inside(const Control& inner, const Control& outer)
{
    return inner.x >= outer.x && inner.right() <= outer.right() && inner.y >= outer.y &&
           inner.bottom() <= outer.bottom();
}

// Each one's vertical middle lies within the other's height.
bool OnOneLine(const Control& a, const Control& b)
{
    const int am = a.y + a.h / 2, bm = b.y + b.h / 2;
    return am >= b.y && am <= b.bottom() && bm >= a.y && bm <= a.bottom();
}

Bytes EncodeCompanion(const DialogRow& d)
{
    Bytes b;
    for (uint16_t w : d.words)
        PutWord(b, w);
    b.insert(b.end(), d.help, d.help + strlen(d.help) + 1);
    for (size_t n = 0; n < d.items.size(); n++) {
        const CompanionKind k = CompanionOf(d.items[n].kind);
        PutWord(b, static_cast<uint32_t>(100 + n));
        PutWord(b, k.code);
        PutWord(b, k.a);
        PutWord(b, k.b);
        b.insert(b.end(), {'-', '1', '\0'});
    }
    return b;
}

// ---- the module under test --------------------------------------------------------------

std::string BinDir()
{
    const char* dir = std::getenv("TORVANE_BIN_DIR");
    return dir != nullptr ? dir : ".";
}

#ifdef _WIN32
// Wine maps the Unix root to drive Z:.
std::string ModuleFile()
{
    std::string path = BinDir() + "/torvane.dll";
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    return path;
}
void* LoadModule(const std::string& path)
{
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
}
void* ModuleSymbol(void* module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
#else
std::string ModuleFile()
{
    return BinDir() + "/libtorvane.so";
}
void* LoadModule(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* ModuleSymbol(void* module, const char* name)
{
    return dlsym(module, name);
}
#endif

// Every host operation of a recording host: it names itself in the host's record and answers
// zero (no id, no list, nothing done).
template <class T> T Zero()
{
    if constexpr (!std::is_void_v<T>)
        return T{};
}
template <class... T> void Unused(const T&...) {}

TvHostInterface RecordingHost(Registration* r)
{
    TvHostInterface h = TestHost(r);
#define TV_HOST_OPERATION(result, name, parameters, arguments, kind, ilp32, p64)                   \
    h.name = [] TV_HOST_PARAMETERS parameters -> result {                                          \
        Unused arguments;                                                                          \
        static_cast<Registration*>(host)->operations.push_back(#name);                             \
        return Zero<result>();                                                                     \
    };
#include "host/host_operations.def"
#undef TV_HOST_OPERATION
    h.RegisterClient = RecordRegistration;
    return h;
}

class ModuleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        gModule = LoadModule(ModuleFile());
        if (gModule != nullptr)
            gInit = reinterpret_cast<TvClientInitFn>(ModuleSymbol(gModule, "F_ApiClientInit"));
    }

    void SetUp() override
    {
        ASSERT_NE(nullptr, gModule) << "cannot load " << ModuleFile();
        ASSERT_NE(nullptr, gInit) << "no F_ApiClientInit in " << ModuleFile();
        host_ = TestHost(&registration_);
        ASSERT_EQ(0, gInit(gModule, &host_, nullptr, nullptr));
        ASSERT_NE(nullptr, registration_.callbacks);
    }

    // The resource through the module's own GetResource, or nothing when it answers -1.
    std::optional<Bytes> Fetch(int32_t type, const char* name)
    {
        const TvClientCallbacks* cb = registration_.callbacks;
        const int32_t size = cb->GetResource(type, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        Bytes b(static_cast<size_t>(size));
        EXPECT_EQ(size, cb->GetResource(type, name, b.data(), size));
        return b;
    }

    static inline void* gModule = nullptr;
    static inline TvClientInitFn gInit = nullptr;
    Registration registration_;
    TvHostInterface host_ = {};
};

// ---- the dialogs and their companion data -----------------------------------------------

// The items that the module and the host address by number, with their kinds, texts and the
// styles that a person meets: text boxes, buttons and check boxes are reached with Tab, in
// the order they are read, labels and the frame are not.
TEST_F(ModuleTest, DialogTemplatesHoldTheItemsTheModuleAddresses)
{
    for (const DialogRow* want : {&kChoose, &kResults}) {
        SCOPED_TRACE(want->name);
        std::optional<Bytes> got = Fetch(kTypeDialog, want->name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(want->size, got->size());
        const Template t = ParseTemplate(*got);
        EXPECT_EQ(want->style, t.style) << "dialog style";
        EXPECT_EQ(want->title, t.title);
        EXPECT_EQ(want->pointSize, t.pointSize);
        EXPECT_EQ(want->font, t.font);
        ASSERT_EQ(want->items.size(), t.controls.size());
        for (size_t n = 0; n < want->items.size(); n++) {
            SCOPED_TRACE("item " + std::to_string(n));
            const Control* c = Item(t, static_cast<int>(n));
            ASSERT_NE(nullptr, c);
            const Kind kind = KindOf(*c);
            EXPECT_EQ(want->items[n].kind, kind);
            EXPECT_EQ(want->items[n].text, c->text);
            EXPECT_EQ(kWsChild | kWsVisible, c->style & (kWsChild | kWsVisible));
            EXPECT_EQ(n == 0, (c->style & kWsDisabled) != 0) << "only item 0 is disabled";
            if (n == 0) {
                EXPECT_TRUE(c->w == 0 && c->h == 0) << "item 0 takes no room";
            }
            const bool reached = kind == Kind::TextBox || kind == Kind::PushButton ||
                                 kind == Kind::DefaultButton || kind == Kind::CheckBox;
            EXPECT_EQ(reached, (c->style & kWsTabstop) != 0) << "a tab stop";
            if (kind == Kind::TextBox) {
                EXPECT_EQ(want->textBoxOn, c->style & want->textBoxOn);
                EXPECT_EQ(0u, c->style & want->textBoxOff);
            }
        }
        std::vector<const Control*> stops;
        for (const Control& c : t.controls) {
            if ((c.style & kWsTabstop) != 0)
                stops.push_back(&c);
        }
        std::vector<int> tabOrder, readingOrder;
        for (const Control* c : stops)
            tabOrder.push_back(c->id - 100);
        std::stable_sort(stops.begin(), stops.end(), [](const Control* a, const Control* b) {
            return a->y != b->y ? a->y < b->y : a->x < b->x;
        });
        for (const Control* c : stops)
            readingOrder.push_back(c->id - 100);
        EXPECT_EQ(readingOrder, tabOrder) << "Tab goes top to bottom, left to right";
    }
}

// The layout as a person sees it: every control inside the dialog with a margin, none on top
// of another but the rows that the frame holds, each label beside or above what it names, and
// the buttons in a row at the bottom.
TEST_F(ModuleTest, DialogLayoutsHoldTogether)
{
    constexpr int kMargin = 7; // dialog units between the controls and the dialog's edges
    for (const DialogRow* want : {&kChoose, &kResults}) {
        SCOPED_TRACE(want->name);
        std::optional<Bytes> got = Fetch(kTypeDialog, want->name);
        ASSERT_TRUE(got.has_value());
        const Template t = ParseTemplate(*got);
        std::vector<const Control*> seen; // every control but item 0
        for (const Control& c : t.controls) {
            if (c.id != 100)
                seen.push_back(&c);
        }
        ASSERT_EQ(want->items.size() - 1, seen.size());
        for (const Control* c : seen) {
            SCOPED_TRACE("item " + std::to_string(c->id - 100));
            EXPECT_GT(c->w, 0);
            EXPECT_GT(c->h, 0);
            EXPECT_GE(c->x, kMargin);
            EXPECT_GE(c->y, kMargin);
            EXPECT_LE(c->right(), t.cx - kMargin);
            EXPECT_LE(c->bottom(), t.cy - kMargin);
        }
        const Control* frame = want->frame >= 0 ? Item(t, want->frame) : nullptr;
        std::vector<int> framed;
        for (size_t i = 0; i < seen.size(); i++) {
            for (size_t j = i + 1; j < seen.size(); j++) {
                const Control& a = *seen[i];
                const Control& b = *seen[j];
                if (&a == frame || &b == frame)
                    continue;
                EXPECT_FALSE(Overlap(a, b))
                    << "items " << a.id - 100 << " and " << b.id - 100 << " overlap";
            }
            if (frame != nullptr && seen[i] != frame && Overlap(*seen[i], *frame)) {
                EXPECT_TRUE(Inside(*seen[i], *frame))
                    << "item " << seen[i]->id - 100 << " crosses the frame's edge";
                framed.push_back(seen[i]->id - 100);
            }
        }
        std::sort(framed.begin(), framed.end());
        EXPECT_EQ(want->framed, framed) << "the items inside the frame";

        for (const Placement& p : want->placements) {
            SCOPED_TRACE("items " + std::to_string(p.a) + " and " + std::to_string(p.b));
            const Control* a = Item(t, p.a);
            const Control* b = Item(t, p.b);
            ASSERT_TRUE(a != nullptr && b != nullptr);
            switch (p.place) {
            case Place::Above:
                EXPECT_LE(a->bottom(), b->y);
                EXPECT_LE(b->y - a->bottom(), a->h) << "too far above";
                EXPECT_EQ(a->x, b->x) << "left edges aligned";
                break;
            case Place::Before:
                EXPECT_TRUE(OnOneLine(*a, *b));
                EXPECT_LE(a->right(), b->x);
                break;
            case Place::BottomRow:
                for (const Control* other : seen) {
                    bool inRow = false;
                    for (const Placement& q : want->placements)
                        inRow = inRow || (q.place == Place::BottomRow && Item(t, q.a) == other);
                    if (!inRow) {
                        EXPECT_LE(other->bottom(), a->y) << "item " << other->id - 100;
                    }
                }
                break;
            }
        }
    }
}

TEST_F(ModuleTest, CompanionDataIsAsDesigned)
{
    for (const DialogRow* want : {&kChoose, &kResults}) {
        SCOPED_TRACE(want->name);
        std::optional<Bytes> got = Fetch(kTypeCompanion, want->name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(want->companionSize, got->size());
        // Record n is the item n, the control with id 100 + n, by the record of its kind.
        ExpectSameBytes(EncodeCompanion(*want), *got);
        EXPECT_EQ(want->items.size(), want->words[3]) << "the number of items";
        for (size_t n = 0; n < want->items.size(); n++) {
            if (want->items[n].kind == Kind::DefaultButton) {
                EXPECT_EQ(n, want->words[2]) << "the default push button";
            }
        }
    }
}

TEST_F(ModuleTest, ResourceNamesMatchWithoutRegardToCase)
{
    const std::optional<Bytes> upper = Fetch(kTypeDialog, "CHOOSE");
    ASSERT_TRUE(upper.has_value());
    for (const char* name : {"choose", "Choose", "cHoOsE"}) {
        SCOPED_TRACE(name);
        const std::optional<Bytes> got = Fetch(kTypeDialog, name);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*upper, *got);
    }
    const std::optional<Bytes> results = Fetch(kTypeCompanion, "results");
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(89u, results->size());
}

TEST_F(ModuleTest, AbsentResourcesAnswerMinusOne)
{
    const struct Case {
        const char* label;
        int32_t type;
        const char* name;
    } cases[] = {
        {"unknown name", kTypeDialog, "chooser"},
        {"name cut short", kTypeDialog, "choos"},
        {"empty name", kTypeDialog, ""},
        {"null name", kTypeDialog, nullptr},
        {"unknown type", 6, "choose"},
        {"version block under a name", kTypeVersion, "1"},
        {"unknown numeric id", kTypeVersion, "#2"},
        {"id zero", kTypeVersion, "#0"},
        {"id beyond 16 bits", kTypeVersion, "#65537"},
        {"id with trailing text", kTypeVersion, "#1x"},
        {"bare #", kTypeVersion, "#"},
        {"type beyond 16 bits", 0x10010, "#1"},
        {"negative type", -1, "choose"},
        {"companion type as dialog name", kTypeCompanion, "#5"},
    };
    const TvClientCallbacks* cb = registration_.callbacks;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        char buffer[16];
        memset(buffer, 0x5A, sizeof buffer);
        EXPECT_EQ(-1, cb->GetResource(tc.type, tc.name, buffer, sizeof buffer));
        EXPECT_EQ(0x5A, static_cast<unsigned char>(buffer[0]));
    }
}

TEST_F(ModuleTest, SmallBufferGetsTheSizeAndNoBytes)
{
    const TvClientCallbacks* cb = registration_.callbacks;
    Bytes buffer(210 + 8, 0x5A);
    EXPECT_EQ(210, cb->GetResource(kTypeDialog, "results", buffer.data(), 209));
    EXPECT_EQ(Bytes(buffer.size(), 0x5A), buffer);
    EXPECT_EQ(210, cb->GetResource(kTypeDialog, "results", buffer.data(), -5));
    EXPECT_EQ(Bytes(buffer.size(), 0x5A), buffer);
    // An exact fit is copied and nothing beyond it is touched.
    EXPECT_EQ(210, cb->GetResource(kTypeDialog, "results", buffer.data(), 210));
    EXPECT_EQ(0xC0, buffer[0]);
    EXPECT_EQ(0x5A, buffer[210]);
}

// ---- the version block and the registration ---------------------------------------------

TEST_F(ModuleTest, VersionBlockIsAsDesigned)
{
    std::optional<Bytes> got = Fetch(kTypeVersion, "#1");
    ASSERT_TRUE(got.has_value());
    ExpectSameBytes(EncodeVersionNode(ExpectedVersionBlock()), *got);
}

TEST_F(ModuleTest, RegistersItsOwnClientNameAndType)
{
    EXPECT_EQ(1, registration_.calls);
    EXPECT_EQ(0x6000000, registration_.versionWord);
    ASSERT_NE(nullptr, registration_.list);
    const std::vector<std::pair<int32_t, std::string>> want = {{2, "Brisquel TORVANE"},
                                                               {3, "Standard"}};
    EXPECT_EQ(want, registration_.entries);

    const TvClientCallbacks* cb = registration_.callbacks;
    EXPECT_EQ(TV_CLIENT_CALLBACKS_VERSION, cb->version);
    EXPECT_EQ(sizeof(TvClientCallbacks), cb->size);
    EXPECT_TRUE(cb->Initialize && cb->Command && cb->DialogEvent && cb->Message && cb->Notify &&
                cb->Quit && cb->GetResource && cb->GetExtension);
}

TEST_F(ModuleTest, GivenListIsRegisteredUnchangedAndNoListWithoutInstance)
{
    const TvRegistrationEntry given[] = {{2, "Other client"}, {7, "format"}};
    const TvRegistrationList list = {2, given};
    Registration r;
    TvHostInterface host = TestHost(&r);
    ASSERT_EQ(0, gInit(gModule, &host, nullptr, &list));
    EXPECT_EQ(&list, r.list);
    const std::vector<std::pair<int32_t, std::string>> want = {{2, "Other client"}, {7, "format"}};
    EXPECT_EQ(want, r.entries);

    // A null module handle (on every platform) registers the list given, and no list when
    // none is given.
    Registration bare;
    host = TestHost(&bare);
    ASSERT_EQ(0, gInit(nullptr, &host, nullptr, nullptr));
    EXPECT_EQ(1, bare.calls);
    EXPECT_EQ(nullptr, bare.list);
    EXPECT_EQ(0x6000000, bare.versionWord);
    Registration bareGiven;
    host = TestHost(&bareGiven);
    ASSERT_EQ(0, gInit(nullptr, &host, nullptr, &list));
    EXPECT_EQ(&list, bareGiven.list);
}

TEST_F(ModuleTest, RefusesHostsItCannotSpeakTo)
{
    const struct Case {
        const char* label;
        void (*spoil)(TvHostInterface*);
        bool registers;
    } cases[] = {
        {"other version", [](TvHostInterface* h) { h->version = TV_HOST_INTERFACE_VERSION + 1; },
         false},
        {"size too small", [](TvHostInterface* h) { h->size = sizeof(TvHostInterface) - 4; },
         false},
        // The version's first table is the least that a host of the version fills.
        {"the version's first table",
         [](TvHostInterface* h) { h->size = TV_HOST_INTERFACE_FIRST_SIZE; }, true},
        {"one operation short of the first table",
         [](TvHostInterface* h) { h->size = TV_HOST_INTERFACE_FIRST_SIZE - sizeof(void*); }, false},
        {"only as far as RegisterClient",
         [](TvHostInterface* h) {
             h->size = offsetof(TvHostInterface, RegisterClient) + sizeof(void*);
         },
         false},
        {"no RegisterClient", [](TvHostInterface* h) { h->RegisterClient = nullptr; }, false},
        {"larger size", [](TvHostInterface* h) { h->size = sizeof(TvHostInterface) + 64; }, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        Registration r;
        TvHostInterface host = TestHost(&r);
        tc.spoil(&host);
        EXPECT_EQ(tc.registers ? 0 : -1, gInit(gModule, &host, nullptr, nullptr));
        EXPECT_EQ(tc.registers ? 1 : 0, r.calls);
    }
    EXPECT_EQ(-1, gInit(gModule, nullptr, nullptr, nullptr));

    // A host that refuses the registration: the module's entries, called all the same, reach
    // none of its operations.
    for (int32_t answer : {1, -1, 0x6000000}) {
        SCOPED_TRACE(answer);
        Registration r;
        r.answer = answer;
        TvHostInterface host = RecordingHost(&r);
        EXPECT_EQ(-1, gInit(gModule, &host, nullptr, nullptr));
        EXPECT_EQ(1, r.calls);
        ASSERT_NE(nullptr, r.callbacks);
        r.callbacks->Initialize(1);
        r.callbacks->Command(1);
        EXPECT_EQ(r.operations, std::vector<std::string>{});
    }
}

// The module has one command, number 1: a command of any other number opens nothing and asks
// the host for nothing.
TEST_F(ModuleTest, OtherCommandNumbersCallNothing)
{
    Registration r;
    TvHostInterface host = RecordingHost(&r);
    ASSERT_EQ(0, gInit(gModule, &host, nullptr, nullptr));
    for (int32_t command : {0, 2, -1, 0x7FFFFFFF})
        r.callbacks->Command(command);
    EXPECT_EQ(r.operations, std::vector<std::string>{});
    // Its own command does reach the host: its dialog cannot be opened here, and it says so.
    r.callbacks->Command(1);
    EXPECT_EQ(r.operations, (std::vector<std::string>{"OpenDialogResource", "ShowAlert"}));
}

TEST_F(ModuleTest, TypeZeroIsTheModulesFullPath)
{
    const TvClientCallbacks* cb = registration_.callbacks;
    const int32_t size = cb->GetResource(0, nullptr, nullptr, 0);
    ASSERT_GT(size, 1);
    std::string path(static_cast<size_t>(size), 'x');
    ASSERT_EQ(size, cb->GetResource(0, "ignored", path.data(), size));
    EXPECT_EQ('\0', path.back()) << "the NUL is counted and copied";
    path.pop_back();
    EXPECT_EQ(std::string::npos, path.find('\0'));
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(size, cb->GetResource(0, nullptr, small, 3));
    EXPECT_EQ('x', small[0]);
#ifdef _WIN32
    char loaded[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(gModule), loaded, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(0, _stricmp(loaded, path.c_str())) << path;
    EXPECT_EQ(':', path[1]) << "a full path starts with its drive";
#else
    ASSERT_EQ('/', path[0]) << path;
    struct stat reported, loaded;
    ASSERT_EQ(0, stat(path.c_str(), &reported)) << path;
    ASSERT_EQ(0, stat(ModuleFile().c_str(), &loaded));
    EXPECT_EQ(loaded.st_ino, reported.st_ino);
    EXPECT_EQ(loaded.st_dev, reported.st_dev);
#endif
}

// ---- what the module carries, and in which language ---------------------------------------

// One resource as "type name language", names and ids as the resource compiler stores them.
using Inventory = std::vector<std::string>;

std::string IdText(uintptr_t ordinalOrZero, const std::string& text)
{
    return ordinalOrZero != 0 ? "#" + std::to_string(ordinalOrZero) : text;
}

#ifdef _WIN32
BOOL CALLBACK AddLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR out)
{
    auto id = [](LPCSTR s) {
        return IS_INTRESOURCE(s) ? IdText(reinterpret_cast<uintptr_t>(s), "") : std::string(s);
    };
    reinterpret_cast<Inventory*>(out)->push_back(id(type) + " " + id(name) + " " +
                                                 std::to_string(language));
    return TRUE;
}
BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR out)
{
    EnumResourceLanguagesA(module, type, name, AddLanguage, out);
    return TRUE;
}
BOOL CALLBACK AddType(HMODULE module, LPSTR type, LONG_PTR out)
{
    EnumResourceNamesA(module, type, AddName, out);
    return TRUE;
}
Inventory ModuleInventory(void* module)
{
    Inventory all;
    EnumResourceTypesA(static_cast<HMODULE>(module), AddType, reinterpret_cast<LONG_PTR>(&all));
    return all;
}
#else
} // namespace
extern const unsigned char kModuleResourceFile[];
extern const size_t kModuleResourceFileSize;
namespace {

// The entries of the embedded .res, read here on their own, apart from the module's parser.
Inventory ModuleInventory(void*)
{
    const Bytes file(kModuleResourceFile, kModuleResourceFile + kModuleResourceFileSize);
    Inventory all;
    Cursor c{file};
    while (c.ok && c.at + 8 <= file.size()) {
        const size_t start = c.at;
        const uint32_t dataSize = c.Dword();
        const uint32_t headerSize = c.Dword();
        std::string ids[2];
        for (std::string& id : ids) {
            if (c.Word() == 0xFFFF) {
                id = IdText(c.Word(), "");
            } else {
                c.at -= 2;
                id = c.Text();
            }
        }
        c.Align4();
        c.Dword(); // DataVersion
        c.Word();  // MemoryFlags
        const uint32_t language = c.Word();
        if (start == 0)
            EXPECT_EQ(0u, dataSize) << "the file opens with the empty entry";
        else
            all.push_back(ids[0] + " " + ids[1] + " " + std::to_string(language));
        c.at = start + headerSize + dataSize;
        c.Align4();
    }
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(file.size(), c.at);
    return all;
}
#endif

TEST_F(ModuleTest, CarriesExactlyItsResourcesInUsEnglish)
{
    Inventory got = ModuleInventory(gModule);
    std::sort(got.begin(), got.end());
    Inventory want = {"#5 CHOOSE 1033", "#5 RESULTS 1033", "#500 CHOOSE 1033", "#500 RESULTS 1033",
                      "#16 #1 1033"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got);
}

} // namespace
