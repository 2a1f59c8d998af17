#!/bin/sh
# Times FFmpeg's xfade transition per frame at 1920 x 1080 on one thread (planar RGB with
# alpha, gbrap), the yardstick for bench/effects_bench: wipeleft (a plain wipe), circleopen (a
# shaped reveal) and dissolve. The same graph without the transition (sources and format
# conversion only) is timed too and taken off. Times are FFmpeg's own user CPU time
# (-benchmark), so a busy machine does not inflate them.
# Usage: bench/xfade.sh [FRAMES]   (default 100 transition frames)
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
for transition in wipeleft circleopen dissolve; do
    total=$(cpu_seconds "[0:v]format=gbrap[a];[1:v]format=gbrap[b];[a][b]xfade=transition=$transition:duration=$seconds:offset=0,format=gbrap")
    awk -v t="$transition" -v total="$total" -v base="$base" -v n="$frames" \
        'BEGIN { printf "%-11s %7.3f ms/frame with sources, %7.3f ms/frame sources alone, %7.3f ms/frame xfade\n",
                 t, total * 1000 / n, base * 1000 / n, (total - base) * 1000 / n }'
done
