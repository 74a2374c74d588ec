// Pictures of windows and of the screen, PNG files of them, and the text form of classic
// multi-line edit controls.
#include "hostsim/faces/capture_win.h"

#include <objbase.h> // PROPID, which gdiplus.h needs

#include <gdiplus.h>

#include "hostsim/faces/handles_win.h"
#include "hostsim/faces/system_dll_win.h"

namespace hostsim::gui {

namespace {

std::optional<Image> Capture(HDC source, int x, int y, int width, int height)
{
    if (source == nullptr || width <= 0 || height <= 0)
        return std::nullopt;
    MemoryDc memory(CreateCompatibleDC(source));
    // Made from source, not from memory: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(source, width, height));
    if (memory.get() == nullptr || bitmap.get() == nullptr)
        return std::nullopt;
    {
        // The block ends the selection before GetDIBits, which needs a bitmap that is not selected
        // into a DC.
        Selection selected(memory.get(), bitmap.get());
        if (!BitBlt(memory.get(), 0, 0, width, height, source, x, y, SRCCOPY))
            return std::nullopt;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    Image image;
    image.width = width;
    image.height = height;
    // At 32 bits a pixel the rows need no padding, so one value per pixel is the exact size: 3 by
    // 2 pixels take 6 values, 24 bytes.
    image.pixels.resize(static_cast<size_t>(width) * height);
    // GetDIBits returns the number of rows it copied; fewer than height counts as a failure.
    if (GetDIBits(memory.get(), bitmap.get(), 0, height, image.pixels.data(), &info,
                  DIB_RGB_COLORS) != height)
        return std::nullopt;
    // GDI gives the fourth byte no meaning, so it is cleared to keep the 0x00RRGGBB form that
    // Image promises.
    for (uint32_t& p : image.pixels)
        p &= 0x00FFFFFF;
    return image;
}

std::wstring Wide(const std::string& text)
{
    // The length -1 makes n count the closing null, which the resize below drops: "a.png" gives n
    // = 6 and a result of 5 characters. When the conversion fails n is 0, and the max keeps one
    // character so that the resize cannot wrap below zero; the result is then empty.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(n, 1)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

// GDI+'s functions that a picture needs, found with the first picture, and GDI+ started
// then for the lifetime of the process; null when GDI+ is not there or does not start.
struct GdiPlus {
    decltype(Gdiplus::DllExports::GdipCreateBitmapFromScan0)* createBitmap;
    decltype(Gdiplus::DllExports::GdipSaveImageToFile)* save;
    decltype(Gdiplus::DllExports::GdipDisposeImage)* dispose;
};

const GdiPlus* StartGdiPlus()
{
    // The initialiser runs once, on the first call, and its result is kept either way: after a
    // failed start each later call returns null without trying again.
    static const GdiPlus* started = []() -> const GdiPlus* {
        static GdiPlus gdiPlus = {
            SystemFunction<decltype(Gdiplus::DllExports::GdipCreateBitmapFromScan0)>(
                "gdiplus.dll", "GdipCreateBitmapFromScan0"),
            SystemFunction<decltype(Gdiplus::DllExports::GdipSaveImageToFile)>(
                "gdiplus.dll", "GdipSaveImageToFile"),
            SystemFunction<decltype(Gdiplus::DllExports::GdipDisposeImage)>("gdiplus.dll",
                                                                            "GdipDisposeImage")};
        const auto startup =
            SystemFunction<decltype(Gdiplus::GdiplusStartup)>("gdiplus.dll", "GdiplusStartup");
        if (startup == nullptr || gdiPlus.createBitmap == nullptr || gdiPlus.save == nullptr ||
            gdiPlus.dispose == nullptr)
            return nullptr;
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        // The output argument may be null because the default input leaves GDI+'s background
        // thread on. The token is not kept, as nothing here shuts GDI+ down.
        return startup(&token, &input, nullptr) == Gdiplus::Ok ? &gdiPlus : nullptr;
    }();
    return started;
}

} // namespace

std::optional<Image> CaptureWindow(HWND window)
{
    RECT r;
    if (!GetWindowRect(window, &r))
        return std::nullopt;
    WindowDc dc(window, true);
    // The window's DC has its origin at the window's own corner, so the copy starts at 0, 0 and
    // the screen rectangle gives only the size: left 100 and right 500 make a width of 400.
    return Capture(dc.get(), 0, 0, r.right - r.left, r.bottom - r.top);
}

std::optional<Image> CaptureScreen(const RECT& area)
{
    WindowDc dc(nullptr, false);
    // The screen's DC takes screen coordinates as they are, including negative ones for a monitor
    // left of or above the primary one. An empty area gives null through Capture's size check.
    return Capture(dc.get(), area.left, area.top, area.right - area.left, area.bottom - area.top);
}

bool SavePng(const Image& image, const std::string& file, std::string& error)
{
    const GdiPlus* gdiPlus = StartGdiPlus();
    if (gdiPlus == nullptr) {
        error = "GDI+ does not start";
        return false;
    }
    // The PNG encoder's class id, as GDI+ documents it.
    static const CLSID kPngEncoder = {
        0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    // GDI+ takes a writable pointer and works on this buffer without copying it, so the pixels
    // must outlive the bitmap; the copy also leaves image untouched.
    std::vector<uint32_t> pixels = image.pixels;
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The stride is in bytes, 12 for a picture 3 pixels wide, and being positive it means top row
    // first, as in Image. The RGB format ignores the fourth byte, so its zeros do not make the
    // picture transparent.
    if (gdiPlus->createBitmap(image.width, image.height, image.width * 4, PixelFormat32bppRGB,
                              reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Gdiplus::Ok) {
        error = "cannot make the picture of " + file;
        return false;
    }
    const bool saved =
        gdiPlus->save(bitmap, Wide(file).c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
    // Disposed before the result is looked at, so that a failed save releases the bitmap too.
    gdiPlus->dispose(bitmap);
    if (!saved) {
        error = "cannot write " + file;
        return false;
    }
    return true;
}

std::string ToControlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); i++) {
        // Looks back in text, not in out, so a CR added here is never taken for one of the text's
        // own. "a\nb" becomes "a\r\nb", and "a\r\nb" stays as it is.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::string FromControlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // Only the CR directly before an LF goes: "a\r\r\nb" becomes "a\r\nb", and a lone CR, also
        // at the end, is kept. A text that had CRLF before ToControlText therefore comes back with
        // LF.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

} // namespace hostsim::gui
