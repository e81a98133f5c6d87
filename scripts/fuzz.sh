#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make fuzz: builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz and runs each of them, side by side, for the given number of seconds (default 60),
# starting from its seed corpus fuzz/corpus/<name>/. Exits non-zero when any target finds a crash,
# a leak, a timeout or undefined behaviour; the input that did it is kept under
# build-fuzz/fuzz/artifacts/<name>/ (replay: build-fuzz/fuzz/fuzz_<name> <that file>).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc)}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DORVANE_FUZZ=ON -DORVANE_SANITIZE=address,undefined \
  -DORVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target fuzzers
# A target may change its working directory: hand it absolute paths.
build=$(cd "$build" && pwd)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

names=()
pids=()
for program in "$build"/fuzz/fuzz_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=${program##*/fuzz_}
  seeds=$PWD/fuzz/corpus/$name
  work=$build/fuzz/corpus/$name
  artifacts=$build/fuzz/artifacts/$name
  [ -d "$seeds" ] || { echo "no seed corpus $seeds for $program" >&2; exit 1; }
  mkdir -p "$work" "$artifacts"
  # New inputs go to the work corpus (the first directory); the committed seeds stay as they are.
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$seeds" >"$build/fuzz/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets were built" >&2; exit 1; }

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$name: clean for $seconds s ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz/$name.log" | grep -o '[0-9]*$') runs)"
  else
    failed=1
    echo "fuzz_$name: FOUND A FAULT; the end of its log ($build/fuzz/$name.log):" >&2
    tail -n 60 "$build/fuzz/$name.log" >&2
    ls -1 "$build/fuzz/artifacts/$name" >&2 || true
  fi
done
exit $failed
