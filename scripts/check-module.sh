#!/bin/sh
# scripts/check-module.sh BIN_DIR [MACHINE]: checks the built module with binutils,
# independently of the test suites: a DLL for MACHINE (i386, the default, or x86-64), exactly
# the four entry points exported (undecorated on Windows), imports only from KERNEL32, USER32
# and msvcrt (DLLs that Windows loads from its own folder, never from beside the host), the
# resources in the DLL's resource directory, and no runtime DLLs in any Windows program, each
# of them for MACHINE too.
set -u

bin=${1:?usage: check-module.sh BIN_DIR [i386|x86-64]}
machine=${2:-i386}
case $machine in
i386) objdump=${OBJDUMP:-i686-w64-mingw32-objdump} ;;
x86-64) objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump} ;;
*) echo "check-module: unknown machine $machine (i386 or x86-64)" >&2; exit 2 ;;
esac
failures=0
fail() {
    echo "check-module: $*" >&2
    failures=$((failures + 1))
}

expected_exports='F_ApiClientInit
F_ApiCommand
F_ApiDialogEvent
F_ApiInitialize'

# check_exports FILE NAMES: compares the names, one a line, with the four entry points.
check_exports() {
    got=$(printf '%s\n' "$2" | sed '/^$/d' | LC_ALL=C sort)
    if [ "$got" != "$expected_exports" ]; then
        fail "$1 exports" $got "instead of exactly" $expected_exports
    fi
}

if [ -f "$bin/torvane.dll" ]; then
    dump=$("$objdump" -p "$bin/torvane.dll") || { fail "$objdump cannot read torvane.dll"; dump=; }

    # "torvane.dll:     file format pei-x86-64": the image's machine.
    format=$(printf '%s\n' "$dump" | sed -n 's/^.*file format[[:space:]]*//p' | head -n 1)
    [ "$format" = "pei-$machine" ] ||
        fail "torvane.dll is of the format '$format', not pei-$machine"

    # The names of the export table: "[   0] F_ApiClientInit" lines after its heading.
    exports=$(printf '%s\n' "$dump" |
        sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
    check_exports torvane.dll "$exports"

    imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
    [ -n "$imports" ] || fail "torvane.dll shows no imports"
    for dll in $imports; do
        case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | user32.dll | msvcrt.dll) ;;
        *) fail "torvane.dll imports from $dll" ;;
        esac
    done

    # The resource directory as objdump prints it: a type entry, indented three spaces after
    # its offset, then its name entries, five spaces; listed as "TYPE NAME" with ids in decimal.
    resources=$(printf '%s\n' "$dump" | awk '
        function hex(text,   n, i) {
            sub(/^0x/, "", text); sub(/,$/, "", text); n = 0
            for (i = 1; i <= length(text); i++)
                n = n * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
            return n
        }
        /^The \.rsrc Resource Directory section/ { inside = 1; next }
        !inside { next }
        /^[0-9a-f]+   Entry: ID: / { type = hex($4); next }
        /^[0-9a-f]+     Entry: ID: / { print type " #" hex($4); next }
        /^[0-9a-f]+     Entry: name: / {
            name = $0; sub(/.*\]: /, "", name); sub(/, Value: .*/, "", name); print type " " name
        }' | LC_ALL=C sort)
    expected_resources=$(printf '%s\n' "16 #1" "5 CHOOSE" "5 RESULTS" "500 CHOOSE" "500 RESULTS" |
        LC_ALL=C sort)
    if [ "$resources" != "$expected_resources" ]; then
        fail "torvane.dll resources" $resources "instead of" $expected_resources
    fi

    found=0
    for program in "$bin"/*.exe "$bin"/*.dll; do
        [ -f "$program" ] || continue
        found=$((found + 1))
        programDump=$("$objdump" -p "$program")
        runtimes=$(printf '%s\n' "$programDump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' |
            grep -i -E '^(libwinpthread|libstdc\+\+|libgcc)')
        [ -z "$runtimes" ] || fail "$(basename "$program") imports" $runtimes
        printf '%s\n' "$programDump" | grep -q "file format pei-$machine\$" ||
            fail "$(basename "$program") is not a pei-$machine image"
    done
    echo "check-module: torvane.dll ($machine) checked, and $found programs for runtime DLLs"
elif [ -f "$bin/libtorvane.so" ]; then
    nm=${NM:-nm}
    names=$("$nm" -D --defined-only "$bin/libtorvane.so") || { fail "$nm cannot read libtorvane.so"; names=; }
    names=$(printf '%s\n' "$names" | awk 'NF >= 3 { print $3 } NF == 2 { print $2 }')
    undefined=$("$nm" -D --undefined-only "$bin/libtorvane.so" | awk '{ print $NF }') || undefined=
    # A sanitized build's module (it calls into the sanitizers' runtimes) also defines the
    # sanitizers' own names, which are left out, and only those: their interface and data
    # (__asan_*, __ubsan_*, __sanitizer_*, __odr_asan_gen_*, __sancov_*), the bounds of their
    # sections (__start_/__stop_ of asan_globals and of libFuzzer's coverage, __sancov_cntrs and
    # __sancov_pcs) and, where clang's check of indirect calls (-fsanitize=function) is in, the
    # type information of function types (_ZTIF*, _ZTSF*) that it puts before every function.
    sanitized=
    if printf '%s\n' "$undefined" | grep -q -E '^__(asan|ubsan)_'; then
        sanitized=" (sanitized: the sanitizers' names left out)"
        names=$(printf '%s\n' "$names" | grep -v -E \
            '^(__(asan|ubsan|sanitizer|odr_asan_gen|sancov)_|__(start|stop)_(asan_globals|__sancov_(cntrs|pcs))$)')
        if printf '%s\n' "$undefined" | grep -q '^__ubsan_handle_function_type_mismatch'; then
            names=$(printf '%s\n' "$names" | grep -v -E '^_ZT[IS]F')
        fi
    fi
    check_exports libtorvane.so "$names"
    echo "check-module: libtorvane.so checked$sanitized"
else
    fail "no torvane.dll or libtorvane.so in $bin"
fi

[ "$failures" -eq 0 ] || { echo "check-module: $failures problem(s)" >&2; exit 1; }
echo "check-module: all checks passed"
