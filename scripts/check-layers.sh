#!/usr/bin/env bash
# Checks that every include in src/core stays within its folder's layer:
# text is the bottom; platform may use text; tar and input may use platform
# and text; extract may use tar, platform and text; select (the choice of
# entries by names and patterns) may use text. Nothing in src/core
# includes the window, the command line or anything else above the core.
# Above it, src/app (what the windows decide) uses the core and no toolkit:
# it includes only its own headers, the core's layers and the standard
# library.
set -euo pipefail
core="$(cd "$(dirname "$0")/../src/core" && pwd)"
declare -A allowed=(
  [text]="text"
  [platform]="platform text"
  [tar]="tar platform text"
  [input]="input platform text"
  [extract]="extract tar platform text"
  [select]="select text"
)
bad=0
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file line include; do
    target=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<<"$include")
    layer=${target%%/*}
    if [ "$layer" = "$target" ] || [[ " ${allowed[$folder]} " != *" $layer "* ]]; then
      echo "${file#"$core"/}:$line includes \"$target\", outside what $folder/ may use (${allowed[$folder]})"
      bad=1
    fi
  done < <(grep -n '#include "' "$core/$folder"/*.cpp "$core/$folder"/*.h 2>/dev/null || true)
done
stray=$(find "$core" -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h')
if [ -n "$stray" ]; then
  echo "files outside the layer folders: $stray"
  bad=1
fi
app="$(cd "$core/../app" && pwd)"
while IFS=: read -r file line include; do
  if [[ "$include" =~ \#include\ \"([^\"/]*)/ ]]; then
    [[ " ${!allowed[*]} " == *" ${BASH_REMATCH[1]} "* ]] && continue
  elif [[ "$include" =~ \#include\ \"[^\"/]*\" ]]; then
    continue  # a header of the application layer itself
  elif [[ "$include" =~ \#include\ \<[a-z_]*\> ]]; then
    continue  # the standard library
  fi
  echo "app/${file#"$app"/}:$line: $include, which is neither the core nor the standard library"
  bad=1
done < <(grep -n '#include' "$app"/*.cpp "$app"/*.h 2>/dev/null || true)
exit $bad
