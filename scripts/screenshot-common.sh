# What the picture-taking scripts share; sourced, not run.

# Makes a file of each size given as "path:size" below the folder $1 (sparse,
# so large ones cost nothing), each with a date of its own in August 2023;
# the folders all get 2023-08-20 18:30.
make_dated_tree() {
  local tree=$1 i=0 f name size
  shift
  for f in "$@"; do
    name="${f%:*}" size="${f##*:}"
    mkdir -p "$(dirname "$tree/$name")"
    truncate -s "$size" "$tree/$name"
    i=$((i + 1))
    touch -d "2023-08-$(printf %02d $((i + 3))) $(printf %02d $((8 + i % 12))):$(printf %02d $((i * 7 % 60))):$(printf %02d $((i * 13 % 60)))" "$tree/$name"
  done
  find "$tree" -type d -exec touch -d "2023-08-20 18:30:00" {} +
}

# Prints the id of the first visible window whose name matches the pattern
# $1, waiting for it up to $2 tenths of a second (100 when not given).
window_of() {
  local id
  for _ in $(seq "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}

# Runs the bash commands $1 on a virtual screen of 1024 x 640 under the
# openbox window manager (so windows have their title bars), with the
# arguments after it as $1, $2, ... and window_of at hand.
on_virtual_display() {
  local commands=$1
  shift
  # xvfb-run is a POSIX shell script, which drops exported bash functions:
  # the function goes along as text.
  xvfb-run -a -s "-screen 0 1024x640x24 -br" bash -c "$(declare -f window_of)"'
    set -e
    openbox >/dev/null 2>&1 &
    sleep 1
    '"$commands" _ "$@"
}
