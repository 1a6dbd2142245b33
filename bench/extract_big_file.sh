#!/usr/bin/env bash
# Extracting one 2 GiB file from the command line against copying the
# archive with `cat archive > file` (target: at most 1.0), bsdtar for
# reference, in one run. Every run writes into a fresh empty folder, made (and
# the disk synced) before the timing starts.
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build
# folder; BENCH_BASELINE_CLI another ozlotar-cli to time alongside ("before").
source "$(dirname "$0")/common.sh"
cli=$(build_cli)
big="$BENCH_CACHE/one2g.tar"
if [ ! -f "$big" ]; then
  src="$BENCH_CACHE/one2g.src"
  rm -rf "$src" && mkdir -p "$src"
  head -c 2G /dev/urandom >"$src/big.bin"
  (cd "$src" && tar --format=gnu -cf "$big" big.bin)
  rm -rf "$src"
fi
out="$BENCH_CACHE/extract-out"
fresh="rm -rf $out && mkdir $out && sync"

baseline=()
[ -n "${BENCH_BASELINE_CLI:-}" ] && baseline=(before "${BENCH_BASELINE_CLI} extract --yes $big $out 2>/dev/null")
echo "== one file of 2 GiB: $big; target ozlotar-cli / cat at most 1.0"
"$BENCH_ROOT/bench/interleave.py" "${RUNS:-5}" "$fresh" \
  ozlotar-cli "$cli extract --yes $big $out 2>/dev/null" \
  cat "cat $big >$out/copy" \
  "bsdtar -xf" "bsdtar -xf $big -C $out" \
  "${baseline[@]}"
rm -rf "$out"
