#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Quick when everything is already there. Usage: install-deps.sh [extra packages]
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev tar libarchive-tools python3
  libisal-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev
  liblz-dev liblz4-dev
  gzip pigz xz-utils zstd bzip2 lzip lz4 "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
