// End-to-end under the GUI face: the real module in hostsim --gui, its dialogs made by the
// system's dialog manager from the module's template bytes, judged from the live windows,
// their pictures, the trace and the files. Runs on Windows (Wine) with a desktop.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "hostsim/faces/capture_win.h"
#include "hostsim/formats/dialog_template.h"
#include "hostsim/formats/script.h"
#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kConverterTitle = "Brisquel - Convert FM files to MIF files";
constexpr const char* kHelpStart = "Batch converter from FM files to MIF files by Brisquel.";
// The host window's class; its title names the module loaded and the module's folder.
constexpr const char* kHostClass = "hostsim.host";
// Stands for the host window where a function takes a top-level window's title.
constexpr const char* kHostWindow = "(the host window)";

// ---- looking at live windows ------------------------------------------------------------

// Whether the condition holds, looked at every 20 ms until it does or timeoutMs have passed.
// Windows, the focus and the default frame settle on the host's thread in their own time,
// later on a loaded machine: a step waits for what it needs, never for a fixed time.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= static_cast<DWORD>(timeoutMs))
            return condition();
        Sleep(20);
    }
    return true;
}

// What the person waited for in vain, with the window that was active then, for the message
// of the test that fails: the steps that did not come since the last person's run.
std::string gMissedSteps;

std::string WindowText(HWND window);

void MissedStep(const std::string& what)
{
    const HWND active = GetForegroundWindow();
    char name[64] = {};
    GetClassNameA(active, name, sizeof name);
    gMissedSteps += what + " (the active window then: '" +
                    (active != nullptr ? WindowText(active) : std::string("none")) + "', class " +
                    name + ")\n";
}

std::string WindowText(HWND window)
{
    char text[70000];
    const int n = GetWindowTextA(window, text, sizeof text);
    return std::string(text, static_cast<size_t>(std::max(n, 0)));
}

std::string LongText(HWND window)
{
    std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The control's rectangle in its dialog's client coordinates.
RECT ClientRectOf(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The module's own template of that resource name, read from the loaded module.
hostsim::DialogTemplate ModuleTemplate(const char* name)
{
    const HMODULE module = GetModuleHandleA("torvane.dll");
    const HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(5));
    EXPECT_NE(found, nullptr) << name;
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    const auto parsed =
        hostsim::ParseDialogTemplate({bytes, static_cast<size_t>(SizeofResource(module, found))});
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(hostsim::DialogTemplate{});
}

bool Dark(uint32_t pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r * 3 + g * 6 + b < 10 * 110;
}

// The last column with ink of the text drawn alone, left-aligned at x = 0, in the font.
int InkWidthAlone(HFONT font, const std::string& text)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 40);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all = {0, 0, 800, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    int last = -1;
    for (int x = 0; x < 800; x++) {
        for (int y = 0; y < 40; y++) {
            if (Dark(GetPixel(dc, x, y) == CLR_INVALID ? 0xFFFFFF : GetPixel(dc, x, y)))
                last = x;
        }
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return last;
}

// Checks what every dialog of the module must be under the GUI face: Tahoma with base units
// 6 x 13 (before any geometry), the client area, every control where the template puts it,
// the title, no system menu, the tab order and the default button.
void CheckLayout(HWND dialog, const char* resource, SIZE client, const char* title,
                 const std::vector<int>& tabOrder, int defaultId)
{
    SCOPED_TRACE(resource);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    ASSERT_STREQ(face, "Tahoma") << "the realised face; the prefix needs Tahoma in windows/Fonts";
    RECT units = {0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    ASSERT_EQ(units.right, 6);
    ASSERT_EQ(units.bottom, 13);

    RECT c;
    GetClientRect(dialog, &c);
    EXPECT_EQ(c.right, client.cx);
    EXPECT_EQ(c.bottom, client.cy);
    EXPECT_EQ(WindowText(dialog), title);
    EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU, 0) << "a system menu";

    for (const hostsim::TemplateControl& t : ModuleTemplate(resource).controls) {
        const HWND control = GetDlgItem(dialog, t.id);
        ASSERT_NE(control, nullptr) << t.id;
        // The dialog manager maps the position and the size each on its own, both rounded.
        RECT origin = {t.x, t.y, 0, 0}, size = {0, 0, t.cx, t.cy};
        MapDialogRect(dialog, &origin);
        MapDialogRect(dialog, &size);
        const RECT want = {origin.left, origin.top, origin.left + size.right,
                           origin.top + size.bottom};
        const RECT got = ClientRectOf(control);
        EXPECT_TRUE(EqualRect(&want, &got))
            << "control " << t.id << " at " << got.left << "," << got.top << " " << got.right << ","
            << got.bottom << ", the template maps to " << want.left << "," << want.top << " "
            << want.right << "," << want.bottom;
    }

    std::vector<int> tabs;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND h = first; h != nullptr && tabs.size() < 30;) {
        tabs.push_back(GetDlgCtrlID(h));
        h = GetNextDlgTabItem(dialog, h, FALSE);
        if (h == first)
            break;
    }
    EXPECT_EQ(tabs, tabOrder);
    const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    EXPECT_EQ(HIWORD(def), DC_HASDEFID);
    EXPECT_EQ(LOWORD(def), defaultId);
}

// Every label's whole text is inked inside its control in the window's picture: the last
// glyph drawn where drawing the text alone puts it, and not cut off by the control's edge.
void CheckLabelsInked(HWND dialog, const std::vector<int>& labels)
{
    const std::optional<hostsim::gui::Image> image = hostsim::gui::CaptureWindow(dialog);
    ASSERT_TRUE(image.has_value());
    RECT window;
    GetWindowRect(dialog, &window);
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);
    const int dx = origin.x - window.left, dy = origin.y - window.top;
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    for (const int id : labels) {
        const HWND label = GetDlgItem(dialog, id);
        const std::string text = WindowText(label);
        SCOPED_TRACE(text);
        const RECT r = ClientRectOf(label);
        int last = -1;
        for (int x = r.left; x < r.right; x++) {
            for (int y = r.top; y < r.bottom; y++) {
                if (Dark(image->at(x + dx, y + dy)))
                    last = x - r.left;
            }
        }
        const int alone = InkWidthAlone(font, text);
        ASSERT_GT(alone, 0);
        EXPECT_EQ(last, alone) << "the last glyph is not all there";
        EXPECT_LT(last, r.right - r.left - 1) << "the ink reaches the control's edge";
    }
}

