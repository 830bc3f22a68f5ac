#!/usr/bin/env bash
# Runs a command on the X display it is given, under a real window manager (openbox), as on a
# user's desktop: started first, waited for, and ended with the command. Used inside xvfb-run.
set -u
if ! command -v openbox >/dev/null 2>&1; then
  echo "with-wm: openbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# A server that resets when its last client leaves (xvfb-run's does) can do so as an xprop below
# leaves and openbox connects; openbox then ends, and is started again.
for _ in 1 2 3; do
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 1 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      break 2
    fi
    kill -0 "$wm" 2>/dev/null || continue 2
    sleep 0.05
  done
  break
done
"$@"
code=$?
# xvfb-run turns the command's signal into a plain exit code: say so, so that a crash reads as one.
if [ "$code" -gt 128 ]; then
  echo "with-wm: the command ended by signal $((code - 128))" >&2
fi
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $code
