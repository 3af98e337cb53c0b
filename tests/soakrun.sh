#!/usr/bin/env bash
# The scripted session's short form (connect, enter the map, walk) in the
# client built in $2, under a private Xvfb, with -workdir on the small project
# tests/bindings/data/soaksession. The loopback game server plays the demo's
# session and the loopback HTTP server serves the demo's map; their addresses
# reach the client as scripts/run hands them over (servers.plist in a fresh
# writable folder, -resource-url); the project reads the demo's artwork from
# the build (artworkPath). Checks the exit code, the session's log
# lines and that no script error was logged. Exits 77 (skipped) without Xvfb.
set -uo pipefail
root=$1
build=$2
. "$(dirname "$0")/loopbackclient.sh"
loopback_need_xvfb soakrun

loopback_start game "$build/tools/loopbackgame/loopbackgamed" --session demo --port 0 || fail "game did not start"
loopback_start http "$build/tools/loopbackhttp/loopbackhttpd" --port 0 "$build/demo/http" || fail "http did not start"
loopback_start display Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp || fail "display did not start"
game_address=$(loopback_address game)
resource_url=$(loopback_address http)
[[ "$game_address" =~ ^127\.0\.0\.1:[0-9]+$ ]] || fail "unexpected game server line: $(head -n1 "$work/game.out")"
loopback_servers_plist "$game_address" "$resource_url" "$build/demo/res/"

DISPLAY=":$(head -n1 "$work/display.out")" timeout 120 "$build/runtime-src/Quenmar" \
  -workdir "$root/tests/bindings/data/soaksession" -writable-path "$work/writable" \
  -resource-url "$resource_url" >"$work/client.out" 2>&1
status=$?
cat "$work/client.out"
[ "$status" = 0 ] || fail "the client exited with $status"
log=$(cat "$work/client.out")
for line in "soak: connected to $game_address" "soak: entered map meadow at 44,34" \
  "soak: walk 1 acknowledged at 45,34" "soak: short session done: 3 walks acknowledged"; do
  grep -qF "$line" <<<"$log" || fail "no line \"$line\""
done
! grep -q "LUA ERROR" <<<"$log" || fail "the log holds a script error"
! grep -q "soak: failed" <<<"$log" || fail "the session failed"
echo "soakrun: passed"
