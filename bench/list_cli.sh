#!/usr/bin/env bash
# Listing speed: `ozlotar-cli list` against `tar -tvf` (and bsdtar) on an
# archive of 100,000 small files made by GNU tar, in one run. Targets: at
# most 0.3 times GNU tar and 0.5 times bsdtar.
source "$(dirname "$0")/common.sh"
bench_build --target ozlotar-cli
archive=$(make_small_files_tar small100k 100000 2000)
cli="$BENCH_ROOT/build/src/cli/ozlotar-cli"
hyperfine --warmup 2 --runs ${RUNS:-10} --export-json "$BENCH_CACHE/list_cli.json" \
  -n ozlotar-cli "$cli list $archive >/dev/null" \
  -n "tar -tvf" "tar -tvf $archive >/dev/null" \
  -n "bsdtar -tvf" "bsdtar -tvf $archive >/dev/null"
python3 - "$BENCH_CACHE/list_cli.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("ozlotar-cli list: %.3f s, tar -tvf: %.3f s, bsdtar -tvf: %.3f s" % (r["ozlotar-cli"], r["tar -tvf"], r["bsdtar -tvf"]))
print("ratio to GNU tar: %.2f (target at most 0.3)" % (r["ozlotar-cli"] / r["tar -tvf"]))
print("ratio to bsdtar: %.2f (target at most 0.5)" % (r["ozlotar-cli"] / r["bsdtar -tvf"]))
PY
/usr/bin/time -f "ozlotar-cli peak memory: %M KB" "$cli" list "$archive" >/dev/null
