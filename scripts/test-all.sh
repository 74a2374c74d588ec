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

# test_counts REPORT: "RUN PASSED" from ctest's JUnit report (--output-junit): the tests that
# ctest ran or tried to run (all but the disabled ones, as its closing line counts them) and
# those of them that passed (neither failed nor skipped nor not found).
test_counts() {
  python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as ET
try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError) as error:
    sys.exit("test-all: cannot read the test report %s: %s" % (sys.argv[1], error))
status = [case.get("status") for case in cases]
print(len(status) - status.count("disabled"), status.count("run"))
PYTHON
}

# registered_tests BUILD LABEL: the count of the tests with LABEL that the build registered.
registered_tests() {
  ctest --test-dir "$1" --show-only=json-v1 -L "$2" |
    python3 -c 'import json, sys; print(len(json.load(sys.stdin)["tests"]))'
}

# The Wine servers that this run started are stopped at its end; one that was running
# already (a run-gui.sh or a soak on the same prefix) serves this run too and is left alone.
started_servers=()
stop_wine_servers() {
  local width
  for width in "${started_servers[@]}"; do
    WINEPREFIX="$PWD/build/$width/wineprefix" wineserver -k 2>/dev/null || true
  done
}
trap stop_wine_servers EXIT

# windows WIDTH (win32 or win64): builds that Windows build and runs its suites under Wine:
# the tests, random trees of Windows names against the oracle of the Linux runs in each ANSI
# code page the name tests use (a fixed set of seeds; scripts/soak --wine runs more), and the
# GUI tests; then makes its install package and checks it as a user unpacks it, tried under
# Wine, and that the check refuses the package with a debug section put back into its DLL.
# Sets RUN (what ran) and PACKAGE.
#
# One Wine server kept running for the build tree's prefix makes each test start fast. The
# prefix is made first, its background processes started with their output closed, and the
# fonts put in its Fonts folder (scripts/wine-prefix.sh). Each width has a prefix of its own,
# in its build folder, made at that width: Wine would make a 64-bit prefix unless told
# otherwise.
windows() {
  local width=$1 build="build/$1" status=0 counts total registered passed pair
  cmake --preset "$width"
  export WINEPREFIX="$PWD/$build/wineprefix" WINEARCH=$width WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  if wineserver -p 2>/dev/null; then # fails when one is running already
    started_servers+=("$width")
  fi
  scripts/wine-prefix.sh "$build" "$width" >/dev/null
  cmake --build --preset "$width"
  rm -f "$build/tests.xml" "$build/gui-tests.xml"
  ctest --preset "$width" -LE gui --output-junit "$PWD/$build/tests.xml" 2>&1 |
    tee "$build/tests.log"
  counts=$(test_counts "$build/tests.xml")
  total=${counts% *}
  for pair in "C.UTF-8 CP1252" "ja_JP.UTF-8 CP932" "zh_CN.UTF-8 CP936" "zh_TW.UTF-8 CP950"; do
    # shellcheck disable=SC2086 # the pair is a locale and a code page
    build/linux/bin/tree_soak 15 --wine "$PWD/$build/wine-run.sh" "$PWD/$build/bin/hostsim.exe" \
      $pair
  done

  # The GUI tests: xvfb-run starts Xvfb on a free display, runs them there (each on a desktop
  # of Wine's explorer) and stops the server afterwards. Every registered GUI test must have
  # run and passed: one that was skipped (no display) or never started fails as a failed one.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    ctest --preset "$width" -L gui --output-junit "$PWD/$build/gui-tests.xml" 2>&1 |
    tee "$build/gui-tests.log" || status=$?
  registered=$(registered_tests "$build" gui)
  counts=$(test_counts "$build/gui-tests.xml")
  passed=${counts#* }
  echo "GUI tests run ($width): $passed passed of $registered"
  if [ "$status" -ne 0 ] || [ "$registered" -eq 0 ] || [ "$passed" -ne "$registered" ]; then
    echo "test-all: the $width GUI tests failed" >&2
    exit 1
  fi
  RUN="$total tests and $registered GUI tests"

  cpack --preset "$width"
  PACKAGE=$build/$(cat "$build/package-file.txt") # the zip's name, which the build wrote
  scripts/check-package.sh "$PACKAGE" "$build/wine-run.sh"
  tests/check_package_test.sh "$PACKAGE"
}

windows win32
win32_run=$RUN package=$PACKAGE
# 64-bit Windows: the same under 64-bit Wine.
windows win64
win64_run=$RUN package64=$PACKAGE

# Two more builds of each DLL in other folders, which must give the same bytes.
scripts/check-reproducible.sh
echo "test-all: tests run: win32 $win32_run; win64 $win64_run"
echo "test-all: all suites passed; the install packages are $package and $package64"
