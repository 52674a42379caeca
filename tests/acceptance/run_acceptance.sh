#!/usr/bin/env bash
# Runs an acceptance scenario against the velmo binary: a private session bus with an unlocked
# keyring and a throwaway HOME, a private X server, and Debian's Python with pyatspi.
# The accessibility registry drops synthesized input now and then on a loaded machine; a scenario
# that fails is run once more in a fresh session, and the first failure stays in the log.
# usage: run_acceptance.sh <scenario.py> <velmo binary>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
support="$here/../support"
run() {
  "$support/with-keyring.sh" "$support/with-xvfb.sh" env PYTHONPATH="$here" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 "$1" "$2"
}
run "$@" && exit 0
status=$?
# A usage error or a missing binary does not get better the second time.
[[ $status -eq 2 || ! -x "$2" ]] && exit "$status"
echo "acceptance: the first attempt failed (exit $status, see above); running the scenario once more" >&2
run "$@"
