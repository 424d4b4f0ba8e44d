#!/bin/sh
# The validation suite: builds RUVAK (Release) if needed, runs a fixed set of cases against
# published reference figures and writes docs/validation.md with its table and plots.
# Takes a few minutes on two cores. Not part of CI.
#
#   validation/run.sh            # everything
#   validation/run.sh --quick    # a tenth of the ions (a smoke run, errors ~3x larger)
#   validation/run.sh --sims [--ions N] [--workers W]
#                                # only RUVAK against the measured SIMS profiles (N ions
#                                # each, default 4000), written to the work directory
#   validation/run.sh --dose [--dose-ions N] [--workers W]
#                                # only the dose trends of boron against measurement
#   validation/run.sh --sections channel --output FILE   # one section, into FILE
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-validation"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUVAK_VALIDATION=ON $launcher >/dev/null
fi
cmake --build "$build" -j2 --target ruvak ruvak-stopping-probe >/dev/null
exec python3 "$root/validation/validate.py" --root "$root" --build "$build" "$@"
