#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring and a throwaway
# HOME, so that Secret Service tests never touch the user's real keyring.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No display (nothing may autolaunch a bus or a prompt) and no desktop hint, so that the keychain
# library takes the Secret Service path whatever desktop the caller runs.
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
# Not exec: the trap must still remove the throwaway HOME.
status=0
dbus-run-session -- bash -c '
  printf "velmo-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon forks away; ask this private bus for its process so that only it is stopped
  # afterwards (never other keyrings of the same user).
  keyring_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
    string:org.freedesktop.secrets 2>/dev/null | awk "{ print \$2 }") || keyring_pid=
  status=0
  "$@" || status=$?
  if [ -n "$keyring_pid" ]; then kill "$keyring_pid" 2>/dev/null || true; fi
  exit $status' velmo-keyring "$@" || status=$?
exit $status
