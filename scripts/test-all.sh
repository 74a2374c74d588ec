#!/usr/bin/env bash
# Builds and runs every test suite: Linux (debug, then with the address and undefined-
# behaviour sanitizers, built with clang, with a short run of every fuzz target, libFuzzer,
# in the same build), 32-bit Windows under Wine (with random trees of Windows names against
# the oracle) and the GUI tests under Wine on X servers of their own; then makes the install
# package, checks it and leaves it in build/win32/; then the same for 64-bit Windows under
# 64-bit Wine, its package left in build/win64/; prints the count of tests run for each width,
# and checks that both DLLs build reproducibly.
#
# The phases run side by side, each into a log of its own in its build folder
# (build/PHASE/test-all.log; the reproducibility check's in build/reproducible/): a build
# keeps the processors busy while the Wine phases wait on their Wine servers. The run ends
# with a summary, one line a phase, and the whole log of every phase that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/wine.sh
scripts/deps.sh all

# The processors this run may use (taskset may have narrowed them) and the build jobs of
# each phase (CMAKE_BUILD_PARALLEL_LEVEL, unless set): four phases build at once, so each
# takes a share of them. The phases not run --later take half the processors (one of two): on
# two processors, the two Windows builds at three jobs each took a tenth more processor time
# than at one each, in switching between compilers. The phases run --later (see phase) take
# more, as before: they yield to the others and fill what those leave idle, and the last of
# them builds alone at the end.
mapfile -t cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)), sep="\n")')
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(((${#cpus[@]} + 1) / 2))}
later_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$((${#cpus[@]} / 2 + 2))}

# test_counts REPORT [GTEST_REPORTS PROGRAM...]: "RUN PASSED" from ctest's JUnit report
# (--output-junit): the tests that ctest ran or tried to run (all but the disabled ones, as its
# closing line counts them) and those of them that passed (neither failed nor skipped nor not
# found). Each PROGRAM is a test that runs a test program's cases in one process under Wine
# (label gtest-program, cmake/TorvaneTest.cmake), GoogleTest's report of them in
# GTEST_REPORTS/PROGRAM.xml: it counts as the cases that its report says ran (not the disabled
# ones), and those of them that passed; one that ctest ran without a report fails the count.
test_counts() {
  python3 - "$@" <<'PYTHON'
import os
import sys
import xml.etree.ElementTree as ET

def cases(report):
    try:
        return list(ET.parse(report).getroot().iter("testcase"))
    except (OSError, ET.ParseError) as error:
        sys.exit("test-all: cannot read the test report %s: %s" % (report, error))

programs = set(sys.argv[3:])
run = passed = 0
for case in cases(sys.argv[1]):
    status = case.get("status")
    if status == "disabled":
        continue
    if case.get("name") in programs:
        # GoogleTest's status of a case: "run" (its result completed, skipped or suppressed)
        # or "notrun" (disabled).
        ran = [c for c in cases(os.path.join(sys.argv[2], case.get("name") + ".xml"))
               if c.get("status") == "run"]
        run += len(ran)
        passed += sum(1 for c in ran if c.get("result", "completed") == "completed" and
                      c.find("failure") is None and c.find("skipped") is None)
        continue
    run += 1
    passed += status == "run"
print(run, passed)
PYTHON
}

# test_names BUILD LABEL: the names of the tests with LABEL that the build registered, one a
# line (not the fixtures that ctest -L adds to them).
test_names() {
  ctest --test-dir "$1" --show-only=json-v1 -L "$2" | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    labels = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
    if labels and sys.argv[1] in labels[0]:
        print(test["name"])
' "$2"
}

# registered_tests BUILD LABEL: the count of the tests with LABEL that the build registered.
registered_tests() {
  ctest --test-dir "$1" --show-only=json-v1 -L "$2" |
    python3 -c 'import json, sys; print(len(json.load(sys.stdin)["tests"]))'
}

# linux PRESET: configures, builds and tests that Linux preset; its result is the count of
# tests that ctest ran, from its closing line, and of them the fuzz targets' short runs (label
# fuzz) where the preset has them (linux-asan). The preset linux builds the oracle of the random
# trees (bin/tree_soak) first and says so (test-all.oracle), so that the Windows phases can
# start their random trees while it builds the rest and tests.
linux() {
  if [ "$1" = linux ]; then
    cmake --preset linux
    cmake --build --preset linux --target tree_soak
    touch build/linux/test-all.oracle
  fi
  cmake --workflow --preset "$1"
  local ran fuzz
  ran=$(sed -n 's/^[0-9]*% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' \
    "build/$1/test-all.log" | tail -n 1)
  fuzz=$(registered_tests "build/$1" fuzz)
  if [ "$fuzz" -gt 0 ]; then
    echo "$ran tests: $((ran - fuzz)) tests and $fuzz fuzz short runs" >"build/$1/test-all.result"
  else
    echo "$ran tests" >"build/$1/test-all.result"
  fi
}

# wait_for_oracle: waits until the phase linux has built build/linux/bin/tree_soak; fails when
# that phase ended without it.
wait_for_oracle() {
  until [ -f build/linux/test-all.oracle ]; do
    if [ -f build/linux/test-all.status ] && [ ! -f build/linux/test-all.oracle ]; then
      echo "test-all: phase linux ended without the oracle of the random trees" \
        "(build/linux/bin/tree_soak), which this one needs" >&2
      return 1
    fi
    sleep 1
  done
}

# make_own_prefix WIDTH NAME: makes the prefix build/WIDTH/wine/NAME/wineprefix of WIDTH, unless
# it is there, as a copy of the build tree's own, made already (a copy costs half of what
# Wine's making one costs: its registry names no folder of the prefix, its drive links are
# relative, and its Wine server, keyed by the prefix's folder, is one of its own; copied under
# another name first, so that an interrupted copy is never taken for a prefix); has
# scripts/wine-prefix.sh write its font lists for this locale (and drop the copied record of
# the code page that they were written for); and waits until the Wine server that this started
# has ended, so that wine_own_prefix starts one of its own, with the background processes.
make_own_prefix() {
  local prefix="build/$1/wine/$2/wineprefix"
  if [ ! -d "$prefix" ]; then
    mkdir -p "build/$1/wine/$2"
    rm -rf "$prefix.copy"
    cp -a --reflink=auto "build/$1/wineprefix" "$prefix.copy"
    mv "$prefix.copy" "$prefix"
  fi
  wine_env "build/$1/wine/$2" "$1"
  scripts/wine-prefix.sh "build/$1/wine/$2" "$1" >/dev/null
  wineserver -w
}

# wine_own_prefix WIDTH NAME [CPU]: makes the prefix build/WIDTH/wine/NAME/wineprefix of
# WIDTH if needed and keeps a Wine server running for it, with its background processes, on
# CPU when given (as the build tree's own, see windows); the server is stopped when the
# calling (sub)shell exits. Exports TORVANE_WINEPREFIX, so that the build tree's wine-run.sh,
# wine-gui.sh and wine-desktop.sh run in that prefix.
wine_own_prefix() {
  wine_env "build/$1/wine/$2" "$1"
  wine_server_start "${3:-}"
  wine_prefix "${3:-}"
  export TORVANE_WINEPREFIX=$WINEPREFIX
}

# soaks WIDTH: random trees of Windows names against the oracle of the Linux runs in each ANSI
# code page the name tests use (a fixed set of seeds; scripts/soak --wine runs more), on a
# prefix of their own: runs in other code pages on one prefix can leave its font lists wrong for
# the GUI tests (scripts/wine-prefix.sh), and a Wine server of their own leaves the tests'
# server to the tests. The four code pages run side by side, each into a log of its own, while
# the prefix's default desktop is held open (wine-desktop.sh): a process that makes its first
# window while the desktop's explorer is starting gets no window driver, and four runs start
# at once.
soaks() {
  local width=$1 build="build/$1" pair failed=0
  local pids=()
  wine_own_prefix "$width" soak
  wait_for_oracle
  "$build/wine-desktop.sh" hold soak
  for pair in "C.UTF-8 CP1252" "ja_JP.UTF-8 CP932" "zh_CN.UTF-8 CP936" "zh_TW.UTF-8 CP950"; do
    # shellcheck disable=SC2086 # the pair is a locale and a code page
    build/linux/bin/tree_soak 15 --wine "$PWD/$build/wine-run.sh" "$PWD/$build/bin/hostsim.exe" \
      $pair >"$build/soak-${pair#* }.log" 2>&1 &
    pids+=($!)
  done
  for pair in "${pids[@]}"; do wait "$pair" || failed=1; done
  "$build/wine-desktop.sh" release soak || failed=1
  cat "$build"/soak-CP*.log
  [ "$failed" -eq 0 ] || { echo "test-all: the $width random trees of Windows names failed" >&2; return 1; }
}

# gui_tests WIDTH NAME CPU DISPLAY CTEST_OPTION...: runs the GUI tests that the options choose,
# one at a time, on the prefix build/WIDTH/wine/NAME of their own, their report in
# build/WIDTH/gui-tests-NAME.xml. Each is a program and its explorer desktop talking to the
# Wine server and the X server: kept on one processor with the two servers, each of those round
# trips costs a tenth of what it costs across processors. The prefix's font lists are made for
# this locale (scripts/wine-prefix.sh) before they start, and only GUI tests, in this locale, run
# on it. xvfb-run starts Xvfb on a free display from DISPLAY on, runs them there (each on a
# desktop of Wine's explorer) and stops the server afterwards; each run looks for a free display
# from numbers of its own, so that two runs do not take the same one at once.
gui_tests() {
  local width=$1 name=$2 cpu=$3 display=$4
  shift 4
  wine_own_prefix "$width" "$name" "$cpu"
  taskset -c "$cpu" xvfb-run -a -n "$display" -s "-screen 0 1024x768x24 -nolisten tcp" \
    ctest --preset "$width" "$@" --output-junit "$PWD/build/$width/gui-tests-$name.xml"
}

# windows WIDTH CPU DISPLAY CPU2 DISPLAY2 (WIDTH win32 or win64): builds that Windows build and
# runs its suites under Wine, side by side once it is built: the tests (but the GUI tests); the
# random trees of Windows names (soaks, once the phase linux has built their oracle); and the GUI
# tests in two runs of one test at a time, Gui.LargeLogInOneCall (label gui-long, about as long
# as the others together) on CPU2 and an X server from DISPLAY2 on, the others on CPU and an X
# server from DISPLAY on; then makes its install package and checks it as a user unpacks it,
# tried under Wine, and that the check refuses the package with a debug section put back into
# its DLL. Its result says what ran and where the package is. The package check keeps to CPU.
#
# One Wine server kept running for the build tree's prefix makes each test start fast. The
# prefix is made first, its background processes started with their output closed, and the
# fonts put in its Fonts folder (scripts/wine-prefix.sh). Each width has a prefix of its own,
# in its build folder, made at that width: Wine would make a 64-bit prefix unless told
# otherwise; the random trees and the two GUI runs each have another one beside it
# (build/WIDTH/wine/NAME, a copy of it made while the build runs), with a server of its own. A
# server that was running already for a prefix (a run-gui.sh or a soak on the same prefix)
# serves this run too and is left alone; one that this phase started is stopped at its end.
windows() {
  local width=$1 cpu=$2 display=$3 cpu2=$4 display2=$5 build="build/$1" status=0 soaks=0 gui=0
  local counts total registered passed=0 report soak_pid gui_pid long_pid name
  local prefixes=() programs=()
  cmake --preset "$width"
  wine_env "$build" "$width"
  # A new prefix is made by a Wine server that ends when it is made, which writes the prefix's
  # registry into its files then: a server kept running writes it only now and then, and a copy
  # taken before that held a registry of 19 KB instead of 1.6 MB (the GUI tests failed on it:
  # no screenshot could be written, a folder chooser did not start on drive C).
  if [ ! -d "$WINEPREFIX" ]; then
    wine_prefix
    wineserver -w
  fi
  wine_server_start
  wine_prefix
  # The other prefixes are made while the build runs, copies of this one.
  for name in soak gui gui-long; do
    (make_own_prefix "$width" "$name") &
    prefixes+=($!)
  done
  cmake --build --preset "$width"
  touch "$build/test-all.built" # for the reproducibility check (reproducible)
  for name in "${prefixes[@]}"; do wait "$name"; done
  rm -f "$build/tests.xml" "$build"/gui-tests-*.xml "$build"/soak-CP*.log
  rm -rf "$build/gtest-reports"

  (soaks "$width") >"$build/soaks.log" 2>&1 &
  soak_pid=$!
  (gui_tests "$width" gui "$cpu" "$display" -L gui -LE gui-long) >"$build/gui-tests.log" 2>&1 &
  gui_pid=$!
  (gui_tests "$width" gui-long "$cpu2" "$display2" -L gui-long) >"$build/gui-long-tests.log" 2>&1 &
  long_pid=$!
  # The tests run several at a time, on any processor: they are many short processes.
  ctest --preset "$width" -LE gui --output-junit "$PWD/$build/tests.xml" 2>&1 |
    tee "$build/tests.log" || status=$?
  wait "$soak_pid" || soaks=1
  wait "$gui_pid" || gui=1
  wait "$long_pid" || gui=1
  cat "$build/soaks.log" "$build/gui-tests.log" "$build/gui-long-tests.log"

  [ "$status" -eq 0 ] || { echo "test-all: the $width tests failed" >&2; exit 1; }
  mapfile -t programs < <(test_names "$build" gtest-program)
  counts=$(test_counts "$build/tests.xml" "$build/gtest-reports" "${programs[@]}")
  total=${counts% *}
  [ "$soaks" -eq 0 ] || { echo "test-all: the $width random trees of Windows names failed" >&2; exit 1; }
  # Every registered GUI test must have run and passed: one that was skipped (no display) or
  # never started fails as a failed one.
  registered=$(registered_tests "$build" gui)
  for report in "$build/gui-tests-gui.xml" "$build/gui-tests-gui-long.xml"; do
    counts=$(test_counts "$report") || { gui=1; continue; }
    passed=$((passed + ${counts#* }))
  done
  echo "GUI tests run ($width): $passed passed of $registered"
  if [ "$gui" -ne 0 ] || [ "$registered" -eq 0 ] || [ "$passed" -ne "$registered" ]; then
    echo "test-all: the $width GUI tests failed" >&2
    exit 1
  fi

  cpack --preset "$width"
  local package
  package=$build/$(cat "$build/package-file.txt") # the zip's name, which the build wrote
  taskset -c "$cpu" scripts/check-package.sh "$package" "$build/wine-run.sh"
  taskset -c "$cpu" tests/check_package_test.sh "$package"
  echo "$total tests and $registered GUI tests; package $package" >"$build/test-all.result"
}

# wait_for_build WIDTH: waits until the phase WIDTH has built build/WIDTH (test-all.built); fails
# when that phase ended without it.
wait_for_build() {
  until [ -f "build/$1/test-all.built" ]; do
    if [ -f "build/$1/test-all.status" ] && [ ! -f "build/$1/test-all.built" ]; then
      echo "test-all: phase $1 ended without its build, which this one compares" >&2
      return 1
    fi
    sleep 1
  done
}

# reproducible: torvane.dll of both widths built twice, Release and Debug, from two copies of the
# sources (scripts/check-reproducible.sh). The Debug builds first; then each Release build made
# in a copy is compared with the one of the Windows phase of its width, made from this checkout,
# once that is built: the DLL is the same with the tests, and one build fewer a width.
reproducible() {
  scripts/check-reproducible.sh Debug
  wait_for_build win32
  wait_for_build win64
  scripts/check-reproducible.sh --built win32 build/win32 --built win64 build/win64 Release
  echo "torvane.dll of both widths, Release and Debug, built twice: the same bytes" \
    >build/reproducible/test-all.result
}

# phase [--later] NAME COMMAND...: runs the command in the background, its output into the
# phase's log, and writes its exit status and its time in seconds beside the log when it ends,
# and the processor time of its processes (user and system seconds, from the shell's `times`;
# the Wine servers, which leave their parent, not counted) in test-all.cpu.
# A phase run --later yields the processors to the others (nice 10): the Windows phases build
# first, and their Wine tests, which mostly wait on their servers, leave the processors to the
# builds that nothing else waits for.
phases=()
phase() {
  local later=0 name
  if [ "$1" = --later ]; then
    later=1
    shift
  fi
  name=$1
  shift
  mkdir -p "build/$name"
  rm -f "build/$name"/test-all.*
  (
    start=$SECONDS
    status=0
    export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
    if [ "$later" -eq 1 ]; then
      renice -n 10 -p "$BASHPID" >/dev/null
      CMAKE_BUILD_PARALLEL_LEVEL=$later_jobs
    fi
    # Waited for, not tested: a command whose status is tested would run without set -e.
    ("$@") >"build/$name/test-all.log" 2>&1 &
    wait $! || status=$?
    echo $((SECONDS - start)) >"build/$name/test-all.seconds"
    # (times itself in this shell: in a pipeline's subshell it would count no children.)
    times >"build/$name/test-all.cpu"
    sed -i -n '2s/^\([0-9]*\)m\([0-9.]*\)s \([0-9]*\)m\([0-9.]*\)s$/\1 \2 \3 \4/p' \
      "build/$name/test-all.cpu"
    awk '{ printf "%.1f s user, %.1f s system\n", $1 * 60 + $2, $3 * 60 + $4 }' \
      "build/$name/test-all.cpu" >"build/$name/test-all.cpu.new"
    mv "build/$name/test-all.cpu.new" "build/$name/test-all.cpu"
    echo "$status" >"build/$name/test-all.status"
  ) &
  phases+=("$name")
  echo "test-all: phase $name started, its log in build/$name/test-all.log"
}

# Each of the four GUI runs (two a width) keeps to a processor of its own when there are four:
# the last four that the run may use, the first two of them for the runs of most tests, which
# also check the packages; with fewer, they share them in turn.
gui_cpu() { echo "${cpus[${#cpus[@]} - 1 - $1 % ${#cpus[@]}]}"; }
phase linux linux linux
phase win32 windows win32 "$(gui_cpu 0)" 140 "$(gui_cpu 2)" 155
phase win64 windows win64 "$(gui_cpu 1)" 170 "$(gui_cpu 3)" 185
phase --later linux-asan linux linux-asan
phase --later reproducible reproducible
wait

failed=()
echo
echo "test-all: summary"
for name in "${phases[@]}"; do
  status=$(cat "build/$name/test-all.status")
  seconds=$(cat "build/$name/test-all.seconds")
  if [ "$status" = 0 ]; then
    printf '  %-13s passed  %4d s  %s\n' "$name" "$seconds" "$(cat "build/$name/test-all.result")"
  else
    printf '  %-13s FAILED  %4d s  (exit status %s), its log: build/%s/test-all.log\n' \
      "$name" "$seconds" "$status" "$name"
    failed+=("$name")
  fi
done
for name in "${failed[@]}"; do
  echo
  echo "==== test-all: the log of the failed phase $name (build/$name/test-all.log) ===="
  cat "build/$name/test-all.log"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-all: failed: ${failed[*]}" >&2
  exit 1
fi
echo "test-all: tests run: win32 $(cut -d';' -f1 build/win32/test-all.result);" \
  "win64 $(cut -d';' -f1 build/win64/test-all.result)"
echo "test-all: all suites passed; the install packages are" \
  "$(sed 's/.*; package //' build/win32/test-all.result) and" \
  "$(sed 's/.*; package //' build/win64/test-all.result)"
