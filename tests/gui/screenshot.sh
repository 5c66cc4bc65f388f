#!/bin/sh
# Takes a screenshot of a program's window on the current X display.
#   screenshot.sh OUT.xwd READY_FILE TIMEOUT_S PROGRAM [ARGUMENTS...]
# Starts PROGRAM, waits until it writes READY_FILE (or TIMEOUT_S seconds
# pass, or it ends), grabs the whole screen into OUT.xwd, then ends PROGRAM
# with SIGTERM. A program that writes no ready file is simply given the time.
# When SCREENSHOT_BEFORE_GRAB is set, that command runs (on the same display)
# just before the grab: the user's clicks, for one.
out=$1
ready=$2
timeout=$3
shift 3
rm -f "$ready" "$out"
"$@" &
pid=$!
ticks=0
while [ ! -s "$ready" ] && [ "$ticks" -lt $((timeout * 10)) ]; do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
  ticks=$((ticks + 1))
done
sleep 0.3
if [ -n "${SCREENSHOT_BEFORE_GRAB:-}" ]; then
  sh -c "$SCREENSHOT_BEFORE_GRAB"
  sleep 0.5
fi
xwd -root -silent -out "$out"
status=$?
kill -TERM "$pid" 2>/dev/null
# A program that does not end within 10 s (a message box waiting for a click)
# is killed, so the test never hangs.
ticks=0
while kill -0 "$pid" 2>/dev/null && [ "$ticks" -lt 100 ]; do
  sleep 0.1
  ticks=$((ticks + 1))
done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
