#!/usr/bin/env bash
# Runs a command on a virtual X server of its own: run_under_xvfb.sh <W>x<H> command [args...].
# The server chooses a free display number itself and tells it once it is ready, so tests
# started at the same moment never share a display, as two looks for a free number could; it
# does not reset when its last client leaves, which would close connections being made then.
set -u
screen=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$scratch/display" \
    2>"$scratch/server.log" &
server=$!
for ((tries = 0; tries < 300; tries++)); do
    [ -s "$scratch/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "The virtual X server did not start:" >&2
        cat "$scratch/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
number=$(head -n 1 "$scratch/display")
if [ -z "$number" ]; then
    echo "The virtual X server gave no display" >&2
    kill "$server" 2>/dev/null
    exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
