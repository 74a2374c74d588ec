#!/usr/bin/env bash
# The hostile trees of e2e_hostile_test.cpp, run by the Windows build under Wine. Links and
# pipes are made here, on the Linux side, since a Windows program under Wine cannot make
# them; Wine shows a link to a folder as a reparse point, a link to a file as a plain file,
# and lists no dangling link at all.
#
# usage: wine_hostile_test.sh WINE_RUN HOSTSIM_EXE SCRATCH
set -u
wine_run=$1 hostsim=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The helpers shared with the other Wine tree test: winname, doc, snapshot.
source "$(dirname "$0")/wine_test_lib.sh"

# hostsim's convert, with a time limit: a save that blocks is a failure, not a hang.
convert() {
    timeout 120 "$wine_run" "$hostsim" convert "$@" 2>"$scratch/stderr"
}

# "document<TAB>the line after its Converting line", one a line, sorted: the listing order
# of Windows is the system's.
outcomes() {
    awk '/^Converting document / { name = substr($0, 22, length($0) - 22); next }
         name != "" { print name "\t" $0; name = "" }' | sort
}

# ---- MIF names that are not plain files ---------------------------------------------------
tree=$scratch/mif
doc "$tree/outside/shared.fm"
for folder in on off; do
    for name in a b self out dangling pipe device dir plain fresh nul hard; do
        doc "$tree/$folder/$name.fm"
    done
    (
        cd "$tree/$folder" || exit 1
        ln -s b.fm a.mif
        ln -s self.fm self.mif
        ln -s ../outside/victim.txt out.mif
        ln -s ../created/new.txt dangling.mif
        mkfifo pipe.mif
        ln -s /dev/null device.mif
        mkdir dir.mif
        echo old >plain.mif
        # A second name of a document outside the tree.
        ln ../outside/shared.fm hard.mif
    )
done
mkdir -p "$tree/outside" "$tree/created"
echo "keep me" >"$tree/outside/victim.txt"
before=$(snapshot "$tree")

on=$(convert "$(winname "$tree/on")" --overwrite) || fail "overwrite on: status $?: $(cat "$scratch/stderr")"
off=$(convert "$(winname "$tree/off")") || fail "overwrite off: status $?: $(cat "$scratch/stderr")"
converted=" (1 body page) converted successfully"
cant="Can't save converted document"
exists() { echo "File '$(winname "$tree/off/$1" | tr '\\' /)' already exists"; }
expected_on=$(printf '%s\t%s\n' \
    a.fm "$cant" b.fm "Document 'b.fm'$converted" self.fm "$cant" out.fm "$cant" \
    dangling.fm "$cant" pipe.fm "$cant" device.fm "$cant" dir.fm "$cant" \
    plain.fm "Document 'plain.fm'$converted" fresh.fm "Document 'fresh.fm'$converted" \
    nul.fm "$cant" hard.fm "$cant" | sort)
expected_off=$(printf '%s\t%s\n' \
    a.fm "$(exists a.mif)" b.fm "Document 'b.fm'$converted" self.fm "$(exists self.mif)" \
    out.fm "$(exists out.mif)" dangling.fm "$cant" pipe.fm "$cant" device.fm "$cant" \
    dir.fm "$cant" plain.fm "$(exists plain.mif)" fresh.fm "Document 'fresh.fm'$converted" \
    nul.fm "$cant" hard.fm "$(exists hard.mif)" | sort)
[ "$(outcomes <<<"$on")" = "$expected_on" ] ||
    fail "overwrite on: outcomes differ:"$'\n'"$(diff <(echo "$expected_on") <(outcomes <<<"$on"))"
[ "$(outcomes <<<"$off")" = "$expected_off" ] ||
    fail "overwrite off: outcomes differ:"$'\n'"$(diff <(echo "$expected_off") <(outcomes <<<"$off"))"
changed=$(diff <(echo "$before") <(snapshot "$tree") | grep '^>' | cut -d' ' -f2 | sort | tr '\n' ' ')
[ "$changed" = "./off/b.mif ./off/fresh.mif ./on/b.mif ./on/fresh.mif ./on/plain.mif " ] ||
    fail "written besides the MIF files of converted documents: $changed"

# ---- a web of links, links back up, across and out of the tree ------------------------------
tree=$scratch/web
for i in 0 1 2 3 4 5 6 7 8 9; do
    mkdir -p "$tree/web/w$i"
    ln -s "../w$((i + 1))" "$tree/web/w$i/x"
    ln -s "../w$((i + 1))" "$tree/web/w$i/y"
