#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window listing an archive made by GNU
# tar, drawn on a virtual display (Xvfb) of the window's size.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (build/ when not given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$root/scripts/install-deps.sh" xvfb xauth imagemagick x11-utils
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A small tree of files of different sizes and dates, archived by GNU tar.
tree="$work/holiday"
mkdir -p "$tree/photos/2023-07 Lisbon" "$tree/photos/2023-08 Porto" "$tree/documents" "$tree/music"
i=0
for f in "photos/2023-07 Lisbon/IMG_0412.jpg:3481290" "photos/2023-07 Lisbon/IMG_0413.jpg:3302114" \
         "photos/2023-07 Lisbon/IMG_0420.jpg:4120977" "photos/2023-07 Lisbon/VID_0421.mp4:48211902" \
         "photos/2023-08 Porto/IMG_0502.jpg:2875410" "photos/2023-08 Porto/IMG_0503.jpg:2990371" \
         "photos/2023-08 Porto/panorama.png:11534336" "documents/itinerary.pdf:184320" \
         "documents/tickets.pdf:92871" "documents/notes.txt:2381" "documents/budget.ods:15873" \
         "music/fado - track 01.ogg:5312287" "music/fado - track 02.ogg:4488109" "README.txt:612"; do
  name="${f%:*}" size="${f##*:}"
  truncate -s "$size" "$tree/$name"
  i=$((i + 1))
  touch -d "2023-08-$(printf %02d $((i + 3))) $(printf %02d $((8 + i % 12))):$(printf %02d $((i * 7 % 60))):$(printf %02d $((i * 13 % 60)))" "$tree/$name"
done
touch -d "2023-08-20 18:30:00" "$tree"/photos/* "$tree"/photos "$tree"/documents "$tree"/music "$tree"
archive="$work/holiday-2023.tar"
(cd "$work" && tar --format=gnu --sort=name -cf "$archive" holiday)

shot="$root/docs/screenshot.png"
mkdir -p "$root/docs"
# The screen is the window's size; the window is centred on it.
xvfb-run -a -s "-screen 0 856x484x24" bash -c '
  "$1" "$2" &
  pid=$!
  for _ in $(seq 50); do
    xwininfo -root -tree 2>/dev/null | grep -q "Ozlo Tar Archive Extractor \[" && break
    sleep 0.2
  done
  sleep 1
  import -window root "$3"
  kill $pid
' _ "$build/src/gui/ozlotar" "$archive" "$shot"
echo "Wrote $shot"
