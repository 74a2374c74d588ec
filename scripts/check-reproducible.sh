#!/usr/bin/env bash
# scripts/check-reproducible.sh [BUILD_TYPE...]: builds torvane.dll twice from the same sources,
# copied into two folders of different names and depths, each with a clean build folder, and
# compares the two DLLs byte for byte, and the two files of debug information kept beside them
# (torvane.dll.debug); so for both widths, the 32-bit DLL and the 64-bit one.
# Build types: Release (the package's) and Debug (whose debug data names the source files)
# unless given.
set -euo pipefail
cd "$(dirname "$0")/.."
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
