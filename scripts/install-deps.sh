#!/usr/bin/env bash
# Installs the Debian packages RUVAK needs to build, test and plot. Run as root (or
# through sudo); does nothing that is already there.
set -euo pipefail
packages=(g++ cmake make libgtest-dev libgmock-dev googletest libbenchmark-dev pvm pvm-dev gnuplot-nox nlohmann-json3-dev openmpi-bin libopenmpi-dev
  pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-matplotlib)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
