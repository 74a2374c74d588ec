// hostsim's Win32 face: the host window and its Utilities menu, the module's dialogs as real
// windows from the module's own template bytes, their modal loop, alerts, choosers, the
// scripted user's clicks and keys on real controls, and pictures of them (capture_win.h).
#include "hostsim/faces/capture_win.h"
#include "hostsim/faces/handles_win.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "hostsim/core/seam.h"
#include "hostsim/hostsim.h"

namespace hostsim {

namespace {

constexpr const char* kHostClass = "hostsim.host";
constexpr const char* kHostTitlePrefix = "hostsim - ";
constexpr const char* kAlertTitle = "hostsim";
constexpr UINT kFirstMenuId = 1000; // Utilities menu line n is command kFirstMenuId + n
constexpr UINT kExitId = 999;
constexpr UINT kSyncFrame = WM_APP + 1; // posted to a dialog: put its default frame right
// The module's texts reach the controls at most this often (ms); the latest one always does.
// A batch shows a folder or document name per entry, and drawing each one costs more than
// the walk itself, while a person reads no more than a few a second.
constexpr DWORD kTextInterval = 50;
constexpr UINT_PTR kTextTimer = 1; // a dialog's timer: show the texts that wait

// A thread hook, unhooked when its owner goes.
using Hook = gui::Owned<HHOOK, UnhookWindowsHookEx>;

// A hook on this thread only.
HHOOK SetThreadHook(int kind, HOOKPROC procedure)
{
    return SetWindowsHookExA(kind, procedure, nullptr, GetCurrentThreadId());
}

bool IsPushButton(HWND control)
{
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    const LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiA(name, "Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

bool IsMultiLineEdit(HWND control)
{
    char name[16] = {};
    GetClassNameA(control, name, sizeof name);
    return lstrcmpiA(name, "Edit") == 0 && (GetWindowLongA(control, GWL_STYLE) & ES_MULTILINE);
}

// A path in the ANSI code page, as the A functions take it ("" when it has no such name).
std::string Ansi(const std::filesystem::path& path)
{
    const std::wstring wide = path.wstring();
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                      nullptr, &lost);
    if (n <= 0 || lost)
        return "";
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(), n, nullptr,
                        nullptr);
    ansi.resize(ansi.size() - 1);
    return ansi;
}

// Where a chooser starts: the folder asked for when it exists, else the user's documents
// folder; never the process's working folder.
std::filesystem::path StartFolder(const std::filesystem::path& asked)
{
    std::error_code ec;
    if (!asked.empty() && std::filesystem::is_directory(asked, ec))
        return asked;
    wchar_t documents[MAX_PATH] = {};
    if (SUCCEEDED(
            SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
        return documents;
    return {};
}

// The folder chooser starts with its folder selected and the keyboard in its tree.
int CALLBACK FolderChooserStarts(HWND chooser, UINT message, LPARAM, LPARAM data)
{
    if (message != BFFM_INITIALIZED)
        return 0;
    const auto* folder = reinterpret_cast<const std::filesystem::path*>(data);
    if (!folder->empty())
        SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder->c_str()));
    // Posted: the dialog manager gives the focus to the first tab stop after this message.
    if (const HWND tree = FindWindowExA(chooser, nullptr, "SysTreeView32", nullptr))
        PostMessageA(chooser, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tree), TRUE);
    return 0;
}

std::optional<std::string> folderChooser(HWND owner, const std::string& title,
                                         const std::filesystem::path& folder)
{
    char display[MAX_PATH] = {};
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &FolderChooserStarts;
    info.lParam = reinterpret_cast<LPARAM>(&folder);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (chosen == nullptr)
        return std::nullopt;
    char path[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListA(chosen, path) != FALSE;
    CoTaskMemFree(chosen);
    return named ? std::optional<std::string>(path) : std::nullopt;
}

// The save chooser: in the folder, the name suggested; its filter is text files, so a
// name typed without an extension gets ".txt".
std::optional<std::string> saveChooser(HWND owner, const std::string& title,
                                       const std::filesystem::path& folder, const std::string& name)
{
    char file[MAX_PATH] = {};
    lstrcpynA(file, name.c_str(), sizeof file);
    const std::string initialDir = Ansi(folder);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn))
        return std::nullopt;
    return std::string(file);
}

class Win32Face;
Win32Face* gFace = nullptr; // the hooks' way back to the one face of the process

