#!/usr/bin/env bash
# Extraction speed through the windows: an archive of 100,000 files of 1 to
# 2000 bytes made by GNU tar, extracted by the Extract command of the real
# main window (offscreen; the archive listed first as on the command line,
# the folder chosen and every question answered by a script) and by
# `tar -xf`, taking turns in one run (bench/interleave.py). Target: at most
# 0.8 times GNU tar. Reported twice: the whole program (start, listing,
# extraction) and the Extract command alone (from the click to "Done", timed
# inside the program); ozlotar-cli for reference.
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build folder.
source "$(dirname "$0")/common.sh"
build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build}"
"$BENCH_ROOT/scripts/install-deps.sh" time
cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar-bench-extract ozlotar-cli >/dev/null
window="$build/src/gui/ozlotar-bench-extract"
cli="$build/src/cli/ozlotar-cli"
archive=$(make_small_files_tar small100k 100000 2000)
out="$BENCH_CACHE/extract-out"
log="$BENCH_CACHE/extract_window.log"
export QT_QPA_PLATFORM=offscreen
: >"$log"

echo "== 100,000 files of 1 to 2000 bytes: $archive ($(du -h "$archive" | cut -f1)); target window / tar -xf at most 0.8"
INTERLEAVE_JSON="$BENCH_CACHE/extract_window.json" "$BENCH_ROOT/bench/interleave.py" "${RUNS:-5}" "rm -rf $out && mkdir $out && sync" \
  window "$window $archive $out >>$log 2>/dev/null" \
  "tar -xf" "tar -xf $archive -C $out" \
  ozlotar-cli "$cli extract --yes $archive $out 2>/dev/null"
python3 - "$log" "$BENCH_CACHE/extract_window.json" <<'PY'
import json, re, statistics, sys
lines = open(sys.argv[1]).read().splitlines()[1:]  # the first run warmed up
extract = [float(re.search(r"extracted ([0-9.]+) s", l).group(1)) for l in lines]
listed = [float(re.search(r"listed ([0-9.]+) s", l).group(1)) for l in lines]
tar = json.load(open(sys.argv[2]))["tar -xf"]
print("  inside the window: listing median %.3f s, Extract command median %.3f s" % (statistics.median(listed), statistics.median(extract)))
print("  Extract command / tar -xf: median of the ratios %.2f" % statistics.median([e / t for e, t in zip(extract, tar)]))
PY
rm -rf "$out"
