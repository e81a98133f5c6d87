#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark program of a build and prints, for each figure, our value, the value of
# the straightforward reference measured in the same run, and their ratio.
#   scripts/run-benchmarks.sh [build-dir]   (default build-bench; `make bench` builds it)
# Extra arguments after the build directory go to every benchmark program, for instance
#   scripts/run-benchmarks.sh build-bench --benchmark_filter=search
set -euo pipefail

build=${1:-build-bench}
shift || true
here=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$here/$build" ;; esac

# One program per bench/bench_*.cpp; a binary left over from a removed source is not run.
shopt -s nullglob
programs=()
for source in "$here"/bench/bench_*.cpp; do
  program="$build/bench/$(basename "$source" .cpp)"
  if [ ! -x "$program" ]; then
    echo "$program is missing; build the benchmarks with: make bench" >&2
    exit 1
  fi
  programs+=("$program")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "No benchmark sources under $here/bench" >&2
  exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //' || echo unknown)
echo "Machine: $(nproc) processors, $cpu; load average $(cut -d' ' -f1-3 /proc/loadavg)"
failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  start=$(date +%s)
  if "$program" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@" \
      > "$out/$name.log" 2>&1; then
    echo "  $name: $(( $(date +%s) - start )) s"
  else
    echo "  $name FAILED; its output:" >&2
    cat "$out/$name.log" >&2
    failed=1
  fi
done
echo

# Every figure comes from the programs' JSON, where Google Benchmark writes one "key": value
# pair per line. A figure is a benchmark's name without its run options (min_time:,
# iterations:, manual_time...); "program" in it marks our code, "reference" the
# straightforward one measured beside it. A reference belongs to the program figure whose
# name, with "reference" for "program", starts with the reference's name (the program may
# take arguments of its own after it). Each figure prints its time, then one line per
# counter; a counter "identical" becomes the note of the time line. With repetitions the
# median is shown.
awk '
function value(s) { sub(/^[^:]*: */, "", s); sub(/,$/, "", s); gsub(/"/, "", s); return s }
function key(s) { sub(/^ *"/, "", s); sub(/".*/, "", s); return s }
# The name without the options Google Benchmark appends for how it was run.
function figure(name,   parts, n, i, out) {
  n = split(name, parts, "/"); out = ""
  for (i = 1; i <= n; i++) {
    if (parts[i] ~ /^(min_time|min_warmup_time|iterations|repeats|threads):/ ||
        parts[i] ~ /^(manual_time|real_time|process_time)$/) continue
    out = out == "" ? parts[i] : out "/" parts[i]
  }
  return out
}
BEGIN {
  split("name family_index per_family_instance_index run_name run_type repetitions " \
        "repetition_index threads iterations real_time cpu_time time_unit aggregate_name " \
        "aggregate_unit error_occurred error_message label", known, " ")
  for (i in known) notCounter[known[i]] = 1
}
/^ *"context": / { inBenchmarks = 0; next }
/^ *"benchmarks": / { inBenchmarks = 1; next }
!inBenchmarks { next }
/^ *\{/ { delete cur; ncur = 0; next }
/^ *"[A-Za-z_0-9]+": / { k = key($0); if (!(k in cur)) order[++ncur] = k; cur[k] = value($0); next }
/^ *\}/ {
  if (cur["run_type"] == "aggregate" && cur["aggregate_name"] != "median") next
  f = figure(cur["run_name"] != "" ? cur["run_name"] : cur["name"])
  if (!(f in seen)) { seen[f] = 1; figures[++nfig] = f }
  time[f] = cur["real_time"]; unit[f] = cur["time_unit"]
  failed[f] = cur["error_occurred"] == "true" ? (cur["error_message"] != "" ? cur["error_message"] : "failed") : ""
  ncounters[f] = 0
  for (i = 1; i <= ncur; i++)
    if (!(order[i] in notCounter)) {
      counters[f, ++ncounters[f]] = order[i]; v[f, order[i]] = cur[order[i]]; has[f, order[i]] = 1
    }
}
# The name with its first component "from" replaced by "to" ("" drops it); "" when it has none.
function swapSide(name, from, to,   parts, n, i, out, done) {
  n = split(name, parts, "/"); out = ""; done = 0
  for (i = 1; i <= n; i++) {
    if (!done && parts[i] == from) { done = 1; if (to == "") continue; parts[i] = to }
    out = out == "" ? parts[i] : out "/" parts[i]
  }
  return done ? out : ""
}
# The reference figure for a program figure, or "" when none was measured: the longest.
function referenceOf(f,   r, best, i) {
  best = ""
  if (swapSide(f, "program", "") == "") return best
  for (i = 1; i <= nfig; i++) {
    r = swapSide(figures[i], "reference", "program")
    if (r != "" && (f == r || index(f, r "/") == 1) && length(figures[i]) > length(best))
      best = figures[i]
  }
  return best
}
function counterUnit(c) {
  if (c ~ /_percent$/) return "% core"
  if (c ~ /(^|_)ms(_|$)/) return "ms"
  if (c ~ /(^|_)us(_|$)/) return "us"
  if (c ~ /(^|_)MB(_|$)/) return "MB"
  if (c ~ /_per_s$/) return "/s"
  return "count"
}
function shown(x) { return x == "" ? "-" : sprintf("%.4g", x) }
# One line of the table: label, unit, ours, reference (may be empty), and a note.
function row(label, unit, ours, ref, note,   ratio) {
  ratio = (ours != "" && ref != "" && ours + 0 > 0) ? sprintf("%.1fx", ref / ours) : "-"
  printf "%-44s %-8s %12s %12s %9s  %s\n", label, unit, shown(ours), shown(ref), ratio, note
}
function get(f, c) { return (f != "" && failed[f] == "" && has[f, c]) ? v[f, c] : "" }
function identical(p, r,   x) {
  x = get(p, "identical"); if (x == "") x = get(r, "identical")
  return x == "" ? "" : (x + 0 == 1 ? "identical" : "DIFFERENT")
}
END {
  printf "%-44s %-8s %12s %12s %9s  %s\n", "Figure", "Unit", "Ours", "Reference", "Ratio", "Notes"
  for (i = 0; i < 110; i++) printf "-"; printf "\n"
  for (i = 1; i <= nfig; i++) {
    p = figures[i]
    if (swapSide(p, "reference", "") != "") {
      # Shown with its program figure; alone only when no program figure took it.
      for (j = 1; j <= nfig; j++) if (referenceOf(figures[j]) == p) break
      if (j <= nfig) continue
    }
    r = referenceOf(p)
    label = swapSide(p, "program", ""); if (label == "") label = p
    note = failed[p] != "" ? "FAILED: " failed[p] : (r != "" && failed[r] != "" ? "reference FAILED: " failed[r] : identical(p, r))
    row(label, unit[p], failed[p] == "" ? time[p] : "", (r != "" && failed[r] == "") ? time[r] : "", note)
    for (k = 1; k <= ncounters[p]; k++) {
      c = counters[p, k]
      if (c == "identical") continue
      row("  " c, counterUnit(c), get(p, c), get(r, c), "")
    }
  }
}' "$out"/*.json

exit $failed
