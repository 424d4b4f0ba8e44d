#!/usr/bin/env bash
# Installs what is missing, builds the release program into build/ruvak and runs an
# example simulation from the repository root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
example=${1:-examples/boron_10keV_si100_7deg.in}
exec build/ruvak "$example"
