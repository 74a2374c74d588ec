#!/usr/bin/env bash
# Windows names under Wine, in the ANSI code pages 1252, 932, 936, 950 and 65001 (UTF-8), each
# set by the locale: no name becomes another path, and every document is counted and converted
# or named. The trees are made here with UTF-8 names, which Wine shows as the characters they
# encode.
#
# usage: wine_names_test.sh WINE_RUN HOSTSIM_EXE SCRATCH [MODULE]
# pipefail: a run's status is hostsim's (a timeout 124, a crash 139), not that of the iconv
# its output goes through.
set -u -o pipefail
wine_run=$1 hostsim=$2 scratch=$3 module=${4:-}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for locale in ja_JP zh_CN zh_TW hi_IN; do
    locale -a | grep -qix "$locale.utf8" ||
        { echo "FAIL: the locale $locale.UTF-8 is missing (scripts/deps.sh all makes it)" >&2; exit 1; }
done

# The helpers shared with the other Wine tree test: winname, doc, snapshot.
source "$(dirname "$0")/wine_test_lib.sh"

# CODEPAGE: iconv's name of that code page.
charset() {
    if [ "$1" = 65001 ]; then echo UTF-8; else echo "CP$1"; fi
}

# CODEPAGE LANG: hostsim's convert of the rest of the arguments in that locale, its results
# text turned from the code page into UTF-8.
convert_in() {
    local codepage=$1 lang=$2
    shift 2
    local options=()
    [ -n "$module" ] && options=(--module "$module")
    LANG=$lang LC_ALL= timeout 120 "$wine_run" "$hostsim" "${options[@]}" convert "$@" \
        2>"$scratch/stderr" | iconv -f "$(charset "$codepage")" -t UTF-8
}

# The same for a script on standard input.
run_in() {
    local codepage=$1 lang=$2
    local options=()
    [ -n "$module" ] && options=(--module "$module")
    LANG=$lang LC_ALL= timeout 120 "$wine_run" "$hostsim" "${options[@]}" run - \
        2>"$scratch/stderr" | iconv -f "$(charset "$codepage")" -t UTF-8
}

# CODEPAGE TEXT: TEXT in that code page as a quoted script text holds it, every byte that is
# not printable ASCII, a backslash or a quote written as \xHH.
script_text() {
    printf '%s' "$2" | iconv -f UTF-8 -t "$(charset "$1")" | od -An -v -tu1 | tr -s ' \n' '\n\n' |
        while read -r byte; do
            [ -n "$byte" ] || continue
            if [ "$byte" -ge 32 ] && [ "$byte" -lt 127 ] && [ "$byte" -ne 92 ] && [ "$byte" -ne 34 ]; then
                printf "\\$(printf '%03o' "$byte")"
            else
                printf '\\x%02x' "$byte"
            fi
        done
}

# "document<TAB>the line after its Converting line", one a line, sorted.
outcomes() {
    awk '/^Converting document / { name = substr($0, 22, length($0) - 22); next }
         name != "" { print name "\t" $0; name = "" }' | sort
}

converted=" (1 body page) converted successfully"
cant_open="Can't open the document"

# ---- code page 1252: best fit never makes a name a path ------------------------------------
# U+FF0F (fullwidth solidus) would be a slash, U+FF3C a backslash, ā an a.
tree=$scratch/fit
doc "$tree/root/victim.fm"
echo "keep me" >"$tree/root/victim.mif"
doc "$tree/root/x/y/z/..／..／..／victim.fm"
before=$(snapshot "$tree")
log=$(convert_in 1252 C.UTF-8 "$(winname "$tree/root/x/y/z")" --overwrite) ||
    fail "best fit, up: status $?: $(cat "$scratch/stderr")"
[ "$(snapshot "$tree")" = "$before" ] || fail "best fit, up: the tree changed:"$'\n'"$log"
[ "$(outcomes <<<"$log")" = "..?..?..?victim.fm"$'\t'"$cant_open" ] ||
    fail "best fit, up: outcomes:"$'\n'"$log"

