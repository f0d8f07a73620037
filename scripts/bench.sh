#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Extra arguments go to each
# benchmark program (for example --benchmark_filter=generated).
#   scripts/bench.sh [t3d|packages|package_writing|maps|cli|host_startup|browser|mapview|view3d ...] [-- benchmark flags]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF -DCORVANE_GUI=ON

which=(); flags=()
while (($#)); do
  if [ "$1" = "--" ]; then shift; flags=("$@"); break; fi
  which+=("$1"); shift
done
for program in "$root"/build-bench/bench/*/bench_*; do
  [ -x "$program" ] || continue
  name="$(basename "$program")"; name="${name#bench_}"
  if ((${#which[@]})) && [[ ! " ${which[*]} " == *" $name "* ]]; then continue; fi
  echo "== $name"
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$program" "${flags[@]}"
done
