#!/usr/bin/env bash
# Runs a command on a private X server with Mesa's OpenGL, for tests that need a real GL context.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
