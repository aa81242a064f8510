#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are left alone, and the package
# lists are refreshed once (only when something is missing).
#   scripts/setup.sh           build, run and test dependencies
#   scripts/setup.sh --tools   also what the asset scripts and benchmarks use
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev libjpeg-dev
  libfontconfig-dev fontconfig fonts-ipafont-gothic libx11-dev
  libmpv-dev libcurl4-openssl-dev libyaml-cpp-dev nlohmann-json3-dev
  libcmark-dev libre2-dev libkissfft-dev libfmt-dev libspdlog-dev
  libcpp-httplib-dev libsqlitecpp-dev libsqlite3-dev libssl-dev
  libmicrohttpd-dev libpqxx-dev postgresql nginx-light
  xdg-utils curl ca-certificates
)
if [[ "${1:-}" == "--tools" ]]; then
  packages+=(ffmpeg sox wrk xvfb imagemagick python3)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: every package is installed"
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
