#!/usr/bin/env bash
# scripts/deps.sh linux|release|fuzz|all|bench|bench-wine|stress: makes sure the Debian
# packages that the build needs are present (linux: the Linux builds', clang 14 with them for
# the tests' preset linux; release: those of the preset linux-release only; fuzz: clang 14 and
# its libFuzzer runtime for the fuzz targets;
# all: those and the Windows cross builds, 32-bit and 64-bit, with Wine of both widths; bench
# and bench-wine: what scripts/bench needs beside the Linux or the Windows builds; stress:
# scripts/stress-wine's, the 32-bit Windows build with Wine, python3 and gdb). As root it
# installs what is missing; otherwise it names the missing packages and fails.
set -euo pipefail

want=(cmake ninja-build g++ googletest binutils-mingw-w64-i686)
# libclang-rt-14-dev ships libFuzzer; clang-14 only recommends it, and recommends are not
# installed below.
case "${1:-linux}" in
# The preset linux, the tests' Linux build, is built with clang 14 (it compiles in two thirds
# of gcc's time); linux-release with g++.
linux) want+=(clang-14) ;;
release) ;;
fuzz) want+=(clang-14 libclang-rt-14-dev) ;;
# The GUI tests and screenshots: an X server of their own, and the Tahoma and Marlett of
# Wine's fonts; scripts/run-gui.sh reads the screen's size with xdpyinfo (x11-utils).
# The Windows name tests: locales whose code pages are 932, 936 and 950 under Wine, and hi_IN,
# a locale without an ANSI code page of its own, which Wine gives the code page 65001 (UTF-8).
# wine64 runs the 64-bit build; Debian's wine launcher then starts either width.
# scripts/test-all.sh reads ctest's test reports with python3. lld links the Windows test
# programs (cmake/TorvaneTest.cmake).
all) want+=(clang-14 libclang-rt-14-dev g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
            lld wine wine32:i386 wine64 xvfb xauth fonts-wine x11-utils locales python3) ;;
bench) want+=(python3 time fd-find valgrind) ;;
stress) want+=(python3 procps gdb g++-mingw-w64-i686-posix lld wine wine32:i386) ;;
bench-wine) want+=(python3 time g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
                   wine wine32:i386 wine64 xvfb) ;;
esac

# Locales made from the locales package's sources, for the Windows name tests.
locales=()
case "${1:-linux}" in all) locales=(ja_JP zh_CN zh_TW hi_IN) ;; esac

# make_locales: makes each wanted locale that is missing (root only).
make_locales() {
  for name in "${locales[@]}"; do
    if ! locale -a 2>/dev/null | grep -qix "$name.utf8"; then
      if [ "$(id -u)" -ne 0 ]; then
        echo "torvane needs the locale $name.UTF-8: run 'localedef -i $name -f UTF-8 $name.UTF-8' as root." >&2
        exit 1
      fi
      localedef -i "$name" -f UTF-8 "$name.UTF-8"
    fi
  done
}

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "torvane needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root (wine32 needs 'dpkg --add-architecture i386' first), or run this as root." >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
make_locales
