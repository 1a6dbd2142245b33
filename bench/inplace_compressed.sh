#!/usr/bin/env bash
# Compressed archives read in place: listing each format against the
# format's own decompressor writing to /dev/null (the floor), extraction of
# the .tar.gz against `tar -xzf`, what is written to TMPDIR, and the peak
# memory against the plain tar, on a tar made at bench time from this
# machine's own files (/usr/include, /usr/share/doc, /usr/share/man,
# /usr/lib/python3; cached under $BENCH_CACHE).
# Targets: listing at most 1.05 x `igzip -dc`, `zstd -dc`, `xz -T2 -dc`,
# `lzip -dc`, and 0.6 x `bzip2 -dc`; extraction of the .tar.gz at most 0.6 x
# `tar -xzf`; nothing written to TMPDIR; peak memory at most 64 MB above the
# plain tar's; one entry of up to 1 MB read again after a listing of the
# .tar.gz in at most 0.1 s. With BENCH_BASELINE_CLI set to another build's ozlotar-cli,
# the listings time it alongside. RUNS sets the number of timed runs
# (default 3). FORMATS picks formats (default: gz zst pzst xz bz2 lz lz4 lzma).
source "$(dirname "$0")/common.sh"
bench_build --target ozlotar-cli ozlotar-bench-entry
"$BENCH_ROOT/scripts/install-deps.sh" gzip isal xz-utils zstd bzip2 lzip lz4
cli="$BENCH_ROOT/build/src/cli/ozlotar-cli"
entry="$BENCH_ROOT/build/src/cli/ozlotar-bench-entry"
baseline="${BENCH_BASELINE_CLI:-}"
interleave="$BENCH_ROOT/bench/interleave.py"
runs="${RUNS:-3}"

plain=$(system_tar)
formats=(${FORMATS:-gz zst pzst xz bz2 lz lz4 lzma})
for f in "${formats[@]}"; do compressed_tar "$plain" "$f" >/dev/null; done
echo "== $plain: $(du -h "$plain" | cut -f1), $(tar -tf "$plain" | wc -l) entries"
for f in "${formats[@]}"; do echo "   .$f $(du -h "$plain.$f" | cut -f1)"; done

for f in "${formats[@]}"; do
  undo="${BENCH_DECOMPRESS[$f]}"
  echo "== listing .$f; against $undo > /dev/null"
  args=(ozlotar-cli "$cli list $plain.$f >/dev/null" "$undo" "$undo <$plain.$f >/dev/null")
  [ -n "$baseline" ] && args+=(baseline "$baseline list $plain.$f >/dev/null")
  "$interleave" "$runs" true "${args[@]}"
done

out="$BENCH_CACHE/extract-out"
fresh="rm -rf $out && mkdir $out && sync"
echo "== extracting .tar.gz; target ozlotar-cli / tar -xzf at most 0.6"
args=(ozlotar-cli "$cli extract --yes $plain.gz $out 2>/dev/null" "tar -xzf" "tar -xzf $plain.gz -C $out")
[ -n "$baseline" ] && args+=(baseline "$baseline extract --yes $plain.gz $out 2>/dev/null")
"$interleave" "$runs" "$fresh" "${args[@]}"

echo "== one entry's data read again after a listing (the last one with data, the middle one, the largest"
echo "   of at most 1 MB in the last tenth); target at most 0.1 s on the .tar.gz"
for f in "${formats[@]}"; do
  echo "-- .$f"
  "$entry" "$plain.$f"
done

echo "== TMPDIR: a folder that does not exist, so that any write there fails"
for f in "${formats[@]}"; do
  rm -rf "$out" && mkdir "$out"
  if TMPDIR=/nonexistent/ozlo "$cli" list "$plain.$f" >/dev/null && \
     TMPDIR=/nonexistent/ozlo "$cli" extract --yes "$plain.$f" "$out" >/dev/null 2>&1; then
    echo ".$f: listed and extracted, 0 bytes written to TMPDIR"
  else
    echo ".$f: FAILED without TMPDIR"
  fi
done

echo "== peak memory; target at most 64 MB above the plain tar"
base=$(peak_kb "$cli" list "$plain")
echo "list plain tar: $base KB"
for f in "${formats[@]}"; do
  kb=$(peak_kb "$cli" list "$plain.$f")
  echo "list .$f: $kb KB ($(( (kb - base) / 1024 )) MB above the plain tar)"
done
rm -rf "$out" && mkdir "$out"
base=$(peak_kb "$cli" extract --yes "$plain" "$out")
rm -rf "$out" && mkdir "$out"
kb=$(peak_kb "$cli" extract --yes "$plain.gz" "$out")
echo "extract plain tar: $base KB; extract .gz: $kb KB ($(( (kb - base) / 1024 )) MB above)"
rm -rf "$out"
