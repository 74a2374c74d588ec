#!/usr/bin/env bash
# Checks that no source file includes upwards: every folder (a room) may include only its own
# headers and those of the rooms below it, as docs/architecture.md draws them; the module's
# names for its user (its dialogs and items, its log lines) are for the module and for
# hostsim's torvane room alone. Tests (files ending in _test.cpp, tests/, fuzz/, bench/,
# hostsim/test/) may include anything. Prints each include that breaks the layers and fails
# when there is one.
#
#   scripts/check-layers.sh [ROOT]    ROOT: the tree to check (the repository's by default)
#
# Every form of include is read: "path" (found beside the including file first, as the
# compiler finds it, otherwise from the root), <path> of the tree's own folders (the builds
# put the root on the include path), with blanks around the '#', and #include_next. One that
# names no path (a macro) fails, since its target cannot be checked. Headers are followed:
# a file breaks the layers too when, through headers that it and they may include, it reaches
# one that it may not (the module's names reached through a header of hostsim's torvane room).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

folders=(plugin dialog batch log host hostsim resources)

# room PATH: sets room and layer to the room of a source or header path and its layer
# ("other" and -1 when it is no room); the two programs have layers of their own and share
# the contract at layer 0.
room() {
  case $1 in
    host/host_interface.h | host/host_operations.def | host/host_test_hooks.h | host/kit_faults.def)
      room=contract layer=0 ;;
    # The module's names for its user: its command, dialogs and items, its log lines. The
    # module's rooms use them, and hostsim's torvane room, which knows the module.
    resources/torvane_ui.h | log/log_lines.h) room=names layer=0 ;;
    host/kit/*) room=module/kit layer=1 ;;
    host/*) room=module/host layer=2 ;;
    plugin/* | dialog/* | batch/* | log/*) room=module/plugin layer=3 ;;
    hostsim/hostsim.h) room=hostsim/types layer=0 ;; # the public types, which every room uses
    hostsim/platform/*) room=hostsim/platform layer=1 ;;
    hostsim/formats/*) room=hostsim/formats layer=2 ;;
    hostsim/core/*) room=hostsim/core layer=3 ;;
    hostsim/ops/*) room=hostsim/ops layer=4 ;;
    hostsim/user/*) room=hostsim/user layer=4 ;;
    hostsim/faces/*) room=hostsim/faces layer=4 ;;
    hostsim/torvane/*) room=hostsim/torvane layer=5 ;;
    hostsim/cli/*) room=hostsim/cli layer=7 ;;
    hostsim/*) room=hostsim/host layer=6 ;; # Host, the public face over the rooms
    *) room=other layer=-1 ;;
  esac
}

# breaks FROM TO: sets why to what is wrong with FROM's room including TO, or empty when
# nothing is.
breaks() {
  local from_room from_layer
  room "$1"
  from_room=$room from_layer=$layer
  room "$2"
  why=""
  if [ "$layer" -lt 0 ]; then
    why="not a room of either program"
  elif [ "$room" = "$from_room" ] || [ "$room" = contract ]; then
    :
  elif [ "$room" = names ]; then
    case $from_room in
      module/* | hostsim/torvane | names) ;;
      *) why="the module's names, which only the module and hostsim/torvane know" ;;
    esac
  elif [ "${room%%/*}" != "${from_room%%/*}" ]; then
    why="the other program's $room"
  elif [ "$layer" -ge "$from_layer" ]; then
    why="$room is not below $from_room"
  fi
}

# normalize PATH: sets path to PATH without "." and "dir/.." steps.
normalize() {
  local part IFS=/
  local -a kept=()
  set -f
  for part in $1; do
    case $part in
      '' | .) ;;
      ..)
        if [ "${#kept[@]}" -gt 0 ] && [ "${kept[-1]}" != .. ]; then
          unset 'kept[-1]'
        else
          kept+=(..)
        fi ;;
      *) kept+=("$part") ;;
    esac
  done
  set +f
  path="${kept[*]}"
}

present=()
for folder in "${folders[@]}"; do
  [ -d "$folder" ] && present+=("$folder")
done
files=()
if [ "${#present[@]}" -gt 0 ]; then
  mapfile -t files < <(find "${present[@]}" -type f \( -name '*.cpp' -o -name '*.c' -o \
    -name '*.h' -o -name '*.hpp' -o -name '*.inc' -o -name '*.def' -o -name '*.rc' \) -print |
    sort)
fi

# What each file of the tree includes, one a line: the path as resolved, or "?" and the rest
# of the line for an include that names no path. awk gives every include as
# "FILE<tab>FORM<tab>TEXT": FORM q for "TEXT", a for <TEXT>, ? for one that names no path.
declare -A includes=()
checked=0
if [ "${#files[@]}" -gt 0 ]; then
  while IFS=$'\t' read -r file form text; do
    checked=$((checked + 1))
    case $form in
      q)
        if [ -f "${file%/*}/$text" ]; then
          normalize "${file%/*}/$text"
        else
          normalize "$text"
        fi ;;
      a)
        normalize "$text"
        # Angle includes of no folder of the tree are the system's and the libraries'.
        case " ${folders[*]} " in *" ${path%%/*} "*) ;; *) continue ;; esac ;;
      *) path="?$text" ;;
    esac
    includes[$file]+="$path"$'\n'
  done < <(awk '
    { sub(/\r$/, "") }
    /^[[:blank:]]*#[[:blank:]]*include(_next)?([^[:alnum:]_]|$)/ {
      text = $0
      sub(/^[[:blank:]]*#[[:blank:]]*include(_next)?[[:blank:]]*/, "", text)
      if (match(text, /^"[^"]*"/)) print FILENAME "\tq\t" substr(text, 2, RLENGTH - 2)
      else if (match(text, /^<[^>]*>/)) print FILENAME "\ta\t" substr(text, 2, RLENGTH - 2)
      else print FILENAME "\t?\t" text
    }' "${files[@]}")
