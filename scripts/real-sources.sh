# Sourced by scripts/scan-real-sources.sh and bench/scan-vs-ctags.sh, so that
# both read the same real Pascal sources with the same dvcl. Run from the
# repository's top folder.

# Debian's packages of the Lazarus and Free Pascal sources.
readonly LAZARUS_SOURCE_PACKAGE=lazarus-src-2.2
readonly FPC_SOURCE_PACKAGE=fpc-source-3.2.2

# Installs those of the Debian packages given that are missing.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Builds the release dvcl in run.sh's build folder (a no-op when it is up to
# date) and sets DVCL to it.
build_dvcl() {
    ./scripts/install-deps.sh
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF >/dev/null
    cmake --build build-release -j 2 --target dvcl >/dev/null
    DVCL=$PWD/build-release/src/cli/dvcl
}

# The folder a package installs whose path ends with `suffix`, found through
# dpkg so that a new patch release of the package needs no change here.
package_folder() {
    local package=$1 suffix=$2 folder
    # All matches, not grep -m1: a reader that stops early fails the pipe.
    folder=$(dpkg -L "$package" | grep -- "$suffix\$") || {
        echo "no folder *$suffix in package $package" >&2
        return 1
    }
    echo "${folder%%$'\n'*}"
}

# The three Delphi libraries of ../shared/data/delphi-sources.tar.xz, extracted
# into $DELPHI_SOURCES once; set it before using the sets delphi and all.
extract_delphi_sources() {
    [ -d "$DELPHI_SOURCES" ] && return
    mkdir -p "$DELPHI_SOURCES"
    tar -xJf ../shared/data/delphi-sources.tar.xz -C "$DELPHI_SOURCES"
}

# Prints the folders of a source set, one a line:
#   lcl     the Lazarus Component Library, its widget sets included;
#   fpc     the Free Pascal RTL: rtl/ for every target, and the packages that
#           extend it (rtl-objpas, rtl-generics, ...), with the FCL (fcl-*);
#   both    the two together;
#   delphi  the Delphi libraries (see extract_delphi_sources);
#   all     the three together.
source_folders() {
    local fpc
    case $1 in
        lcl) package_folder "$LAZARUS_SOURCE_PACKAGE" /lcl ;;
        fpc)
            fpc=$(dirname "$(package_folder "$FPC_SOURCE_PACKAGE" /rtl)")
            printf '%s\n' "$fpc/rtl" "$fpc"/packages/rtl-* "$fpc"/packages/fcl-*
            ;;
        both) source_folders lcl && source_folders fpc ;;
        delphi) extract_delphi_sources && echo "$DELPHI_SOURCES" ;;
        all) source_folders both && source_folders delphi ;;
        *)
            echo "unknown source set $1" >&2
            return 1
            ;;
    esac
}

# Prints, NUL-separated, every file in the given folders that dvcl scan reads.
pascal_files() {
    find "$@" -type f \( -iname '*.pas' -o -iname '*.pp' -o -iname '*.inc' -o -iname '*.lpr' \
        -o -iname '*.dpr' \) -print0
}