// A real mouse click at the control's centre, through the system's input queue.
void MouseClick(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    const DWORD flags[3] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; i++) {
        input[i].type = INPUT_MOUSE;
        input[i].mi.dx = ((r.left + r.right) / 2) * 65535 / (width - 1);
        input[i].mi.dy = ((r.top + r.bottom) / 2) * 65535 / (height - 1);
        input[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    EXPECT_EQ(SendInput(3, input, sizeof(INPUT)), 3u);
}

// The trace's dialog events, "ITEM@DEPTH" for dialog 1 and "3:ITEM@DEPTH" for dialog 3.
Strings Events(const hostsim::Host& h)
{
    Strings events;
    for (const std::string& line : h.trace()) {
        int dialog = 0, item = 0, modifiers = 0, depth = 0;
        if (std::sscanf(line.c_str(), "DialogEvent(%d, %d, %d) depth %d", &dialog, &item,
                        &modifiers, &depth) == 4)
            events.push_back((dialog == 1 ? "" : std::to_string(dialog) + ":") +
                             std::to_string(item) + "@" + std::to_string(depth));
    }
    return events;
}

// The host window's title for the module of that path: the module's file and its folder.
std::string HostTitle(const std::string& modulePath)
{
    const size_t slash = modulePath.find_last_of("\\/");
    return "hostsim - " + modulePath.substr(slash + 1) + " in " + modulePath.substr(0, slash);
}

class Gui : public E2eTest {
  protected:
    // The host under the GUI face, with the inspect callback and a trace.
    hostsim::Host& LoadGui()
    {
        hostsim::HostOptions options;
        options.gui = true;
        options.inspect = [this](const std::string& name, void* window) {
            inspected.push_back(name);
            const auto it = onInspect.find(name);
            if (it != onInspect.end())
                it->second(static_cast<HWND>(window));
        };
        return Load(std::move(options));
    }

    int Run(const std::string& script)
    {
        const int status = host().runScript(script);
        EXPECT_TRUE(host().scriptErrors().empty())
            << ::testing::PrintToString(host().scriptErrors());
        return status;
    }

    std::map<std::string, std::function<void(HWND)>> onInspect;
    Strings inspected;
};

// ---- the dialogs as the dialog manager makes them ------------------------------------

TEST_F(Gui, ConverterDialogLayout)
{
    LoadGui();
    bool looked = false;
    onInspect["layout"] = [&](HWND dialog) {
        looked = true;
        CheckLayout(dialog, "CHOOSE", {549, 289}, kConverterTitle,
                    {102, 103, 104, 105, 109, 111, 113, 114, 115, 116}, 114);
        for (const int box : {104, 105})
            EXPECT_EQ(SendDlgItemMessageA(dialog, box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << box;
        EXPECT_EQ(WindowText(GetDlgItem(dialog, 109)), "Idle");
        CheckLabelsInked(dialog, {101, 106, 108, 110, 112});
    };
    EXPECT_EQ(Run(ChooseAndType(root()) + "inspect layout\nclick 15\n"), hostsim::kExitOk);
    EXPECT_TRUE(looked);
}

TEST_F(Gui, ResultsDialog)
{
    WriteDoc("a.fm", 1);
    WriteFile("a.mif", "old");
    LoadGui();
    const fs::path saved = root().parent_path() / "saved.log";
    std::string shown;
    onInspect["results"] = [&](HWND dialog) {
        CheckLayout(dialog, "RESULTS", {701, 419}, "Conversion results", {101, 102, 103}, 102);
        const HWND box = GetDlgItem(dialog, 101);
        shown = LongText(box);
        DWORD start = 1, end = 1;
        SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 0u) << "text selected in the results box";
    };
    const std::string script = "on open 3 inspect results\n"
                               "on open 3 answer " +
                               hostsim::ScriptQuote(saved.string()) +
                               "\n"
                               "on open 3 click 3\n"
                               "on open 3 expect dialog 3\n"
                               "on open 3 click 2\n" +
                               ChooseAndType(root()) + "click 14\nexpect dialog 1\nclick 15\n";
    EXPECT_EQ(Run(script), hostsim::kExitOk);
    // The box shows the log with slashes and CRLF; the saved log has backslashes and LF.
    const std::string mif = ModuleName(root() / "a.mif");
    const std::string log = "Counting documents...\n1 documents found\nConverting documents...\n"
                            "Converting document 'a.fm'\nFile '" +
                            mif +
                            "' already exists\n0 of 1 documents (0 body pages) converted "
                            "successfully\n";
    EXPECT_EQ(ReadFile(saved), log);
    std::string boxed;
    for (const char c : log)
        boxed += c == '\\' ? std::string("/") : c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(shown, boxed);
    EXPECT_EQ(Events(host()), (Strings{"14@1", "3:3@2", "3:2@2", "15@1"}));
}

// ---- events, alerts and choosers -------------------------------------------------------

TEST_F(Gui, OneEventPerClickAndNoneForText)
{
    WriteDoc("a.fm", 2);
    LoadGui();
    Strings owners, texts;
    onInspect["alert"] = [&](HWND box) {
        owners.push_back(WindowText(GetWindow(box, GW_OWNER)));
        texts.push_back(WindowText(GetDlgItem(box, 0xFFFF)));
    };
    const std::string chosen = root().string();
    const std::string script = "choose \"Convert FM files to MIF files...\"\n"
                               "type 2 \"\"\n"
                               "click 14\n" // empty: an alert
                               "click 16\n" // help: an alert
                               "tick 4\ntick 5\nclear 5\n"
                               "answer cancel\nclick 3\n"
                               "expect text 2 \"\"\n"
                               "answer " +
                               hostsim::ScriptQuote(chosen) +
                               "\nclick 3\n"
                               "expect text 2 " +
                               hostsim::ScriptQuote(ShownName(root())) +
                               "\n"
                               "type 2 " +
                               hostsim::ScriptQuote(chosen) +
                               "\n"
                               "on open 3 click 2\n"
                               "click 14\n"
                               "expect state 4 1\nexpect state 5 0\n"
                               "click 15\n";
    EXPECT_EQ(Run(script), hostsim::kExitOk);
    // Typing, the chooser's answer and the module's own texts during the batch (each an
    // EN_CHANGE of a text box) gave no event.
    EXPECT_EQ(Events(host()), (Strings{"14@1", "16@1", "4@1", "5@1", "5@1", "3@1", "3@1", "14@1",
                                       "3:2@2", "15@1"}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Please choose folder to convert.");
    EXPECT_EQ(texts[1].rfind(kHelpStart, 0), 0u) << texts[1];
    EXPECT_EQ(owners, (Strings{kConverterTitle, kConverterTitle}));
    EXPECT_TRUE(fs::exists(root() / "a.mif"));
    EXPECT_EQ(MifBodyPages(root() / "a.mif"), 2);
}

// ---- a batch and its cancel ---------------------------------------------------------------

class GuiBatch : public Gui {
  protected:
    void SetUp() override
    {
        Gui::SetUp();
        for (const char* name : {"a.fm", "b.fm", "c.fm", "d.fm", "e.fm", "f.fm"})
            WriteDoc(name, 1);
    }

    // The log shown at the end, after a batch with the triggers given.
    Strings Batch(const std::string& triggers)
    {
        EXPECT_EQ(
            Run(triggers + "on open 3 click 2\n" + ChooseAndType(root()) + "click 14\nclick 15\n"),
            hostsim::kExitOk);
        return host().resultsTexts().empty() ? Strings() : Lines(host().resultsTexts().back());
    }
};

TEST_F(GuiBatch, RealMouseClicksDuringABatch)
{
    LoadGui();
    bool looked = false;
    onInspect["busy"] = [&](HWND dialog) {
        looked = true;
        EXPECT_EQ(GetActiveWindow(), dialog);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 114))) << "Convert is enabled";
        const HWND focus = GetFocus();
        EXPECT_NE(focus, nullptr) << "the focus went nowhere when Convert was disabled";
        EXPECT_TRUE(focus == dialog || IsChild(dialog, focus));
        // Through the system's input queue, taken by the module's pump: the disabled Convert
        // gets nothing, "Help" shows its alert, "Cancel" stops the batch.
        MouseClick(GetDlgItem(dialog, 114));
        MouseClick(GetDlgItem(dialog, 116));
    };
    // Clicked after the alert has gone: while it is open, the dialog is disabled.
    onInspect["cancel"] = [&](HWND dialog) { MouseClick(GetDlgItem(dialog, 115)); };
    const Strings log =
        Batch("on text 13 \"b.fm\" inspect busy\non text 13 \"d.fm\" inspect cancel\n");
    EXPECT_TRUE(looked);
    EXPECT_EQ(Events(host()), (Strings{"14@1", "16@2", "15@2", "3:2@2", "15@1"}));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Cancelled");
    EXPECT_EQ(host().alerts().size(), 1u);
}

TEST_F(GuiBatch, KeysDuringABatchGoThroughTheDialog)
{
    LoadGui();
    HWND before = nullptr, after = nullptr;
    onInspect["before"] = [&](HWND) { before = GetFocus(); };
    onInspect["after"] = [&](HWND) { after = GetFocus(); };
    // Tab moves the focus, Esc clicks "Cancel": both only because the host routes the keys
    // that the module's pump takes through IsDialogMessage.
    const Strings log = Batch("on text 13 \"b.fm\" inspect before\n"
                              "on text 13 \"b.fm\" key TAB\n"
                              "on text 13 \"c.fm\" inspect after\n"
                              "on text 13 \"c.fm\" key ESC\n");
    ASSERT_NE(before, nullptr);
    EXPECT_NE(after, before) << "Tab did not move the focus";
    EXPECT_EQ(Events(host()), (Strings{"14@1", "15@2", "3:2@2", "15@1"}));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Cancelled");
}

TEST_F(GuiBatch, KeysWhenIdleAndASecondBatch)
{
    LoadGui();
    // Enter in the folder box presses the default button "Convert"; Esc closes the results
    // dialog, then a second batch runs in the same dialog, and Esc closes the dialog.
    const std::string script = "on open 3 key ESC\n" + ChooseAndType(root()) +
                               "click 2\nkey RETURN\nexpect dialog 1\nexpect text 9 Idle\n"
                               "on open 3 2 key ESC\nclick 14\nkey ESC\nexpect dialog none\n";
    EXPECT_EQ(Run(script), hostsim::kExitOk);
    EXPECT_EQ(Events(host()), (Strings{"14@1", "3:2@2", "14@1", "3:2@2", "15@1"}));
    EXPECT_EQ(host().resultsTexts().size(), 2u);
    EXPECT_EQ(host().dialogs().front().runs, std::vector<int32_t>{1});
}

TEST_F(Gui, ADisabledButtonRefusesAScriptedClick)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    const int status = host().runScript("on text 13 \"a.fm\" click 14\non open 3 click 2\n" +
                                        ChooseAndType(root()) + "click 14\nclick 15\n");
    EXPECT_EQ(status, hostsim::kExitScriptFailed);
    ASSERT_EQ(host().scriptErrors().size(), 1u);
    EXPECT_NE(host().scriptErrors()[0].find("disabled and gets no event"), std::string::npos);
    EXPECT_EQ(Events(host()), (Strings{"14@1"}));
}

