#!/usr/bin/env bash
# scripts/run-gui.sh [--size WxH] [--dpi N] [-- HOSTSIM-ARGUMENTS]: builds the Windows module
# and hostsim, writes the sample tree into the build tree's Wine prefix as C:\Samples and opens
# hostsim's host window on your display, with the real module loaded: choose Utilities >
# "Convert FM files to MIF files...", type C:/Samples (or use "Choose..."), and press
# "Convert".
#
# The windows run inside a desktop window of Wine's, as large as the screen unless --size
# sets it; --dpi runs Wine at that DPI (96, 120, 144, ...) for this run only. Arguments after
# -- go to hostsim instead of the person's run, e.g. "-- run Z:/path/script.txt". Exits with
# hostsim's status.
set -euo pipefail
cd "$(dirname "$0")/.."
size="" dpi=""
while [ $# -gt 0 ]; do
  case $1 in
  --size) size=${2:?--size needs WxH}; shift 2 ;;
  --dpi) dpi=${2:?--dpi needs a number}; shift 2 ;;
  --) shift; break ;;
  *) echo "usage: run-gui.sh [--size WxH] [--dpi N] [-- HOSTSIM-ARGUMENTS]" >&2; exit 2 ;;
  esac
done
[[ -z $size || $size =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "run-gui: bad size '$size' (WxH)" >&2; exit 2; }
[[ -z $dpi || $dpi =~ ^[1-9][0-9]*$ ]] || { echo "run-gui: bad DPI '$dpi'" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "run-gui: needs an X display (DISPLAY is not set)" >&2; exit 2; }
scripts/deps.sh all
if [ -z "$size" ]; then
  size=$(xdpyinfo | awk '/dimensions:/ && !seen {print $2; seen = 1}')
  [[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "run-gui: cannot read the screen's size" >&2; exit 2; }
fi
# results_width DPI: about how many pixels wide the results dialog is at DPI. The dialog
# manager makes its template's width in dialog units (resources/torvane.rc) a quarter of the
# font's average character width each, rounded, and adds the modal frame, 3 pixels each side.
# That width is whole pixels: 6 for Tahoma 8 pt at 96 DPI (the GUI tests check it), taken here
# as 6 * DPI / 96 rounded down (7 at 120 DPI and 9 at 144, as Wine draws it).
results_width() {
  local units
  units=$(awk -F '[ ,]+' '$1 == "RESULTS" && $2 == "DIALOG" {print $5}' resources/torvane.rc)
  [[ $units =~ ^[0-9]+$ ]] || { echo "run-gui: no RESULTS DIALOG in resources/torvane.rc" >&2; return 1; }
  echo $(((units * (6 * $1 / 96) + 2) / 4 + 2 * 3))
}
if [ -n "$dpi" ]; then
  dialog=$(results_width "$dpi")
  if [ "$dialog" -gt "${size%x*}" ]; then
    echo "run-gui: at $dpi DPI the results dialog is about $dialog pixels wide, wider than the $size desktop" >&2
  fi
fi
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target hostsim torvane
. scripts/lib/wine.sh
wine_env build/win32 win32
wine_prefix
rm -rf "$WINEPREFIX/drive_c/Samples"
wine build/win32/bin/hostsim.exe make-samples 'C:\Samples'

# hostsim.exe, as hostsim-gui.exe beside the module, runs straight in a desktop "torvane" of
# that size (Wine's per-program setting), so that hostsim's exit status comes back, which
# `explorer /desktop` would not pass on; the name of its own keeps the setting away from the
# tests' hostsim.exe in the same prefix. The DPI is set for this run only: the tests want 96.
cp build/win32/bin/hostsim.exe build/win32/bin/hostsim-gui.exe
wine reg add 'HKCU\Software\Wine\AppDefaults\hostsim-gui.exe\Explorer' /v Desktop /d torvane /f >/dev/null
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v torvane /d "$size" /f >/dev/null
pixels='HKCU\Control Panel\Desktop'
if [ -n "$dpi" ]; then
  at_exit 'wine reg delete "$pixels" /v LogPixels /f >/dev/null 2>&1'
  wine reg add "$pixels" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
fi
if [ $# -eq 0 ]; then
  echo "run-gui: choose Utilities > Convert FM files to MIF files..., type C:/Samples, press Convert" >&2
  set -- --gui --samples 'C:\Samples'
else
  set -- --gui "$@"
fi
status=0
wine build/win32/bin/hostsim-gui.exe "$@" || status=$?
exit $status
