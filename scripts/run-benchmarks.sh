#!/usr/bin/env bash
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

# Google Benchmark writes one "key": value pair per line; that is all this reads.
awk '
function value(s) { sub(/^[^:]*: */, "", s); sub(/,$/, "", s); gsub(/"/, "", s); return s }
/^ *"name": / { name = value($0); names[name] = 1; next }
/^ *"[A-Za-z_0-9]+": / && name != "" {
  key = $0; sub(/^ *"/, "", key); sub(/".*/, "", key)
  v[name, key] = value($0)
}
# The first benchmark whose name is prefix, or prefix followed by "/".
function find(prefix,   n) {
  for (n in names)
    if (n == prefix || index(n, prefix "/") == 1) return n
  return ""
}
function get(prefix, key,   n) {
  n = find(prefix)
  if (n == "" || v[n, "error_occurred"] == "true" || !((n, key) in v)) return ""
  return v[n, key]
}
function shown(x) { return x == "" ? "-" : sprintf("%.4g", x) }
# One line of the table: label, unit, ours, reference (may be empty), and a note.
function row(label, unit, ours, ref, note,   ratio) {
  ratio = (ours != "" && ref != "" && ours + 0 > 0) ? sprintf("%.1fx", ref / ours) : "-"
  printf "%-44s %-8s %12s %12s %9s  %s\n", label, unit, shown(ours), shown(ref), ratio, note
}
function time(prefix) { return get(prefix, "real_time") }
function flag(prefix, key,   x) { x = get(prefix, key); return x == "" ? "" : (x + 0 == 1 ? "identical" : "DIFFERENT") }
END {
  printf "%-44s %-8s %12s %12s %9s  %s\n", "Figure", "Unit", "Ours", "Reference", "Ratio", "Notes"
  for (i = 0; i < 110; i++) printf "-"; printf "\n"
  for (s = 1; s <= 2; s++) {
    size = s == 1 ? "640/480" : "1280/720"; label = s == 1 ? "640x480" : "1280x720"
    p = "search/program/" size "/0"; r = "search/reference/" size
    row("Colour search, whole run, " label, "ms", time(p), time(r),
        flag(r, "identical") "; extra memory " shown(get(p, "peak_MB")) " MB; " \
        shown(get(p, "progress_signals")) " progress signals")
  }
  p = "search/program/noise/1280/720"
  row("Colour search, noise framed 0..255, 1280x720", "ms", time(p), "",
      "the most memory: extra " shown(get(p, "peak_MB")) " MB")
  for (s = 1; s <= 2; s++) {
    size = s == 1 ? "640/480" : "1920/1080"; label = s == 1 ? "640x480" : "1920x1080"
    p = "detection/program/" size; r = "detection/reference/" size
    row("Detection per frame, " label, "us", time(p), time(r), flag(p, "identical"))
    row("  processor time per frame, all threads", "ms", get(p, "cpu_ms_per_frame"),
        get(r, "cpu_ms_per_frame"), "")
    row("  heap allocations per frame", "count", get(p, "allocs_per_frame"),
        get(r, "allocs_per_frame"), "")
  }
  for (s = 0; s <= 1; s++) {
    p = "conversion/program/640x480/rotation:" s; r = "conversion/reference/640x480/rotation:" s
    row("Frame conversion 640x480, " (s ? "half-turn" : "as captured"), "us", time(p), time(r),
        flag(p, "identical"))
  }
  p = "tracking/program"; r = "tracking/reference"
  row("Tracking, processor time (goal < 5)", "% core", get(p, "cpu_percent"),
      get(r, "cpu_percent"), shown(get(p, "frames_per_s")) " frames/s analysed, camera 30/s")
  row("Latency frame to first event, p50", "ms", get(p, "latency_p50_ms"),
      get(r, "latency_p50_ms"), shown(get(p, "latency_samples")) " frames")
  row("Latency frame to first event, p95", "ms", get(p, "latency_p95_ms"),
      get(r, "latency_p95_ms"), "")
  row("Pointer settling after a step of the hand", "ms", get(p, "settle_ms"),
      get(r, "settle_ms"), "the 40-tick average")
  row("Tray idle, processor time (goal < 0.5)", "% core", get("tray/program/idle", "cpu_percent"),
      "", "the program on Xvfb with trayer")
}' "$out"/*.json

exit $failed