// ---- the host window ---------------------------------------------------------------------

TEST_F(Gui, HostWindowAndItsUtilitiesMenu)
{
    LoadGui();
    const fs::path picture = root().parent_path() / "menu.png";
    Strings labels;
    onInspect["host"] = [&](HWND window) {
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(WindowText(window), HostTitle(hostsim::DefaultModulePath()));
        const HMENU bar = GetMenu(window);
        HMENU utilities = nullptr;
        for (int i = 0; i < GetMenuItemCount(bar); i++) {
            char name[64] = {};
            GetMenuStringA(bar, i, name, sizeof name, MF_BYPOSITION);
            if (std::string(name) == "&Utilities")
                utilities = GetSubMenu(bar, i);
        }
        ASSERT_NE(utilities, nullptr);
        for (int i = 0; i < GetMenuItemCount(utilities); i++) {
            char name[128] = {};
            GetMenuStringA(utilities, i, name, sizeof name, MF_BYPOSITION);
            labels.push_back(GetMenuState(utilities, i, MF_BYPOSITION) & MF_SEPARATOR ? "----"
                                                                                      : name);
        }
    };
    EXPECT_EQ(Run("inspect host\nshot " + hostsim::ScriptQuote(picture.string()) +
                  "\non open 1 click 15\nchoose \"Convert FM files to MIF files...\"\n"),
              hostsim::kExitOk);
    EXPECT_EQ(labels, (Strings{"Spelling...", "Word Count...", "Document Statistics...", "----",
                               "Convert FM files to MIF files..."}));
    EXPECT_EQ(host().dialogs().size(), 1u) << "choosing the command did not open the dialog";
    EXPECT_EQ(ReadFile(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(Gui, TheHostWindowShowsTheLastBatch)
{
    WriteDoc("a.fm", 2);
    LoadGui();
    const fs::path saved = root().parent_path() / "saved.log";
    Strings before, after;
    std::string face, messageFace;
    bool readable = false;
    auto look = [&](HWND window, Strings& lines) {
        const HWND status = FindWindowExA(window, nullptr, "Edit", nullptr);
        ASSERT_NE(status, nullptr) << "the host window has no status area";
        lines = Lines(hostsim::gui::FromControlText(LongText(status)));
        HDC dc = GetDC(status);
        auto realised = [dc](HFONT font) {
            HGDIOBJ old = SelectObject(dc, font);
            char name[LF_FACESIZE] = {};
            GetTextFaceA(dc, sizeof name, name);
            SelectObject(dc, old);
            return std::string(name);
        };
        const HFONT font = reinterpret_cast<HFONT>(SendMessageA(status, WM_GETFONT, 0, 0));
        face = realised(font);
        // The face the system's message font comes out as here: which face that is depends on
        // the prefix's font substitutes, which follow the ANSI code page.
        NONCLIENTMETRICSA system = {};
        system.cbSize = sizeof system;
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof system, &system, 0));
        const HFONT message = CreateFontIndirectA(&system.lfMessageFont);
        messageFace = realised(message);
        DeleteObject(message);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(status, dc);
        // Every line inside the area, and the area inside the client area.
        RECT area, client;
        GetClientRect(status, &area);
        GetClientRect(window, &client);
        const RECT inParent = ClientRectOf(status);
        readable = static_cast<int>(lines.size()) * metrics.tmHeight <= area.bottom &&
                   inParent.top >= 0 && inParent.bottom <= client.bottom &&
                   inParent.right <= client.right;
    };
    onInspect["before"] = [&](HWND window) { look(window, before); };
    onInspect["after"] = [&](HWND window) { look(window, after); };
    EXPECT_EQ(Run("inspect before\non open 3 answer " + hostsim::ScriptQuote(saved.string()) +
                  "\non open 3 click 3\non open 3 click 2\n" + ChooseAndType(root()) +
                  "click 14\nclick 15\ninspect after\n"),
              hostsim::kExitOk);
    ASSERT_EQ(before.size(), 2u) << ::testing::PrintToString(before);
    EXPECT_NE(before[0].find("torvane.dll"), std::string::npos) << before[0];
    EXPECT_NE(before[0].find("\"Convert FM files to MIF files...\""), std::string::npos);
    EXPECT_EQ(before[1], "Last batch: none yet");
    ASSERT_EQ(after.size(), 3u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[1], "Last batch: 1 of 1 documents (2 body pages) converted successfully");
    EXPECT_EQ(after[2], "Log saved as: " + saved.string());
    EXPECT_EQ(face, messageFace) << "the status area is not in the message font";
    EXPECT_TRUE(readable) << "a line of the status area is cut off";
}

// A save that the module could not make (its alert says so, and no file is there) is not
// named as a saved log in the host window.
TEST_F(Gui, TheHostWindowSaysWhenTheLogWasNotSaved)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    const fs::path unwritable = root() / "no such folder" / "saved.log";
    Strings lines;
    onInspect["after"] = [&](HWND window) {
        const HWND status = FindWindowExA(window, nullptr, "Edit", nullptr);
        ASSERT_NE(status, nullptr) << "the host window has no status area";
        lines = Lines(hostsim::gui::FromControlText(LongText(status)));
    };
    EXPECT_EQ(Run("on open 3 answer " + hostsim::ScriptQuote(unwritable.string()) +
                  "\non open 3 click 3\non open 3 click 2\n" + ChooseAndType(root()) +
                  "click 14\nclick 15\ninspect after\n"),
              hostsim::kExitOk);
    ASSERT_EQ(host().alerts().size(), 1u);
    EXPECT_EQ(host().alerts()[0], "Unable to save the log to '" + unwritable.string() + "'.");
    EXPECT_FALSE(fs::exists(unwritable));
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "Last batch: 1 of 1 documents (1 body page) converted successfully");
    EXPECT_EQ(lines[2], "Log not saved: " + unwritable.string());
}

