#!/usr/bin/env bash
# Compressed archives: listing and extraction of a .tar.gz, .tar.zst and
# .tar.xz against GNU tar, and the peak memory against the plain tar, on an
# archive made at bench time from this machine's own files (/usr/include,
# /usr/share/doc, /usr/share/man, /usr/lib/python3; cached under $BENCH_CACHE).
# Targets: list .gz at most 0.5 x `tar -tzvf`; extract .gz at most 0.8 x
# `tar -xzf`; list .zst / .xz (xz -T2) at most 1.0 x `tar --zstd -tvf` /
# `tar -tJvf`; peak memory at most 64 MB above the same work on the plain tar.
# RUNS sets the number of timed runs (default 5). The programs take turns
# (bench/interleave.py).
source "$(dirname "$0")/common.sh"
bench_build --target ozlotar-cli
"$BENCH_ROOT/scripts/install-deps.sh" gzip xz-utils zstd
cli="$BENCH_ROOT/build/src/cli/ozlotar-cli"
interleave="$BENCH_ROOT/bench/interleave.py"

plain=$(system_tar)
for f in gz zst xz; do compressed_tar "$plain" "$f" >/dev/null; done
echo "== $plain: $(du -h "$plain" | cut -f1), $(tar -tf "$plain" | wc -l) entries;" \
  ".gz $(du -h "$plain.gz" | cut -f1), .zst $(du -h "$plain.zst" | cut -f1), .xz $(du -h "$plain.xz" | cut -f1)"

echo "== listing .tar.gz; target ozlotar-cli / tar -tzvf at most 0.50"
"$interleave" "${RUNS:-5}" true \
  ozlotar-cli "$cli list $plain.gz >/dev/null" \
  "tar -tzvf" "tar -tzvf $plain.gz >/dev/null"

echo "== listing .tar.zst; target ozlotar-cli / tar --zstd -tvf at most 1.0"
"$interleave" "${RUNS:-5}" true \
  ozlotar-cli "$cli list $plain.zst >/dev/null" \
  "tar --zstd -tvf" "tar --zstd -tvf $plain.zst >/dev/null"

echo "== listing .tar.xz (xz -T2); target ozlotar-cli / tar -tJvf at most 1.0"
"$interleave" "${RUNS:-3}" true \
  ozlotar-cli "$cli list $plain.xz >/dev/null" \
  "tar -tJvf" "tar -tJvf $plain.xz >/dev/null"

out="$BENCH_CACHE/extract-out"
fresh="rm -rf $out && mkdir $out && sync"
echo "== extracting .tar.gz; target ozlotar-cli / tar -xzf at most 0.80"
"$interleave" "${RUNS:-5}" "$fresh" \
  ozlotar-cli "$cli extract --yes $plain.gz $out 2>/dev/null" \
  "tar -xzf" "tar -xzf $plain.gz -C $out"

echo "== peak memory; target at most 64 MB above the plain tar"
base=$(peak_kb "$cli" list "$plain")
echo "list plain tar: $base KB"
for f in "$plain.gz" "$plain.zst" "$plain.xz"; do
  kb=$(peak_kb "$cli" list "$f")
  echo "list ${f##*.}: $kb KB ($(( (kb - base) / 1024 )) MB above the plain tar)"
done
rm -rf "$out" && mkdir "$out"
base=$(peak_kb "$cli" extract --yes "$plain" "$out")
rm -rf "$out" && mkdir "$out"
kb=$(peak_kb "$cli" extract --yes "$plain.gz" "$out")
echo "extract plain tar: $base KB; extract gz: $kb KB ($(( (kb - base) / 1024 )) MB above)"
rm -rf "$out"
