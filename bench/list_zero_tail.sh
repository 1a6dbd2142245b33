#!/usr/bin/env bash
# Listing an archive of one entry followed by a long tail of zero blocks (a
# preallocated file, a disk image), in one run:
#   2 GiB of written zero blocks: `ozlotar-cli list` against `cat FILE >/dev/null`
#     (target: at most 1.0), GNU tar for reference;
#   a 120 GiB sparse tail (a hole, made by truncate -s): target under 1 s.
# RUNS sets the number of timed runs (default 5); BENCH_BUILD_DIR the build
# folder; BENCH_BASELINE_CLI another ozlotar-cli to time alongside ("before").
source "$(dirname "$0")/common.sh"
cli=$(build_cli)
interleave="$BENCH_ROOT/bench/interleave.py"

one="$BENCH_CACHE/one-entry.tar"
[ -f "$one" ] || python3 - "$one" <<'PY'
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w", format=tarfile.GNU_FORMAT) as t:
    data = b"one entry in front of the zero blocks\n"
    info = tarfile.TarInfo("one.txt")
    info.size, info.mtime = len(data), 1320674709
    t.addfile(info, io.BytesIO(data))
PY
zeros="$BENCH_CACHE/zero-tail-2g.tar"
if [ ! -f "$zeros" ]; then
  cp "$one" "$zeros.part"
  dd if=/dev/zero bs=1M count=2048 status=none >>"$zeros.part"
  mv "$zeros.part" "$zeros"
fi
sparse="$BENCH_CACHE/sparse-tail-120g.tar"
if [ ! -f "$sparse" ]; then
  cp "$one" "$sparse"
  truncate -s +120G "$sparse"
fi

baseline=()
[ -n "${BENCH_BASELINE_CLI:-}" ] && baseline=(before "${BENCH_BASELINE_CLI} list $zeros >/dev/null")
echo "== one entry and 2 GiB of zero blocks: $zeros; target ozlotar-cli / cat at most 1.0"
"$interleave" "${RUNS:-5}" true \
  ozlotar-cli "$cli list $zeros >/dev/null" \
  cat "cat $zeros >/dev/null" \
  "tar -tvf" "tar -tvf $zeros >/dev/null" \
  "${baseline[@]}"

echo "== one entry and a 120 GiB sparse tail: $sparse; target under 1 s"
"$interleave" "${RUNS:-5}" true \
  ozlotar-cli "$cli list $sparse >/dev/null" \
  "tar -tvf" "tar -tvf $sparse >/dev/null"
