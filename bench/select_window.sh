#!/usr/bin/env bash
# Sorting and finding in the main window on 1,000,000 entries (the archive of
# bench/list_window.sh, made by GNU tar): each click on a column's title and
# each key typed into the find box, timed until the window is drawn again,
# and the peak memory against the listing's alone. Targets: a sort at most
# 1 s, a key at most 100 ms, memory at most 10 % over the listing's.
source "$(dirname "$0")/common.sh"
build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build}"
cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar-bench-select >/dev/null
archive=$(make_small_files_tar empty1m 1000000 0)
export QT_QPA_PLATFORM=offscreen
echo "Archive: $archive ($(du -h "$archive" | cut -f1))"
"$build/src/gui/ozlotar-bench-select" "$archive" "${FIND_TEXT:-file12345}" 2>/dev/null
