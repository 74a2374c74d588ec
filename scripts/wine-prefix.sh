#!/usr/bin/env bash
# scripts/wine-prefix.sh BUILD_DIR: makes sure the build tree's Wine prefix (BUILD_DIR/
# wineprefix) exists and runs, and copies the fonts-wine Tahoma and Marlett into its Fonts
# folder, where Debian's Wine looks for them: without Tahoma the dialogs fall back to another
# face, without Marlett the caption buttons show as letters. Prints the prefix.
set -euo pipefail
build=$(cd "${1:?usage: wine-prefix.sh BUILD_DIR}" && pwd)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# A throwaway run with its output closed makes the prefix if needed and starts the
# background processes of the prefix's Wine server: started by a test instead, they would
# hold the test runner's pipes open until it gives up.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
  /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
echo "$WINEPREFIX"
