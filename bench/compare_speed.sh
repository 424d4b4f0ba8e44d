#!/usr/bin/env bash
# Whole-program speed of two ruvak builds side by side: ions per CPU-second (user + system
# of the whole process tree: the master and its worker, which it waits for) on the four
# standard implants, one worker, warm table caches, runs interleaved A B A B ..., the median
# of each side and the ratio B/A of the medians. Plots are off on both sides: drawing them is
# not simulation work, and it runs in a gnuplot child the program waits for.
#
# Usage: bench/compare_speed.sh [-n RUNS] [-i IONS] [-c CASES] [-w WORKDIR] [-o] A B
#   A, B   a ruvak binary, or a git revision of this repository (built in a worktree under
#          WORKDIR: Release, ccache, -j2)
#   RUNS   counted runs of each side and case (default 3, at least 3 for a median)
#   IONS   ions per run (default 1000)
#   CASES  comma-separated subset of B10_7deg,B10_0deg,As50_7deg,B10_aSi,B10_aSi3 (B10_aSi3:
#          the amorphous silicon of B10_aSi as a random medium, layer kind 3; not in the
#          default list, as builds before it read kind 3 as a crystal)
#   -o     side A is a build older than kind 3: in B10_aSi3 it runs the kind-2 input
# Needs GNU time (/usr/bin/time) and python3 (for the medians).
set -euo pipefail

runs=3
ions=1000
cases="B10_7deg,B10_0deg,As50_7deg,B10_aSi"
older=0
work="${TMPDIR:-/tmp}/ruvak-speed-$(id -u)"
while getopts "n:i:c:w:o" option; do
  case "$option" in
    n) runs="$OPTARG" ;;
    i) ions="$OPTARG" ;;
    c) cases="$OPTARG" ;;
    w) work="$OPTARG" ;;
    o) older=1 ;;
    *) sed -n '2,18p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { sed -n '2,18p' "$0"; exit 2; }
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$work"

example_of() {
  case "$1" in
    B10_7deg) echo boron_10keV_si100_7deg.in ;;
    B10_0deg) echo boron_10keV_si100_0deg.in ;;
    As50_7deg) echo arsenic_50keV_si100_7deg.in ;;
    B10_aSi) echo boron_10keV_amorphous_si.in ;;
    B10_aSi3) echo boron_10keV_amorphous_si_random_medium.in ;;
    *) echo "unknown case $1" >&2; exit 2 ;;
  esac
}

# A binary as given, or the program built from a revision in its own worktree.
binary_of() {
  local source="$1"
  if [ -f "$source" ] && [ -x "$source" ]; then
    realpath "$source"
    return
  fi
  local sha
  sha="$(git -C "$repo" rev-parse --short=12 "$source^{commit}")"
  local tree="$work/rev-$sha"
  if [ ! -x "$tree/build/ruvak" ]; then
    [ -d "$tree" ] || git -C "$repo" worktree add --detach "$tree" "$sha" >&2
    cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >&2
    cmake --build "$tree/build" --target ruvak -j2 >&2
  fi
  echo "$tree/build/ruvak"
}

binA="$(binary_of "$1")"
binB="$(binary_of "$2")"
echo "A = $1 ($binA)"
echo "B = $2 ($binB)"
echo "ions per run: $ions, counted runs per side: $runs, one worker, warm tables"

# A run directory per side and case: the input, a one-worker load file, a table cache.
prepare() {
  local side="$1" case="$2"
  local dir="$work/run-$side-$case"
  local input="$case"
  if [ "$side" = a ] && [ "$case" = B10_aSi3 ] && [ "$older" = 1 ]; then input=B10_aSi; fi
  mkdir -p "$dir/tables"
  cp -n "$repo"/Tables/N*.den "$dir/tables/" 2>/dev/null || true
  grep -v -E '^[[:space:]]*(NumberOfImplants|RareEvent|Seed1|Seed2|Verbose|Plot)' \
    "$repo/examples/$(example_of "$input")" > "$dir/input.in"
  printf 'NumberOfImplants %s\nRareEvent 0\nVerbose Off\n' "$ions" >> "$dir/input.in"
  echo "localhost 1" > "$dir/load"
  echo "$dir"
}

# CPU seconds (user + system, the process and the children it waited for) of one run.
cpu_of_run() {
  local bin="$1" dir="$2"
  (
    cd "$dir"
    export TABLES3DDIR="$dir/tables/" EDTDIR="$dir/tables/"
    /usr/bin/time -f "%U %S" -o "$dir/time.txt" "$bin" input.in > "$dir/stdout.txt" 2> "$dir/stderr.txt"
  ) || { echo "run failed in $dir" >&2; exit 1; }
  awk '{ printf "%.3f\n", $1 + $2 }' "$dir/time.txt"
}

median() { python3 -c 'import statistics, sys; print(statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }

printf '\n| case | A ions/CPU-s | B ions/CPU-s | B/A |\n|---|---|---|---|\n'
IFS=, read -r -a case_list <<< "$cases"
for case in "${case_list[@]}"; do
  dirA="$(prepare a "$case")"
  dirB="$(prepare b "$case")"
  cpu_of_run "$binA" "$dirA" > /dev/null  # warm-up: fills the table caches
  cpu_of_run "$binB" "$dirB" > /dev/null
  cpuA=()
  cpuB=()
  for ((k = 0; k < runs; ++k)); do
    cpuA+=("$(cpu_of_run "$binA" "$dirA")")
    cpuB+=("$(cpu_of_run "$binB" "$dirB")")
  done
  mA="$(median "${cpuA[@]}")"
  mB="$(median "${cpuB[@]}")"
  python3 - "$case" "$ions" "$mA" "$mB" <<'EOF'
import sys
case, ions, a, b = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print("| %s | %.0f | %.0f | %.2f |" % (case, ions / a, ions / b, a / b))
EOF
done
