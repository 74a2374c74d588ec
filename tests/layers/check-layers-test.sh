#!/usr/bin/env bash
# Shows that scripts/check-layers.sh can fail: must-fail/ is a small tree in which each file
# breaks the layers in one way (an include of each form it reads, one through a header) or,
# for fine.cpp and the headers, keeps them. The check must fail on it and name exactly the
# includes of expected.txt, no more and no fewer.
set -uo pipefail
here=$(dirname "$0")
out=$(bash "$here/../../scripts/check-layers.sh" "$here/must-fail")
status=$?
if [ "$status" -ne 1 ]; then
  printf '%s\n' "$out"
  echo "check-layers-test: check-layers.sh ended with status $status on must-fail/, not 1" >&2
  exit 1
fi
if ! diff <(LC_ALL=C sort "$here/expected.txt") <(printf '%s\n' "$out" | LC_ALL=C sort); then
  echo "check-layers-test: check-layers.sh named other includes than expected.txt" \
    "(< expected, > named)" >&2
  exit 1
fi
echo "check-layers-test: check-layers.sh fails on must-fail/," \
  "naming its $(wc -l <"$here/expected.txt") includes"
