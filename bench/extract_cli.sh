#!/usr/bin/env bash
# Extraction speed from the command line, side by side with the peers in one
# run, on archives made by GNU tar (cached under $BENCH_CACHE):
#   100,000 files of 1 to 2000 bytes: `ozlotar-cli extract` against `tar -xf`
#     (target: at most 0.7 times GNU tar), bsdtar for reference;
#   2,000 files of 1 MiB: against `bsdtar -xf`, the faster peer there (target:
#     at most 1.0 times bsdtar), GNU tar for reference.
# Every run extracts into a fresh empty folder, made (and the disk synced)
# before the timing starts; the programs take turns (bench/interleave.py).
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build folder.
source "$(dirname "$0")/common.sh"
cli=$(build_cli)
small=$(make_small_files_tar small100k 100000 2000)
big=$(make_big_files_tar big2000 2000 1048576)
out="$BENCH_CACHE/extract-out"
fresh="rm -rf $out && mkdir $out && sync"
interleave="$BENCH_ROOT/bench/interleave.py"

echo "== 100,000 files of 1 to 2000 bytes: $small ($(du -h "$small" | cut -f1)); target ozlotar-cli / tar -xf at most 0.7"
"$interleave" "${RUNS:-5}" "$fresh" \
  ozlotar-cli "$cli extract --yes $small $out 2>/dev/null" \
  "tar -xf" "tar -xf $small -C $out" \
  "bsdtar -xf" "bsdtar -xf $small -C $out"

echo "== 2,000 files of 1 MiB: $big ($(du -h "$big" | cut -f1)); target ozlotar-cli / bsdtar -xf at most 1.0"
"$interleave" "${RUNS:-5}" "$fresh" \
  ozlotar-cli "$cli extract --yes $big $out 2>/dev/null" \
  "bsdtar -xf" "bsdtar -xf $big -C $out" \
  "tar -xf" "tar -xf $big -C $out"
rm -rf "$out"
