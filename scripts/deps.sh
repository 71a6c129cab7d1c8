#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# program need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  # libraries of the program
  libwxgtk3.2-dev libtiff-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libtinyxml-dev libusb-dev libhidapi-dev libcrypt-dev libmd-dev libarchive-dev
  # fonts the screens draw with
  fonts-liberation fonts-cwtex-kai
  # glyphs the two fonts lack (Simplified Chinese) fall back to this one
  fonts-wqy-zenhei
  # tests (locales: the comma-decimal locale the number tests run under)
  locales googletest libgtest-dev libgmock-dev xvfb xauth libx11-dev libgtk-3-dev libtiff-tools imagemagick
  libxml2-utils libjpeg-turbo-progs
  # web server tests: outside clients, a headless browser over WebDriver, slow clients
  curl chromium chromium-driver slowhttptest
  # benchmarks (OpenCV is a comparison baseline only, never linked into the program;
  # wrk and civetweb load and baseline the web server)
  libbenchmark-dev libopencv-imgproc-dev wrk civetweb
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "deps.sh: all packages present"
else
  echo "deps.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests of numbers in files run under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  echo "deps.sh: generating de_DE.UTF-8"
  if [ -f /etc/locale.gen ] && grep -q 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