// A second host window, of another hostsim over the same module, opens beside the first
// rather than on top of it, and both titles name the module and its folder.
TEST_F(Gui, ASecondHostWindowCascades)
{
    const std::string module = hostsim::DefaultModulePath();
    const std::string other = fs::path(module).parent_path().string() + "\\hostsim.exe";
    std::string command = "\"" + other + "\" --gui";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << other;
    HWND first = nullptr;
    WaitFor(
        [&] {
            first = FindWindowA(kHostClass, nullptr);
            if (first != nullptr && !IsWindowVisible(first))
                first = nullptr;
            return first != nullptr;
        },
        10000);
    RECT firstAt = {}, secondAt = {}, work = {};
    std::string firstTitle, secondTitle;
    if (first != nullptr) {
        GetWindowRect(first, &firstAt);
        firstTitle = WindowText(first);
        LoadGui();
        onInspect["host"] = [&](HWND window) {
            GetWindowRect(window, &secondAt);
            secondTitle = WindowText(window);
        };
        EXPECT_EQ(Run("inspect host\n"), hostsim::kExitOk);
        PostMessageA(first, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_NE(first, nullptr) << "the other hostsim showed no host window";
    EXPECT_EQ(firstTitle, HostTitle(module));
    EXPECT_EQ(secondTitle, HostTitle(module));
    // Moved down and right by at least a title bar, and still inside the work area.
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_GE(secondAt.left - firstAt.left, caption);
    EXPECT_GE(secondAt.top - firstAt.top, caption);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_TRUE(secondAt.right <= work.right && secondAt.bottom <= work.bottom);
}

// Whether the window lies wholly inside the work area of the desktop.
bool InsideWorkArea(HWND window, std::string& where)
{
    RECT r, work;
    GetWindowRect(window, &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    where = std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) +
            "," + std::to_string(r.bottom) + " in " + std::to_string(work.right) + "x" +
            std::to_string(work.bottom);
    return r.left >= work.left && r.top >= work.top && r.right <= work.right &&
           r.bottom <= work.bottom;
}

// The host window and both dialogs inside the desktop, whatever its size and DPI (the suite
// runs at 1024 x 768 and 96 DPI; TORVANE_GUI_DESKTOP and the prefix's LogPixels give others).
TEST_F(Gui, TheWindowsFitTheDesktop)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    std::map<std::string, std::string> outside;
    int looked = 0;
    for (const char* name : {"host", "converter", "results"}) {
        onInspect[name] = [&, name](HWND window) {
            ++looked;
            std::string where;
            if (!InsideWorkArea(window, where))
                outside[name] = where;
            HDC screen = GetDC(nullptr);
            std::printf("%s: %s at %d DPI\n", name, where.c_str(),
                        GetDeviceCaps(screen, LOGPIXELSY));
            ReleaseDC(nullptr, screen);
        };
    }
    EXPECT_EQ(Run("inspect host\non open 3 inspect results\non open 3 click 2\n" +
                  ChooseAndType(root()) + "inspect converter\nclick 14\nclick 15\n"),
              hostsim::kExitOk);
    EXPECT_EQ(looked, 3);
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
}

// ---- a person at the keyboard ---------------------------------------------------------

// Keys through the system's input queue, as a person types them: virtual keys, or text.
void PressKeys(std::initializer_list<WORD> keys, bool withAlt = false)
{
    std::vector<INPUT> input;
    auto key = [&](WORD vk, bool up) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        input.push_back(i);
    };
    if (withAlt)
        key(VK_MENU, false);
    for (const WORD vk : keys) {
        key(vk, false);
        key(vk, true);
    }
    if (withAlt)
        key(VK_MENU, true);
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

void TypeText(const std::string& text)
{
    std::vector<INPUT> input;
    for (const char c : text) {
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT i = {};
            i.type = INPUT_KEYBOARD;
            i.ki.wScan = static_cast<unsigned char>(c);
            i.ki.dwFlags = KEYEVENTF_UNICODE | up;
            input.push_back(i);
        }
    }
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// Keys pressed with Alt, as the host's thread takes them. Wine sets its state of every key to
// what the X server holds when a thread of it reads the X server's KeymapNotify, which follows
// a change of the keyboard focus: on the host's thread, that can be while it translates the
// Alt of a window's first key (it makes the window's X input context then), and on the
// desktop's, some time after a window is activated. The X server knows nothing of keys sent
// with SendInput, and Wine's server takes the events of one SendInput one at a time, so the
// Alt of an Alt+F4 can be let go before its F4 comes: the host window gets an F4 alone. A hook
// on the host's thread (RunPerson) sees each watched key as the thread takes it, with the Alt
// that came with it or not. One that came without is taken out of the messages, and so is the
// Alt's release after it (alone, it would open the window's menu bar): no window sees either,
// and the person presses the keys again.
struct KeysWithAlt {
    std::mutex mutex;
    WPARAM key = 0;     // the key pressed with Alt, 0 when none is being watched for
    int taken = 0;      // its key-downs that the host's thread took
    bool alt = false;   // whether the last of them came with Alt down
    bool lost = false;  // whether one came without
    bool altUp = false; // whether the Alt's release after it was taken out too
};
KeysWithAlt gKeysWithAlt;

// WH_GETMESSAGE on the host's thread.
LRESULT CALLBACK WatchKeysWithAlt(int code, WPARAM removed, LPARAM lParam)
{
    MSG* message = reinterpret_cast<MSG*>(lParam);
    const UINT kind = message->message;
    if (code == HC_ACTION && removed == PM_REMOVE &&
        (kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN || kind == WM_KEYUP || kind == WM_SYSKEYUP)) {
        std::lock_guard<std::mutex> lock(gKeysWithAlt.mutex);
        KeysWithAlt& watch = gKeysWithAlt;
        const bool alt = (HIWORD(message->lParam) & KF_ALTDOWN) != 0;
        const bool down = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN;
        if (watch.key != 0 && message->wParam == watch.key) {
            if (down) {
                watch.taken++;
                watch.alt = alt;
                watch.lost = watch.lost || !alt;
            }
            if (!alt)
                message->message = WM_NULL;
        } else if (watch.lost && !down && message->wParam == VK_MENU) {
            watch.altUp = true;
            message->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, removed, lParam);
}

// Alt with the keys; pressed again, up to three times, while the first of them reaches the
// host's thread without the Alt (see KeysWithAlt).
void PressKeysWithAlt(std::initializer_list<WORD> keys)
{
    KeysWithAlt& watch = gKeysWithAlt;
    for (int attempt = 1;; attempt++) {
        {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.key = *keys.begin();
            watch.taken = 0;
            watch.lost = watch.altUp = false;
        }
        PressKeys(keys, true);
        const auto watched = [&](auto condition) {
            return WaitFor(
                [&] {
                    std::lock_guard<std::mutex> lock(watch.mutex);
                    return condition();
                },
                10000);
        };
        bool alt = false;
        if (!watched([&] {
                alt = watch.alt;
                return watch.taken > 0;
            })) {
            MissedStep("the host's thread to take a key pressed with Alt");
            break;
        }
        if (alt)
            break;
        std::printf("Alt with key 0x%02X came without the Alt (press %d)\n",
                    static_cast<unsigned>(*keys.begin()), attempt);
        if (!watched([&] { return watch.altUp; })) {
            MissedStep("the host's thread to take the Alt's release");
            break;
        }
        if (attempt == 3) {
            MissedStep("a key pressed with Alt to come with it");
            break;
        }
    }
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.key = 0;
    watch.lost = false;
}

// The top-level window of that title, or the host window for kHostWindow.
HWND TopWindow(const char* title)
{
    return title == kHostWindow ? FindWindowA(kHostClass, nullptr) : FindWindowA(nullptr, title);
}

// The top-level window of that title once it is there and active, or null after 10 s.
HWND WaitForWindow(const char* title, bool gone = false)
{
    HWND w = nullptr;
    if (!WaitFor(
            [&] {
                w = TopWindow(title);
                return gone ? w == nullptr : w != nullptr && GetForegroundWindow() == w;
            },
            10000)) {
        MissedStep(std::string("the window '") + title + (gone ? "' to go" : "' to be active"));
        return nullptr;
    }
    return gone ? HWND(1) : w;
}

// The popup of a menu that the host's thread tracks once it shows, or null after 10 s: keys
// for the menu go to it from then on.
HWND WaitForMenu()
{
    HWND popup = nullptr;
    WaitFor(
        [&] {
            popup = FindWindowA("#32768", nullptr);
            return popup != nullptr && IsWindowVisible(popup);
        },
        10000);
    if (popup == nullptr || !IsWindowVisible(popup)) {
        MissedStep("a menu's popup");
        return nullptr;
    }
    return popup;
}

// Closes the results dialog with Escape, then, once the converter dialog is back, that one
// too: true when both have gone.
bool EscapeFromResultsAndConverter()
{
    PressKeys({VK_ESCAPE});
    if (WaitForWindow("Conversion results", true) == nullptr ||
        WaitForWindow(kConverterTitle) == nullptr)
        return false;
    PressKeys({VK_ESCAPE});
    return WaitForWindow(kConverterTitle, true) != nullptr;
}

// EnumWindows: the first visible box of this process that is not the converter or the
// results (the top of the z-order comes first) into *found.
BOOL CALLBACK FindOpenBox(HWND w, LPARAM found)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char name[16] = {};
    GetClassNameA(w, name, sizeof name);
    char title[128] = {};
    GetWindowTextA(w, title, sizeof title);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || std::string(name) != "#32770" ||
        std::string(title) == "Conversion results" || std::string(title) == kConverterTitle)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = w;
    return FALSE;
}

