#!/usr/bin/env bash
# scripts/wine-prefix.sh BUILD_DIR: makes the build tree's Wine prefix (BUILD_DIR/wineprefix)
# if it does not exist and copies the fonts-wine Tahoma into its Fonts folder, where Debian's
# Wine looks for it; without it the dialogs fall back to another face. Prints the prefix.
set -euo pipefail
build=$(cd "${1:?usage: wine-prefix.sh BUILD_DIR}" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Its output closed: the background processes of a new prefix would hold pipes open.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
echo "$WINEPREFIX"
