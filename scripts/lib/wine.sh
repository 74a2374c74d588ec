# shellcheck shell=bash
# scripts/lib/wine.sh, sourced by the scripts that run a Windows build under Wine: one Wine
# environment for every script, the prefix of the build tree, the prefix's Wine server started
# unless one runs and stopped at exit only when the script started it, the Wine loader, and
# the list of cleanups that the script's exit runs.

# wine ARGS: the Wine launcher without address randomization, which every process that Wine
# starts from it inherits (see cmake/wine-run.sh.in: Debian's Wine has no preloader, and a
# 64-bit process whose randomized heap took the address of Wine's shared user data died before
# it ran, about one start in a thousand).
# Where the system refuses the change (a container's filter may), Wine runs as it is;
# wine_norandom holds the prefix for other commands that start Wine programs.
wine_norandom=()
if setarch -R true 2>/dev/null; then wine_norandom=(setarch -R); fi
wine() {
  if [ ${#wine_norandom[@]} -gt 0 ]; then setarch -R wine "$@"; else command wine "$@"; fi
}

# ---- cleanups at exit ---------------------------------------------------------------------

# at_exit COMMAND: runs COMMAND (a shell string) when the shell exits, after every command
# registered later: cleanups run last in, first out, each whatever the others did. A
# subshell starts a list of its own, so it never runs its parent's cleanups.
wine_cleanups=()
wine_cleanups_of=$BASHPID
at_exit() {
  if [ "$wine_cleanups_of" != "$BASHPID" ]; then
    wine_cleanups=()
    wine_cleanups_of=$BASHPID
  fi
  wine_cleanups+=("$1")
  trap run_at_exit EXIT
}

# run_at_exit: runs the registered cleanups, newest first; the exit status stays the script's.
run_at_exit() {
  local status=$? i
  for ((i = ${#wine_cleanups[@]} - 1; i >= 0; i--)); do
    eval "${wine_cleanups[i]}" || true
  done
  wine_cleanups=()
  return "$status"
}

# ---- the environment ----------------------------------------------------------------------

# wine_env BUILD WIDTH [DEBUG]: exports the Wine environment for the build tree BUILD of WIDTH
# (win32 or win64): its own prefix BUILD/wineprefix, never the user's, made at that width
# (Wine makes a 64-bit prefix unless told otherwise); Wine's debug channels DEBUG (default
# -all); and no Mono or Gecko, which Wine would offer to install when it makes the prefix.
# Sets wine_build to BUILD as an absolute path.
wine_env() {
  case ${2:-} in
  win32 | win64) ;;
  *) echo "wine.sh: the width '${2:-}' is neither win32 nor win64" >&2; return 2 ;;
  esac
  mkdir -p "$1"
  wine_build=$(cd "$1" && pwd)
  export WINEPREFIX="$wine_build/wineprefix" WINEARCH=$2 WINEDEBUG=${3:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# wine_prefix [CPU]: makes the prefix of wine_env's build tree and starts its background
# processes, on CPU when given (scripts/wine-prefix.sh).
wine_prefix() {
  local pin=()
  [ -z "${1:-}" ] || pin=(taskset -c "$1")
  "${pin[@]}" "$(dirname "${BASH_SOURCE[0]}")/../wine-prefix.sh" "$wine_build" "$WINEARCH" >/dev/null
}

# wine_loader WIDTH: prints the path of the Wine loader program of WIDTH (wine for win32,
# wine64 for win64) as an executable file, not a launcher script: the one beside the Wine
# server that PATH finds (Debian keeps both in /usr/lib/wine/, with launchers in /usr/bin/),
# or else the one PATH finds. Fails saying so when there is none.
wine_loader() {
  local name=wine path server
  [ "${1:-}" != win64 ] || name=wine64
  server=$(command -v wineserver || true)
  for path in ${server:+"$(dirname "$(readlink -f "$server")")/$name"} "$(command -v "$name" || true)"; do
    path=$(readlink -f "$path" 2>/dev/null || true)
    if [ -x "$path" ] && [ "$(head -c 4 "$path" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      echo "$path"
      return 0
    fi
  done
  echo "wine.sh: no Wine loader $name beside ${server:-wineserver} or on PATH" >&2
  return 1
}

# ---- the prefix's Wine server -------------------------------------------------------------

# wine_server_pids: the ids of the Wine servers running for this prefix.
wine_server_pids() {
  local pid
  for pid in $(pgrep -x 'wineserver(32|64)?' || true); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
    fi
  done
}

# wine_server_start [CPU]: keeps a Wine server running for the prefix, so that each program
# starts fast: starts one (on CPU when given) unless one runs already, which then serves this
# script too (moved to CPU with all its threads when given). One that this started is stopped
# at exit (wine_server_stop); wine_server_started says whether this started it.
wine_server_start() {
  local pin=() pid
  [ -z "${1:-}" ] || pin=(taskset -c "$1")
  mkdir -p "$WINEPREFIX"
  if WINEDEBUG=-all "${pin[@]}" wineserver -p 2>/dev/null; then # fails when one runs already
    wine_server_started=1
    at_exit wine_server_stop
  else
    wine_server_started=0
    if [ -n "${1:-}" ]; then
      for pid in $(wine_server_pids); do taskset -a -p -c "$1" "$pid" >/dev/null; done
    fi
  fi
}

# wine_server_stop: stops the prefix's server when this script started it.
wine_server_stop() {
  [ "${wine_server_started:-0}" -eq 1 ] || return 0
  wine_server_started=0
  wineserver -k 2>/dev/null || true
}
