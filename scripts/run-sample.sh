#!/usr/bin/env bash
# Builds torvane and hostsim (Linux, release) and converts a freshly written sample tree
# with the real module, recursing into subfolders and saving the log beside the tree.
# First it shows the Utilities menu with the module's command in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh release
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
samples="$PWD/build/samples"
rm -rf "$samples"
echo "The host's Utilities menu once the module is loaded:" >&2
build/linux-release/bin/hostsim menu
build/linux-release/bin/hostsim make-samples "$samples"
build/linux-release/bin/hostsim convert "$samples" --recurse --save-log "$PWD/build/samples.log"
echo "The log was saved to build/samples.log; the MIF files are beside their documents in $samples." >&2
