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

# ratio A B: A / B with two decimals.
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
