#!/usr/bin/env bash
# Checks that no source file includes upwards: every folder (a room) may include only its own
# headers and those of the rooms below it, as docs/architecture.md draws them; the module's
# names for its user (its dialogs and items, its log lines) are for the module and for
# hostsim's torvane room alone. Tests (files
# ending in _test.cpp, tests/, fuzz/, bench/, hostsim/test/) may include anything. Prints each
# include that breaks the layers and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# room FILE: the room of a source or header path, and its layer, as "ROOM LAYER"; the two
# programs have layers of their own and share the contract at layer 0.
room() {
  case $1 in
    host/host_interface.h | host/host_operations.def | host/host_test_hooks.h | host/kit_faults.def)
        echo "contract 0" ;;
    # The module's names for its user: its command, dialogs and items, its log lines. The
    # module's rooms use them, and hostsim's torvane room, which knows the module.
    resources/torvane_ui.h | log/log_lines.h) echo "names 0" ;;
    host/kit/*) echo "module/kit 1" ;;
    host/*) echo "module/host 2" ;;
    plugin/* | dialog/* | batch/* | log/*) echo "module/plugin 3" ;;
    hostsim/hostsim.h) echo "hostsim/types 0" ;; # the public types, which every room uses
    hostsim/platform/*) echo "hostsim/platform 1" ;;
    hostsim/formats/*) echo "hostsim/formats 2" ;;
    hostsim/core/*) echo "hostsim/core 3" ;;
    hostsim/ops/*) echo "hostsim/ops 4" ;;
    hostsim/user/*) echo "hostsim/user 4" ;;
    hostsim/faces/*) echo "hostsim/faces 4" ;;
    hostsim/torvane/*) echo "hostsim/torvane 5" ;;
    hostsim/cli/*) echo "hostsim/cli 7" ;;
    hostsim/*) echo "hostsim/host 6" ;; # Host, the public face over the rooms
    *) echo "other -1" ;;
  esac
}

# program ROOM: "module", "hostsim" or "contract".
program() { echo "${1%%/*}"; }

broken=0
checked=0
while IFS= read -r file; do
  case $file in
    *_test.cpp | tests/* | fuzz/* | bench/* | hostsim/test/*) continue ;;
  esac
  read -r from_room from_layer < <(room "$file")
  [ "$from_layer" -ge 0 ] || continue
  while IFS= read -r included; do
    checked=$((checked + 1))
    read -r to_room to_layer < <(room "$included")
    why=""
    if [ "$to_layer" -lt 0 ]; then
      why="not a room of either program"
    elif [ "$to_room" = "$from_room" ] || [ "$to_room" = contract ]; then
      continue
    elif [ "$to_room" = names ] && { [ "$(program "$from_room")" = module ] ||
      [ "$from_room" = hostsim/torvane ] || [ "$from_room" = names ]; }; then
      continue
    elif [ "$(program "$to_room")" != "$(program "$from_room")" ]; then
      why="the other program's $to_room"
    elif [ "$to_layer" -ge "$from_layer" ]; then
      why="$to_room is not below $from_room"
    fi
    if [ -n "$why" ]; then
      echo "check-layers: $file includes $included: $why"
      broken=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find plugin dialog batch log host hostsim resources \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.def' \) -print | sort)

if [ "$checked" -eq 0 ]; then
  echo "check-layers: no includes found" >&2
  exit 1
fi
if [ "$broken" -ne 0 ]; then
  exit 1
fi
echo "check-layers: $checked includes, none upwards"