done
doc "$tree/web/w10/end.fm"
ln -s "$tree" "$tree/web/w3/up"
ln -s w5 "$tree/web/across"
doc "$tree/elsewhere/ext.fm"
doc "$tree/elsewhere/deeper/d.fm"
ln -s "$tree/elsewhere" "$tree/web/out"
ln -s "$tree/elsewhere" "$tree/web/w7/again"
ln -s "$tree/elsewhere/deeper" "$tree/web/w8/inner"
mkfifo "$tree/log.pipe"
log=$(convert "$(winname "$tree/web")" --recurse --save-log "$(winname "$tree/log.pipe")")
status=$?
[ "$(sed -n 2p <<<"$log")" = "3 documents found" ] || fail "web: $(sed -n 2p <<<"$log")"
[ "$(tail -n 1 <<<"$log")" = "3 of 3 documents (3 body pages) converted successfully" ] ||
    fail "web: $(tail -n 1 <<<"$log")"
grep -q "Can't open folder" <<<"$log" && fail "web: a link passed over got a line"
[ -f "$tree/elsewhere/ext.mif" ] && [ -f "$tree/elsewhere/deeper/d.mif" ] ||
    fail "web: the documents out of the tree were not converted"
# Save log onto a pipe: refused at once, and the status says the log was not saved.
[ "$status" = 6 ] || fail "save log onto a pipe: status $status"
grep -qF "alert: Unable to save the log to '$(winname "$tree/log.pipe")'." "$scratch/stderr" ||
    fail "save log onto a pipe: $(cat "$scratch/stderr")"
[ -p "$tree/log.pipe" ] || fail "the pipe was replaced"
# Again with overwrite on: the MIF files reached through a followed link are plain files of
# their folders, and are replaced.
log=$(convert "$(winname "$tree/web")" --recurse --overwrite) || fail "web again: status $?"
[ "$(tail -n 1 <<<"$log")" = "3 of 3 documents (3 body pages) converted successfully" ] ||
    fail "web again:"$'\n'"$log"

# ---- a subfolder that becomes a link during the batch --------------------------------------
# Once the converting walk writes its first MIF file it has listed the chosen folder: a watcher
# then swaps sub for a link up to the chosen folder's parent. The link rule passes over a link
# around the tree, so the parent's document is never converted. sub is made a name that the
# listing gives after some 50 documents at least, so that the swap comes before sub's turn.
tree=$scratch/swap
for i in $(seq -w 1 200); do
    doc "$tree/p/tree/d$i.fm"
done
doc "$tree/p/outside.fm"
sub=
for name in sub s1 s2 s3 s4 s5 s6 s7 s8 s9; do
    mkdir "$tree/p/tree/$name"
    if [ "$(ls -U "$tree/p/tree" | grep -n -x "$name" | cut -d: -f1)" -gt 50 ]; then
        sub=$name
        break
    fi
    rmdir "$tree/p/tree/$name"
done
if [ -z "$sub" ]; then
    fail "swap: no name for the subfolder comes late enough in the listing"
else
    doc "$tree/p/tree/$sub/s.fm"
    (
        for _ in $(seq 1 20000); do
            if compgen -G "$tree/p/tree/d*.mif" >/dev/null; then
                mv "$tree/p/tree/$sub" "$tree/p/moved" && ln -s "$tree/p" "$tree/p/tree/$sub"
                exit 0
            fi
            sleep 0.001
        done
    ) &
    watcher=$!
    log=$(convert "$(winname "$tree/p/tree")" --recurse) || fail "swap: status $?"
    wait "$watcher" || fail "swap: the watcher saw no MIF file"
    [ -L "$tree/p/tree/$sub" ] || fail "swap: the subfolder was not swapped"
    [ "$(tail -n 1 <<<"$log")" = "200 of 201 documents (200 body pages) converted successfully" ] ||
        fail "swap: $(tail -n 1 <<<"$log")"
    [ -e "$tree/p/outside.mif" ] && fail "swap: the parent's document was converted"
    grep -q "Can't open folder" <<<"$log" && fail "swap: a link passed over got a line"
fi

# ---- names that Windows' ANSI calls cannot reach ---------------------------------------------
# Beyond some 283 bytes and outside code page 1252 ("?" in listings): a true line for each. A
# document whose name has no form in the code page is counted, and the host is asked nothing
# of it: "Can't open the document"; such a folder cannot be listed.
tree=$scratch/far
long=$(printf 'f%.0s' $(seq 1 50))
reachable=$tree/t
i=0
while [ "${#reachable}" -lt 200 ]; do
    i=$((i + 1))
    reachable=$reachable/$long$i
    doc "$reachable/doc$i.fm"
