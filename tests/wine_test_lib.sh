# The helpers that the Wine tree tests share; sourced by them.

# The Windows name of a path of the scratch folder, through Wine's drive Z:.
winname() {
    printf 'Z:%s' "${1//\//\\}"
}

# A document of hostsim's format with one body page.
doc() {
    mkdir -p "$(dirname "$1")"
    printf 'HOSTSIM-DOCUMENT 1\ntitle t\npage master Right\ntext m\npage body\ntext b\n' >"$1"
}

# Every entry under a folder, links not followed: a regular file's checksum, a link's target,
# or its kind.
snapshot() {
    (cd "$1" && find . -mindepth 1 -printf '%p %y %l\n' | sort | while read -r name kind target; do
        if [ "$kind" = f ]; then
            echo "$name f $(md5sum <"$name" | cut -c1-32)"
        else
            echo "$name $kind $target"
        fi
    done)
}