class Win32Face final : public DialogFace {
  public:
    explicit Win32Face(FaceHost& host) : host_(host)
    {
        gFace = this;
        OleInitialize(nullptr); // the folder chooser is a shell window
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &Win32Face::HostProcedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        wc.lpszClassName = kHostClass;
        RegisterClassA(&wc); // fails harmlessly when an earlier face registered it
        keys_ = std::make_unique<Hook>(SetThreadHook(WH_GETMESSAGE, &Win32Face::KeyHook));
        focus_ = std::make_unique<Hook>(SetThreadHook(WH_CBT, &Win32Face::FocusHook));
    }

    ~Win32Face() override
    {
        keys_.reset();
        focus_.reset();
        if (main_ != nullptr)
            DestroyWindow(main_);
        if (menu_ != nullptr)
            DestroyMenu(menu_);
        if (font_ != nullptr)
            DeleteObject(font_);
        OleUninitialize();
        gFace = nullptr;
    }

    // ---- item properties ----

    std::string text(const DialogItem& item) override
    {
        const HWND control = live(item);
        if (control == nullptr)
            return item.text;
        showWaitingText(control);
        const int length = GetWindowTextLengthA(control);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), length + 1)));
        return IsMultiLineEdit(control) ? gui::FromControlText(text) : text;
    }

    void setText(DialogItem& item, const std::string& text) override
    {
        item.text = text;
        const HWND control = live(item);
        if (control == nullptr)
            return;
        if (GetTickCount() - lastShown_ >= kTextInterval) {
            waiting_.erase(control);
            showText(control, text);
            showWaitingTexts(); // the others that wait go with it
            return;
        }
        // Shown when the interval is over, by the dialog's timer, or before anyone reads it.
        const auto [it, added] = waiting_.insert_or_assign(control, text);
        if (added)
            SetTimer(GetParent(control), kTextTimer, kTextInterval, nullptr);
    }

    int32_t state(const DialogItem& item) override
    {
        const HWND control = live(item);
        if (control == nullptr)
            return item.state;
        return SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    }

    void setState(DialogItem& item, int32_t state) override
    {
        item.state = state;
        if (const HWND control = live(item))
            SendMessageA(control, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    bool enabled(const DialogItem& item) override
    {
        const HWND control = live(item);
        return control == nullptr ? item.enabled : IsWindowEnabled(control) != FALSE;
    }

    void setEnabled(DialogItem& item, bool enabled) override
    {
        item.enabled = enabled;
        const HWND control = live(item);
        if (control == nullptr)
            return;
        const HWND dialog = GetParent(control);
        Open* open = openOf(dialog);
        // Disabling the control that has the focus would leave the focus nowhere and the
        // keyboard dead: it moves first to where a key pressed again at once does nothing
        // (QuietStop), and comes back when the control is enabled again (unless the person
        // has moved it since).
        const HWND focus = GetFocus();
        if (!enabled && focus != nullptr && (focus == control || IsChild(control, focus))) {
            SendMessageA(dialog, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(QuietStop(dialog, control)), TRUE);
            if (open != nullptr) {
                if (open->displaced == nullptr)
                    open->displaced = control;
                open->placed = GetFocus();
            }
        }
        EnableWindow(control, enabled ? TRUE : FALSE);
        if (enabled && open != nullptr && open->displaced == control) {
            open->displaced = nullptr;
            if (GetActiveWindow() == dialog && GetFocus() == open->placed)
                SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        }
        if (open != nullptr)
            syncDefaultFrame(dialog);
    }

    // ---- the host window ----

    void beginRun() override
    {
        if (!showHostWindow())
            host_.problem("the host window cannot be made");
    }

    bool runUser() override
    {
        if (!showHostWindow())
            return false;
        MSG m;
        // A problem that ends the run (a dialog that cannot be made) ends it here too, once
        // the module's command has returned.
        while (main_ != nullptr && !host_.aborted() && GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (main_ != nullptr)
            DestroyWindow(main_); // the run has ended: its window goes
        return true;
    }

    void chooseCommand(int32_t command) override
    {
        const std::vector<MenuLine> lines = host_.menu();
        for (size_t n = 0; n < lines.size(); n++) {
            if (!lines[n].separator && lines[n].command == command && main_ != nullptr) {
                SendMessageA(main_, WM_COMMAND, MAKEWPARAM(kFirstMenuId + n, 0), 0);
                return;
            }
        }
        host_.menuCommand(command); // a command that the menu does not show
    }

    // ---- modal runs ----

    void runModal(Dialog& dialog) override
    {
        const HWND owner = innermostWindow();
        const std::string number = std::to_string(dialog.number);
        host_.inspect("open " + number, nullptr);
        takeWaitingCloses();
        Open open{&dialog, nullptr};
        opening_ = &open;
        const HWND window = CreateDialogIndirectParamA(
            GetModuleHandleA(nullptr),
            reinterpret_cast<LPCDLGTEMPLATEA>(dialog.templateBytes.data()), owner,
            &Win32Face::DialogProcedure, reinterpret_cast<LPARAM>(this));
        opening_ = nullptr;
        if (window == nullptr) {
            host_.problem("the system's dialog manager cannot make dialog " +
                          std::to_string(dialog.number) + " (error " +
                          std::to_string(GetLastError()) + ")");
            return;
        }
        open.window = window;
        // After WM_INITDIALOG the dialog manager selects the whole text of the first edit
        // control; the caret goes to the start, so that Enter replaces nothing.
        for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (IsMultiLineEdit(c)) {
                SendMessageA(c, EM_SETSEL, 0, 0);
                SendMessageA(c, EM_SCROLLCARET, 0, 0);
            }
        }
        if (owner != nullptr)
            EnableWindow(owner, FALSE);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        host_.inspect("shown " + number, window);
        modalLoop(dialog, window);
        keepLiveValues(dialog);
        if (owner != nullptr)
            EnableWindow(owner, TRUE);
        open_.erase(std::remove(open_.begin(), open_.end(), open), open_.end());
        DestroyWindow(window);
        if (owner != nullptr)
            SetActiveWindow(owner);
    }

    // ---- alerts and choosers ----

    void alert(const std::string& message) override
    {
        const HWND owner = innermostWindow();
        // A scripted run closes the alert as soon as the box is activated, so that a test
        // never waits for a person.
        std::unique_ptr<Hook> closer;
        if (!host_.userDriven()) {
            alertPending_ = true;
            closer = std::make_unique<Hook>(SetThreadHook(WH_CBT, &Win32Face::AlertHook));
        }
        MessageBoxA(owner, message.c_str(), kAlertTitle, MB_OK | MB_ICONWARNING);
        alertPending_ = false;
    }

    std::optional<std::string> chooser(int32_t mode, const std::string& title,
                                       const std::filesystem::path& start,
                                       const std::string& name) override
    {
        const HWND owner = innermostWindow();
        const std::filesystem::path folder = StartFolder(start);
        std::optional<std::string> chosen = mode == TV_CHOOSE_SAVE_FILE
                                                ? saveChooser(owner, title, folder, name)
                                                : folderChooser(owner, title, folder);
        // The dialog under the chooser gets its focus back: its default frame follows.
        if (openOf(owner) != nullptr)
            syncDefaultFrame(owner);
        return chosen;
    }

    // ---- the scripted user's hands ----

    bool type(DialogItem& item, const std::string& text, std::string&) override
    {
        item.text = text;
        if (const HWND control = live(item)) {
            waiting_.erase(control); // what is typed replaces what waited
            showText(control, text); // as typed: the module's own SetItemText is not involved
        }
        return true;
    }

    bool click(Dialog& dialog, DialogItem& item, int32_t modifiers, std::string& error) override
    {
        if (modifiers != 0) {
            error =
                "a click on a real control carries no modifiers (the headless face passes them)";
            return false;
        }
        const HWND control = live(item);
        if (control == nullptr) {
            error = "dialog " + std::to_string(dialog.number) + " has no window";
            return false;
        }
        if (item.kind == ItemKind::TextBox) {
            SetFocus(control); // a click in a text box puts the caret there and sends nothing
            return true;
        }
        // BM_CLICK clicks a disabled button too; a mouse cannot.
        if (!IsWindowEnabled(control)) {
            error = "item " + std::to_string(item.number) + " is disabled and gets no event";
            return false;
        }
        SendMessageA(control, BM_CLICK, 0, 0);
        return true;
    }

    bool key(Dialog& dialog, int32_t key, std::string& error) override
    {
        const HWND focus = GetFocus();
        if (focus == nullptr) {
            error = "no window has the keyboard focus, so the key goes nowhere";
            return false;
        }
        (void)dialog;
        const UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
        const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
        const LPARAM up = down | (1L << 30) | (1L << 31);
        if (!PostMessageA(focus, WM_KEYDOWN, static_cast<WPARAM>(key), down) ||
            !PostMessageA(focus, WM_KEYUP, static_cast<WPARAM>(key), up)) {
            error = "cannot post the key";
            return false;
        }
        return true;
    }

    bool shot(Dialog* dialog, const std::string& file, std::string& error) override
    {
        std::optional<gui::Image> image;
        if (dialog != nullptr) {
            const HWND window = windowOf(*dialog);
            if (window == nullptr) {
                error = "dialog " + std::to_string(dialog->number) + " has no window";
                return false;
            }
            // The picture shows what the window shows now, texts set since the last
            // paint included.
            showWaitingTexts();
            RedrawWindow(window, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            image = gui::CaptureWindow(window);
        } else {
            image = menuShot();
        }
        if (!image) {
            error = "cannot take the picture";
            return false;
        }
        return gui::SavePng(*image, file, error);
    }

    void* window(const Dialog* dialog) override
    {
        showWaitingTexts(); // whoever looks at the window sees every text the module set
        return dialog != nullptr ? windowOf(*dialog) : main_;
    }

  private:
    struct Open {
        Dialog* dialog;
        HWND window;
        // The control that had the focus when it was disabled, and where the focus went.
        HWND displaced = nullptr;
        HWND placed = nullptr;
        std::map<int32_t, HWND> controls = {}; // item number: its control
        bool operator==(const Open& other) const { return window == other.window; }
    };

    // ---- windows of the face ----

    HWND windowOf(const Dialog& dialog) const
    {
        for (const Open& o : open_) {
            if (o.dialog == &dialog)
                return o.window;
        }
        return nullptr;
    }

    Open* openOf(HWND window)
    {
        for (Open& o : open_) {
            if (o.window == window)
                return &o;
        }
        return nullptr;
    }

    // The default frame on the button that Enter presses: the dialog manager presses the
    // focused push button when it has the default style, else the default id's button. It
    // moves the frame only when it moves the focus itself, so a focus that comes back by
    // other ways (an owned window closing, a control disabled under it) leaves a stale
    // frame, which this puts right: the focused push button takes the frame, otherwise the
    // default id's button.
    static void syncDefaultFrame(HWND dialog)
    {
        const HWND focus = GetFocus();
        HWND framed = nullptr;
        if (focus != nullptr && GetParent(focus) == dialog && IsPushButton(focus))
            framed = focus;
        else if (const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                 HIWORD(def) == DC_HASDEFID)
            framed = GetDlgItem(dialog, LOWORD(def));
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (!IsPushButton(c))
                continue;
            const LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
            const LONG want = c == framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            if (type != want)
                SendMessageA(c, BM_SETSTYLE, static_cast<WPARAM>(want), TRUE);
        }
    }

    // Where the focus goes from a control that is being disabled: a person who pressed it
    // with Enter or Space may press again before seeing it disabled, and the next tab stop
    // (in the converter dialog "Cancel") would take that press. So the focus goes to the
    // nearest tab stop before the control that no key clicks (a text box, where Enter
    // presses the default button, disabled now, and Space is a character), which leaves the
    // control's next tab stop one Tab away; to the next tab stop when there is none.
    static HWND QuietStop(HWND dialog, HWND control)
    {
        HWND first = nullptr;
        for (HWND c = GetNextDlgTabItem(dialog, control, TRUE);
             c != nullptr && c != control && c != first; c = GetNextDlgTabItem(dialog, c, TRUE)) {
            if (first == nullptr)
                first = c;
            if ((SendMessageA(c, WM_GETDLGCODE, 0, 0) &
                 (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0)
                return c;
        }
        return GetNextDlgTabItem(dialog, control, FALSE);
    }

    // The live control of an item, or null while its dialog has no window. The dialog
    // manager made the controls with the window, and they stay until it goes: each is looked
    // up once.
    HWND live(const DialogItem& item)
    {
        for (Open& o : open_) {
            if (o.dialog->id() != item.dialog)
                continue;
            const auto it = o.controls.find(item.number);
            if (it != o.controls.end())
                return it->second;
            const HWND control = GetDlgItem(o.window, kFirstControlId + item.number);
            o.controls[item.number] = control;
            return control;
        }
        return nullptr;
    }

    HWND innermostWindow() const { return open_.empty() ? main_ : open_.back().window; }

    // The texts that wait for the interval to end, shown now.
    void showWaitingTexts()
    {
        std::map<HWND, std::string> waiting;
        waiting.swap(waiting_);
        for (const auto& [control, text] : waiting) {
            if (IsWindow(control))
                showText(control, text);
        }
        lastShown_ = GetTickCount();
    }

    void showWaitingText(HWND control)
    {
        const auto it = waiting_.find(control);
        if (it == waiting_.end())
            return;
        const std::string text = std::move(it->second);
        waiting_.erase(it);
        showText(control, text);
    }

    static void showText(HWND control, const std::string& text)
    {
        // One call for the whole text, however long.
        SetWindowTextA(control,
                       IsMultiLineEdit(control) ? gui::ToControlText(text).c_str() : text.c_str());
    }

    // The fields keep what the controls showed when the window goes.
    void keepLiveValues(Dialog& dialog)
    {
        showWaitingTexts();
        for (int32_t n = 0; n < static_cast<int32_t>(dialog.items.size()); n++) {
            DialogItem* item = host_.item(dialog, n);
            if (item == nullptr)
                continue;
            item->text = text(*item);
            item->state = state(*item);
            item->enabled = enabled(*item);
        }
    }

    // The dialog as the module left its items before the run, over the template's.
    void initDialog(Open& open, HWND window)
    {
        open.window = window;
        open_.push_back(open);
        Dialog& dialog = *open.dialog;
        for (int32_t n = 0; n < static_cast<int32_t>(dialog.items.size()); n++) {
            DialogItem* item = host_.item(dialog, n);
            const HWND control = item != nullptr ? live(*item) : nullptr;
            if (control == nullptr)
                continue;
            showText(control, item->text);
            if (item->kind == ItemKind::CheckBox)
                SendMessageA(control, BM_SETCHECK, item->state != 0 ? BST_CHECKED : BST_UNCHECKED,
                             0);
            EnableWindow(control, item->enabled ? TRUE : FALSE);
        }
        centre(window, GetWindow(window, GW_OWNER));
    }

    static void centre(HWND window, HWND over)
    {
        RECT r, o, work;
        GetWindowRect(window, &r);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        if (over == nullptr || !GetWindowRect(over, &o))
            o = work;
        const int w = r.right - r.left, h = r.bottom - r.top;
        int x = (o.left + o.right - w) / 2, y = (o.top + o.bottom - h) / 2;
        x = std::max<int>(work.left, std::min<int>(x, work.right - w));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The host window's title names the module it holds and the module's folder, so that
    // two hostsims side by side can be told apart.
    std::string hostTitle() const
    {
        const std::string path = host_.modulePath();
        const size_t slash = path.find_last_of("\\/");
        if (slash == std::string::npos)
            return kHostTitlePrefix + path;
        return kHostTitlePrefix + path.substr(slash + 1) + " in " + path.substr(0, slash);
    }

    // Whether a host window of another hostsim has its corner near that point.
    static bool CornerTaken(POINT at, int within)
    {
        for (HWND o = FindWindowExA(nullptr, nullptr, kHostClass, nullptr); o != nullptr;
             o = FindWindowExA(nullptr, o, kHostClass, nullptr)) {
            RECT r;
            if (IsWindowVisible(o) && GetWindowRect(o, &r) && std::abs(r.left - at.x) < within &&
                std::abs(r.top - at.y) < within)
                return true;
        }
        return false;
    }

    // Where a host window of w x h goes: centred in the work area, or, where another
    // hostsim's host window is, a title bar lower and further right, as the system cascades
    // its windows, as far as the work area leaves room.
    static POINT HostWindowPlace(const RECT& work, int w, int h)
    {
        POINT at = {work.left + (work.right - work.left - w) / 2,
                    work.top + (work.bottom - work.top - h) / 2};
        const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYSIZEFRAME);
        while (CornerTaken(at, step / 2)) {
            const POINT next = {std::min<LONG>(at.x + step, work.right - w),
                                std::min<LONG>(at.y + step, work.bottom - h)};
            if (next.x == at.x && next.y == at.y)
                break; // no room left: on top of the last one
            at = next;
        }
        return at;
    }

    // The host window: 900 x 640 at 96 DPI, scaled to the screen's DPI, within the work
    // area and centred on it; its status area, at the bottom, in the system's message font.
    bool showHostWindow()
    {
        if (main_ == nullptr) {
            RECT work;
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            HDC screen = GetDC(nullptr);
            const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(nullptr, screen);
            const int w = std::min<int>(MulDiv(900, dpi, 96), work.right - work.left);
            const int h = std::min<int>(MulDiv(640, dpi, 96), work.bottom - work.top);
            const POINT at = HostWindowPlace(work, w, h);
            main_ =
                CreateWindowExA(0, kHostClass, hostTitle().c_str(), WS_OVERLAPPEDWINDOW, at.x, at.y,
                                w, h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            if (main_ == nullptr)
                return false;
            if (font_ == nullptr) {
                NONCLIENTMETRICSA metrics = {};
                metrics.cbSize = sizeof metrics;
                if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
                    font_ = CreateFontIndirectA(&metrics.lfMessageFont);
            }
            status_ =
                CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "",
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL,
                                0, 0, 0, 0, main_, nullptr, GetModuleHandleA(nullptr), nullptr);
            if (status_ != nullptr && font_ != nullptr)
                SendMessageA(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
        buildMenu();
        showHostLines();
        ShowWindow(main_, SW_SHOW);
        UpdateWindow(main_);
        return true;
    }

    // The status area shows what the host knows: the module, the samples, the last batch.
    void showHostLines()
    {
        if (status_ == nullptr)
            return;
        std::string text;
        for (const std::string& line : host_.hostLines())
            text += (text.empty() ? "" : "\r\n") + line;
        SetWindowTextA(status_, text.c_str());
        layOut();
    }

    // The status area spans the bottom of the client area, as high as its lines.
    void layOut()
    {
        if (main_ == nullptr || status_ == nullptr)
            return;
        RECT client;
        GetClientRect(main_, &client);
        HDC dc = GetDC(status_);
        HGDIOBJ old = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICA metrics = {};
        GetTextMetricsA(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(status_, dc);
        const int lines =
            std::max<int>(1, static_cast<int>(SendMessageA(status_, EM_GETLINECOUNT, 0, 0)));
        const int height = std::min<int>(
            lines * metrics.tmHeight + 8 + 2 * GetSystemMetrics(SM_CYEDGE), client.bottom);
        MoveWindow(status_, 0, client.bottom - height, client.right, height, TRUE);
    }

    // The menu bar: File with Exit, and Utilities as the object model holds it now.
    void buildMenu()
    {
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kExitId, "E&xit");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        HMENU utilities = CreatePopupMenu();
        const std::vector<MenuLine> lines = host_.menu();
        for (size_t n = 0; n < lines.size(); n++) {
            if (lines[n].separator)
                AppendMenuA(utilities, MF_SEPARATOR, 0, nullptr);
            else
                AppendMenuA(utilities, MF_STRING, kFirstMenuId + n, lines[n].label.c_str());
        }
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(utilities), "&Utilities");
        SetMenu(main_, bar);
        if (menu_ != nullptr)
            DestroyMenu(menu_);
        menu_ = bar;
        DrawMenuBar(main_);
    }

    // The modal loop: the dialog's keys through IsDialogMessage; once the queue is empty the
    // host's driver acts (idle), or, in a person's run, the loop waits for the next message.
    void modalLoop(Dialog& dialog, HWND window)
    {
        while (dialog.running && !host_.aborted()) {
            MSG m;
            ownPeek_ = true;
            const BOOL got = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
            ownPeek_ = false;
            if (got) {
                if (m.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(m.wParam));
                    break;
                }
                if (!IsDialogMessageA(window, &m)) {
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
                continue;
            }
            if (host_.userDriven()) {
                WaitMessage();
                continue;
            }
            host_.idle(dialog);
        }
    }

    // The Utilities menu open over the host window, taken from inside the menu's loop.
    std::optional<gui::Image> menuShot()
    {
        if (main_ == nullptr)
            return std::nullopt;
        menuImage_.reset();
        takingMenuShot_ = true;
        SetForegroundWindow(main_);
        SendMessageA(main_, WM_SYSCOMMAND, SC_KEYMENU, 'u');
        takingMenuShot_ = false;
        return std::move(menuImage_);
    }

    void onMenuIdle()
    {
        if (!takingMenuShot_ || menuImage_)
            return;
        const HWND popup = FindWindowA("#32768", nullptr);
        if (popup == nullptr || !IsWindowVisible(popup))
            return;
        RECT area, p;
        GetWindowRect(main_, &area);
        GetWindowRect(popup, &p);
        UnionRect(&area, &area, &p);
        menuImage_ = gui::CaptureScreen(area);
        EndMenu();
    }

    void onAlertActivated(HWND box)
    {
        if (!alertPending_ || openOf(box) != nullptr || box == main_)
            return;
        alertPending_ = false;
        host_.inspect("alert", box);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }

    static LRESULT CALLBACK AlertHook(int code, WPARAM w, LPARAM l)
    {
        if (code == HCBT_ACTIVATE && gFace != nullptr)
            gFace->onAlertActivated(reinterpret_cast<HWND>(w));
        return CallNextHookEx(nullptr, code, w, l);
    }

    // ---- window procedures ----

    void onHostCommand(UINT id)
    {
        if (id == kExitId) {
            if (!refuseClose())
                DestroyWindow(main_);
            return;
        }
        const std::vector<MenuLine> lines = host_.menu();
        if (id < kFirstMenuId || id - kFirstMenuId >= lines.size())
            return;
        const MenuLine& line = lines[id - kFirstMenuId];
        if (line.separator || line.command == 0)
            return; // the host's own commands do nothing here
        ++commandDepth_;
        host_.menuCommand(line.command);
        --commandDepth_;
        showHostLines();
        if (commandDepth_ == 0 && closePending_) {
            closePending_ = false;
            if (main_ != nullptr)
                DestroyWindow(main_);
        }
    }

    // The host window is asked to close (its close box, Alt+F4, File > Exit, a task
    // manager's WM_CLOSE). While the module's command runs, its windows must not be destroyed
    // under it: the close waits until the command has returned, and the innermost dialog
    // gets it as Esc, a click on its cancelling button through the module's own event (a
    // running batch stops, and its results are shown). True when the close was deferred.
    bool refuseClose()
    {
        if (commandDepth_ == 0)
            return false;
        closePending_ = true;
        if (!open_.empty())
            PostMessageA(open_.back().window, WM_COMMAND, IDCANCEL, 0);
        return true;
    }

    // A close of the host window that still waits in the queue when a dialog is about to be
    // made was asked before that dialog was there: taken now, it closes the host window once
    // the command has returned, and never the new dialog, which the person has not seen. A
    // task manager's "End task" asks the converter dialog to close too, and whichever of the
    // two closes comes first stops the batch; the results that this brings stay, as after a
    // single close.
    void takeWaitingCloses()
    {
        MSG m;
        while (commandDepth_ > 0 && main_ != nullptr &&
               PeekMessageA(&m, main_, WM_CLOSE, WM_CLOSE, PM_REMOVE))
            closePending_ = true;
    }

    static LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        Win32Face* face = gFace;
        switch (message) {
        case WM_COMMAND:
            if (face != nullptr && HIWORD(w) == 0 && l == 0)
                face->onHostCommand(LOWORD(w));
            return 0;
        case WM_ENTERIDLE:
            if (face != nullptr && w == MSGF_MENU)
                face->onMenuIdle();
            return 0;
        case WM_CLOSE:
            if (face != nullptr && face->main_ == window && face->refuseClose())
                return 0;
            return DefWindowProcA(window, message, w, l);
        case WM_SIZE:
            if (face != nullptr && face->main_ == window)
                face->layOut();
            return 0;
        case WM_DESTROY:
            if (face != nullptr && face->main_ == window) {
                face->main_ = nullptr;
                face->status_ = nullptr; // destroyed with the window
                face->menu_ = nullptr;   // destroyed with the window
                if (face->host_.userDriven())
                    PostQuitMessage(0);
            }
            return 0;
        default:
            return DefWindowProcA(window, message, w, l);
        }
    }

    INT_PTR onDialogCommand(HWND window, UINT id, UINT code, HWND control)
    {
        const Open* open = openOf(window);
        if (open == nullptr)
            return TRUE;
        Dialog& dialog = *open->dialog;
        if (id == IDCANCEL && control == nullptr) {
            // Esc, Alt+F4 and closing the window: a click on the cancelling button. A dialog
            // under a window of its own (the results, an alert, a chooser) is disabled and
            // takes no user action; a WM_CLOSE posted to it is dropped.
            if (!IsWindowEnabled(window))
                return TRUE;
            const int32_t n = CancellingItem(dialog, host_);
            const DialogItem* item = host_.item(dialog, n);
            if (item != nullptr && enabled(*item))
                host_.dialogEvent(dialog, n, 0);
            return TRUE;
        }
        // Only clicks become events; a text box's EN_* notifications arrive during every
        // SetWindowText and are no user action.
        if (code == BN_CLICKED && control != nullptr && id >= kFirstControlId)
            host_.dialogEvent(dialog, static_cast<int32_t>(id - kFirstControlId), 0);
        return TRUE;
    }

    static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        Win32Face* face = gFace;
        if (face == nullptr)
            return FALSE;
        switch (message) {
        case WM_INITDIALOG:
            if (face->opening_ != nullptr)
                face->initDialog(*face->opening_, window);
            return TRUE;
        case WM_ACTIVATE:
            // The dialog manager gives the focus back after this message: the frame is
            // put right after that.
            if (LOWORD(w) != WA_INACTIVE)
                PostMessageA(window, kSyncFrame, 0, 0);
            return FALSE;
        case WM_TIMER:
            if (w != kTextTimer)
                return FALSE;
            KillTimer(window, kTextTimer);
            face->showWaitingTexts();
            return TRUE;
        case kSyncFrame:
            if (face->openOf(window) != nullptr)
                syncDefaultFrame(window);
            return TRUE;
        case WM_COMMAND:
            return face->onDialogCommand(window, LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
        default:
            return FALSE;
        }
    }

    // A click moves the focus without the dialog manager, which then leaves the default frame
    // where it was: every focus change in an open dialog puts the frame right, once the
    // change is complete (posted).
    static LRESULT CALLBACK FocusHook(int code, WPARAM w, LPARAM l)
    {
        Win32Face* face = gFace;
        if (code == HCBT_SETFOCUS && face != nullptr && w != 0) {
            const HWND dialog = GetParent(reinterpret_cast<HWND>(w));
            if (dialog != nullptr && face->openOf(dialog) != nullptr)
                PostMessageA(dialog, kSyncFrame, 0, 0);
        }
        return CallNextHookEx(nullptr, code, w, l);
    }

    // The module's pump calls no IsDialogMessage: key messages that it takes from the
    // queue go through IsDialogMessage of the open dialog they are for, so Tab, Esc and
    // Enter work during a batch too. The face's own loop does the same itself.
    static LRESULT CALLBACK KeyHook(int code, WPARAM w, LPARAM l)
    {
        Win32Face* face = gFace;
        if (code == HC_ACTION && w == PM_REMOVE && face != nullptr && !face->ownPeek_) {
            MSG* m = reinterpret_cast<MSG*>(l);
            if (m->message >= WM_KEYFIRST && m->message <= WM_KEYLAST) {
                for (auto it = face->open_.rbegin(); it != face->open_.rend(); ++it) {
                    const HWND dialog = it->window;
                    if (m->hwnd != dialog && !IsChild(dialog, m->hwnd))
                        continue;
                    if (IsDialogMessageA(dialog, m)) {
                        m->message = WM_NULL;
                        m->wParam = 0;
                        m->lParam = 0;
                    }
                    break;
                }
            }
        }
        return CallNextHookEx(nullptr, code, w, l);
    }

    FaceHost& host_;
    HWND main_ = nullptr;
    HMENU menu_ = nullptr;
    std::vector<Open> open_; // dialogs with a window, innermost last
    Open* opening_ = nullptr;
    std::unique_ptr<Hook> keys_;
    std::unique_ptr<Hook> focus_;
    bool ownPeek_ = false;
    bool alertPending_ = false;
    bool takingMenuShot_ = false;
    HWND status_ = nullptr;               // the host window's status area
    HFONT font_ = nullptr;                // the system's message font, for the status area
    std::map<HWND, std::string> waiting_; // control: the module's text it is to show next
    DWORD lastShown_ = 0;                 // GetTickCount of the last texts shown
    int commandDepth_ = 0;                // the module's menu command is running
    bool closePending_ = false;           // the host window closes once the command has returned
    std::optional<gui::Image> menuImage_;
};

} // namespace

std::unique_ptr<DialogFace> MakeWin32Face(FaceHost& host)
{
    return std::make_unique<Win32Face>(host);
}

} // namespace hostsim
