#!/usr/bin/env bash
# Runs scripts/run without a display on the build folder $2 and checks what it
# leaves: the client saw both server addresses, connected by itself and showed
# the world before the screenshot was taken, the screenshot exists, the
# run's temporary folder (servers' output, writable folder) is gone, which
# happens only once both servers were stopped, and no line of the log comes
# more than three times but the demo's own. The build folder is used as it
# stands (SKIP_BUILD=1): other tests start the same client meanwhile, and a
# build here could relink it under them.
set -uo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"

# 600 frames: ten seconds of play, for the log check below.
output=$(env -u DISPLAY TMPDIR="$work/tmp" BUILD_DIR="$build" SKIP_BUILD=1 SCREENSHOT="$work/shot.png" SCREENSHOT_FRAMES=600 \
  "$root/scripts/run" 2>&1)
status=$?
echo "$output"
fail() {
  echo "demorun: $1" >&2
  exit 1
}
[ "$status" = 0 ] || fail "scripts/run exited with $status"
grep -Eq 'demo: game server 127\.0\.0\.1:[0-9]+, artwork from http://127\.0\.0\.1:[0-9]+/' <<<"$output" ||
  fail "the title screen did not report the servers"
! grep -q 'LUA ERROR' <<<"$output" || fail "the log holds a script error"
# The line numbers of the first world frame and of the saved screenshot.
world=$(grep -n -m1 '^demo: world shown' <<<"$output" | cut -d: -f1)
shot=$(grep -n -m1 '^Quenmar: screenshot saved to ' <<<"$output" | cut -d: -f1)
[ -n "$world" ] || fail "the world was never shown"
[ -n "$shot" ] || fail "the client did not save its screenshot"
[ "$world" -lt "$shot" ] || fail "the screenshot was taken before the world was shown"
[ -s "$work/shot.png" ] || fail "no screenshot"
[ -z "$(ls -A "$work/tmp")" ] || fail "the run left $(ls "$work/tmp")"
# A line the client repeats buries the rest: none comes more than three
# times, apart from the demo's own lines about what happens in the game.
repeated=$(grep -v -e '^demo: ' -e '^$' <<<"$output" | sort | uniq -c | awk '$1 > 3' || true)
[ -z "$repeated" ] || fail "lines logged more than three times:
$repeated"
echo "demorun: passed"
