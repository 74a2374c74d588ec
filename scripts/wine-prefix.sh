#!/usr/bin/env bash
# scripts/wine-prefix.sh BUILD_DIR: makes sure the build tree's Wine prefix (BUILD_DIR/
# wineprefix) exists and runs, and copies the fonts-wine Tahoma and Marlett into its Fonts
# folder, where Debian's Wine looks for them: without Tahoma the dialogs fall back to another
# face, without Marlett the caption buttons show as letters; and has Wine write the prefix's
# font lists again for the locale it runs in. Prints the prefix.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib/wine.sh"
build=$(cd "${1:?usage: wine-prefix.sh BUILD_DIR [win32 | win64]}" && pwd)
# The prefix's width, given after BUILD_DIR: win32 (the default) or win64. Wine makes a 64-bit
# prefix unless told otherwise, and runs a prefix only at the width it was made with.
wine_env "$build" "${2:-win32}"
# The fonts where the package fonts-wine put them (Debian: /usr/share/wine/fonts), or else the
# first of each name in the font folders.
fonts=()
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
  path=$(dpkg -L fonts-wine 2>/dev/null | grep -m 1 "/$font\$" || true)
  if [ ! -f "$path" ]; then
    path=$(find /usr/share/wine /usr/local/share/wine /usr/share/fonts /usr/local/share/fonts \
      -name "$font" -type f -print -quit 2>/dev/null || true)
  fi
  if [ ! -f "$path" ]; then
    echo "wine-prefix.sh: Wine's font $font is missing: install the Debian package fonts-wine" \
      "(scripts/deps.sh all)" >&2
    exit 1
  fi
  fonts+=("$path")
done
mkdir -p "$WINEPREFIX"
# A throwaway run with its output closed makes the prefix if needed and starts the
# background processes of the prefix's Wine server: started by a test instead, they would
# hold the test runner's pipes open until it gives up.
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# The font lists for this shell's locale. A Wine process whose ANSI code page is not the one the
# prefix's font substitutes ("MS Shell Dlg" and the others) were written for writes them again
# and records its code page; processes of several code pages at once on one prefix (the tests
# and random trees of Windows names) can leave the record of one code page beside the lists of
# another, and then no later process mends them: under code page 1252 "MS Shell Dlg" stayed
# "MS UI Gothic", which is not there, and the message font came out as another face. Without
# the record, the next process writes both.
wine reg delete 'HKCU\Software\Wine\Fonts' /v Codepages /f </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp "${fonts[@]}" "$WINEPREFIX/drive_c/windows/Fonts/"
echo "$WINEPREFIX"
