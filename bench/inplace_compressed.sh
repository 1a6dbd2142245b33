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
# plain tar's. With BENCH_BASELINE_CLI set to another build's ozlotar-cli,
# the listings time it alongside. RUNS sets the number of timed runs
# (default 3). FORMATS picks formats (default: gz zst pzst xz bz2 lz lz4 lzma).
source "$(dirname "$0")/common.sh"
bench_build --target ozlotar-cli
"$BENCH_ROOT/scripts/install-deps.sh" gzip isal xz-utils zstd bzip2 lzip lz4
cli="$BENCH_ROOT/build/src/cli/ozlotar-cli"
baseline="${BENCH_BASELINE_CLI:-}"
interleave="$BENCH_ROOT/bench/interleave.py"
runs="${RUNS:-3}"

plain="$BENCH_CACHE/system.tar"
if [ ! -f "$plain" ]; then
  dirs=()
  for d in /usr/include /usr/share/doc /usr/share/man /usr/lib/python3; do
    [ -d "$d" ] && dirs+=("${d#/}")
  done
  tar --format=gnu -C / -cf "$plain" "${dirs[@]}" 2>/dev/null || true
fi

# compress EXT COMMAND, decompress EXT COMMAND: each format's tools.
declare -A compress=(
  [gz]="gzip -6 -c" [zst]="zstd -q -c" [pzst]="pzstd -q -p 2 -c" [xz]="xz -T2 -c" [bz2]="bzip2 -c"
  [lz]="lzip -3 -c" [lz4]="lz4 -q -c" [lzma]="xz --format=lzma -1 -c")
declare -A decompress=(
  [gz]="igzip -dc" [zst]="zstd -q -dc" [pzst]="pzstd -q -p 2 -dc" [xz]="xz -T2 -dc" [bz2]="bzip2 -dc"
  [lz]="lzip -dc" [lz4]="lz4 -q -dc" [lzma]="xz -dc")
formats=(${FORMATS:-gz zst pzst xz bz2 lz lz4 lzma})
for f in "${formats[@]}"; do
  [ -f "$plain.$f" ] || ${compress[$f]} "$plain" >"$plain.$f"
done
echo "== $plain: $(du -h "$plain" | cut -f1), $(tar -tf "$plain" | wc -l) entries"
for f in "${formats[@]}"; do echo "   .$f $(du -h "$plain.$f" | cut -f1)"; done

for f in "${formats[@]}"; do
  echo "== listing .$f; against ${decompress[$f]} > /dev/null"
  args=(ozlotar-cli "$cli list $plain.$f >/dev/null" "${decompress[$f]}" "${decompress[$f]} <$plain.$f >/dev/null")
  [ -n "$baseline" ] && args+=(baseline "$baseline list $plain.$f >/dev/null")
  "$interleave" "$runs" true "${args[@]}"
done

out="$BENCH_CACHE/extract-out"
fresh="rm -rf $out && mkdir $out && sync"
echo "== extracting .tar.gz; target ozlotar-cli / tar -xzf at most 0.6"
args=(ozlotar-cli "$cli extract --yes $plain.gz $out 2>/dev/null" "tar -xzf" "tar -xzf $plain.gz -C $out")
[ -n "$baseline" ] && args+=(baseline "$baseline extract --yes $plain.gz $out 2>/dev/null")
"$interleave" "$runs" "$fresh" "${args[@]}"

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
peak() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1; }
base=$(peak "$cli" list "$plain")
echo "list plain tar: $base KB"
for f in "${formats[@]}"; do
  kb=$(peak "$cli" list "$plain.$f")
  echo "list .$f: $kb KB ($(( (kb - base) / 1024 )) MB above the plain tar)"
done
rm -rf "$out" && mkdir "$out"
base=$(peak "$cli" extract --yes "$plain" "$out")
rm -rf "$out" && mkdir "$out"
kb=$(peak "$cli" extract --yes "$plain.gz" "$out")
echo "extract plain tar: $base KB; extract .gz: $kb KB ($(( (kb - base) / 1024 )) MB above)"
rm -rf "$out"
