#!/usr/bin/env bash
# Recovery through damaged compressed data. A tar made at bench time from
# this machine's own files (the one inplace_compressed.sh uses) is
# compressed in each format, then two stretches of 4 KiB of random bytes
# overwrite the compressed file at 30 % and 70 % of its length. For each:
#   entries listed    share of the tar's entries listed with name and size
#   exact files       share of its regular files extracted with their bytes
#   wrong, unnamed    files written with wrong bytes that no message names
# for `ozlotar-cli --yes`, for the format's own decompressor piped into GNU
# tar, and for bzip2recover + GNU tar. Then the speed of the search after
# damage: a stretch of random bytes between two parts of a compressed
# file, listed; MB/s of compressed data.
# Targets: gz, bz2, xz (several blocks) >= 99 % listed and exact; pzstd
# >= 95 %; wrong, unnamed: 0; the search >= 50 MB/s.
# xz is written with 8 MiB blocks (xz -T2 --block-size=8MiB), lz with 8 MiB
# members (lzip -0 -b 8MiB): the way each format leaves something to go on
# from. FORMATS picks formats (default: gz bz2 xz pzst zst lz4 lz). SEED
# changes the random bytes.
source "$(dirname "$0")/common.sh"
bench_build --target ozlotar-cli
"$BENCH_ROOT/scripts/install-deps.sh" gzip xz-utils zstd bzip2 lzip lz4
cli="$BENCH_ROOT/build/src/cli/ozlotar-cli"
formats="${FORMATS:-gz bz2 xz pzst zst lz4 lz}"
seed="${SEED:-1}"

plain="$BENCH_CACHE/system.tar"
if [ ! -f "$plain" ]; then
  dirs=()
  for d in /usr/include /usr/share/doc /usr/share/man /usr/lib/python3; do
    [ -d "$d" ] && dirs+=("${d#/}")
  done
  tar --format=gnu -C / -cf "$plain" "${dirs[@]}" 2>/dev/null || true
fi
work="$BENCH_CACHE/recover"
rm -rf "$work"
mkdir -p "$work"

compressed() {
  local f="$BENCH_CACHE/system.tar.$1"
  case $1 in
    xz) f="$BENCH_CACHE/system-b8m.tar.xz" ;;
    lz) f="$BENCH_CACHE/system-m8m.tar.lz" ;;
  esac
  if [ ! -f "$f" ]; then
    case $1 in
      gz) gzip -6 -c "$plain" >"$f" ;;
      bz2) bzip2 -9 -c "$plain" >"$f" ;;
      xz) xz -T2 -6 --block-size=8MiB -c "$plain" >"$f" ;;
      pzst) pzstd -q -p2 -c "$plain" >"$f" ;;
      zst) zstd -q -c "$plain" >"$f" ;;
      lz4) lz4 -q -c "$plain" >"$f" ;;
      lz) lzip -0 -b 8MiB -c "$plain" >"$f" ;;
    esac
  fi
  echo "$f"
}

decompressor() {
  case $1 in
    gz) echo "gzip -dc" ;;
    bz2) echo "bzip2 -dc" ;;
    xz) echo "xz -dc" ;;
    pzst | zst) echo "zstd -dc" ;;
    lz4) echo "lz4 -dc" ;;
    lz) echo "lzip -dc" ;;
  esac
}

# damage IN OUT: two 4 KiB stretches of random bytes at 30 % and 70 %.
damage() {
  python3 - "$1" "$2" "$seed" <<'EOF'
import random, shutil, sys
src, dst, seed = sys.argv[1], sys.argv[2], int(sys.argv[3])
shutil.copyfile(src, dst)
rnd = random.Random(seed)
with open(dst, "r+b") as f:
    f.seek(0, 2)
    size = f.tell()
    for share in (0.3, 0.7):
        f.seek(int(size * share))
        f.write(rnd.randbytes(4096))
EOF
}

# The reference: every entry's name and size, and the regular files' bytes.
python3 - "$plain" "$work/reference.tsv" <<'EOF'
import hashlib, sys, tarfile
with tarfile.open(sys.argv[1]) as t, open(sys.argv[2], "w") as out:
    for m in t:
        digest = "-"
        if m.isreg():
            digest = hashlib.md5(t.extractfile(m).read()).hexdigest()
        out.write(f"{m.name.rstrip('/')}\t{m.size if m.isreg() else 0}\t{digest}\n")
EOF

