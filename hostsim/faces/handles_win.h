// Small owners of Win32 handles, so that every path gives back what it took: a window's
// device context, any handle with its release function, and an object selected into a DC.
#pragma once

#include <windows.h>

namespace hostsim::gui {

// A device context from GetDC or GetWindowDC, released with ReleaseDC.
class WindowDc {
  public:
    WindowDc(HWND window, bool whole)
        : window_(window), dc_(whole ? GetWindowDC(window) : GetDC(window))
    {
    }
    ~WindowDc()
    {
        if (dc_ != nullptr)
            ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A handle that Release gives back when the owner goes (a null handle is left alone).
template <typename H, auto Release> class Owned {
  public:
    explicit Owned(H handle) : handle_(handle) {}
    ~Owned()
    {
        if (handle_ != nullptr)
            Release(handle_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    H get() const { return handle_; }

  private:
    H handle_;
};

using MemoryDc = Owned<HDC, DeleteDC>;
template <typename H> using GdiObject = Owned<H, DeleteObject>;

// Selects an object into a DC for the scope.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selection() { SelectObject(dc_, old_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace hostsim::gui