doc "$tree/top/in/ok.fm"
doc "$tree/top/in/..／..／../lost.fm"
doc "$tree/top/other/o.fm"
before=$(snapshot "$tree")
log=$(convert_in 1252 C.UTF-8 "$(winname "$tree/top/in")" --recurse --overwrite) ||
    fail "best fit, folder: status $?: $(cat "$scratch/stderr")"
[ "$(snapshot "$tree" | grep -v '^./top/in/ok.mif ')" = "$before" ] ||
    fail "best fit, folder: more than ok.mif was written:"$'\n'"$log"
grep -qxF "1 documents found" <<<"$log" || fail "best fit, folder: the count:"$'\n'"$log"
grep -qxF "Can't open folder '$(winname "$tree/top/in" | tr '\\' /)/..?..?..'" <<<"$log" ||
    fail "best fit, folder: no line for the folder:"$'\n'"$log"

# Two names that best fit makes one, a backslash look-alike, and case beyond ASCII: Été.fm's
# MIF file is été.mif, one file on Windows.
tree=$scratch/names
doc "$tree/Māori.fm"
doc "$tree/Maori.fm"
doc "$tree/a＼b.fm"
doc "$tree/Été.fm"
echo "old" >"$tree/été.mif"
log=$(convert_in 1252 C.UTF-8 "$(winname "$tree")" --overwrite) ||
    fail "names: status $?: $(cat "$scratch/stderr")"
want=$(printf '%s\t%s\n' "M?ori.fm" "$cant_open" Maori.fm "Document 'Maori.fm'$converted" \
    "a?b.fm" "$cant_open" "Été.fm" "Document 'Été.fm'$converted" | sort)
[ "$(outcomes <<<"$log")" = "$want" ] || fail "names: outcomes:"$'\n'"$log"
grep -qxF "4 documents found" <<<"$log" || fail "names: the count:"$'\n'"$log"
[ "$(cd "$tree" && ls -- *.mif | sort | tr '\n' ' ')" = "Maori.mif été.mif " ] ||
    fail "names: the MIF files: $(cd "$tree" && ls)"
grep -q "^<MIFFile" "$tree/été.mif" || fail "names: été.mif was not replaced: $(head -c 40 "$tree/été.mif")"

# A folder name ending in a dot or a space is another folder's name for Win32.
tree=$scratch/dots
doc "$tree/dir/a.fm"
doc "$tree/dir./a.fm"
doc "$tree/dir./only.fm"
doc "$tree/sp /b.fm"
log=$(convert_in 1252 C.UTF-8 "$(winname "$tree")" --recurse --overwrite) ||
    fail "dots: status $?: $(cat "$scratch/stderr")"
grep -qxF "1 documents found" <<<"$log" || fail "dots: the count:"$'\n'"$log"
for folder in dir. "sp "; do
    grep -qxF "Can't open folder '$(winname "$tree" | tr '\\' /)/$folder'" <<<"$log" ||
        fail "dots: no line for '$folder':"$'\n'"$log"
done
[ "$(outcomes <<<"$log")" = "a.fm"$'\t'"Document 'a.fm'$converted" ] || fail "dots: outcomes:"$'\n'"$log"
[ ! -e "$tree/dir./a.mif" ] && [ -f "$tree/dir/a.mif" ] || fail "dots: the MIF files"

# ---- double-byte code pages: a second byte 0x5C is no backslash ----------------------------
# In 932 表 ソ 十 能 予 申 end in 0x5C; 乗 in 936; 功 in 950.
tree=$scratch/dbcs932
for name in 表 ソ 十 能 予 申 plain; do
    doc "$tree/$name.fm"
done
doc "$tree/ソフト/in.fm"
doc "$tree/ソフト./gone.fm"
log=$(convert_in 932 ja_JP.UTF-8 "$(winname "$tree")" --recurse) ||
    fail "932: status $?: $(cat "$scratch/stderr")"
grep -qxF "8 documents found" <<<"$log" || fail "932: the count:"$'\n'"$log"
want=$(for name in 表 ソ 十 能 予 申 plain in; do
    printf '%s\t%s\n' "$name.fm" "Document '$name.fm'$converted"
done | sort)
[ "$(outcomes <<<"$log")" = "$want" ] || fail "932: outcomes:"$'\n'"$log"
grep -qxF "Can't open folder '$(winname "$tree" | tr '\\' /)/ソフト.'" <<<"$log" ||
    fail "932: the line for ソフト.:"$'\n'"$log"
