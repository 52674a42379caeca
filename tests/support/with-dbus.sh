#!/usr/bin/env bash
# Runs a command inside a private D-Bus session bus with a throwaway HOME and no display, so that
# tests which register services on the bus (a mock notification server) never reach the user's
# session or desktop.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Nothing may autolaunch another bus or reach a real desktop.
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION DBUS_SESSION_BUS_ADDRESS
# Not exec: the trap must still remove the throwaway HOME.
status=0
dbus-run-session -- "$@" || status=$?
exit $status
