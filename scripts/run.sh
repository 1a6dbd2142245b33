#!/usr/bin/env bash
# Builds the program and starts it, with an archive to list if one is named.
# Usage: scripts/run.sh [ARCHIVE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZLO_GUI=ON >/dev/null
cmake --build "$root/build" --target ozlotar ozlotar-cli >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # Make the suggested command work at once.
  "$root/scripts/install-deps.sh" xvfb xauth
  echo "There is no display to show the window on: run it under a virtual one with" >&2
  echo "  xvfb-run -a $0 $*" >&2
  exit 1
fi
exec "$root/build/src/gui/ozlotar" "$@"
