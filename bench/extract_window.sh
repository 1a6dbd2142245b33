#!/usr/bin/env bash
# Extraction speed through the windows: an archive of 100,000 files of 1 to
# 2000 bytes made by GNU tar, extracted by the Extract command of the real
# main window (offscreen; the archive listed first as on the command line,
# the folder chosen and every question answered by a script) and by
# `tar -xf`, side by side in one run. Target: at most 1.2 times GNU tar.
# Reported twice: the whole program (start, listing, extraction) and the
# Extract command alone (from the click to "Done", timed inside the program).
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build folder.
source "$(dirname "$0")/common.sh"
build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build}"
"$BENCH_ROOT/scripts/install-deps.sh" time hyperfine
cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar-bench-extract ozlotar-cli >/dev/null
window="$build/src/gui/ozlotar-bench-extract"
cli="$build/src/cli/ozlotar-cli"
archive=$(make_small_files_tar small100k 100000 2000)
out="$BENCH_CACHE/extract-out"
log="$BENCH_CACHE/extract_window.log"
export QT_QPA_PLATFORM=offscreen
: >"$log"

echo "== $archive ($(du -h "$archive" | cut -f1))"
hyperfine --warmup 1 --runs "${RUNS:-5}" --prepare "rm -rf $out && mkdir $out && sync" \
  --export-json "$BENCH_CACHE/extract_window.json" \
  -n window "$window $archive $out >>$log 2>/dev/null" \
  -n "tar -xf" "tar -xf $archive -C $out" \
  -n ozlotar-cli "$cli extract --yes $archive $out 2>/dev/null" >/dev/null
python3 - "$BENCH_CACHE/extract_window.json" "$log" <<'PY'
import json, re, statistics, sys
r = {x["command"]: (x["mean"], x["stddev"]) for x in json.load(open(sys.argv[1]))["results"]}
times = [float(m.group(1)) for m in re.finditer(r"extracted ([0-9.]+) s", open(sys.argv[2]).read())]
command = statistics.mean(times[1:] if len(times) > 1 else times)  # the first is the warm-up
for name, (mean, sd) in r.items():
    print("  %-22s %7.3f s  +- %.3f" % (name, mean, sd))
print("  %-22s %7.3f s" % ("window: Extract only", command))
tar = r["tar -xf"][0]
print("  ratio to tar -xf: whole program %.2f, Extract command %.2f (target at most 1.2)" % (r["window"][0] / tar, command / tar))
PY
rm -rf "$out"
