#!/usr/bin/env bash
# A newcomer's own folder run as the README says: scripts/new-project writes
# the smallest game script, and scripts/run -workdir runs it without a
# display for 1,200 frames against the loopback game server, once in a folder
# holding only that script and once in the folder scripts/new-project makes.
# Whatever the folder lacks (frame tables, pictures, fonts, the map) is named
# in the log by one line each, and no line comes twice: the script prints
# nothing per game event, so every repeat is the client's. The build folder
# $2 is used as it stands (SKIP_BUILD=1). Exits 77 (skipped) without Xvfb.
set -uo pipefail
root=$1
build=$2
. "$(dirname "$0")/loopbackclient.sh"
loopback_need_xvfb newfolderrun

loopback_start game "$build/tools/loopbackgame/loopbackgamed" --session demo --port 0 || fail "game did not start"
port=$(loopback_address game)
port=${port##*:}
[[ "$port" =~ ^[0-9]+$ ]] || fail "unexpected game server line: $(head -n1 "$work/game.out")"

BUILD_DIR="$build" "$root/scripts/new-project" "$work/made" >"$work/made.out" 2>&1 ||
  fail "scripts/new-project failed: $(cat "$work/made.out")"
# The script connects to port 7000; the test's server listens on a free one.
sed -i "s/\"127\.0\.0\.1\", 7000/\"127.0.0.1\", $port/" "$work/made/src/main.lua"
grep -q "\"127.0.0.1\", $port" "$work/made/src/main.lua" || fail "the script names no server at 127.0.0.1:7000"
mkdir -p "$work/bare/src" "$work/tmp"
cp "$work/made/src/main.lua" "$work/bare/src/main.lua"

for folder in bare made; do
  output=$(env -u DISPLAY TMPDIR="$work/tmp" BUILD_DIR="$build" SKIP_BUILD=1 SCREENSHOT="$work/$folder.png" \
    SCREENSHOT_FRAMES=1200 "$root/scripts/run" -workdir "$work/$folder" 2>&1)
  status=$?
  echo "--- $folder: $(wc -l <<<"$output") lines"
  echo "$output"
  [ "$status" = 0 ] || fail "$folder: scripts/run exited with $status"
  grep -qx 'connected' <<<"$output" || fail "$folder: the script did not connect"
  grep -q '^Quenmar: screenshot saved to .* (frame 1200)$' <<<"$output" || fail "$folder: no screenshot of frame 1200"
  repeated=$(grep -v '^$' <<<"$output" | sort | uniq -c | awk '$1 > 1' || true)
  [ -z "$repeated" ] || fail "$folder: lines logged more than once:
$repeated"
  # Each file the folder lacks is named by one line, not by every layer that
  # asked for it (a relative path with an extension, after a space or colon).
  for path in $(grep -oE '(^|[ :])[A-Za-z0-9_]+(/[A-Za-z0-9_.-]+)+\.[a-z]+' <<<"$output" | sed 's/^[ :]//' | sort -u); do
    lines=$(grep -cF -- "$path" <<<"$output")
    [ "$lines" = 1 ] || fail "$folder: $path is named in $lines lines:
$(grep -F -- "$path" <<<"$output")"
  done
done
echo "newfolderrun: passed"
