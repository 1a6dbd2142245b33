#!/usr/bin/env bash
# Fuzzes the tar reader with libFuzzer for a while (default 120 s), starting
# from the test archives. Usage: tests/fuzz/run.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_OUT:-/tmp/ozlo-fuzz}"
mkdir -p "$out/corpus"
core="$root/src/core"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$core" \
  "$root/tests/fuzz/ReaderFuzz.cpp" "$core"/tar/*.cpp "$core"/text/*.cpp \
  "$core/platform/Platform.cpp" "$core/platform/PlatformPosix.cpp" "$core/platform/ReadAheadStream.cpp" -pthread -o "$out/reader_fuzz"
find "$root/tests/data" -name '*.tar' -size -200k -exec cp {} "$out/corpus/" \; 2>/dev/null || true
"$out/reader_fuzz" "$out/corpus" -max_total_time="${1:-120}" -max_len=65536 -timeout=10 -rss_limit_mb=2048
