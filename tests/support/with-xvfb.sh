#!/usr/bin/env bash
# Runs a command on a private X server with Mesa's OpenGL, for tests that need a real GL context.
# Parallel tests each need a display of their own. `Xvfb -displayfd` takes no lock file and takes
# over the socket of a server already running on the number it picks, and `xvfb-run -a` guesses
# from lock files and races. So starts are taken one at a time, each server is asked for a number
# whose lock file nobody holds, and the server takes that lock itself (it exits when another
# process holds it).
set -euo pipefail
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

lock_is_held() {
  local owner=""
  [ -f "/tmp/.X$1-lock" ] && owner=$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null || true)
  [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null
}

# The X server signals its parent with USR1 once it accepts clients, when it starts with USR1
# ignored.
start_server() {
  ready=0
  trap 'ready=1' USR1
  (trap '' USR1; exec Xvfb ":$1" -screen 0 1280x800x24 -nolisten tcp -noreset 2>"$work/log" 9>&-) &
  server=$!
  for _ in $(seq 1 200); do
    [ "$ready" = 1 ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  # It signals again after each reset; that must not end this script.
  trap : USR1
  if [ "$ready" = 1 ] && kill -0 "$server" 2>/dev/null; then
    return 0
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=""
  return 1
}

exec 9>"${TMPDIR:-/tmp}/velmo-xvfb-start.lock"
flock 9
display=""
for number in $(seq 90 189); do
  lock_is_held "$number" && continue
  if start_server "$number"; then
    display=$number
    break
  fi
done
flock -u 9
exec 9>&-
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/log" >&2
  exit 1
fi
status=0
DISPLAY=":$display" "$@" || status=$?
if [ "$status" != 0 ] && [ -s "$work/log" ]; then echo "== Xvfb log" >&2; cat "$work/log" >&2; fi
exit "$status"
