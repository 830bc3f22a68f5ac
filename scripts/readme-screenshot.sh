#!/usr/bin/env bash
# Takes the README's picture of the main window again: the acceptance row that makes it, under Xvfb
# and a window manager, writes it into docs/. Run after scripts/test.sh built the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
README_SCREENSHOT="$PWD/docs/main-window.png" /usr/bin/python3 tests/acceptance/run.py readme-screenshot \
    --bin "$BUILD/bin" --out "$OUT"
echo "docs/main-window.png"
