#!/usr/bin/env bash
# Listing speed and memory of the main window: an archive of 1,000,000 empty
# files made by GNU tar, listed in the real window (offscreen, the
# 10,000-entry question answered Yes, ending once the window is drawn) and by
# `tar -tvf`, in one run. Target: ratio at most 0.4, peak at most 100 MB.
source "$(dirname "$0")/common.sh"
# BENCH_BUILD_DIR: the build folder to use (build/ unless told otherwise).
build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build}"
"$BENCH_ROOT/scripts/install-deps.sh" time hyperfine
cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar-bench-list >/dev/null
archive=$(make_small_files_tar empty1m 1000000 0)
window="$build/src/gui/ozlotar-bench-list"
export QT_QPA_PLATFORM=offscreen

echo "Archive: $archive ($(du -h "$archive" | cut -f1))"
"$window" "$archive" 2>/dev/null
hyperfine --warmup 1 --runs ${RUNS:-5} --export-json "$BENCH_CACHE/list_window.json" \
  -n window "$window $archive" \
  -n "tar -tvf" "tar -tvf $archive >/dev/null" 2>/dev/null
python3 - "$BENCH_CACHE/list_window.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("window listing: %.3f s, tar -tvf: %.3f s" % (r["window"], r["tar -tvf"]))
print("ratio to GNU tar: %.2f (target at most 0.4)" % (r["window"] / r["tar -tvf"]))
PY
/usr/bin/time -f "window peak memory: %M KB (target at most 102400 KB)" "$window" "$archive" >/dev/null 2>"$BENCH_CACHE/list_window.time" || true
tail -n 1 "$BENCH_CACHE/list_window.time"
/usr/bin/time -f "tar -tvf peak memory: %M KB" tar -tvf "$archive" >/dev/null