done
# A document and a folder whose names pass 300 bytes, in a folder that can be listed.
far_doc=$(printf 'g%.0s' $(seq 1 $((300 - ${#reachable})))).fm
doc "$reachable/$far_doc"
doc "$reachable/$(printf 'h%.0s' $(seq 1 $((300 - ${#reachable}))))/beyond.fm"
doc "$tree/u/жж/in.fm"
doc "$tree/u/ж.fm"
doc "$tree/u/ok.fm"
log=$(convert "$(winname "$tree/t")" --recurse) || fail "far: status $?"
# Each document has its group, or lies in a folder that a "Can't open folder" line names.
while read -r file; do
    name=$(basename "$file")
    grep -qxF "Converting document '$name'" <<<"$log" && continue
    named=no
    for folder in $(grep "^Can't open folder '" <<<"$log" | sed "s/^Can't open folder '//; s/'$//"); do
        case "$(winname "$file" | tr '\\' /)" in "$folder"/*) named=yes ;; esac
    done
    [ "$named" = yes ] || fail "far: $name has no line:"$'\n'"$log"
done < <(find "$tree/t" -name '*.fm')
grep -q "^Can't open folder '" <<<"$log" || fail "far: no folder was out of reach"
[ "$(outcomes <<<"$log" | grep -F "$far_doc")" = "$far_doc"$'\t'"$cant" ] ||
    fail "far: the document out of reach, $far_doc:"$'\n'"$log"
log=$(convert "$(winname "$tree/u")" --recurse) || fail "far: status $?"
grep -qxF "Can't open folder '$(winname "$tree/u" | tr '\\' /)/??'" <<<"$log" ||
    fail "far: no line for the folder of another code page:"$'\n'"$log"
[ "$(outcomes <<<"$log")" = "$(printf '%s\t%s\n' '?.fm' "Can't open the document" ok.fm "Document 'ok.fm'$converted" | sort)" ] ||
    fail "far: outcomes:"$'\n'"$log"

# ---- the host's own save: never through a link at the name --------------------------------
# hostsim's probe module opens a document and saves it as MIF under a name of the test's
# choosing; the save's outcome is in the trace. Wine opens a link to a file as that file.
tree=$scratch/save
probe=$(dirname "$hostsim")/hostsim_probe_module.dll
mkdir -p "$tree"
doc "$tree/a.fm"
echo "keep me" >"$tree/victim.txt"
echo "shared" >"$tree/shared.txt"
echo old >"$tree/plain.mif"
ln -s victim.txt "$tree/link.mif"
ln -s made.txt "$tree/dangling.mif"
ln "$tree/shared.txt" "$tree/hard.mif"
# A text quoted for a script: every backslash doubled.
quoted() {
    printf '"%s"' "$(sed 's/\\/\\\\/g' <<<"$1")"
}
for row in "link.mif:not saved 1:a link, not followed" \
    "dangling.mif:not saved 1:cannot open the file" \
    "hard.mif:not saved 1:a file with further names" \
    "plain.mif:saved 1:saved as MIF" "fresh.mif:saved 1:saved as MIF"; do
    IFS=: read -r name shown outcome <<<"$row"
    request="$(winname "$tree/a.fm")|to=$(winname "$tree/$name")"
    printf 'choose probe\ntype 1 %s\ntick 2\nclick 3\nexpect text 1 "%s"\nclick 4\n' \
        "$(quoted "$request")" "$shown" >"$tree/script"
    timeout 120 "$wine_run" "$hostsim" --module "$(winname "$probe")" --trace \
        "$(winname "$tree/trace")" run "$(winname "$tree/script")" >/dev/null 2>"$scratch/stderr" ||
        fail "save onto $name: status $?: $(cat "$scratch/stderr")"
    grep -q "^SaveDocument(.* -> [01] ($outcome)" "$tree/trace" ||
        fail "save onto $name: $(grep '^SaveDocument(' "$tree/trace")"
done
[ "$(cat "$tree/victim.txt")" = "keep me" ] || fail "the save wrote through a link"
[ "$(cat "$tree/shared.txt")" = "shared" ] || fail "the save rewrote a file with further names"
[ -e "$tree/made.txt" ] && fail "the save made the target of a dangling link"
[ -L "$tree/link.mif" ] && [ -L "$tree/dangling.mif" ] || fail "a link at the name was replaced"
grep -q '^<MIFFile ' "$tree/plain.mif" && grep -q '^<MIFFile ' "$tree/fresh.mif" ||
    fail "the plain and the fresh MIF names were not saved"

rm -rf "$scratch"
[ "$failures" = 0 ] && echo "all hostile trees behaved under Wine"
exit $((failures > 0))
