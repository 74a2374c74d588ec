// Functions of the system DLLs that only the GUI face calls (the shell's folder chooser, the
// common save dialog, OLE, GDI+), found when they are first called: a headless run (convert,
// run, the random trees' thousands of runs) never loads those DLLs, which cost a start under
// Wine 80 of its 150 ms when hostsim.exe imported them. A DLL is loaded from the system folder
// only, never from beside the program or the working folder, and stays loaded.
#pragma once

#include <windows.h>

namespace hostsim::gui {

// SystemDll(dll): the system DLL dll, loaded if it is not yet; null when it is not there.
inline HMODULE SystemDll(const char* dll)
{
    const HMODULE module = GetModuleHandleA(dll);
    return module != nullptr ? module : LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// SystemFunction<F>(dll, name): the function name of the system DLL dll, of type F, or null
// when the DLL or the function is not there (the caller then fails as that call would).
template <typename F> F* SystemFunction(const char* dll, const char* name)
{
    const HMODULE module = SystemDll(dll);
    return module != nullptr
               ? reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

} // namespace hostsim::gui
