#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test suite in a
# normal build, again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each fuzzer for a short while. Each phase starts with a header and ends
# with the time it took; after each test run the skipped tests are listed
# with their reason. The first run builds four flavours from nothing, which
# takes several minutes on two cores (ccache makes later runs quick).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzz_seconds="${CORVANE_FUZZ_SECONDS:-30}"

phases=("setup" "build" "fuzz (${fuzz_seconds}s each)"
        "tests under AddressSanitizer and UndefinedBehaviorSanitizer" "tests")
current=""
started=0
report=()

begin() {
  finish
  current="$1"
  started=$SECONDS
  echo
  echo "== [$(( ${#report[@]} + 1 ))/${#phases[@]}] $current"
}

finish() {
  [ -n "$current" ] || return 0
  local took=$(( SECONDS - started ))
  echo "== $current: ${took}s"
  report+=("$(printf '%4ds  %s' "$took" "$current")")
  current=""
}

summary() {
  local status=$?
  if [ -n "$current" ]; then
    report+=("$(printf '%4ds  %s (stopped: exit %d)' $(( SECONDS - started )) "$current" "$status")")
  fi
  echo
  echo "== time per phase"
  printf '%s\n' "${report[@]}"
}
trap summary EXIT

echo "== phases, in this order: $(IFS=','; echo "${phases[*]}" | sed 's/,/, /g')"

begin "setup"
"$root/scripts/setup.sh"

begin "build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

begin "fuzz (${fuzz_seconds}s each)"
"$root/scripts/build.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVANE_FUZZ=ON -DCORVANE_GUI=OFF -DCORVANE_TESTS=OFF
"$root/scripts/fuzz.sh" "$root/build-fuzz" "$fuzz_seconds"

begin "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Line tables (-g1) are all a sanitizer's report needs, and build faster than full debug information.
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCORVANE_SANITIZE=ON -DCORVANE_GUI=ON
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)"
"$root/scripts/skipped_tests.sh" "$root/build-asan"

begin "tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
"$root/scripts/skipped_tests.sh" "$root/build"
finish
