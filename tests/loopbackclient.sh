# Sourced by the tests that run the client against the loopback servers under
# a private Xvfb (soakrun.sh, hostilerun.sh, newfolderrun.sh). Makes the scratch folder $work
# and the list of background processes $pids, both cleaned up on exit.
work=$(mktemp -d)
pids=()
loopback_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap loopback_cleanup EXIT

# loopback_need_xvfb NAME: ends the test NAME as skipped (exit 77) where
# there is no Xvfb; after it, fail MESSAGE ends it as failed, MESSAGE on
# stderr after its name.
loopback_need_xvfb() {
  loopback_test=$1
  if ! command -v Xvfb >/dev/null; then
    echo "$loopback_test: no Xvfb on PATH, skipped"
    exit 77
  fi
}
fail() {
  echo "$loopback_test: $1" >&2
  exit 1
}

# loopback_start NAME COMMAND...: runs COMMAND in the background, its output
# in $work/NAME.out and errors in $work/NAME.err, and waits up to 10 s for its
# first line (a server's address, Xvfb's display number); 1 if none came.
loopback_start() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/$name.out" ] && return 0
    sleep 0.1
  done
  cat "$work/$name.err" >&2
  return 1
}

# loopback_address NAME: the last word of NAME's first line.
loopback_address() {
  local line
  line=$(head -n1 "$work/$1.out")
  echo "${line##* }"
}

# loopback_servers_plist GAME_ADDRESS RESOURCE_URL ARTWORK [KEYS]: writes
# servers.plist into a fresh $work/writable, as scripts/run hands the servers
# to the scripts; KEYS are more plist lines.
loopback_servers_plist() {
  mkdir "$work/writable"
  cat >"$work/writable/servers.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>gameHost</key><string>127.0.0.1</string>
  <key>gamePort</key><integer>${1##*:}</integer>
  <key>resourceUrl</key><string>$2</string>
  <key>artworkPath</key><string>$3</string>
${4:-}</dict>
</plist>
PLIST
}
