#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building, running and testing need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-apps imagemagick
  desktop-file-utils shared-mime-info
  python3 python3-matplotlib
  libosmesa6-dev libpng-dev
  libtinyobjloader-dev
  python3-dev pybind11-dev python3-numpy python3-pytest
  slurm-wlm munge parallel
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
