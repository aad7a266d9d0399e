#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
  libncurses-dev libchafa-dev libglib2.0-dev zlib1g-dev libspng-dev libdeflate-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
  console-setup-linux
  tmux netpbm imagemagick python3 python3-pil
  chafa xterm xvfb xdotool fonts-dejavu-core
  dpkg-dev file lintian groff-base man-db mandoc
  bash-completion zsh fish
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
