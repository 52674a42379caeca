#!/usr/bin/env bash
# Runs an acceptance scenario against the velmo binary: a private session bus with an unlocked
# keyring and a throwaway HOME, a private X server, and Debian's Python with pyatspi.
# usage: run_acceptance.sh <scenario.py> <velmo binary>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../support"
exec "$support/with-keyring.sh" "$support/with-xvfb.sh" env PYTHONPATH="$here" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 "$1" "$2"
