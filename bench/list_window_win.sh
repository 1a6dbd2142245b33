#!/usr/bin/env bash
# Listing speed and memory of the Win32 window under wine: the archive of
# 1,000,000 empty files made by GNU tar (as bench/list_window.sh), listed in
# the window (the 10,000-entry question answered Yes, ending once the window
# is drawn) and by `ozlotar-cli.exe list` to NUL, both under wine, in one run.
# Target: ratio at most 1.5, peak working set at most 100 MB.
# Needs a display for wine: runs on a virtual one (Xvfb) when DISPLAY is unset.
source "$(dirname "$0")/common.sh"
# BENCH_BUILD_DIR: the Windows build folder to use (build-win/ unless told otherwise).
build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build-win}"
"$BENCH_ROOT/scripts/install-deps.sh" hyperfine g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth
cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$BENCH_ROOT/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build" --target ozlotar-bench-list ozlotar-cli >/dev/null
archive=$(make_small_files_tar empty1m 1000000 0)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
# A wine prefix of the benchmark's own, made on this display.
export WINEPREFIX="$BENCH_CACHE/wineprefix" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
window="wine $build/src/win/ozlotar-bench-list.exe Z:$archive"
# Output to the null device: wine's cmd makes a file of ">NUL", so the
# program's standard output is /dev/null instead, which wine gives it as NUL.
cli="wine $build/src/cli/ozlotar-cli.exe list Z:$archive >/dev/null"

echo "Archive: $archive ($(du -h "$archive" | cut -f1))"
$window
hyperfine --warmup 1 --runs ${RUNS:-5} --export-json "$BENCH_CACHE/list_window_win.json" \
  -n window "$window" -n "ozlotar-cli.exe list" "$cli" 2>/dev/null
python3 - "$BENCH_CACHE/list_window_win.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("window listing: %.3f s, ozlotar-cli.exe list: %.3f s" % (r["window"], r["ozlotar-cli.exe list"]))
print("ratio to the command line: %.2f (target at most 1.5)" % (r["window"] / r["ozlotar-cli.exe list"]))
PY
echo "window's own report (target: peak working set at most 100 MB):"
$window