// The windows that the person's steps leave open, closed so that the run ends: each title's
// window is asked to close and given up to 2 s to go before the next is asked.
void CloseWhatIsLeft()
{
    // First any other box of this process that is still open over them (a chooser, an alert),
    // the last made first: a dialog with a box open over it does not close.
    for (int round = 0; round < 4; round++) {
        HWND box = nullptr;
        EnumWindows(FindOpenBox, reinterpret_cast<LPARAM>(&box));
        if (box == nullptr)
            break;
        PostMessageA(box, WM_CLOSE, 0, 0);
        WaitFor([&] { return !IsWindow(box); }, 2000);
    }
    for (const char* title : {"Conversion results", kConverterTitle, kHostWindow}) {
        if (const HWND w = TopWindow(title)) {
            PostMessageA(w, WM_CLOSE, 0, 0);
            WaitFor([&] { return !IsWindow(w); }, 2000);
        }
    }
}

// A person at the desktop: their steps run on a thread of their own while the host's
// thread runs the host window (Host::runUser). Steps return false when a window they wait
// for does not come; the windows are then closed, so that the run ends. The run's status.
int RunPerson(hostsim::Host& h, const std::function<bool()>& steps)
{
    bool done = false;
    const HHOOK hook =
        SetWindowsHookExA(WH_GETMESSAGE, WatchKeysWithAlt, nullptr, GetCurrentThreadId());
    EXPECT_NE(hook, nullptr) << "no hook for the keys pressed with Alt on the host's thread";
    std::thread person([&] {
        done = steps();
        if (done)
            return;
        // A close of the host window waits for the module's command: asked again after the
        // dialogs have gone.
        for (int round = 0; round < 3; round++)
            CloseWhatIsLeft();
    });
    const int status = h.runUser();
    person.join();
    if (hook != nullptr)
        UnhookWindowsHookEx(hook);
    std::string lastCalls; // the host's trace ends with what the module last asked of it
    const std::vector<std::string>& trace = h.trace();
    for (size_t i = trace.size() > 6 ? trace.size() - 6 : 0; i < trace.size(); i++)
        lastCalls += "\n  " + trace[i];
    EXPECT_TRUE(done) << "a step of the person did not come: " << gMissedSteps
                      << "the host's trace ended with:" << lastCalls;
    gMissedSteps.clear();
    return status;
}

// Opens the converter dialog from the Utilities menu with the keys: its window, or null.
HWND OpenConverterWithKeys()
{
    if (WaitForWindow(kHostWindow) == nullptr)
        return nullptr;
    PressKeysWithAlt({'U'});
    if (WaitForMenu() == nullptr)
        return nullptr;
    PressKeys({VK_END, VK_RETURN});
    return WaitForWindow(kConverterTitle);
}

