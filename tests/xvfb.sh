#!/usr/bin/env bash
# Runs a command on a virtual X server of its own. The server picks a free display itself
# (-displayfd): servers started at the same moment never take one display, as two xvfb-run -a could.
# It does not reset when its last client leaves (one that did could take the window manager down
# as it connects). Usage: xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...
set -u
screen=$1
shift
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "xvfb: Xvfb is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
numfile=$(mktemp)
server=
# The server goes with the script, also when it is stopped (a test's timeout).
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -f "$numfile"' EXIT
trap 'exit 143' TERM INT
exec {fd}>"$numfile"
Xvfb -displayfd "$fd" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
server=$!
exec {fd}>&-
display=
for _ in $(seq 1 400); do
  display=$(head -n 1 "$numfile" 2>/dev/null)
  [ -n "$display" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "xvfb: Xvfb ended before it gave a display" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "xvfb: Xvfb gave no display within 20 s" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
code=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
server=
exit $code
