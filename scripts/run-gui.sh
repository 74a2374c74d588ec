#!/usr/bin/env bash
# Builds the Windows module and hostsim, writes the sample tree into the build tree's Wine
# prefix as C:\Samples and opens hostsim's host window on your display, with the real
# module loaded: choose Utilities > "Convert FM files to MIF files...", type C:/Samples (or
# use "Choose..."), and press "Convert".
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${DISPLAY:-}" ] || { echo "run-gui: needs an X display (DISPLAY is not set)" >&2; exit 2; }
scripts/deps.sh all
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target hostsim torvane
# build/win32's prefix is a 32-bit one: Wine would make a 64-bit one unless told.
export WINEARCH=win32 WINEPREFIX
WINEPREFIX=$(scripts/wine-prefix.sh build/win32 win32)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX/drive_c/Samples"
wine build/win32/bin/hostsim.exe make-samples 'C:\Samples'
echo "run-gui: choose Utilities > Convert FM files to MIF files..., type C:/Samples, press Convert" >&2
# Inside a desktop window of Wine's explorer, which gives the windows their title bars on any
# display, with or without a window manager. Closing the host window ends the run.
exec wine explorer /desktop=torvane,1024x768 build/win32/bin/hostsim.exe --gui
