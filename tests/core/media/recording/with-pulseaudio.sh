#!/usr/bin/env bash
# Runs a command against a private PulseAudio server whose only microphone is a FIFO fed with a
# 440 Hz tone at real-time pace, so that a real audio input can be recorded on a machine without
# sound hardware. Exits 77 (skipped) when pulseaudio, its utilities or ffmpeg is missing. Every process
# it starts is bounded in time and stopped on the way out; the bound outlasts the slowest test it
# serves (an acceptance scenario and its second attempt, within ctest's 600 s), whose second attempt
# must still find a microphone.
set -euo pipefail

for tool in pulseaudio pactl parec ffmpeg; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with-pulseaudio: $tool is not installed; skipping" >&2
    exit 77
  fi
done

bound=660
work="$(mktemp -d)"
daemon=""
feeder=""
drainer=""
cleanup() {
  for pid in "$drainer" "$feeder" "$daemon"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$drainer" "$feeder" "$daemon"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -m 700 "$work/runtime" "$work/home"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" PULSE_RUNTIME_PATH="$work/runtime/pulse"
export PULSE_STATE_PATH="$work/runtime/state"
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG="$work/client.conf"
socket="$work/native"
fifo="$work/microphone"

timeout "$bound" pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --log-target=stderr \
  --log-level=error \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
  -L "module-pipe-source source_name=microphone file=$fifo format=s16le rate=44100 channels=1" \
  -L "module-null-sink sink_name=speaker" &
daemon=$!
export PULSE_SERVER="unix:$socket"

for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1 && [ -p "$fifo" ]; then break; fi
  if ! kill -0 "$daemon" 2>/dev/null; then echo "with-pulseaudio: the server did not start" >&2; exit 1; fi
  sleep 0.1
done
pactl info >/dev/null
pactl set-default-source microphone

# -re paces the tone like a live microphone: 1/8 of full scale, about -18 dBFS.
timeout "$bound" ffmpeg -nostdin -loglevel error -re -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$bound" \
  -f s16le -ac 1 -ar 44100 pipe:1 >"$fifo" &
feeder=$!
# A listener that never stops keeps the FIFO flowing, so that no stale tone piles up in it between
# the test's recordings.
timeout "$bound" parec --device=microphone --raw >/dev/null &
drainer=$!

status=0
"$@" || status=$?
exit "$status"
