#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Velora needs.
# Idempotent: when everything is present it only runs one dpkg query and exits.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git python3
  clang libclang-rt-14-dev lld
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth libplist-utils libtiff-tools poppler-utils
  # user interface
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev libgl1-mesa-dri
  # OpenGL without a display
  libegl-dev libgl-dev libglu1-mesa-dev libegl-mesa0 libepoxy-dev
  # numerics, pictures, colour, movies
  libsuitesparse-dev libcgal-dev libgmp-dev libmpfr-dev libopencv-dev opencv-data libopenimageio-dev liblcms2-dev libtiff-dev
  libpng-dev libwebp-dev libheif-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg libjpeg62-turbo-dev
  libleptonica-dev liblapack-dev libblas-dev liblapacke-dev
  # base library
  libspdlog-dev libfmt-dev libplist-dev libssl-dev zlib1g-dev libminizip-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
