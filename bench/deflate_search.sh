#!/usr/bin/env bash
# The search for deflate blocks after damage, alone: NextBlockCandidate over
# random bytes (where no block is), in MB/s of CPU time, for a few seeds.
# The whole path (a listing through 200 MB of random bytes inside a .tar.gz)
# is the last part of recover_damaged.sh (FORMATS=gz). MEGABYTES sets the
# size (default 64).
source "$(dirname "$0")/common.sh"
bench_build --target ozlotar-bench-deflate-search
for seed in 1 2 3; do
  "$BENCH_ROOT/build/src/cli/ozlotar-bench-deflate-search" "${MEGABYTES:-64}" "$seed"
done
