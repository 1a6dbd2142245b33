#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the core and
# command-line tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Windows build (MinGW-w64) of the core, the command line and the
# Win32 window with its tests run under wine, the window's on a virtual X
# display. OZLO_WINDOWS=0 leaves the Windows leg out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

# Runs ctest in a build folder (with extra environment settings) and adds its
# counts to the totals printed at the end.
passed=0 failed=0 skipped=0
run_ctest() {
  local dir=$1 log status total fails skips
  shift
  log=$(mktemp)
  set +e
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  fails=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  skips=$(grep -c '(Skipped)$' "$log" || true)
  rm -f "$log"
  passed=$((passed + ${total:-0} - ${fails:-0} - skips))
  failed=$((failed + ${fails:-0}))
  skipped=$((skipped + skips))
  if [ "$status" -ne 0 ]; then
    summary
    exit "$status"
  fi
}
summary() { echo "Total: $passed passed, $failed failed, $skipped skipped"; }

echo "== Build and test (release)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
run_ctest build

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOZLO_SANITIZE=ON -DOZLO_GUI=OFF >/dev/null
cmake --build build-asan -j "$jobs"
run_ctest build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

if [ "${OZLO_WINDOWS:-1}" = 0 ]; then
  echo "== Windows build and tests left out (OZLO_WINDOWS=0)"
  summary
  exit 0
fi
echo "== Windows build (MinGW-w64) and its tests under wine"
leg_start=$SECONDS
scripts/install-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest xvfb xauth
export WINEPREFIX="$root/build-win/wineprefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# The window's tests need a display: a virtual one of our own, on the first
# free number from 90.
xvfb_pid=""
display=90
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# A wine server left from an earlier run may hold a desktop made without a
# display; start afresh. Then start the server and its background services
# first, with their output going nowhere: started by a test instead, they
# would inherit the build's or ctest's output pipes and keep them open long
# after the test ended.
wineserver -k >/dev/null 2>&1 </dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null || true  # or one runs already
trap 'wineserver -k >/dev/null 2>&1 || true; [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1 </dev/null
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
# Test discovery runs each test program under wine once it is linked; on a
# loaded machine a wine prefix made moments before can fail that first start,
# so a failed build is tried once more before it counts.
cmake --build build-win -j "$jobs" || { echo "Windows build failed; trying once more"; cmake --build build-win -j "$jobs"; }
run_ctest build-win
echo "Windows leg took $((SECONDS - leg_start)) s"
summary