fi

broken=0
report() {
  echo "check-layers: $1"
  broken=1
}
for file in "${files[@]}"; do
  case $file in
    *_test.cpp | tests/* | fuzz/* | bench/* | hostsim/test/*) continue ;;
  esac
  room "$file"
  [ "$layer" -ge 0 ] || continue
  # Its own includes, then what it reaches through those that it may include, following
  # only includes that their own file may make (a broken one is reported at its file).
  declare -A seen=()
  while IFS= read -r included; do
    case $included in
      '') continue ;;
      \?*)
        report "$file: an include that names no path, which cannot be checked: ${included#?}"
        continue ;;
    esac
    breaks "$file" "$included"
    if [ -n "$why" ]; then
      report "$file includes $included: $why"
      continue
    fi
    [ -z "${seen[$included]:-}" ] || continue
    seen[$included]=1
    pending=("$included")
    while [ "${#pending[@]}" -gt 0 ]; do
      header=${pending[-1]}
      unset 'pending[-1]'
      while IFS= read -r next; do
        # One that names no path is reported at its own file.
        case $next in '' | \?*) continue ;; esac
        [ -z "${seen[$next]:-}" ] || continue
        breaks "$header" "$next"
        [ -z "$why" ] || continue
        seen[$next]=1
        breaks "$file" "$next"
        if [ -n "$why" ]; then
          report "$file reaches $next through $included: $why"
        else
          pending+=("$next")
        fi
      done <<<"${includes[$header]:-}"
    done
  done <<<"${includes[$file]:-}"
  unset seen
done

if [ "$checked" -eq 0 ]; then
  echo "check-layers: no includes found" >&2
  exit 1
fi
if [ "$broken" -ne 0 ]; then
  exit 1
fi
echo "check-layers: $checked includes, none upwards"