// Closes the host window with Alt+F4 once it is the active window again (keys pressed while
// the dialog that has just gone still had them would reach no window, and the run would never
// end): true when it has gone.
bool CloseHostWithAltF4()
{
    if (WaitForWindow(kHostWindow) == nullptr)
        return false;
    PressKeysWithAlt({VK_F4});
    return WaitForWindow(kHostWindow, true) != nullptr;
}

TEST_F(Gui, APersonConvertsWithTheKeyboard)
{
    WriteDoc("a.fm", 3);
    WriteDoc("sub/b.fm", 1);
    LoadGui();
    // A person, on a thread of their own: Alt+U opens the Utilities menu, End and Enter choose
    // its last command; the folder is typed, Alt+R ticks "Recurse folders", Enter presses
    // "Convert"; Esc closes the results, Esc the converter dialog, Alt+F4 the host window.
    bool sawConverter = false, sawResults = false;
    const int status = RunPerson(host(), [&] {
        if (OpenConverterWithKeys() == nullptr)
            return false;
        sawConverter = true;
        TypeText(root().string());
        PressKeysWithAlt({'R'});
        PressKeys({VK_RETURN});
        if (WaitForWindow("Conversion results") == nullptr)
            return false;
        sawResults = true;
        return EscapeFromResultsAndConverter() && CloseHostWithAltF4();
    });
    EXPECT_EQ(status, hostsim::kExitOk);
    EXPECT_TRUE(sawConverter);
    EXPECT_TRUE(sawResults);
    EXPECT_EQ(MifBodyPages(root() / "a.mif"), 3);
    EXPECT_EQ(MifBodyPages(root() / "sub" / "b.mif"), 1) << "Alt+R did not tick Recurse folders";
    EXPECT_EQ(Events(host()), (Strings{"4@1", "14@1", "3:2@2", "15@1"}));
}

// ---- a person's run: closing, focus and the choosers ---------------------------------------

// The thread's focus and active window, as the host's thread has them.
GUITHREADINFO ThreadState(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(thread, &info);
    return info;
}

bool IsPushButton(HWND control)
{
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    const LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiA(name, "Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// The ids of the dialog's push buttons drawn with the default frame, and the id of the
// button that Enter presses as the dialog manager decides it: the focused button when it has
// the default style, else the dialog's default id.
struct Frames {
    std::vector<int> framed;
    int enter = 0;
};
Frames DefaultFrames(HWND dialog, HWND focus)
{
    Frames f;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsPushButton(c) && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            f.framed.push_back(GetDlgCtrlID(c));
    }
    if (focus != nullptr && IsChild(dialog, focus) &&
        (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        f.enter = GetDlgCtrlID(focus);
    else
        f.enter = LOWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0));
    return f;
}

// The active window of the host's thread once it is a dialog box other than not, or null
// after 10 s: a chooser or an alert that opened over a dialog.
HWND WaitForBoxOver(DWORD thread, HWND dialog)
{
    HWND active = nullptr;
    const bool came = WaitFor(
        [&] {
            active = ThreadState(thread).hwndActive;
            char name[16] = {};
            GetClassNameA(active, name, sizeof name);
            return active != nullptr && active != dialog && std::string(name) == "#32770" &&
                   IsWindowVisible(active);
        },
        10000);
    if (!came)
        MissedStep("a box over the dialog '" + WindowText(dialog) + "'");
    return came ? active : nullptr;
}

size_t CountMifs(const fs::path& folder)
{
    size_t n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".mif")
            ++n;
    }
    return n;
}

TEST_F(Gui, TheHostWindowClosedDuringABatchCancelsIt)
{
    constexpr size_t kDocuments = 400;
    for (size_t i = 0; i < kDocuments; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "f%zu/d%zu.fm", i / 100, i);
        WriteDoc(name, 1);
    }
    LoadGui();
    size_t atClose = 0, atResults = 0;
    bool hostThere = false;
    std::string shown;
    const DWORD pid = GetCurrentProcessId();
    // Set once the task manager has asked every window to close. The results dialog is made
    // only after that: the closes of one "End task" come in one go, and one that the task
    // manager posted only after the results had shown would be a second close, of them.
    const HANDLE asked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(asked, nullptr);
    onInspect["open 3"] = [&](HWND) { WaitForSingleObject(asked, 30000); };
    const int status = RunPerson(host(), [&] {
        struct Asked {
            HANDLE event;
            ~Asked() { SetEvent(event); }
        } setWhenDone{asked};
        if (OpenConverterWithKeys() == nullptr)
            return false;
        TypeText(root().string());
        PressKeysWithAlt({'R'});
        PressKeys({VK_RETURN});
        WaitFor([&] { return CountMifs(root()) >= 10; }, 60000);
        // As a task manager's "End task" does: WM_CLOSE to every top-level window of the
        // process, the host window's among them.
        char command[64];
        std::snprintf(command, sizeof command, "taskkill.exe /pid %lu", pid);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                            nullptr, &startup, &process))
            return false;
        WaitForSingleObject(process.hProcess, 20000);
        atClose = CountMifs(root()); // the closes are posted
        SetEvent(asked);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        const HWND results = WaitForWindow("Conversion results");
        if (results == nullptr)
            return false;
        atResults = CountMifs(root());
        hostThere = TopWindow(kHostWindow) != nullptr;
        shown = LongText(GetDlgItem(results, 101));
        if (!EscapeFromResultsAndConverter())
            return false;
        // The close that was refused during the command takes effect once it has returned.
        return WaitForWindow(kHostWindow, true) != nullptr;
    });
    CloseHandle(asked);
    EXPECT_EQ(status, hostsim::kExitOk);
    EXPECT_TRUE(hostThere) << "the host window went while the module's dialog was open";
    const Strings log = Lines(hostsim::gui::FromControlText(shown));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Cancelled");
    EXPECT_LT(atResults, kDocuments);
    EXPECT_LE(atResults, atClose + 2) << "the batch went on after the close";
    EXPECT_EQ(CountMifs(root()), atResults) << "MIF files written after the results";
    EXPECT_TRUE(host().scriptErrors().empty()) << ::testing::PrintToString(host().scriptErrors());
}

// A close of the host window asked before the results dialog was there (the second close of
// an "End task" whose first one, to the converter dialog, stopped the batch) closes the host
// window once the command has returned, and leaves the results for the person to read.
TEST_F(Gui, AHostCloseWaitingWhenTheResultsAreMadeLeavesThemShown)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    onInspect["open 3"] = [](HWND) { PostMessageA(TopWindow(kHostWindow), WM_CLOSE, 0, 0); };
    bool stayed = false;
    const int status = RunPerson(host(), [&] {
        if (OpenConverterWithKeys() == nullptr)
            return false;
        TypeText(root().string());
        PressKeys({VK_RETURN});
        const HWND results = WaitForWindow("Conversion results");
        if (results == nullptr)
            return false;
        // Shown, and still there once the host's thread has had time to take the close.
        stayed = !WaitFor([&] { return !IsWindow(results); }, 1000);
        if (!EscapeFromResultsAndConverter())
            return false;
        return WaitForWindow(kHostWindow, true) != nullptr;
    });
    EXPECT_EQ(status, hostsim::kExitOk);
    EXPECT_TRUE(stayed) << "the results dialog was closed before the person closed it";
    EXPECT_EQ(Events(host()), (Strings{"14@1", "3:2@2", "15@1"}));
}

