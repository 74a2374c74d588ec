#!/usr/bin/env bash
# Builds and runs every test suite: Linux (debug, then with the address and undefined-
# behaviour sanitizers), a short run of every fuzz target (clang, libFuzzer), 32-bit
# Windows under Wine (with random trees of Windows names against the oracle) and the GUI
# tests under Wine on an X server of their own; then makes the install package, checks it
# and leaves it in build/win32/; then the same for 64-bit Windows under 64-bit Wine, its
# package left in build/win64/; prints the count of tests run for each width, and checks
# that both DLLs build reproducibly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh all

cmake --workflow --preset linux
cmake --workflow --preset linux-asan
cmake --workflow --preset linux-fuzz

# One Wine server kept running for the build tree's prefix makes each test start fast.
# The prefix is made first, its background processes started with their output closed, and
# Tahoma put in its Fonts folder (scripts/wine-prefix.sh). Each width has a prefix of its
# own, in its build folder, made at that width: Wine would make a 64-bit prefix unless told
# otherwise.
cmake --preset win32
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEARCH=win32 WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true # already running: it serves this run too
trap 'wineserver -k || true' EXIT
scripts/wine-prefix.sh build/win32 win32 >/dev/null
cmake --build --preset win32
ctest --preset win32 -LE gui 2>&1 | tee build/win32/tests.log
# Random trees of Windows names under Wine against the oracle of the Linux runs, in each ANSI
# code page the name tests use: a fixed set of seeds (scripts/soak --wine runs more).
for pair in "C.UTF-8 CP1252" "ja_JP.UTF-8 CP932" "zh_CN.UTF-8 CP936" "zh_TW.UTF-8 CP950"; do
  # shellcheck disable=SC2086 # the pair is a locale and a code page
  build/linux/bin/tree_soak 15 --wine "$PWD/build/win32/wine-run.sh" \
    "$PWD/build/win32/bin/hostsim.exe" $pair
done

# tests_run LOG: the count of tests that ctest ran, from its closing line ("100% tests
# passed, 0 tests failed out of 61").
tests_run() {
  sed -n 's/^.*tests failed out of \([0-9][0-9]*\)$/\1/p' "$1" | tail -n 1
}

# The GUI tests: xvfb-run starts Xvfb on a free display, runs them there (each on a desktop
# of Wine's explorer) and stops the server afterwards.
gui_log="build/win32/gui-tests.log"
status=0
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --preset win32 -L gui 2>&1 |
  tee "$gui_log" || status=$?
run=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: Gui.* Passed' "$gui_log" || true)
total=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: Gui' "$gui_log" || true)
echo "GUI tests run: $run passed of $total"
if [ "$status" -ne 0 ] || [ "$run" -ne "$total" ] || [ "$total" -eq 0 ]; then
  echo "test-all: the GUI tests failed" >&2
  exit 1
fi
win32_run="$(tests_run build/win32/tests.log) and $total GUI tests"

# The install package, checked as a user unpacks it and tried under Wine.
cpack --preset win32
package=build/win32/$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/win32/CPackConfig.cmake).zip
scripts/check-package.sh "$package" build/win32/wine-run.sh

# 64-bit Windows: the same suites, GUI tests and package, under 64-bit Wine with the prefix
# of build/win64; its own Wine server kept running too, both stopped at the end.
cmake --preset win64
export WINEPREFIX="$PWD/build/win64/wineprefix" WINEARCH=win64
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true
trap 'wineserver -k || true; WINEPREFIX="$PWD/build/win32/wineprefix" wineserver -k || true' EXIT
scripts/wine-prefix.sh build/win64 win64 >/dev/null
cmake --build --preset win64
ctest --preset win64 -LE gui 2>&1 | tee build/win64/tests.log
for pair in "C.UTF-8 CP1252" "ja_JP.UTF-8 CP932" "zh_CN.UTF-8 CP936" "zh_TW.UTF-8 CP950"; do
  # shellcheck disable=SC2086 # the pair is a locale and a code page
  build/linux/bin/tree_soak 15 --wine "$PWD/build/win64/wine-run.sh" \
    "$PWD/build/win64/bin/hostsim.exe" $pair
done
gui_log="build/win64/gui-tests.log"
status=0
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ctest --preset win64 -L gui 2>&1 |
  tee "$gui_log" || status=$?
run=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: Gui.* Passed' "$gui_log" || true)
total=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: Gui' "$gui_log" || true)
echo "GUI tests run (win64): $run passed of $total"
if [ "$status" -ne 0 ] || [ "$run" -ne "$total" ] || [ "$total" -eq 0 ]; then
  echo "test-all: the 64-bit GUI tests failed" >&2
  exit 1
fi
win64_run="$(tests_run build/win64/tests.log) and $total GUI tests"
cpack --preset win64
package64=build/win64/$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/win64/CPackConfig.cmake).zip
scripts/check-package.sh "$package64" build/win64/wine-run.sh

# Two more builds of each DLL in other folders, which must give the same bytes.
scripts/check-reproducible.sh
echo "test-all: tests run: win32 $win32_run; win64 $win64_run"
echo "test-all: all suites passed; the install packages are $package and $package64"