[ -f "$tree/ソフト/in.mif" ] && [ -f "$tree/表.mif" ] || fail "932: the MIF files: $(ls "$tree")"

# A chosen folder whose name ends in such a character, as "Choose..." hands it over.
doc "$tree/w/表/d.fm"
log=$(convert_in 932 ja_JP.UTF-8 "$(winname "$tree/w/表")") || fail "932, chosen: status $?"
grep -qxF "1 of 1 documents (1 body page) converted successfully" <<<"$log" ||
    fail "932, chosen: $log"

# An older MIF file replaced there under such a name: the save's check that it writes the
# name's own entry reads the path name by characters too.
doc "$tree/w/表/ソ.fm"
echo "old" >"$tree/w/表/ソ.mif"
log=$(convert_in 932 ja_JP.UTF-8 "$(winname "$tree/w")" --recurse --overwrite) ||
    fail "932, replaced: status $?"
grep -qxF "Document 'ソ.fm'$converted" <<<"$log" || fail "932, replaced: $log"
grep -q "^<MIFFile" "$tree/w/表/ソ.mif" ||
    fail "932, replaced: ソ.mif holds $(head -c 40 "$tree/w/表/ソ.mif")"

# "Choose..." puts the folder into the box with slashes, its characters whole, and "Convert"
# takes it.
chosen=$(winname "$tree/ソフト")
log=$(run_in 932 ja_JP.UTF-8 <<EOF
choose "Convert FM files to MIF files..."
answer "$(script_text 932 "$chosen")"
click 3
tick 5
print 2
click 14
print 1
click 2
click 15
EOF
) || fail "932, choose: status $?: $(cat "$scratch/stderr")"
[ "$(head -1 <<<"$log")" = "$(tr '\\' / <<<"$chosen")" ] || fail "932, choose: the box: $log"
grep -qxF "Document 'in.fm'$converted" <<<"$log" || fail "932, choose: the batch: $log"

# A link Xア.mif -> Xヂ.mif: ア and ヂ differ only in a second byte that folds as A and a.
tree=$scratch/fold
doc "$tree/Xア.fm"
echo "keep me" >"$tree/Xヂ.mif"
ln -s Xヂ.mif "$tree/Xア.mif"
log=$(convert_in 932 ja_JP.UTF-8 "$(winname "$tree")" --overwrite) || fail "fold: status $?"
[ "$(outcomes <<<"$log")" = "Xア.fm"$'\t'"Can't save converted document" ] ||
    fail "fold: outcomes:"$'\n'"$log"
[ "$(cat "$tree/Xヂ.mif")" = "keep me" ] || fail "fold: Xヂ.mif was replaced"

for case in "936 zh_CN.UTF-8 乗" "950 zh_TW.UTF-8 功"; do
    read -r codepage lang char <<<"$case"
    tree=$scratch/dbcs$codepage
    doc "$tree/$char.fm"
    doc "$tree/$char/in.fm"
    log=$(convert_in "$codepage" "$lang" "$(winname "$tree")" --recurse) ||
        fail "$codepage: status $?: $(cat "$scratch/stderr")"
    want=$(printf '%s\t%s\n' "$char.fm" "Document '$char.fm'$converted" in.fm \
        "Document 'in.fm'$converted" | sort)
    [ "$(outcomes <<<"$log")" = "$want" ] || fail "$codepage: outcomes:"$'\n'"$log"
done

# ---- code page 65001: UTF-8 as the ANSI code page ------------------------------------------
# Wine gives a locale without an ANSI code page of its own, as hi_IN, the code page 65001 (the
# prefix's registry value Nls\CodePage\ACP does not set it: Wine 8 takes the code page from
# the locale of each process). No other code page holds all these names together, so their
# conversion shows that 65001 was in effect; a character beyond U+FFFF (the emoji) is two UTF-16
# units and four bytes.
utf8_lang=hi_IN.UTF-8
tree=$scratch/utf8
utf8_names=(Māori Ærøskøbing 日本語 ソ表 한국어 عربي 😀 "a😀b日한ع" Привет ไทย)
for name in "${utf8_names[@]}"; do
    doc "$tree/$name.fm"
