#!/usr/bin/env bash
# Builds and runs every test suite: Linux (debug, then with the address and undefined-
# behaviour sanitizers) and 32-bit Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh all

cmake --workflow --preset linux
cmake --workflow --preset linux-asan

# One Wine server kept running for the build tree's prefix makes each test start fast.
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEDEBUG=-all
mkdir -p build/win32
wineserver -p
trap 'wineserver -k || true' EXIT
cmake --workflow --preset win32
