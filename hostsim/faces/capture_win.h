// Pictures of windows for the Win32 face (win32.cpp; MakeWin32Face in core/seam.h makes the
// face), which the GUI tests take of live windows too, and the text form of classic
// multi-line edit controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostsim::gui {

// Pixels of a picture, top row first, each 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The whole window, frame included, as it shows now: BitBlt from the window's DC (under
// Wine, PrintWindow gives a blank rectangle). Null on failure.
std::optional<Image> CaptureWindow(HWND window);
// An area of the screen, in screen coordinates, from the screen's DC: a window with the
// popup menu open over it.
std::optional<Image> CaptureScreen(const RECT& area);
// Writes the picture as a PNG file with GDI+; false with error on failure.
bool SavePng(const Image& image, const std::string& file, std::string& error);

// The multi-line edit controls of classic Win32 need CRLF line ends; the module's texts have
// LF. ToControlText turns every LF not after a CR into CRLF, FromControlText every CRLF
// into LF.
std::string ToControlText(const std::string& text);
std::string FromControlText(const std::string& text);

} // namespace hostsim::gui
