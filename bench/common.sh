# Shared helpers for the benchmarks (sourced). Benchmarks are never part of the tests.
set -euo pipefail
BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH_CACHE="${BENCH_CACHE:-/tmp/ozlo-bench}"
mkdir -p "$BENCH_CACHE"

# Builds the release binaries.
bench_build() {
  "$BENCH_ROOT/scripts/install-deps.sh" time hyperfine
  cmake -S "$BENCH_ROOT" -B "$BENCH_ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BENCH_ROOT/build" "$@" >/dev/null
}

# Builds ozlotar-cli for release in BENCH_BUILD_DIR (default: build/) and
# prints its path.
build_cli() {
  local build="${BENCH_BUILD_DIR:-$BENCH_ROOT/build}"
  "$BENCH_ROOT/scripts/install-deps.sh" time >&2
  cmake -S "$BENCH_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target ozlotar-cli >/dev/null
  echo "$build/src/cli/ozlotar-cli"
}

# cached_tar NAME ARGS...: NAME.tar in the cache, made once by GNU tar from
# the folder that the Python script on standard input fills (its arguments:
# the folder, then ARGS).
cached_tar() {
  local name=$1
  shift
  local tarfile="$BENCH_CACHE/$name.tar"
  if [ ! -f "$tarfile" ]; then
    local src="$BENCH_CACHE/$name.src"
    rm -rf "$src"
    python3 - "$src" "$@"
    (cd "$src" && tar --format=gnu -cf "$tarfile" .)
    rm -rf "$src"
  fi
  echo "$tarfile"
}

# cached_files_tar NAME COUNT PER_FOLDER FOLDER FILE SEED MINSIZE MAXSIZE:
# COUNT files of MINSIZE..MAXSIZE random bytes (random from SEED), named by
# the printf pattern FILE after their number, PER_FOLDER to a folder named by
# the pattern FOLDER; archived by GNU tar; cached.
cached_files_tar() {
  cached_tar "$@" <<'PY'
import os, random, sys
root, count, per_folder, folder, file = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
rnd = random.Random(int(sys.argv[6]))
minsize, maxsize = int(sys.argv[7]), int(sys.argv[8])
for i in range(count):
    d = os.path.join(root, folder % (i // per_folder))
    if i % per_folder == 0:
        os.makedirs(d, exist_ok=True)
    size = maxsize if minsize == maxsize else rnd.randint(minsize, maxsize)
    with open(os.path.join(d, file % i), "wb") as f:
        f.write(rnd.randbytes(size) if size else b"")
PY
}

# make_small_files_tar NAME COUNT MAXSIZE: COUNT files of 1..MAXSIZE bytes
# (empty when MAXSIZE is 0) in folders of 1000, archived by GNU tar; cached.
make_small_files_tar() {
  local minsize=1
  [ "$3" -gt 0 ] || minsize=0
  cached_files_tar "$1" "$2" 1000 dir%04d file%06d.txt 1 "$minsize" "$3"
}

# make_big_files_tar NAME COUNT SIZE: COUNT files of SIZE random bytes in
# folders of 100, archived by GNU tar; cached.
make_big_files_tar() {
  cached_files_tar "$1" "$2" 100 dir%03d file%05d.bin 2 "$3" "$3"
}

# system_tar: a tar of this machine's own files (/usr/include,
# /usr/share/doc, /usr/share/man, /usr/lib/python3), made once by GNU tar
# and cached; prints its path.
system_tar() {
  local plain="$BENCH_CACHE/system.tar"
  if [ ! -f "$plain" ]; then
    local dirs=()
    for d in /usr/include /usr/share/doc /usr/share/man /usr/lib/python3; do
      [ -d "$d" ] && dirs+=("${d#/}")
    done
    tar --format=gnu -C / -cf "$plain" "${dirs[@]}" 2>/dev/null || true
  fi
  echo "$plain"
}

# How each format is made and decoded by its own tools, by ending.
declare -A BENCH_COMPRESS=(
  [gz]="gzip -6 -c" [zst]="zstd -q -c" [pzst]="pzstd -q -p 2 -c" [xz]="xz -T2 -c" [bz2]="bzip2 -c"
  [lz]="lzip -3 -c" [lz4]="lz4 -q -c" [lzma]="xz --format=lzma -1 -c")
declare -A BENCH_DECOMPRESS=(
  [gz]="igzip -dc" [zst]="zstd -q -dc" [pzst]="pzstd -q -p 2 -dc" [xz]="xz -T2 -dc" [bz2]="bzip2 -dc"
  [lz]="lzip -dc" [lz4]="lz4 -q -dc" [lzma]="xz -dc")

# compressed_tar TAR EXT: TAR.EXT, made once with BENCH_COMPRESS; prints its path.
compressed_tar() {
  [ -f "$1.$2" ] || ${BENCH_COMPRESS[$2]} "$1" >"$1.$2"
  echo "$1.$2"
}

# peak_kb COMMAND...: the peak resident memory of COMMAND in KB.
peak_kb() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1; }

# ratio A B: A / B with two decimals.
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
