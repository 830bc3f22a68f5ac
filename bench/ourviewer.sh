#!/bin/bash
# Starts the program as a returning user would (not its first run, no default-application question)
# with a home of its own under $OURVIEWER_HOME (a fresh folder each start), so that the screen
# benchmark sees the program itself: exec replaces this script, and its process id is the program's.
# Usage: ourviewer.sh BUILD_DIR FILE...
set -eu
FILES=()
BIN="$(cd "$1" && pwd)/bin/wynpdfeditor"
shift
# Files by their absolute paths: the program starts in its home.
for f in "$@"; do FILES+=("$(realpath "$f")"); done
HOME=$(mktemp -d "${OURVIEWER_HOME:-${TMPDIR:-/tmp}}/ours.XXXXXX")
CONFIG="$HOME/config/Wynfield/Wynfield PDF Editor"
mkdir -p "$CONFIG" "$HOME/runtime" "$HOME/data" "$HOME/cache"
chmod 700 "$HOME/runtime"
printf '[General]\nintroOverlayWasShowed=true\nFirstRun=false\ncheckIsNotDefault=false\n' > "$CONFIG/wynpdfeditor.ini"
export HOME XDG_RUNTIME_DIR="$HOME/runtime" XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" \
    XDG_CACHE_HOME="$HOME/cache" QT_QPA_PLATFORM=xcb LC_ALL=C
unset QT_LOGGING_RULES
cd "$HOME"
exec "$BIN" "${FILES[@]}"
