#!/bin/sh
# tests/check_package_test.sh ZIP: scripts/check-package.sh must refuse a package like ZIP
# whose torvane.dll carries a debug section, its checksums made right so that nothing else
# is wrong with it. ZIP itself passes the check (scripts/test-all.sh checks it first).
set -eu
zip=$(cd "$(dirname "${1:?usage: check_package_test.sh ZIP}")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
top=$(basename "$zip" .zip)
case $top in
*-win32) objcopy=i686-w64-mingw32-objcopy ;;
*-win64) objcopy=x86_64-w64-mingw32-objcopy ;;
*) echo "check_package_test: $zip is named for neither width" >&2; exit 2 ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bad"
(cd "$work/bad" && cmake -E tar xf "$zip")
folder="$work/bad/$top"
printf 'debug information' >"$work/section"
# (objcopy says that the new section lies below the image base: true, and of no matter here.)
"$objcopy" --add-section .debug_info="$work/section" \
    --set-section-flags .debug_info=readonly,debug "$folder/torvane.dll" "$work/torvane.dll" \
    2>"$work/objcopy.err" || { cat "$work/objcopy.err" >&2; exit 1; }
mv "$work/torvane.dll" "$folder/torvane.dll"
(cd "$folder" && for name in torvane.dll hostsim.exe INSTALL.txt LICENSE.txt; do
    printf '%s  %s\r\n' "$(sha256sum "$name" | cut -d' ' -f1)" "$name"
done >SHA256SUMS.txt)
(cd "$work/bad" && cmake -E tar cf "$work/$top.zip" --format=zip "$top")
if sh "$here/scripts/check-package.sh" "$work/$top.zip" >"$work/out" 2>&1; then
    echo "check_package_test: check-package.sh passed a DLL with a debug section" >&2
    exit 1
fi
if ! grep -q 'torvane.dll carries debug sections: .debug_info' "$work/out" ||
    [ "$(grep -c '^check-package: ' "$work/out")" -ne 2 ]; then
    echo "check_package_test: check-package.sh refused the package, but not for its debug section:" >&2
    cat "$work/out" >&2
    exit 1
fi
echo "check_package_test: check-package.sh refuses a DLL with a debug section, as it must"
