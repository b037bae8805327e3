#!/usr/bin/env bash
# Builds the Debian package in a release build of its own (build-package), installs it with
# apt-get, checks the installed programs and what the desktop gets from them, then removes the
# package and checks that every file it installed is gone. Run as root. Prints each check with ok
# or FAIL; fails when any does.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "check-package.sh: run as root" >&2; exit 1; }
source scripts/install-checks.sh

# Runs a step quietly, showing its output only when it fails.
quietly() {
    local output
    output=$("$@" 2>&1) || { echo "$output" >&2; return 1; }
}
export DEBIAN_FRONTEND=noninteractive

./scripts/install-deps.sh
# cpack finds the binaries with file and reads their dependencies with dpkg-shlibdeps.
for tool in dpkg-dev file; do
    dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q "install ok installed" ||
        quietly apt-get install -y -qq --no-install-recommends "$tool"
done

build="build-package"
quietly cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVESSA_BUILD_TESTS=OFF
quietly cmake --build "$build" -j 2
rm -f "$build"/orvessa_*.deb
quietly cpack -G DEB -B "$build" --config "$build/CPackConfig.cmake"
deb=$(echo "$build"/orvessa_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
named_as_debian_does() {
    local expected
    expected="$(field Package)_$(field Version)_$(field Architecture).deb"
    echo "$(basename "$deb"), expected $expected"
    [ "$(basename "$deb")" = "$expected" ]
}
depends_on() {
    local depends package
    depends=$(field Depends)
    echo "Depends: $depends"
    for package; do grep -qE "(^|, )$package( |,|$)" <<<"$depends" || return 1; done
}
check "package file named as Debian names it" named_as_debian_does
check "package depends on Qt's libraries, platform plugins and translations, the Song face and Graphviz" \
    depends_on libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n fonts-arphic-uming libgvc6

package_installed() {
    dpkg-query -W -f='${Status}' orvessa 2>/dev/null | grep -q "install ok installed"
}
# Whatever happens below, the machine is left without the package.
trap 'package_installed && quietly apt-get remove -y -qq orvessa' EXIT
quietly apt-get install -y -qq "./$deb"

prints_version() {
    local output
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 orvessa --version 2>&1)
    local status=$?
    echo "$output"
    [ "$status" -eq 0 ] && [[ $output == *"$(field Version)"* ]]
}
check "orvessa --version prints the version without a display" prints_version
check_installed_files /usr
check_starter_tree /usr
check "desktop entry validates" desktop-file-validate /usr/share/applications/orvessa.desktop
check "system MIME database maps *.dvcl to the tree file's type" maps_dvcl /usr/share/mime/globs2
check "desktop database opens the tree file's type with orvessa" \
    grep -q '^application/x-orvessa-tree=.*orvessa\.desktop' /usr/share/applications/mimeinfo.cache

mapfile -t files < <(dpkg -L orvessa | while read -r path; do [ -d "$path" ] || echo "$path"; done)
quietly apt-get remove -y -qq orvessa
none_left() {
    local path left=0
    for path in "${files[@]}"; do [ ! -e "$path" ] || { echo "left: $path"; left=1; }; done
    return "$left"
}
package_removed() { ! package_installed; }
mime_type_forgotten() { ! maps_dvcl /usr/share/mime/globs2; }
check "package is removed" package_removed
check "every file the package installed is gone (${#files[@]} files)" none_left
check "system MIME database no longer maps *.dvcl" mime_type_forgotten
finish