TEST_F(Gui, ADialogThatCannotBeMadeEndsAPersonsRunWithAnError)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    // The results dialog's owner is gone when the dialog manager is to make it.
    onInspect["open 3"] = [](HWND) {
        if (const HWND converter = FindWindowA(nullptr, kConverterTitle))
            DestroyWindow(converter);
    };
    const int status = RunPerson(host(), [&] {
        if (OpenConverterWithKeys() == nullptr)
            return false;
        TypeText(root().string());
        PressKeys({VK_RETURN});
        return WaitForWindow(kHostWindow, true) != nullptr;
    });
    EXPECT_EQ(status, hostsim::kExitScriptFailed);
    ASSERT_FALSE(host().scriptErrors().empty());
    EXPECT_NE(host().scriptErrors()[0].find("cannot make dialog 3"), std::string::npos)
        << host().scriptErrors()[0];
}

TEST_F(Gui, FocusAndTheDefaultFrameFollowWhatEnterPresses)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    const DWORD thread = GetCurrentThreadId();
    int focusAfter = 0, results = 0;
    Frames afterBatch, afterChooser;
    const int status = RunPerson(host(), [&] {
        const HWND converter = OpenConverterWithKeys();
        if (converter == nullptr)
            return false;
        TypeText(root().string());
        MouseClick(GetDlgItem(converter, 114));
        if (WaitForWindow("Conversion results") == nullptr)
            return false;
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle) == nullptr)
            return false;
        // The dialog manager gives the focus back, and the frame follows it (posted): looked
        // at until both are where they belong, for at most 2 s.
        WaitFor(
            [&] {
                const HWND focus = ThreadState(thread).hwndFocus;
                focusAfter = GetDlgCtrlID(focus);
                afterBatch = DefaultFrames(converter, focus);
                return focusAfter == 114 && afterBatch.framed == std::vector<int>{114};
            },
            2000);
        // Enter starts a second batch, where it would have closed the dialog from "Cancel".
        PressKeys({VK_RETURN});
        if (WaitForWindow("Conversion results") == nullptr)
            return false;
        ++results;
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle) == nullptr)
            return false;
        MouseClick(GetDlgItem(converter, 103));
        if (WaitForBoxOver(thread, converter) == nullptr)
            return false;
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle) == nullptr)
            return false;
        WaitFor(
            [&] {
                afterChooser = DefaultFrames(converter, ThreadState(thread).hwndFocus);
                return afterChooser.enter != 0 &&
                       afterChooser.framed == std::vector<int>{afterChooser.enter};
            },
            2000);
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle, true) == nullptr)
            return false;
        return CloseHostWithAltF4();
    });
    EXPECT_EQ(status, hostsim::kExitOk);
    EXPECT_EQ(focusAfter, 114) << "the focus stayed where the batch put it";
    EXPECT_EQ(afterBatch.framed, std::vector<int>{afterBatch.enter});
    EXPECT_EQ(afterBatch.enter, 114);
    EXPECT_EQ(results, 1) << "Enter after the batch did not press Convert";
    EXPECT_EQ(afterChooser.framed, std::vector<int>{afterChooser.enter})
        << "the default frame is not on the button that Enter presses";
    EXPECT_EQ(Events(host()), (Strings{"14@1", "3:2@2", "14@1", "3:2@2", "3@1", "15@1"}));
}

// The id of the host thread's focus once it is the control of that id, or after 5 s.
int WaitForFocus(DWORD thread, int id)
{
    int focus = 0;
    WaitFor(
        [&] {
            focus = GetDlgCtrlID(ThreadState(thread).hwndFocus);
            return focus == id;
        },
        5000);
    return focus;
}

// A key that presses "Convert", pressed again 150 ms later as a repeating finger does, does
// nothing to the batch it started: "Convert" is disabled by then, and the focus has left it
// for a control that neither key clicks; "Cancel" is the next Tab stop.
TEST_F(Gui, ASecondPressOnConvertLeavesTheBatchRunning)
{
    struct Case {
        const char* name;
        WORD key;
    };
    for (const Case& c : {Case{"space", VK_SPACE}, Case{"return", VK_RETURN}}) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 120; i++)
            WriteDoc(std::string(c.name) + "/f" + std::to_string(i / 40) + "/d" +
                         std::to_string(i) + ".fm",
                     1);
        LoadGui();
        const DWORD thread = GetCurrentThreadId();
        int focusBefore = 0, afterTab = 0;
        bool secondDuringBatch = false, tabDuringBatch = false;
        Strings log;
        const int status = RunPerson(host(), [&] {
            const HWND converter = OpenConverterWithKeys();
            if (converter == nullptr)
                return false;
            TypeText((root() / c.name).string());
            PressKeysWithAlt({'R'}); // ticks "Recurse folders", which takes the focus
            PressKeys({VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_TAB});
            focusBefore = WaitForFocus(thread, 114);
            const HWND convert = GetDlgItem(converter, 114);
            PressKeys({c.key});
            // Pressed again once the batch has begun, as a person 150 ms later would.
            WaitFor([&] { return !IsWindowEnabled(convert); }, 5000);
            secondDuringBatch = !IsWindowEnabled(convert);
            PressKeys({c.key});
            // The person's own pace between the second press and the Tab, which the case is
            // about: a fixed time on purpose, not a wait for a window.
            Sleep(150);
            PressKeys({VK_TAB});
            afterTab = WaitForFocus(thread, 115);
            tabDuringBatch = !IsWindowEnabled(convert);
            const HWND results = WaitForWindow("Conversion results");
            if (results == nullptr)
                return false;
            log = Lines(hostsim::gui::FromControlText(LongText(GetDlgItem(results, 101))));
            PressKeys({VK_ESCAPE});
            if (WaitForWindow(kConverterTitle) == nullptr)
                return false;
            PressKeys({VK_ESCAPE});
            if (WaitForWindow(kConverterTitle, true) == nullptr)
                return false;
            return CloseHostWithAltF4();
        });
        EXPECT_EQ(status, hostsim::kExitOk);
        EXPECT_EQ(focusBefore, 114) << "five Tabs from Recurse folders do not reach Convert";
        EXPECT_TRUE(secondDuringBatch) << "the batch was over before the second press";
        EXPECT_TRUE(tabDuringBatch) << "the batch was over before the Tab";
        EXPECT_EQ(afterTab, 115) << "Cancel is not the next Tab stop during the batch";
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "120 of 120 documents (120 body pages) converted successfully");
        EXPECT_EQ(Events(host()), (Strings{"4@1", "14@1", "3:2@2", "15@1"}));
    }
}

