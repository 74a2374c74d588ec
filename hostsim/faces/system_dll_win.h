// Functions of the system DLLs that only the GUI face calls (the shell's folder chooser, the
// common save dialog, OLE, GDI+), found when they are first called: a headless run (convert,
// run, the random trees' thousands of runs) never loads those DLLs, which cost a start under
// Wine 80 of its 150 ms when hostsim.exe imported them. A DLL is loaded from the system folder
// only, never from beside the program or the working folder, and stays loaded.
#pragma once

#include <windows.h>

namespace hostsim::gui {

// SystemFunction<F>(dll, name): the function name of the system DLL dll, of type F, or null
// when the DLL or the function is not there (the caller then fails as that call would).
template <typename F> F* SystemFunction(const char* dll, const char* name)
{
    HMODULE module = GetModuleHandleA(dll);
    if (module == nullptr)
        module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module != nullptr
               ? reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

} // namespace hostsim::gui
