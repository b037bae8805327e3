# shellcheck shell=bash
# Checks of an installed Orvessa, sourced by check-install.sh and check-package.sh. Each check
# prints "ok" or "FAIL" and its name, with the output of what failed; `failures` counts them.

failures=0
icon_sizes=(16 24 32 48 64 128 256)

# check NAME COMMAND...: runs COMMAND, quietly unless it fails.
check() {
    local name=$1 output
    shift
    if output=$("$@" 2>&1); then
        echo "ok   $name"
    else
        echo "FAIL $name"
        [ -z "$output" ] || sed 's/^/     /' <<<"$output"
        failures=$((failures + 1))
    fi
}

# The files an install puts under PREFIX (/usr for the package), relative to it, but the PNG icons.
installed_files() {
    echo bin/orvessa bin/dvcl share/orvessa/vcl.dvcl
    echo share/applications/orvessa.desktop share/mime/packages/orvessa.xml
    echo share/man/man1/orvessa.1 share/man/man1/dvcl.1
    echo share/icons/hicolor/scalable/apps/orvessa.svg
}

png_is_square() {
    local size
    size=$(identify -format '%m %wx%h' "$1") || return 1
    [ "$size" = "PNG $2x$2" ] || { echo "$1 is $size"; return 1; }
}

# The scalable icon, rendered as a desktop renders it, looks like the largest PNG.
svg_matches_png() {
    local rendered distance
    rendered=$(mktemp --suffix=.png)
    rsvg-convert -w 256 -h 256 -o "$rendered" "$1" &&
        distance=$(compare -metric RMSE "$rendered" "$2" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    rm -f "$rendered"
    echo "normalised RMSE $distance"
    awk -v d="$distance" 'BEGIN { exit !(d != "" && d < 0.02) }'
}

check_installed_files() {
    local prefix=$1 file
    check "programs are executable" test -x "$prefix/bin/orvessa" -a -x "$prefix/bin/dvcl"
    for file in $(installed_files); do check "installed: $file" test -s "$prefix/$file"; done
    local icons=$prefix/share/icons/hicolor
    for size in "${icon_sizes[@]}"; do
        check "icon ${size}x${size} is a ${size} x ${size} PNG" \
            png_is_square "$icons/${size}x${size}/apps/orvessa.png" "$size"
    done
    check "scalable icon looks like the 256 x 256 one" \
        svg_matches_png "$icons/scalable/apps/orvessa.svg" "$icons/256x256/apps/orvessa.png"
}

starter_tree_reads() {
    local output
    output=$("$1/bin/dvcl" check "$1/share/orvessa/vcl.dvcl") || return 1
    echo "$output"
    [[ $output =~ ^[1-9][0-9]*\ nodes$ ]]
}

check_starter_tree() {
    check "installed dvcl reads the installed starter tree" starter_tree_reads "$1"
}

# globs2 of a MIME database maps *.dvcl to the tree file's type.
maps_dvcl() {
    grep -q ':application/x-orvessa-tree:\*\.dvcl$' "$1"
}

# Prints the verdict and exits with it.
finish() {
    if [ "$failures" -eq 0 ]; then
        echo "all checks passed"
        exit 0
    fi
    echo "$failures checks failed"
    exit 1
}
