#!/usr/bin/env bash
# Takes the README's pictures on a virtual display (Xvfb) under a window
# manager (openbox), so the windows have their title bars:
#   docs/screenshot.png  the main window listing an archive made by GNU tar;
#   docs/extracting.png  the extraction dialog in the middle of a run;
#   docs/find.png        the find box (Ctrl+F, "img" typed), the rows sorted by
#                        size (largest first) and the Kind and Permissions
#                        columns chosen from the titles' context menu.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (build/ when not given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/screenshot-common.sh"
build="${1:-$root/build}"
"$root/scripts/install-deps.sh" xvfb xauth imagemagick x11-utils openbox xdotool
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ozlotar >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A small tree of files of different sizes and dates, archived by GNU tar.
tree="$work/holiday"
make_dated_tree "$tree" "photos/2023-07 Lisbon/IMG_0412.jpg:3481290" "photos/2023-07 Lisbon/IMG_0413.jpg:3302114" \
  "photos/2023-07 Lisbon/IMG_0420.jpg:4120977" "photos/2023-07 Lisbon/VID_0421.mp4:1548211902" \
  "photos/2023-08 Porto/IMG_0502.jpg:2875410" "photos/2023-08 Porto/IMG_0503.jpg:2990371" \
  "photos/2023-08 Porto/panorama.png:11534336" "documents/itinerary.pdf:184320" \
  "documents/tickets.pdf:92871" "documents/notes.txt:2381" "documents/budget.ods:15873" \
  "music/fado - track 01.ogg:5312287" "music/fado - track 02.ogg:4488109" "README.txt:612"
archive="$work/holiday-2023.tar"
(cd "$work" && tar --format=gnu --sort=name -cf "$archive" holiday)

# The video is large (and sparse in the tree) so that the run lasts long
# enough to be seen.
# Started in the archive's folder, so the caption shows its name alone.
mkdir -p "$root/docs" "$work/out"
cd "$work"
on_virtual_display '
  "$1" "$2" >/dev/null 2>&1 &
  pid=$!
  main=$(window_of "Ozlo Tar Archive Extractor \[")
  sleep 1
  import -frame -window "$main" "$3"
  # Extract... at its place in the strip on the right, then the folder typed
  # into the folder dialog.
  xdotool mousemove --window "$main" 810 51 click 1
  chooser=$(window_of "^Select|^Choose|Directory|Folder")
  sleep 0.5
  xdotool type --window "$chooser" --delay 5 "$5"
  xdotool key --window "$chooser" Return
  dialog=$(window_of "^Extracting files$")
  sleep 1
  import -window root "$4"
  kill $pid
' "$build/src/gui/ozlotar" "$(basename "$archive")" "$root/docs/screenshot.png" "$work/whole.png" "$work/out"
# The picture of the run shows the main window behind the dialog.
convert "$work/whole.png" -trim +repage "$root/docs/extracting.png"

on_virtual_display '
  "$1" "$2" >/dev/null 2>&1 &
  pid=$!
  main=$(window_of "Ozlo Tar Archive Extractor \[")
  sleep 1
  xdotool windowsize "$main" 1000 420
  sleep 0.5
  xdotool key --window "$main" ctrl+f
  sleep 0.3
  xdotool type --window "$main" --delay 50 "img"
  sleep 0.3
  # The titles context menu: Kind, then Permissions.
  xdotool mousemove --window "$main" 200 36 click 3
  sleep 0.5
  xdotool key Down Return
  sleep 0.3
  xdotool mousemove --window "$main" 200 36 click 3
  sleep 0.5
  xdotool key Down Down Return
  sleep 0.5
  # Two clicks on the Size title (below the find box): largest first.
  xdotool mousemove --window "$main" 480 36 click 1
  sleep 0.3
  xdotool mousemove --window "$main" 480 36 click 1
  sleep 0.5
  import -frame -window "$main" "$3"
  kill $pid
' "$build/src/gui/ozlotar" "$(basename "$archive")" "$root/docs/find.png"
echo "Wrote $root/docs/screenshot.png, $root/docs/extracting.png and $root/docs/find.png"
