#!/usr/bin/env bash
# Builds torvane and hostsim (Linux, release) and converts a freshly written sample tree
# with the real module, recursing into subfolders and saving the log beside the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh linux
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
samples="$PWD/build/samples"
rm -rf "$samples"
build/linux-release/bin/hostsim make-samples "$samples"
build/linux-release/bin/hostsim convert "$samples" --recurse --save-log "$PWD/build/samples.log"
echo "The log was saved to build/samples.log; the MIF files are beside their documents in $samples." >&2
