#!/usr/bin/env bash
# Takes the README's picture of the Windows program: ozlotar.exe, built by
# MinGW-w64, listing an archive under wine on a virtual display (Xvfb) with a
# window manager (openbox):
#   docs/windows.png  the main window listing an archive with Unicode names.
# Usage: scripts/screenshot-windows.sh [BUILD_DIR]   (build-win/ when not given)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/screenshot-common.sh"
build="${1:-$root/build-win}"
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 \
  xvfb xauth imagemagick x11-utils openbox xdotool
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build" --target ozlotar >/dev/null

work="$(mktemp -d)"
# A wine prefix of its own, made on the virtual display, so that the
# desktop wine keeps for the prefix has one.
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# A small tree of files of different sizes and dates, some with names beyond
# ASCII, archived by GNU tar and compressed with gzip. (A fresh wine prefix
# has no fonts for Chinese or Japanese: such names would show as boxes here,
# though on Windows they show as they are.)
make_dated_tree "$work/Reise" "Fotos/2023-07 Lissabon/IMG_0412.jpg:3481290" \
  "Fotos/2023-07 Lissabon/IMG_0413.jpg:3302114" "Fotos/2023-07 Lissabon/VID_0421.mp4:154821190" \
  "Fotos/2023-08 Porto/IMG_0502.jpg:2875410" "Fotos/2023-08 Porto/Panorama Ribeira.png:11534336" \
  "Dokumente/Übersicht.txt:2381" "Dokumente/Reiseplan.pdf:184320" "Dokumente/Fahrkarten.pdf:92871" \
  "Dokumente/Budget €.ods:15873" "Musik/Fado – Lied 01.ogg:5312287" "Musik/Fado – Lied 02.ogg:4488109" \
  "Liesmich.txt:612"
(cd "$work" && tar --format=gnu --sort=name -czf Reise-2023.tar.gz Reise)

mkdir -p "$root/docs"
cd "$work"
on_virtual_display '
  wineboot -i >/dev/null 2>&1 </dev/null
  wine "$1" "$2" >/dev/null 2>&1 </dev/null &
  main=$(window_of "Ozlo Tar Archive Extractor \[" 600)
  sleep 2
  import -frame -window "$main" "$3"
' "$build/src/win/ozlotar.exe" "Reise-2023.tar.gz" "$root/docs/windows.png"
echo "Wrote $root/docs/windows.png"
