#!/usr/bin/env bash
# Runs the client built in $2 for $3 seconds (default 60) under a private Xvfb
# against both hostile loopback servers, their damage drawn from seed $4
# (default 1): the game server plays its hostile session (the real opening,
# then damage of every kind; see tools/loopbackgame/hostilesession.h) and the
# HTTP server answers the demo's map files and artwork with damage of every
# kind (tools/loopbackhttp/hostilehttp.h). The client runs the small project
# tests/hostilerun/project, which reconnects whenever the server has gone.
#
# Fails when the client crashes or does not end by itself, when its
# heartbeats stop for 5 s (the game server judges), when a sanitizer reports,
# when its resident memory keeps growing (the last quarter of the run above
# the second quarter by more than a quarter of it plus 48 MB), or when a download
# left an empty file among the finished downloads (nds/). Prints what the servers sent and
# the client's memory over the run; HOSTILE_LOGS names a folder that keeps
# the servers' and the client's whole output. Exits 77 (skipped) without Xvfb.
set -uo pipefail
root=$1
build=$2
seconds=${3:-60}
seed=${4:-1}
if ! command -v Xvfb >/dev/null; then
  echo "hostilerun: no Xvfb on PATH, skipped"
  exit 77
fi
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && "$seed" =~ ^[0-9]+$ ]]; then
  echo "usage: hostilerun.sh ROOT BUILD [SECONDS] [SEED]" >&2
  exit 2
fi
. "$(dirname "$0")/loopbackclient.sh"
failures=()
fail() {
  echo "hostilerun: FAILED: $1" >&2
  failures+=("$1")
}

# A sanitizer build reports through the same options scripts/test sets.
if grep -q '^QUENMAR_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  # A small quarantine: freed memory held back for use-after-free checks
  # would otherwise read as growth.
  export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  mesa=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/dri/swrast_dri.so
  if [ -f "$mesa" ] && [[ "${LD_PRELOAD:-}" != *swrast_dri* ]]; then
    export LD_PRELOAD="$mesa${LD_PRELOAD:+:$LD_PRELOAD}"
  fi
fi

# A server or the display that does not start ends the run at once.
start() {
  loopback_start "$@" || { echo "hostilerun: $1 did not start" >&2; exit 1; }
}

minutes=$(awk "BEGIN { printf \"%.4f\", $seconds / 60 }")
start game "$build/tools/loopbackgame/loopbackgamed" --session hostile --seed "$seed" --minutes "$minutes" --port 0
game_pid=${pids[-1]}
start http "$build/tools/loopbackhttp/loopbackhttpd" --hostile --seed "$seed" --port 0 "$build/demo/http"
http_pid=${pids[-1]}
start display Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp
game_address=$(loopback_address game)
resource_url=$(loopback_address http)
[[ "$game_address" =~ ^127\.0\.0\.1:[0-9]+$ ]] || { echo "hostilerun: unexpected game server line" >&2; exit 1; }
# Both count the run from the client's first connection; the client ends a
# little after the game server, so its last heartbeats are judged.
loopback_servers_plist "$game_address" "$resource_url" "$build/demo/res/" \
  "  <key>runSeconds</key><integer>$((seconds + 3))</integer>
"

# Time to start on a loaded machine, the run, and the way out.
DISPLAY=":$(head -n1 "$work/display.out")" timeout -s KILL $((seconds + 180)) "$build/runtime-src/Quenmar" \
  -workdir "$root/tests/hostilerun/project" -writable-path "$work/writable" \
  -resource-url "$resource_url" >"$work/client.out" 2>&1 &
client_pid=$!
pids+=($client_pid)

# Resident memory of the client every 2 s while it runs, in MB.
rss=()
started=$SECONDS
while kill -0 "$client_pid" 2>/dev/null; do
  quenmar=$(pgrep -P "$client_pid" -x Quenmar || echo "$client_pid")
  kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$quenmar/status" 2>/dev/null)
  [ -n "$kb" ] && rss+=($((kb / 1024)))
  sleep 2
done
wait "$client_pid"
client_status=$?
wait "$game_pid"
game_status=$?
kill -TERM "$http_pid" 2>/dev/null
wait "$http_pid"

if [ -n "${HOSTILE_LOGS:-}" ]; then
  mkdir -p "$HOSTILE_LOGS" && cp "$work"/*.out "$HOSTILE_LOGS"/
fi
echo "--- game server"
grep -v '^  0x' "$work/game.out"
echo "--- HTTP server"
grep -v -E '^(GET|HEAD) ' "$work/http.out"
echo "--- client (last lines)"
tail -n 15 "$work/client.out"
echo "---"
echo "hostilerun: the client ran $((SECONDS - started)) s"

[ "$client_status" = 0 ] || fail "the client exited with $client_status (137: killed after hanging)"
case "$game_status" in
  0) ;;
  3) fail "the client's heartbeats stopped" ;;
  *) fail "the game server exited with $game_status" ;;
esac
grep -q "hostile: run of $((seconds + 3)) s done" "$work/client.out" || fail "the client's run did not finish"
if grep -E -m5 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/client.out"; then
  fail "a sanitizer report"
fi
# Finished downloads only: temp/ holds the transfers the end cut short, and
# the client empties it at every launch.
empty=$(find "$work/writable/nds" -type f -empty 2>/dev/null | sed "s|$work/writable/||")
[ -z "$empty" ] || fail "empty downloads left in the writable folder: $empty"

count=${#rss[@]}
if [ "$count" -ge 8 ]; then
  mean() { local sum=0 n=0; for v in "$@"; do sum=$((sum + v)); n=$((n + 1)); done; echo $((sum / n)); }
  q=$((count / 4))
  second=$(mean "${rss[@]:q:q}")
  last=$(mean "${rss[@]:count-q:q}")
  peak=0
  for v in "${rss[@]}"; do [ "$v" -gt "$peak" ] && peak=$v; done
  echo "hostilerun: resident memory (MB, every 2 s): ${rss[*]}"
  echo "hostilerun: memory: first ${rss[0]} MB, second quarter $second MB, last quarter $last MB, peak $peak MB"
  allowed=$((second + second / 4 + 48))
  [ "$last" -le "$allowed" ] || fail "memory kept growing: $second MB in the second quarter, $last MB in the last"
else
  fail "too few memory samples ($count)"
fi

if [ ${#failures[@]} -gt 0 ]; then
  echo "hostilerun: ${#failures[@]} failure(s)" >&2
  exit 1
fi
echo "hostilerun: passed"
