#!/bin/sh
# Times FFmpeg's xfade transition per frame at 1920 x 1080 on one thread (planar RGB with
# alpha, gbrap), the yardstick for bench/effects_bench, and sets our nearest members beside
# it: dissolve <-> 56, 57 (random rows, columns), circleopen <-> 42 (iris open), radial <->
# 32..37 (clock sweeps), slideright <-> 76 (slide in from left), wipeleft <-> 105 (wipe
# left). The same graph without the transition (sources and format conversion only) is timed
# too and taken off. Times are FFmpeg's own user CPU time (-benchmark), so a busy machine does
# not inflate them; ours are the benchmark's mean tick in thread CPU time.
# Usage: bench/xfade.sh [FRAMES]   (default 100 transition frames; needs scripts/build release)
set -eu
frames=${1:-100}
seconds=$(awk "BEGIN { printf \"%.2f\", $frames / 25 }")

# Runs ffmpeg on the graph $1 and prints its user CPU seconds.
cpu_seconds() {
    ffmpeg -hide_banner -nostats -benchmark -threads 1 -filter_threads 1 -filter_complex_threads 1 \
        -f lavfi -i "testsrc=size=1920x1080:rate=25:duration=$seconds" \
        -f lavfi -i "color=c=navy:size=1920x1080:rate=25:duration=$seconds" \
        -filter_complex "$1" -frames:v "$frames" -f null - 2>&1 |
        sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p' | tail -n 1
}

base=$(cpu_seconds "[0:v]format=gbrap[a];[1:v]format=gbrap,nullsink;[a]null,format=gbrap")
bench=$(dirname "$0")/../build-release/bench/effects_bench
ours=$(mktemp)
trap 'rm -f "$ours"' EXIT
if [ -x "$bench" ]; then
    "$bench" --benchmark_filter='effect/(56|57|42|32|33|34|35|36|37|76|105)/1920x1080' \
        --benchmark_out="$ours" --benchmark_out_format=json >/dev/null 2>&1 || true
fi
for pair in "dissolve 56 57" "circleopen 42" "radial 32 33 34 35 36 37" "slideright 76" "wipeleft 105"; do
    set -- $pair
    transition=$1
    shift
    total=$(cpu_seconds "[0:v]format=gbrap[a];[1:v]format=gbrap[b];[a][b]xfade=transition=$transition:duration=$seconds:offset=0,format=gbrap")
    xfade=$(awk -v total="$total" -v base="$base" -v n="$frames" 'BEGIN { printf "%.3f", (total - base) * 1000 / n }')
    printf "%-11s %7.3f ms/frame xfade\n" "$transition" "$xfade"
    for number in "$@"; do
        python3 - "$ours" "$number" "$xfade" <<'PY'
import json, sys
path, number, xfade = sys.argv[1], sys.argv[2], float(sys.argv[3])
try:
    runs = json.load(open(path))["benchmarks"]
except Exception:
    runs = []
for run in runs:
    if run["name"].startswith("effect/%s/1920x1080" % number):
        mean = run["mean_tick_ms"]
        print("    ours %-4s %7.3f ms/tick mean, %7.3f worst: xfade frame / our tick = %.0fx"
              % (number, mean, run["worst_tick_ms"], xfade / mean if mean > 0 else float("inf")))
        break
else:
    print("    ours %-4s not measured (build the release flavour and build the member)" % number)
PY
    done
done