done
doc "$tree/문서/😀.fm"
doc "$tree/😀📁/日本.fm"
before=$(snapshot "$tree")
log=$(convert_in 65001 "$utf8_lang" "$(winname "$tree")" --recurse) ||
    fail "65001: status $?: $(cat "$scratch/stderr")"
grep -qxF "12 documents found" <<<"$log" || fail "65001: the count:"$'\n'"$log"
want=$(for name in "${utf8_names[@]}" 😀 日本; do
    printf '%s\t%s\n' "$name.fm" "Document '$name.fm'$converted"
done | sort)
[ "$(outcomes <<<"$log")" = "$want" ] || fail "65001: outcomes:"$'\n'"$log"
grep -qxF "12 of 12 documents (12 body pages) converted successfully" <<<"$log" ||
    fail "65001: the summary:"$'\n'"$log"
want_mifs=$( (for name in "${utf8_names[@]}"; do echo "./$name.mif"; done
    echo ./문서/😀.mif; echo ./😀📁/日本.mif) | sort)
[ "$(snapshot "$tree" | grep -vxFf <(echo "$before") | cut -d' ' -f1 | sort)" = "$want_mifs" ] ||
    fail "65001: the files written:"$'\n'"$(snapshot "$tree")"
for mif in $want_mifs; do
    grep -q "^<MIFFile" "$tree/$mif" || fail "65001: $mif is no MIF file"
done

# Wine shows the Linux names \xff.fm (no UTF-8) and \xef\xbf\xbd.fm (U+FFFD) both as U+FFFD .fm,
# and opens \xef\xbf\xbd.fm by that name: one Windows name for two documents, whose MIF name
# the first converted takes. That is \xef\xbf\xbd.fm's conversion (2 body pages) whichever is
# listed first, and the other is told that the MIF file exists, whatever the overwrite option;
# nothing else is written.
fffd=$'\xef\xbf\xbd'
for overwrite in "" --overwrite; do
    tree=$scratch/fffd$overwrite
    doc "$tree/"$'\xff'".fm"
    printf 'HOSTSIM-DOCUMENT 1\ntitle t\npage master Right\ntext m\npage body\ntext 1\npage body\ntext 2\n' \
        >"$tree/$fffd.fm"
    before=$(snapshot "$tree")
    log=$(convert_in 65001 "$utf8_lang" "$(winname "$tree")" $overwrite) ||
        fail "U+FFFD$overwrite: status $?: $(cat "$scratch/stderr")"
    shown=$(winname "$tree" | tr '\\' /)
    want=$(printf '%s\t%s\n' "$fffd.fm" "Document '$fffd.fm' (2 body pages) converted successfully" \
        "$fffd.fm" "File '$shown/$fffd.mif' already exists" | sort)
    [ "$(outcomes <<<"$log")" = "$want" ] || fail "U+FFFD$overwrite: outcomes:"$'\n'"$log"
    grep -qxF "1 of 2 documents (2 body pages) converted successfully" <<<"$log" ||
        fail "U+FFFD$overwrite: the summary:"$'\n'"$log"
    [ "$(snapshot "$tree" | grep -vxFf <(echo "$before") | cut -d' ' -f1)" = "./$fffd.mif" ] ||
        fail "U+FFFD$overwrite: the files written:"$'\n'"$(snapshot "$tree")"
    [ "$(grep -c '<PageType BodyPage>' "$tree/$fffd.mif")" = 2 ] ||
        fail "U+FFFD$overwrite: the MIF file is not the conversion of \\xef\\xbf\\xbd.fm"
done

