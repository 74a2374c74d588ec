#!/bin/sh
# scripts/check-package.sh ZIP [WINE_RUNNER]: checks the install package as a user gets it.
# Unpacks ZIP with CMake's own archive reader (no zip program needed) and checks that it holds
# exactly the expected files in one folder named like the zip, that its SHA-256 list is right,
# and the DLL with binutils (scripts/check-module.sh: the machine that the zip's name gives,
# i386 for -win32.zip and x86-64 for -win64.zip, for the DLL and hostsim.exe; the four
# exports, imports only KERNEL32, USER32 and msvcrt, the resources present), and that the DLL
# and hostsim.exe are stripped: no debug sections (objdump -h). With WINE_RUNNER
# (a script that runs a Windows program of the package's width, such as build/win32/wine-run.sh
# or build/win64/wine-run.sh), it also runs the unpacked hostsim.exe, which loads the unpacked
# torvane.dll beside it, over a sample tree.
set -u

zip=${1:?usage: check-package.sh ZIP [WINE_RUNNER]}
runner=${2:-}
failures=0
fail() {
    echo "check-package: $*" >&2
    failures=$((failures + 1))
}

[ -f "$zip" ] || { echo "check-package: no package $zip" >&2; exit 1; }
zip=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
if [ -n "$runner" ]; then
    [ -x "$runner" ] || { echo "check-package: cannot run $runner" >&2; exit 1; }
    runner=$(cd "$(dirname "$runner")" && pwd)/$(basename "$runner")
fi
top=$(basename "$zip" .zip)
case $top in
*-win32) machine=i386 objdump=${OBJDUMP:-i686-w64-mingw32-objdump} ;;
*-win64) machine=x86-64 objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump} ;;
*) echo "check-package: $zip is named for neither width (-win32.zip, -win64.zip)" >&2; exit 1 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$work" && cmake -E tar xf "$zip") || { echo "check-package: cannot unpack $zip" >&2; exit 1; }

expected_files="$top/
$top/INSTALL.txt
$top/LICENSE.txt
$top/SHA256SUMS.txt
$top/hostsim.exe
$top/torvane.dll"
files=$(cd "$work" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' |
    LC_ALL=C sort)
if [ "$files" != "$expected_files" ]; then
    fail "the package holds" $files "instead of" $expected_files
fi

folder="$work/$top"
if [ -f "$folder/SHA256SUMS.txt" ]; then
    listed=$(sed 's/\r$//; s/^[0-9a-f]\{64\}  //' "$folder/SHA256SUMS.txt" | LC_ALL=C sort)
    [ "$listed" = "$(printf '%s\n' INSTALL.txt LICENSE.txt hostsim.exe torvane.dll)" ] ||
        fail "SHA256SUMS.txt lists" $listed
    (cd "$folder" && sha256sum --quiet -c SHA256SUMS.txt) || fail "SHA256SUMS.txt does not match"
fi
for text in INSTALL.txt LICENSE.txt SHA256SUMS.txt; do
    [ -f "$folder/$text" ] || continue
    # Every line ends in CR LF, for Windows editors.
    if [ "$(grep -c "$(printf '\r')\$" "$folder/$text")" != "$(wc -l <"$folder/$text")" ]; then
        fail "$text has not Windows line ends throughout"
    fi
done
grep -q "Copyright (c) 2026 the torvane authors" "$folder/LICENSE.txt" 2>/dev/null ||
    fail "LICENSE.txt lacks the copyright line"

sh "$here/check-module.sh" "$folder" "$machine" || fail "the packaged torvane.dll fails check-module.sh"

# Stripped: the debug information stays in the build tree, beside the files that were
# linked (torvane.dll.debug, hostsim.exe.debug), named by their .gnu_debuglink sections.
for binary in torvane.dll hostsim.exe; do
    [ -f "$folder/$binary" ] || continue
    if ! sections=$("$objdump" -h "$folder/$binary" | awk '$1 ~ /^[0-9]+$/ {print $2}'); then
        fail "$objdump cannot read $binary"
        continue
    fi
    debug=$(printf '%s\n' "$sections" | grep -E '^\.z?debug' | tr '\n' ' ')
    [ -z "$debug" ] || fail "$binary carries debug sections: $debug"
done

if [ -n "$runner" ] && [ -f "$folder/hostsim.exe" ]; then
    # Wine reaches the Unix root as drive Z:.
    samples="Z:$(printf '%s' "$work/samples" | tr / '\\')"
    log="Z:$(printf '%s' "$work/samples.log" | tr / '\\')"
    (cd "$folder" && "$runner" ./hostsim.exe make-samples "$samples" >"$work/samples.out" 2>&1) ||
        fail "hostsim.exe make-samples failed:" "$(cat "$work/samples.out")"
    (cd "$folder" && "$runner" ./hostsim.exe convert "$samples" --recurse --save-log "$log" \
        >"$work/convert.out" 2>&1) || fail "hostsim.exe convert failed:" "$(cat "$work/convert.out")"
    mifs=$(find "$work/samples" -name '*.mif' 2>/dev/null | wc -l)
    if [ "$mifs" -gt 1 ] && [ -s "$work/samples.log" ]; then
        echo "check-package: hostsim.exe converted the sample tree with the packaged" \
             "torvane.dll, $mifs MIF files; the log ends: $(tail -n 1 "$work/samples.log")"
    else
        fail "hostsim.exe convert wrote $mifs MIF files and a log of" \
             "$(wc -c <"$work/samples.log" 2>/dev/null || echo no) bytes"
    fi
fi

[ "$failures" -eq 0 ] || { echo "check-package: $failures problem(s) in $zip" >&2; exit 1; }
echo "check-package: $(basename "$zip") checked: all checks passed"