# score LISTING FOLDER MESSAGES: the three figures for one run.
score() {
  python3 - "$work/reference.tsv" "$1" "$2" "$3" <<'EOF'
import hashlib, os, re, sys
ref, listing, folder, messages = sys.argv[1:5]
entries = {}
for line in open(ref, encoding="utf-8", errors="surrogateescape"):
    name, size, digest = line.rstrip("\n").split("\t")
    entries[name] = (int(size), digest)
listed = set()
for line in open(listing, encoding="utf-8", errors="surrogateescape"):
    parts = line.rstrip("\n").split("\t")
    name = parts[0].rstrip("/")
    if name.startswith("./"):
        name = name[2:]
    if name in entries and (len(parts) < 2 or entries[name][1] == "-" or parts[1] == str(entries[name][0])):
        listed.add(name)
named = set()
text = open(messages, encoding="utf-8", errors="surrogateescape").read() if messages != "-" else ""
for m in re.finditer(r"ozlotar-cli: (.*): (bytes [0-9,]+ to [0-9,]+|its header) come", text):
    named.add(m.group(1).rstrip("/"))
# Many entries under one failed check are told as a range of the listing.
order = [l.split("\t")[0].rstrip("/").removeprefix("./")
         for l in open(listing, encoding="utf-8", errors="surrogateescape")]
for m in re.finditer(r"ozlotar-cli: the [0-9,]+ entries from (.*) to (.*) lie in the bytes whose check failed", text):
    first, last = m.group(1).rstrip("/"), m.group(2).rstrip("/")
    if first in order and last in order:
        named.update(order[order.index(first):order.index(last) + 1])
files = [n for n, (s, d) in entries.items() if d != "-"]
exact = wrong_unnamed = 0
for n in files:
    p = os.path.join(folder, n)
    if not os.path.isfile(p):
        continue
    with open(p, "rb") as f:
        if hashlib.md5(f.read()).hexdigest() == entries[n][1]:
            exact += 1
        elif n not in named:
            wrong_unnamed += 1
print(f"{100 * len(listed) / len(entries):6.2f} % listed  {100 * exact / len(files):6.2f} % exact  "
      f"{wrong_unnamed} wrong, unnamed")
EOF
}

echo "tar: $(du -m "$plain" | cut -f1) MB, $(wc -l <"$work/reference.tsv") entries"
for fmt in $formats; do
  archive="$work/damaged.tar.$fmt"
  damage "$(compressed "$fmt")" "$archive"
  "$cli" list --bytes --yes "$archive" >"$work/list" 2>/dev/null || true
  rm -rf "$work/out" && mkdir "$work/out"
  "$cli" extract --yes "$archive" "$work/out" >/dev/null 2>"$work/messages" || true
  echo "$fmt ours:            $(score "$work/list" "$work/out" "$work/messages")"
  rm -rf "$work/out" && mkdir "$work/out"
  $(decompressor "$fmt") "$archive" 2>/dev/null | tar -tvf - 2>/dev/null |
    awk '{ n = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", n); sub(/ (->|link to) .*$/, "", n); print n "\t" $3 }' >"$work/list" || true
  $(decompressor "$fmt") "$archive" 2>/dev/null | tar -xf - -C "$work/out" 2>/dev/null || true
  echo "$fmt decompressor+tar: $(score "$work/list" "$work/out" -)"
  if [ "$fmt" = bz2 ]; then
    rm -rf "$work/out" "$work/rec" && mkdir "$work/out" "$work/rec"
    cp "$archive" "$work/rec/d.tar.bz2"
    (cd "$work/rec" && bzip2recover d.tar.bz2 >/dev/null 2>&1 || true)
    for block in "$work"/rec/rec*d.tar.bz2; do bzip2 -dc "$block" 2>/dev/null || true; done >"$work/rec/joined.tar"
    tar -tvf "$work/rec/joined.tar" --ignore-zeros 2>/dev/null |
      awk '{ n = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", n); sub(/ (->|link to) .*$/, "", n); print n "\t" $3 }' >"$work/list" || true
    tar -xf "$work/rec/joined.tar" --ignore-zeros -C "$work/out" 2>/dev/null || true
    echo "$fmt bzip2recover+tar: $(score "$work/list" "$work/out" -)"
    rm -rf "$work/rec"
  fi
  rm -rf "$work/out" "$archive"
done

# The search: 200 MB of random bytes after the first quarter of a file; the
# listing's time is mostly the search through them.
for fmt in $formats; do
  src="$(compressed "$fmt")"
  archive="$work/search.tar.$fmt"
  size=$(stat -c %s "$src")
  { head -c $((size / 4)) "$src"; head -c $((200 * 1024 * 1024)) /dev/urandom; tail -c +$((size / 4 + 1)) "$src"; } >"$archive"
  start=$(date +%s.%N)
  "$cli" list --yes "$archive" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  whole=$(stat -c %s "$archive")
  echo "$fmt search: $(python3 -c "print(f'{$whole / 1e6 / ($end - $start):.0f}')") MB/s of compressed data (listing, whole file)"
  rm -f "$archive"
done
