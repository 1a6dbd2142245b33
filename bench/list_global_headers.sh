#!/usr/bin/env bash
# Listing archives of many pax global headers (60,000 and 120,000, each with
# its own records, an empty file after every hundredth), gzip-compressed,
# by `ozlotar-cli list` and by `tar -tvf`, in one run. Each header costs its
# own size: the time grows with the number of headers, not with its square.
# RUNS sets the number of timed runs (default 3); BENCH_BUILD_DIR the build
# folder.
source "$(dirname "$0")/common.sh"
cli=$(build_cli)
make_globals() {
  local out="$BENCH_CACHE/globals$1.tar.gz"
  [ -f "$out" ] || python3 - "$1" "$out" <<'PY'
import gzip, sys
count, out = int(sys.argv[1]), sys.argv[2]
def header(name, size, kind):
    h = bytearray(512)
    h[0:len(name)] = name.encode()
    h[100:108] = b"0000644\0"; h[108:116] = b"0000000\0"; h[116:124] = b"0000000\0"
    h[124:136] = b"%011o\0" % size; h[136:148] = b"%011o\0" % 1320674709
    h[148:156] = b" " * 8; h[156] = ord(kind); h[257:265] = b"ustar\x0000"
    h[148:156] = b"%06o\0 " % sum(h)
    return bytes(h)
def record(key, value):
    body = " %s=%s\n" % (key, value)
    n = len(body) + 1
    while len(str(n)) + len(body) != n:
        n = len(str(n)) + len(body)
    return ("%d%s" % (n, body)).encode()
with gzip.open(out, "wb", compresslevel=1) as f:
    for i in range(count):
        data = record("comment%d" % i, "c" * 20) + record("uname", "u%d" % i)
        f.write(header("g", len(data), "g") + data + b"\0" * (-len(data) % 512))
        if i % 100 == 0:
            f.write(header("f%d" % i, 0, "0"))
    f.write(b"\0" * 1024)
PY
  echo "$out"
}
a60=$(make_globals 60000)
a120=$(make_globals 120000)
"$BENCH_ROOT/bench/interleave.py" "${RUNS:-3}" true \
  "ozlotar 60k" "$cli list $a60 >/dev/null" \
  "tar 60k" "tar -tvzf $a60 >/dev/null" \
  "ozlotar 120k" "$cli list $a120 >/dev/null" \
  "tar 120k" "tar -tvzf $a120 >/dev/null"
