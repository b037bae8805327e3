#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# Idempotent and quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev zlib1g-dev libdeflate-dev
  libgraphviz-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format-14
  xvfb xauth xdotool imagemagick x11-utils python3 python3-xlib openbox
  fonts-arphic-uming qt6-translations-l10n
  desktop-file-utils shared-mime-info groff-base librsvg2-bin
)

# Graphviz finds its renderers (svg, and png and pdf through cairo) only
# through the plugin list that libgvc6 writes when it is installed.
graphviz_plugins() {
  local folder
  # All matches, not grep -m1: a reader that stops early fails the pipe.
  folder=$(dpkg -L libgvc6 | grep '/graphviz$') || return 0
  [ -s "${folder%%$'\n'*}/config6a" ] && return
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo libgvc6-config-update -c
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  graphviz_plugins
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
graphviz_plugins
