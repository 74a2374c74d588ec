#!/bin/sh
# fuzz/run-target.sh [--fresh] BINARY FUZZ_DIR NAME WORK_DIR SECONDS: one libFuzzer run of a
# target. It first runs every seed (FUZZ_DIR/corpus/NAME) and every input that once failed
# (FUZZ_DIR/regressions/NAME), then new inputs for SECONDS seconds. New inputs that reach
# new code go to WORK_DIR/corpus, never into the repository (--fresh empties it first); an
# input that fails is written into WORK_DIR and the run exits nonzero.
set -eu
fresh=0
if [ "${1:-}" = --fresh ]; then
    fresh=1
    shift
fi
binary=${1:?usage: run-target.sh [--fresh] BINARY FUZZ_DIR NAME WORK_DIR SECONDS}
fuzz_dir=${2:?}
name=${3:?}
work=${4:?}
seconds=${5:?}

[ "$fresh" -eq 0 ] || rm -rf "$work/corpus"
mkdir -p "$work/corpus"
set -- "$work/corpus" "$fuzz_dir/corpus/$name"
[ ! -d "$fuzz_dir/regressions/$name" ] || set -- "$@" "$fuzz_dir/regressions/$name"

echo "fuzz $name: $seconds s" >&2
exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/" "$@"
