#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need.
# Only packages that are missing are installed; a machine that has them all
# is left untouched. Needs root (or sudo) the first time.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config make clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libzxing-dev
  # images, JSON, two-dimensional symbols
  libpng-dev libjpeg-dev nlohmann-json3-dev libqrencode-dev libzint-dev
  # the human-readable line font (read by the font table generator)
  xfonts-terminus
  # the web-view shell and its headless test run
  libwebkit2gtk-4.1-dev libgl1-mesa-dri xvfb xauth
  # network namespaces for the broadcast tests; the private bus of the
  # Bluetooth LE backend's tests
  iproute2 dbus-daemon
  # image sources over http(s), text drawn as an image, its font
  libcurl4-openssl-dev libpango1.0-dev libcairo2-dev fonts-dejavu-core
  # peers the benchmarks measure against
  libvips-dev python3-pil
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
