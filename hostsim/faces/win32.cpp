// hostsim's Win32 face: the module's dialogs as real windows from the module's own template
// bytes (dialog_window_win.h), the host window with its Utilities menu (host_window_win.h),
// the thread hooks (hooks_win.h), their modal loop, alerts, choosers, the scripted user's
// clicks and keys on real controls, and pictures of them (capture_win.h).
#include <windows.h>

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "hostsim/core/seam.h"
#include "hostsim/faces/capture_win.h"
#include "hostsim/faces/dialog_window_win.h"
#include "hostsim/faces/hooks_win.h"
#include "hostsim/faces/host_window_win.h"
#include "hostsim/faces/system_dll_win.h"
#include "hostsim/hostsim.h"

namespace hostsim {

namespace {

constexpr const char* kAlertTitle = "hostsim";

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
    static const auto folderPath =
        gui::SystemFunction<decltype(SHGetFolderPathW)>("shell32.dll", "SHGetFolderPathW");
    if (folderPath != nullptr &&
        SUCCEEDED(folderPath(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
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
    static const auto browse =
        gui::SystemFunction<decltype(SHBrowseForFolderA)>("shell32.dll", "SHBrowseForFolderA");
    static const auto pathOf =
        gui::SystemFunction<decltype(SHGetPathFromIDListA)>("shell32.dll", "SHGetPathFromIDListA");
    static const auto release =
        gui::SystemFunction<decltype(CoTaskMemFree)>("ole32.dll", "CoTaskMemFree");
    if (browse == nullptr || pathOf == nullptr || release == nullptr)
        return std::nullopt;
    LPITEMIDLIST chosen = browse(&info);
    if (chosen == nullptr)
        return std::nullopt;
    char path[MAX_PATH] = {};
    const bool named = pathOf(chosen, path) != FALSE;
    release(chosen);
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
    static const auto save =
        gui::SystemFunction<decltype(GetSaveFileNameA)>("comdlg32.dll", "GetSaveFileNameA");
    if (save == nullptr || !save(&ofn))
        return std::nullopt;
    return std::string(file);
}

// The face: the host window, the open dialogs, the hooks and the texts on their way to the
// controls are its own, each a class of its own; it runs the modal loops and the person's
// message loop, and shows the alerts and choosers.
class Win32Face final : public DialogFace {
  public:
    explicit Win32Face(FaceHost& host) : host_(host), hostWindow_(host, dialogs_), hooks_(dialogs_)
    {
    }

    // ---- item properties ----

    std::string text(const DialogItem& item) override
    {
        gui::DialogWindow* open = dialogs_.of(item.dialog);
        return open != nullptr ? open->text(item) : item.text;
    }

    void setText(DialogItem& item, const std::string& text) override
    {
        item.text = text;
        if (const HWND control = live(item))
            texts_.set(control, text);
    }

    int32_t state(const DialogItem& item) override
    {
        gui::DialogWindow* open = dialogs_.of(item.dialog);
        return open != nullptr ? open->state(item) : item.state;
    }

    void setState(DialogItem& item, int32_t state) override
    {
        item.state = state;
        if (const HWND control = live(item))
            SendMessageA(control, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }

    bool enabled(const DialogItem& item) override
    {
        gui::DialogWindow* open = dialogs_.of(item.dialog);
        return open != nullptr ? open->enabled(item) : item.enabled;
    }

    void setEnabled(DialogItem& item, bool enabled) override
    {
        item.enabled = enabled;
        if (gui::DialogWindow* open = dialogs_.of(item.dialog))
            open->setEnabled(item, enabled);
    }

    // ---- the host window ----

    void beginRun() override
    {
        if (!hostWindow_.show())
            host_.problem("the host window cannot be made");
    }

    bool runUser() override
    {
        if (!hostWindow_.show())
            return false;
        MSG m;
        // A problem that ends the run (a dialog that cannot be made) ends it here too, once
        // the module's command has returned.
        while (hostWindow_.window() != nullptr && !host_.aborted() &&
               GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        hostWindow_.destroy(); // the run has ended: its window goes
        return true;
    }

    void chooseCommand(int32_t command) override { hostWindow_.chooseCommand(command); }

    // ---- modal runs ----

    void runModal(Dialog& dialog) override
    {
        const HWND owner = innermostWindow();
        const std::string number = std::to_string(dialog.number);
        host_.inspect("open " + number, nullptr);
        hostWindow_.takeWaitingCloses();
        gui::DialogWindow shown(dialog, host_, texts_, dialogs_);
        if (!shown.open(owner)) {
            host_.problem("the system's dialog manager cannot make dialog " +
                          std::to_string(dialog.number) + " (error " +
                          std::to_string(GetLastError()) + ")");
            return;
        }
        const HWND window = shown.window();
        if (owner != nullptr)
            EnableWindow(owner, FALSE);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        host_.inspect("shown " + number, window);
        modalLoop(dialog, window);
        shown.keepLiveValues();
        if (owner != nullptr)
            EnableWindow(owner, TRUE);
        shown.close();
        if (owner != nullptr)
            SetActiveWindow(owner);
    }

    // ---- alerts and choosers ----

    void alert(const std::string& message) override
    {
        const HWND owner = innermostWindow();
        // A scripted run closes the alert as soon as the box is activated, so that a test
        // never waits for a person.
        std::unique_ptr<gui::AlertCloser> closer;
        if (!host_.userDriven())
            closer = std::make_unique<gui::AlertCloser>(host_, [this](HWND box) {
                return dialogs_.of(box) != nullptr || box == hostWindow_.window();
            });
        MessageBoxA(owner, message.c_str(), kAlertTitle, MB_OK | MB_ICONWARNING);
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
        if (gui::DialogWindow* open = dialogs_.of(owner))
            open->syncDefaultFrame();
        return chosen;
    }

    // ---- the scripted user's hands ----

    bool type(DialogItem& item, const std::string& text, std::string&) override
    {
        item.text = text;
        if (const HWND control = live(item))
            texts_.showNow(control, text); // as typed: the module's SetItemText is not involved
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
            texts_.showWaiting();
            RedrawWindow(window, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            image = gui::CaptureWindow(window);
        } else {
            image = hostWindow_.menuShot();
        }
        if (!image) {
            error = "cannot take the picture";
            return false;
        }
        return gui::SavePng(*image, file, error);
    }

    void* window(const Dialog* dialog) override
    {
        texts_.showWaiting(); // whoever looks at the window sees every text the module set
        return dialog != nullptr ? windowOf(*dialog) : hostWindow_.window();
    }

  private:
    // The folder chooser is a shell window: the shell loaded and OLE for as long as the face
    // lives. The shell is loaded before the first window, as it was when hostsim.exe imported
    // it: under Wine a process that had not loaded it by then drew the host window's menus and
    // status area in another font than Tahoma.
    struct Ole {
        Ole()
        {
            gui::SystemDll("shell32.dll");
            const auto start =
                gui::SystemFunction<decltype(OleInitialize)>("ole32.dll", "OleInitialize");
            const auto end =
                gui::SystemFunction<decltype(OleUninitialize)>("ole32.dll", "OleUninitialize");
            if (start != nullptr && end != nullptr && SUCCEEDED(start(nullptr)))
                end_ = end;
        }
        ~Ole()
        {
            if (end_ != nullptr)
                end_();
        }
        Ole(const Ole&) = delete;
        Ole& operator=(const Ole&) = delete;

      private:
        decltype(OleUninitialize)* end_ = nullptr;
    };

    HWND windowOf(const Dialog& dialog) const
    {
        const gui::DialogWindow* open = dialogs_.of(dialog.id());
        return open != nullptr ? open->window() : nullptr;
    }

    // The live control of an item, or null while its dialog has no window.
    HWND live(const DialogItem& item)
    {
        gui::DialogWindow* open = dialogs_.of(item.dialog);
        return open != nullptr ? open->control(item.number) : nullptr;
    }

    HWND innermostWindow() const
    {
        const gui::DialogWindow* open = dialogs_.innermost();
        return open != nullptr ? open->window() : hostWindow_.window();
    }

    // The modal loop: the dialog's keys through IsDialogMessage; once the queue is empty the
    // host's driver acts (idle), or, in a person's run, the loop waits for the next message.
    void modalLoop(Dialog& dialog, HWND window)
    {
        while (dialog.running && !host_.aborted()) {
            MSG m;
            if (hooks_.peekOwn(m)) {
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

    // Made in this order and gone in the reverse: the hooks first, OLE last.
    Ole ole_;
    FaceHost& host_;
    gui::PacedTexts texts_;
    gui::OpenDialogs dialogs_;
    gui::HostWindow hostWindow_;
    gui::DialogHooks hooks_;
};

} // namespace

std::unique_ptr<DialogFace> MakeWin32Face(FaceHost& host)
{
    return std::make_unique<Win32Face>(host);
}

} // namespace hostsim