// Clicks move the focus without the dialog manager's key handling: wherever a click leaves
// the focus on a control that is not a push button, the default frame is on the button that
// Enter presses, as after keys.
TEST_F(Gui, TheDefaultFrameFollowsClicks)
{
    LoadGui();
    const DWORD thread = GetCurrentThreadId();
    struct Step {
        const char* name;
        int button;  // clicked first; its chooser or alert is closed with the key
        WORD closer; // the key that closes it
        int then;    // clicked next: a control that is not a push button
    };
    const Step steps[] = {
        {"a cancelled chooser, then Recurse folders", 103, VK_ESCAPE, 104},
        {"the help alert, then the folder box", 116, VK_RETURN, 102},
    };
    std::vector<Frames> frames(std::size(steps));
    const int status = RunPerson(host(), [&] {
        const HWND converter = OpenConverterWithKeys();
        if (converter == nullptr)
            return false;
        for (size_t n = 0; n < std::size(steps); n++) {
            MouseClick(GetDlgItem(converter, steps[n].button));
            if (WaitForBoxOver(thread, converter) == nullptr)
                return false;
            PressKeys({steps[n].closer});
            if (WaitForWindow(kConverterTitle) == nullptr)
                return false;
            MouseClick(GetDlgItem(converter, steps[n].then));
            // The frame is put right after the focus has moved (posted): looked at until it
            // is, for at most 2 s.
            WaitForFocus(thread, steps[n].then);
            WaitFor(
                [&] {
                    frames[n] = DefaultFrames(converter, ThreadState(thread).hwndFocus);
                    return frames[n].framed == std::vector<int>{114};
                },
                2000);
        }
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle, true) == nullptr)
            return false;
        return CloseHostWithAltF4();
    });
    EXPECT_EQ(status, hostsim::kExitOk);
    for (size_t n = 0; n < std::size(steps); n++) {
        SCOPED_TRACE(steps[n].name);
        EXPECT_EQ(frames[n].enter, 114);
        EXPECT_EQ(frames[n].framed, std::vector<int>{114})
            << "the default frame is not on the button that Enter presses";
    }
    EXPECT_EQ(Events(host()), (Strings{"3@1", "4@1", "16@1", "15@1"}));
}

// The text of the tree view's selected item.
std::string SelectedInTree(HWND tree)
{
    const HTREEITEM selected =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected == nullptr)
        return "";
    char text[MAX_PATH] = {};
    TVITEMA item = {};
    item.mask = TVIF_TEXT;
    item.hItem = selected;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

TEST_F(Gui, TheChoosersStartWhereTheModuleSays)
{
    WriteDoc("a.fm", 1);
    LoadGui();
    const DWORD thread = GetCurrentThreadId();
    std::string selected, folderBox, startFolder, suggested;
    bool treeFocused = false;
    const int status = RunPerson(host(), [&] {
        const HWND converter = OpenConverterWithKeys();
        if (converter == nullptr)
            return false;
        // The folder chooser: at C:\, which the module passes, with the keys in its tree.
        MouseClick(GetDlgItem(converter, 103));
        const HWND chooser = WaitForBoxOver(thread, converter);
        if (chooser == nullptr)
            return false;
        // Looked at once the tree has the keys and a selected folder, for at most 5 s.
        HWND tree = nullptr;
        WaitFor(
            [&] {
                tree = FindWindowExA(chooser, nullptr, "SysTreeView32", nullptr);
                treeFocused = tree != nullptr && ThreadState(thread).hwndFocus == tree;
                selected = SelectedInTree(tree);
                return treeFocused && !selected.empty();
            },
            5000);
        PressKeys({VK_RETURN});
        if (WaitForWindow(kConverterTitle) == nullptr)
            return false;
        // The module puts the chosen folder into the empty box once the chooser has returned.
        WaitFor(
            [&] {
                folderBox = WindowText(GetDlgItem(converter, 102));
                return !folderBox.empty();
            },
            5000);
        // The save chooser, after a batch over the test's folder.
        SetWindowTextA(GetDlgItem(converter, 102), root().string().c_str());
        MouseClick(GetDlgItem(converter, 114));
        const HWND results = WaitForWindow("Conversion results");
        if (results == nullptr)
            return false;
        MouseClick(GetDlgItem(results, 103));
        const HWND save = WaitForBoxOver(thread, results);
        if (save == nullptr)
            return false;
        // Looked at once the chooser shows a folder and a name and has the keys (the name is
        // typed next), for at most 5 s.
        WaitFor(
            [&] {
                char text[MAX_PATH] = {};
                SendMessageA(save, CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text));
                startFolder = text;
                text[0] = 0;
                SendMessageA(save, CDM_GETSPEC, sizeof text, reinterpret_cast<LPARAM>(text));
                suggested = text;
                const HWND focus = ThreadState(thread).hwndFocus;
                return !startFolder.empty() && !suggested.empty() && focus != nullptr &&
                       IsChild(save, focus);
            },
            5000);
        // A name typed without an extension; the filter is "Text files".
        TypeText("mine");
        PressKeys({VK_RETURN});
        if (WaitForWindow("Conversion results") == nullptr)
            return false;
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle) == nullptr)
            return false;
        PressKeys({VK_ESCAPE});
        if (WaitForWindow(kConverterTitle, true) == nullptr)
            return false;
        return CloseHostWithAltF4();
    });
    EXPECT_EQ(status, hostsim::kExitOk);
    EXPECT_TRUE(treeFocused) << "the keyboard focus is not in the folder tree";
    EXPECT_NE(selected.find("C:"), std::string::npos) << "selected: '" << selected << "'";
    EXPECT_EQ(folderBox, "C:/");
    EXPECT_EQ(lstrcmpiA(fs::path(startFolder).lexically_normal().string().c_str(),
                        root().lexically_normal().string().c_str()),
              0)
        << "the save chooser started in " << startFolder;
    EXPECT_EQ(suggested, "log.txt");
    EXPECT_TRUE(fs::exists(root() / "mine.txt")) << "no .txt added to the typed name";
    EXPECT_FALSE(fs::exists(root() / "mine"));
}

// ---- a large log ------------------------------------------------------------------------

TEST_F(Gui, LargeLogInOneCall)
{
    constexpr int kDocuments = 10000;
    // A thousand folders of ten: Wine looks up a missing name (each MIF file) by reading the
    // whole folder, which would make one folder of 10,000 take minutes and folders of a
    // hundred a quarter longer than folders of ten.
    for (int i = 0; i < kDocuments; i++)
        WriteDoc("big/f" + std::to_string(i / 10) + "/d" + std::to_string(i) + ".fm", 1);
    LoadGui();
    std::chrono::steady_clock::time_point opening;
    double seconds = 0;
    size_t lines = 0;
    onInspect["open 3"] = [&](HWND) { opening = std::chrono::steady_clock::now(); };
    onInspect["shown 3"] = [&](HWND dialog) {
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count();
        const std::string text = LongText(GetDlgItem(dialog, 101));
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++lines;
    };
    EXPECT_EQ(
        Run("on open 3 click 2\n" + ChooseAndType(root() / "big") + "tick 4\nclick 14\nclick 15\n"),
        hostsim::kExitOk);
    // Every line reached the box: counting, count, converting, two per document, summary.
    EXPECT_EQ(lines, static_cast<size_t>(2 * kDocuments + 4));
    std::printf("The results dialog took %.2f s to show a log of %d documents (%zu lines, %zu "
                "bytes).\n",
                seconds, kDocuments, lines, host().resultsTexts().back().size());
}

} // namespace
} // namespace e2e
