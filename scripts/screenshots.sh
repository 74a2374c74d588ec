#!/usr/bin/env bash
# Takes the screenshots in docs/ from a real run: hostsim's GUI host under Wine, on an X
# server of its own, converting the sample tree with the real module's dialogs. Writes
# docs/converter.png (the converter dialog during the batch), docs/results.png (the results
# dialog) and docs/host-menu.png (the host window after the batch, its log saved, with its
# Utilities menu open), with the module installed as a user installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh all
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target hostsim torvane
. scripts/lib/wine.sh
wine_env build/win32 win32
# A Wine server kept running for the prefix, stopped at the end only when this script started
# it: one already running (a run-gui.sh, a test run) serves this run too.
wine_server_start
wine_prefix

# The sample tree inside the prefix, so that the pictures show C:\Samples; and the module
# where a user installs it, in a host's plug-in folder (INSTALL.txt), so that they show no
# path of the build tree.
rm -rf "$WINEPREFIX/drive_c/Samples"
wine build/win32/bin/hostsim.exe make-samples 'C:\Samples' 2>/dev/null
plugins="$WINEPREFIX/drive_c/Program Files/Host/Plugins"
mkdir -p "$plugins"
cp build/win32/bin/torvane.dll "$plugins/"
module='C:\Program Files\Host\Plugins\torvane.dll'
docs="Z:$PWD/docs"
script="$PWD/build/screenshots.txt"
cat >"$script" <<SCRIPT
# One batch over the sample tree, its log saved; then the host window with its Utilities
# menu open.
choose "Convert FM files to MIF files..."
type 2 "C:/Samples"
tick 4
on text 13 "zeta.fm" shot "$docs/converter.png"
on open 3 shot "$docs/results.png"
on open 3 answer "C:/Samples/conversion.log"
on open 3 click 3
on open 3 click 2
click 14
click 15
shot "$docs/host-menu.png"
SCRIPT
# Each picture must be this run's: a stamp taken before the run, and every picture newer.
stamp=$(mktemp)
at_exit 'rm -f "$stamp"'
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  wine explorer /desktop=torvane,1024x768 build/win32/bin/hostsim.exe --gui --module "$module" \
    --samples 'C:\Samples' run "Z:$script" >/dev/null
for picture in host-menu converter results; do
  if ! { [ -s "docs/$picture.png" ] && [ "docs/$picture.png" -nt "$stamp" ]; }; then
    echo "screenshots: docs/$picture.png was not written by this run" >&2
    exit 1
  fi
done
echo "screenshots: docs/host-menu.png, docs/converter.png, docs/results.png" >&2