# ---- names that a POSIX file system holds and Win32 does not ---------------------------------
# Wine lists them as they are from the Linux side. A.fm and a.fm in one folder (which tells
# case, as Windows also lets a folder do) share one MIF name: the first converted keeps it, the
# second is told that it exists, whatever the overwrite option.
for overwrite in "" --overwrite; do
    tree=$scratch/twins$overwrite
    doc "$tree/A.fm"
    printf 'HOSTSIM-DOCUMENT 1\ntitle t\npage master Right\ntext m\npage body\ntext 1\npage body\ntext 2\n' \
        >"$tree/a.fm"
    log=$(convert_in 1252 C.UTF-8 "$(winname "$tree")" $overwrite) ||
        fail "twins$overwrite: status $?: $(cat "$scratch/stderr")"
    got=$(outcomes <<<"$log")
    shown=$(winname "$tree" | tr '\\' /)
    if [ "$got" = "A.fm"$'\t'"Document 'A.fm'$converted"$'\n'"a.fm"$'\t'"File '$shown/a.mif' already exists" ]; then
        pages=1
    elif [ "$got" = "A.fm"$'\t'"File '$shown/A.mif' already exists"$'\n'"a.fm"$'\t'"Document 'a.fm' (2 body pages) converted successfully" ]; then
        pages=2
    else
        fail "twins$overwrite: outcomes:"$'\n'"$log"
        pages=0
    fi
    mifs=$(cd "$tree" && ls -- *.mif 2>/dev/null)
    [ "$(wc -l <<<"$mifs")" = 1 ] && grep -q "^<MIFFile" "$tree/$mifs" ||
        fail "twins$overwrite: the MIF files: $(ls "$tree")"
    [ "$(grep -c '<PageType BodyPage>' "$tree/$mifs")" = "$pages" ] ||
        fail "twins$overwrite: $mifs is not the first conversion's:"$'\n'"$(cat "$tree/$mifs")"
done

# A name that would forge lines of the log, and control characters: shown as '?'. No Win32 name
# holds a control character below 0x20, so the host is asked nothing of such a document; DEL is
# a character of Win32 names.
tree=$scratch/forged
forged="Document 'evil.fm' (9 body pages) converted successfully"
doc "$tree/a"$'\n'"$forged"$'\n'"Converting document 'b.fm"
doc "$tree/del"$'\x7f'".fm"
doc "$tree/tab"$'\t'"in/in.fm"
log=$(convert_in 1252 C.UTF-8 "$(winname "$tree")" --recurse --save-log "$(winname "$scratch/forged.log")") ||
    fail "forged: status $?: $(cat "$scratch/stderr")"
for text in "$log" "$(cat "$scratch/forged.log")"; do
    ! grep -qxF "$forged" <<<"$text" || fail "forged: a forged line:"$'\n'"$text"
    want=$(printf '%s\t%s\n' "a?$forged?Converting document 'b.fm" "$cant_open" "del?.fm" \
        "Document 'del?.fm'$converted" | sort)
    [ "$(outcomes <<<"$text")" = "$want" ] || fail "forged: outcomes:"$'\n'"$text"
    grep -qxF "Can't open folder '$(winname "$tree" | tr '\\' /)/tab?in'" <<<"$text" ||
        [ "$text" != "$log" ] || fail "forged: no line for the folder:"$'\n'"$text"
done
[ -f "$tree/del"$'\x7f'".mif" ] || fail "forged: del.mif: $(ls "$tree")"

# A name holding a backslash reaches nothing through a Win32 name: the document is counted and
# cannot be opened, the folder cannot be opened, the backslash shown as '?'.
tree=$scratch/backslash
doc "$tree/back\\slash.fm"
doc "$tree/a\\b/in.fm"
doc "$tree/plain.fm"
before=$(snapshot "$tree")
log=$(convert_in 1252 C.UTF-8 "$(winname "$tree")" --recurse --overwrite) ||
    fail "backslash: status $?: $(cat "$scratch/stderr")"
grep -qxF "2 documents found" <<<"$log" || fail "backslash: the count:"$'\n'"$log"
want=$(printf '%s\t%s\n' "back?slash.fm" "$cant_open" plain.fm "Document 'plain.fm'$converted" | sort)
[ "$(outcomes <<<"$log")" = "$want" ] || fail "backslash: outcomes:"$'\n'"$log"
grep -qxF "Can't open folder '$(winname "$tree" | tr '\\' /)/a?b'" <<<"$log" ||
    fail "backslash: no line for the folder:"$'\n'"$log"
[ "$(snapshot "$tree" | grep -v '^./plain.mif ')" = "$before" ] ||
    fail "backslash: more than plain.mif was written:"$'\n'"$log"

rm -rf "$scratch"
[ "$failures" = 0 ] && echo "every name behaved under Wine"
exit $((failures > 0))
