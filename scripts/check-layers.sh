#!/usr/bin/env bash
# Fails when a folder library uses a symbol that only a library above it defines. The
# arguments are the static libraries of one chain, lowest first. The link of the program
# catches such a call only when no higher folder happens to pull in the same object file;
# this reads every object of every library, so it catches them all.
set -euo pipefail
export LC_ALL=C
if [ $# -lt 2 ]; then
  echo "usage: $0 LOWEST.a ... HIGHEST.a" >&2
  exit 2
fi
libs=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in "${!libs[@]}"; do
  # Defined symbols: every kind but undefined and weak references.
  nm -C --defined-only "${libs[$i]}" |
    awk 'NF >= 3 && $2 !~ /^[Uwv]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    sort -u >"$work/defined$i"
  nm -C --undefined-only "${libs[$i]}" | awk '{ $1 = ""; sub(/^ /, ""); print }' |
    sort -u >"$work/undefined$i"
done
status=0
count=${#libs[@]}
for ((i = 0; i < count; i++)); do
  : >"$work/below"
  for ((j = 0; j <= i; j++)); do cat "$work/defined$j" >>"$work/below"; done
  : >"$work/above"
  for ((j = i + 1; j < count; j++)); do cat "$work/defined$j" >>"$work/above"; done
  sort -u -o "$work/below" "$work/below"
  sort -u -o "$work/above" "$work/above"
  comm -23 "$work/undefined$i" "$work/below" | comm -12 - "$work/above" >"$work/upward"
  if [ -s "$work/upward" ]; then
    status=1
    echo "$(basename "${libs[$i]}") uses what only a library above it defines:"
    sed 's/^/  /' "$work/upward"
  fi
done
[ $status -eq 0 ] && echo "every library uses only itself and the libraries below it"
exit $status
