#!/usr/bin/env bash
# Listing an archive made by bsdtar (its size fields end in a blank) against
# the same entries made by GNU tar: 100,000 files of 1 to 2000 bytes, each
# listed by `ozlotar-cli list` and by `tar -tvf`, in one run. Target: the
# ratio to `tar -tvf` on the bsdtar-made archive no higher than on the GNU
# tar-made one.
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build
# folder; BENCH_BASELINE_CLI another ozlotar-cli to time alongside ("before").
source "$(dirname "$0")/common.sh"
cli=$(build_cli)
gnu=$(make_small_files_tar small100k 100000 2000)
bsd="$BENCH_CACHE/small100k-bsdtar.tar"
[ -f "$bsd" ] || bsdtar -cf "$bsd" "@$gnu"
json="$BENCH_CACHE/list_bsdtar.json"

baseline=()
if [ -n "${BENCH_BASELINE_CLI:-}" ]; then
  baseline=("before gnu" "${BENCH_BASELINE_CLI} list $gnu >/dev/null"
            "before bsd" "${BENCH_BASELINE_CLI} list $bsd >/dev/null")
fi
INTERLEAVE_JSON="$json" "$BENCH_ROOT/bench/interleave.py" "${RUNS:-5}" true \
  "ozlotar gnu" "$cli list $gnu >/dev/null" \
  "tar gnu" "tar -tvf $gnu >/dev/null" \
  "ozlotar bsd" "$cli list $bsd >/dev/null" \
  "tar bsd" "tar -tvf $bsd >/dev/null" \
  "${baseline[@]}"
python3 - "$json" <<'PY'
import json, statistics, sys
t = json.load(open(sys.argv[1]))
def ratio(a, b):
    return statistics.median(x / y for x, y in zip(t[a], t[b]))
print("ratio to tar -tvf, GNU tar-made archive: %.2f" % ratio("ozlotar gnu", "tar gnu"))
print("ratio to tar -tvf, bsdtar-made archive:  %.2f" % ratio("ozlotar bsd", "tar bsd"))
for kind in ("gnu", "bsd"):
    if "before " + kind in t:
        print("before, %s-made archive: %.2f" % (kind, ratio("before " + kind, "tar " + kind)))
PY
