#!/usr/bin/env bash
# Runs the fuzzers of a fuzz build, each for the given number of seconds.
#   scripts/fuzz.sh BUILD_DIR SECONDS [FUZZER_NAME...]
# Each fuzzer runs in fork mode: a crash, a timeout or running out of memory
# is kept as an artifact in BUILD_DIR/fuzz-findings/NAME/ and the run goes on,
# so a long run collects every finding at once. New inputs are kept in
# BUILD_DIR/fuzz-work/NAME/ and seed the next run; the real files of
# ../shared/corpus are read besides them where they are present. The script
# fails when any fuzzer left a new artifact. CORVANE_FUZZ_JOBS sets the number
# of inputs run side by side (1 unless set).
# Replaying an artifact runs it once: BUILD_DIR/fuzz/t3d/fuzz_t3d ARTIFACT.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; seconds="$2"; shift 2
only=("$@")
jobs="${CORVANE_FUZZ_JOBS:-1}"
status=0
for fuzzer in "$dir"/fuzz/*/fuzz_*; do
  [ -x "$fuzzer" ] && [ -f "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  if ((${#only[@]})) && [[ " ${only[*]} " != *" $name "* ]]; then continue; fi
  work="$dir/fuzz-work/$name"; findings="$dir/fuzz-findings/$name"
  mkdir -p "$work" "$findings"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
  before="$(ls "$findings" | wc -l)"
  echo "fuzz: $name for ${seconds}s"
  "$fuzzer" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=0 "$work" "${seeds[@]}" >"$work.log" 2>&1 || true
  grep -E '^#[0-9]+' "$work.log" | tail -1 || true
  after="$(ls "$findings" | wc -l)"
  if ((after > before)); then
    echo "fuzz: $name found $((after - before)) problem(s), kept in $findings:"
    ls -t "$findings" | head -n $((after - before)) | sed 's/^/  /'
    grep -E 'ERROR|round trip broken|SUMMARY' "$work.log" | sort | uniq -c | head -20 || true
    status=1
  fi
done
exit $status
