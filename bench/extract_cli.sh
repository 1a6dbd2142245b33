#!/usr/bin/env bash
# Extraction speed from the command line, side by side with the peers in one
# run, on archives made by GNU tar (cached under $BENCH_CACHE):
#   100,000 files of 1 to 2000 bytes: `ozlotar-cli extract` against `tar -xf`
#     (target: at most 1.0 times GNU tar), bsdtar for reference;
#   2,000 files of 1 MiB: against `bsdtar -xf`, the faster peer there (target:
#     at most 1.0 times bsdtar), GNU tar for reference.
# Every run extracts into a fresh empty folder (made before the timing starts).
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build folder.
source "$(dirname "$0")/common.sh"
build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build}"
"$BENCH_ROOT/scripts/install-deps.sh" time hyperfine
cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar-cli >/dev/null
cli="$build/src/cli/ozlotar-cli"
small=$(make_small_files_tar small100k 100000 2000)
big=$(make_big_files_tar big2000 2000 1048576)
out="$BENCH_CACHE/extract-out"
fresh="rm -rf $out && mkdir $out && sync"

run() {  # run NAME ARCHIVE PEER...: hyperfine over ozlotar-cli and the peers
  local name=$1 archive=$2
  shift 2
  local args=(-n ozlotar-cli "$cli extract --yes $archive $out 2>/dev/null")
  for peer in "$@"; do
    args+=(-n "$peer -xf" "$peer -xf $archive -C $out")
  done
  echo "== $name: $archive ($(du -h "$archive" | cut -f1))"
  hyperfine --warmup 1 --runs "${RUNS:-5}" --prepare "$fresh" --export-json "$BENCH_CACHE/$name.json" "${args[@]}" >/dev/null
  python3 - "$BENCH_CACHE/$name.json" "$1" <<'PY'
import json, sys
r = {x["command"]: (x["mean"], x["stddev"]) for x in json.load(open(sys.argv[1]))["results"]}
ours = r["ozlotar-cli"][0]
for name, (mean, sd) in r.items():
    print("  %-14s %7.3f s  +- %.3f" % (name, mean, sd))
target = sys.argv[2] + " -xf"
print("  ratio to %s: %.2f (target at most 1.0)" % (target, ours / r[target][0]))
PY
}

run extract_small "$small" tar bsdtar
run extract_big "$big" bsdtar tar
rm -rf "$out"
