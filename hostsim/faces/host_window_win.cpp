// The Win32 face's host window (host_window_win.h): where it goes, its menu bar and status
// area, its procedure, the picture of its Utilities menu and its close.
#include "hostsim/faces/host_window_win.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hostsim/hostsim.h"

namespace hostsim::gui {

namespace {

constexpr const char* kHostClass = "hostsim.host";
constexpr const char* kHostTitlePrefix = "hostsim - ";
constexpr UINT kFirstMenuId = 1000; // Utilities menu line n is command kFirstMenuId + n
constexpr UINT kExitId = 999;

// Whether a host window of another hostsim has its corner near that point.
bool CornerTaken(POINT at, int within)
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
POINT HostWindowPlace(const RECT& work, int w, int h)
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

} // namespace

HostWindow::HostWindow(FaceHost& host, const OpenDialogs& dialogs) : host_(host), dialogs_(dialogs)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &HostWindow::Procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.lpszClassName = kHostClass;
    RegisterClassA(&wc); // fails harmlessly when an earlier face registered it
}

HostWindow::~HostWindow()
{
    destroy();
    if (menu_ != nullptr)
        DestroyMenu(menu_);
    if (font_ != nullptr)
        DeleteObject(font_);
}

// The window's status area, at the bottom, is in the system's message font.
bool HostWindow::show()
{
    if (window_ == nullptr) {
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        const int w = std::min<int>(MulDiv(900, dpi, 96), work.right - work.left);
        const int h = std::min<int>(MulDiv(640, dpi, 96), work.bottom - work.top);
        const POINT at = HostWindowPlace(work, w, h);
        window_ = CreateWindowExA(0, kHostClass, title().c_str(), WS_OVERLAPPEDWINDOW, at.x, at.y,
                                  w, h, nullptr, nullptr, GetModuleHandleA(nullptr), this);
        if (window_ == nullptr)
            return false;
        if (font_ == nullptr) {
            NONCLIENTMETRICSA metrics = {};
            metrics.cbSize = sizeof metrics;
            if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
                font_ = CreateFontIndirectA(&metrics.lfMessageFont);
        }
        status_ =
            CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "",
                            WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL, 0,
                            0, 0, 0, window_, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (status_ != nullptr && font_ != nullptr)
            SendMessageA(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    }
    buildMenu();
    showHostLines();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    return true;
}

void HostWindow::destroy()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
}

void HostWindow::chooseCommand(int32_t command)
{
    const std::vector<MenuLine> lines = host_.menu();
    for (size_t n = 0; n < lines.size(); n++) {
        if (!lines[n].separator && lines[n].command == command && window_ != nullptr) {
            SendMessageA(window_, WM_COMMAND, MAKEWPARAM(kFirstMenuId + n, 0), 0);
            return;
        }
    }
    host_.menuCommand(command); // a command that the menu does not show
}

std::optional<Image> HostWindow::menuShot()
{
    if (window_ == nullptr)
        return std::nullopt;
    menuImage_.reset();
    takingMenuShot_ = true;
    SetForegroundWindow(window_);
    SendMessageA(window_, WM_SYSCOMMAND, SC_KEYMENU, 'u');
    takingMenuShot_ = false;
    return std::move(menuImage_);
}

void HostWindow::takeWaitingCloses()
{
    MSG m;
    while (commandDepth_ > 0 && window_ != nullptr &&
           PeekMessageA(&m, window_, WM_CLOSE, WM_CLOSE, PM_REMOVE))
        closePending_ = true;
}

// The window's title names the module it holds and the module's folder, so that two
// hostsims side by side can be told apart.
std::string HostWindow::title() const
{
    const std::string path = host_.modulePath();
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return kHostTitlePrefix + path;
    return kHostTitlePrefix + path.substr(slash + 1) + " in " + path.substr(0, slash);
}

// The menu bar: File with Exit, and Utilities as the object model holds it now.
void HostWindow::buildMenu()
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
    SetMenu(window_, bar);
    if (menu_ != nullptr)
        DestroyMenu(menu_);
    menu_ = bar;
    DrawMenuBar(window_);
}

// The status area shows what the host knows: the module, the samples, the last batch.
void HostWindow::showHostLines()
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
void HostWindow::layOut()
{
    if (window_ == nullptr || status_ == nullptr)
        return;
    RECT client;
    GetClientRect(window_, &client);
    HDC dc = GetDC(status_);
    HGDIOBJ old = SelectObject(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(status_, dc);
    const int lines =
        std::max<int>(1, static_cast<int>(SendMessageA(status_, EM_GETLINECOUNT, 0, 0)));
    const int height = std::min<int>(lines * metrics.tmHeight + 8 + 2 * GetSystemMetrics(SM_CYEDGE),
                                     client.bottom);
    MoveWindow(status_, 0, client.bottom - height, client.right, height, TRUE);
}

void HostWindow::onCommand(UINT id)
{
    if (id == kExitId) {
        if (!refuseClose())
            DestroyWindow(window_);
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
        if (window_ != nullptr)
            DestroyWindow(window_);
    }
}

void HostWindow::onMenuIdle()
{
    if (!takingMenuShot_ || menuImage_)
        return;
    const HWND popup = FindWindowA("#32768", nullptr);
    if (popup == nullptr || !IsWindowVisible(popup))
        return;
    RECT area, p;
    GetWindowRect(window_, &area);
    GetWindowRect(popup, &p);
    UnionRect(&area, &area, &p);
    menuImage_ = CaptureScreen(area);
    EndMenu();
}

// The window is asked to close (its close box, Alt+F4, File > Exit, a task manager's
// WM_CLOSE). While the module's command runs, its windows must not be destroyed under it:
// the close waits until the command has returned, and the innermost dialog gets it as Esc,
// a click on its cancelling button through the module's own event (a running batch stops,
// and its results are shown). True when the close was deferred.
bool HostWindow::refuseClose()
{
    if (commandDepth_ == 0)
        return false;
    closePending_ = true;
    if (const DialogWindow* innermost = dialogs_.innermost())
        PostMessageA(innermost->window(), WM_COMMAND, IDCANCEL, 0);
    return true;
}

LRESULT CALLBACK HostWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // The window is this one's from CreateWindowEx's return until WM_DESTROY.
    const bool mine = self != nullptr && self->window_ == window;
    switch (message) {
    case WM_COMMAND:
        if (self != nullptr && HIWORD(w) == 0 && l == 0)
            self->onCommand(LOWORD(w));
        return 0;
    case WM_ENTERIDLE:
        if (self != nullptr && w == MSGF_MENU)
            self->onMenuIdle();
        return 0;
    case WM_CLOSE:
        if (mine && self->refuseClose())
            return 0;
        return DefWindowProcA(window, message, w, l);
    case WM_SIZE:
        if (mine)
            self->layOut();
        return 0;
    case WM_DESTROY:
        if (mine) {
            self->window_ = nullptr;
            self->status_ = nullptr; // destroyed with the window
            self->menu_ = nullptr;   // destroyed with the window
            if (self->host_.userDriven())
                PostQuitMessage(0);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, w, l);
    }
}

} // namespace hostsim::gui
