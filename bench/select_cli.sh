#!/usr/bin/env bash
# Choosing entries from the command line, side by side with GNU tar in one
# run, on a source-tree-like archive made by GNU tar (cached under
# $BENCH_CACHE): 44,817 entries, 44,371 files of 1 to 16,100 bytes (about
# 357 MB), a third of them headers (.h), in folders of 100.
#   one member near the end: `ozlotar-cli extract A OUT MEMBER` against
#     `tar -xf A MEMBER` (target: at most 1.0 times GNU tar);
#   `--wildcards '*.h'` against GNU tar's (target: at most 0.7 times).
# Every run extracts into a fresh empty folder; the programs take turns
# (bench/interleave.py). RUNS sets the number of timed runs (default 5).
source "$(dirname "$0")/common.sh"
cli=$(build_cli)
archive=$(cached_tar sourcetree 44371 16100 <<'PY'
import os, random, sys
root, count, maxsize = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(3)
for i in range(count):
    d = os.path.join(root, "src", "module%03d" % (i // 100))
    if i % 100 == 0:
        os.makedirs(d, exist_ok=True)
    ext = (".h", ".cpp", ".txt")[i % 3]
    with open(os.path.join(d, "file%05d%s" % (i, ext)), "wb") as f:
        f.write(rnd.randbytes(rnd.randint(1, maxsize)))
PY
)
member=$(tar -tf "$archive" | tail -n 100 | head -n 1)  # 100 entries before the end
out="$BENCH_CACHE/select-out"
fresh="rm -rf $out && mkdir $out && sync"
interleave="$BENCH_ROOT/bench/interleave.py"

echo "== one member near the end of $archive ($(du -h "$archive" | cut -f1), $(tar -tf "$archive" | wc -l) entries); target ozlotar-cli / tar -xf at most 1.0"
"$interleave" "${RUNS:-5}" "$fresh" \
  ozlotar-cli "$cli extract --yes $archive $out $member 2>/dev/null" \
  "tar -xf" "tar -xf $archive -C $out $member"

echo "== --wildcards '*.h' ($(tar -tf "$archive" --wildcards '*.h' | wc -l) entries); target ozlotar-cli / tar -xf at most 0.7"
"$interleave" "${RUNS:-5}" "$fresh" \
  ozlotar-cli "$cli extract --yes --wildcards $archive $out '*.h' 2>/dev/null" \
  "tar -xf" "tar -xf $archive -C $out --wildcards '*.h'"
rm -rf "$out"
