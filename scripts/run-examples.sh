#!/usr/bin/env bash
# Runs every example input with its ion count cut to a few ions, one worker, in a scratch
# directory: a smoke test that each example still reads, sets up, runs and writes results.
# Usage: scripts/run-examples.sh [ruvak-binary] [ions]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
ruvak="$(realpath "${1:-$root/build/ruvak}")"
ions="${2:-20}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/Tables"
cp "$root"/Tables/N*.den "$scratch/Tables/"
echo "localhost 1" >"$scratch/load"
failed=0
for example in "$root"/examples/*.in; do
  name="$(basename "$example")"
  sed -E "s/^(NumberOfImplants[[:space:]]+).*/\1$ions/" "$example" >"$scratch/$name"
  start=$(date +%s)
  if (cd "$scratch" && TABLES3DDIR="$scratch/Tables/" EDTDIR="$scratch/Tables/" \
      "$ruvak" "$name" </dev/null >"$scratch/$name.out" 2>"$scratch/$name.err"); then
    echo "ok      $name ($(( $(date +%s) - start )) s)"
  else
    status=$?
    echo "FAILED  $name (status $status)"
    tail -5 "$scratch/$name.err" || true
    failed=1
  fi
done
exit $failed
