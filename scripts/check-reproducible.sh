#!/usr/bin/env bash
# scripts/check-reproducible.sh [--built WIDTH BUILD_DIR]... [BUILD_TYPE...]: builds torvane.dll
# twice from the same sources, copied into two folders of different names and depths, each with
# a clean build folder, and compares the two DLLs byte for byte, and the two files of debug
# information kept beside them (torvane.dll.debug); so for both widths, the 32-bit DLL and the
# 64-bit one.
# Build types: Release (the package's) and Debug (whose debug data names the source files)
# unless given.
# --built WIDTH BUILD_DIR (before the types; once for each width): the Release build of WIDTH
# is not built again in the first copy but taken from BUILD_DIR, a clean Release build of these
# sources in this checkout (scripts/test-all.sh passes the builds build/win32 and build/win64
# that it tests), and compared with the one built in the second copy: still two builds from
# folders of different names and depths. torvane.dll is the same from a build with or without
# the tests and from any build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A built=()
while [ "${1:-}" = --built ]; do
  case ${2:-} in
  win32 | win64) ;;
  *) echo "check-reproducible: --built needs a width, win32 or win64, and a build folder" >&2; exit 2 ;;
  esac
  if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "${3:-}/CMakeCache.txt" 2>/dev/null ||
     [ ! -f "$3/bin/torvane.dll" ]; then
    echo "check-reproducible: '${3:-}' is no Release build of torvane.dll" >&2
    exit 2
  fi
  built[$2]=$(cd "$3" && pwd)
  shift 3
done
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Release Debug)

work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
first="$work/a"
second="$work/another/copy of the sources"

# The sources as they stand, without build trees or the repository's history.
for tree in "$first" "$second"; do
  mkdir -p "$tree"
  tar -c --exclude=./build --exclude=./.git . | tar -x -C "$tree"
done

failures=0
for width in win32 win64; do
  case $width in
  win32) toolchain=toolchain-mingw32.cmake ;;
  win64) toolchain=toolchain-mingw64.cmake ;;
  esac
  for type in "${types[@]}"; do
    for tree in "$first" "$second"; do
      if [ "$type" = Release ] && [ "$tree" = "$first" ] && [ -n "${built[$width]:-}" ]; then
        mkdir -p "$first/build"
        ln -s "${built[$width]}" "$first/build/$width-$type"
        continue
      fi
      cmake -S "$tree" -B "$tree/build/$width-$type" -G Ninja \
            --toolchain "$tree/cmake/$toolchain" \
            -DCMAKE_BUILD_TYPE="$type" -DTORVANE_TESTS=OFF >/dev/null
      cmake --build "$tree/build/$width-$type" --target torvane \
            -j "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" >/dev/null
      # The two links a second apart at least, so that anything taken from the clock differs.
      sleep 1
    done
    # The stripped DLL and its debug information beside it.
    for file in torvane.dll torvane.dll.debug; do
      a="$first/build/$width-$type/bin/$file"
      b="$second/build/$width-$type/bin/$file"
      if cmp -s "$a" "$b"; then
        echo "check-reproducible: $width $type $file identical in both builds," \
             "$(wc -c <"$a") bytes, SHA-256 $(sha256sum "$a" | cut -d' ' -f1)"
      else
        echo "check-reproducible: $width $type $file differs between the two builds:" >&2
        cmp -l "$a" "$b" | head -n 20 >&2 || true
        failures=$((failures + 1))
      fi
    done
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "check-reproducible: all builds identical"
