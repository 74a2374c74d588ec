#!/usr/bin/env bash
# Builds and runs every test suite: Linux (debug, then with the address and undefined-
# behaviour sanitizers), a short run of every fuzz target (clang, libFuzzer), and 32-bit
# Windows under Wine; then makes the install package, checks it and leaves it in build/win32/,
# and checks that the DLL builds reproducibly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh all

cmake --workflow --preset linux
cmake --workflow --preset linux-asan
cmake --workflow --preset linux-fuzz

# One Wine server kept running for the build tree's prefix makes each test start fast.
# The prefix is made first by a throwaway run with its output closed: the background
# processes that a new prefix starts would otherwise hold the test runner's pipes open.
cmake --preset win32
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k || true' EXIT
build/win32/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1 || true
cmake --build --preset win32
ctest --preset win32

# The install package, checked as a user unpacks it and tried under Wine; then two more
# builds of the DLL in other folders, which must give the same bytes.
cpack --preset win32
package=build/win32/$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/win32/CPackConfig.cmake).zip
scripts/check-package.sh "$package" build/win32/wine-run.sh
scripts/check-reproducible.sh
echo "test-all: all suites passed; the install package is $package"
