#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for the given number of seconds each.
#   scripts/fuzz.sh BUILD_DIR SECONDS [FUZZER_NAME]
# Findings are kept under BUILD_DIR/fuzz-findings; a finding fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; seconds="$2"; only="${3:-}"
status=0
for fuzzer in "$dir"/fuzz/*/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  work="$dir/fuzz-work/$name"; findings="$dir/fuzz-findings/$name"
  mkdir -p "$work" "$findings"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  echo "fuzz: $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="$findings/" -print_final_stats=0 "$work" "${seeds[@]}" >"$work.log" 2>&1; then
    echo "fuzz: $name found a problem:"; tail -40 "$work.log"; status=1
  else
    grep -E '^#[0-9]+.*DONE|^Done' "$work.log" | tail -1 || true
  fi
done
exit $status
