#!/usr/bin/env bash
# Configures a Debug build in a folder of its own and builds the engine alone: MuPDF's headers
# declare more without NDEBUG, and the engine must still link against Debian's library.
# Usage: build-engine-debug.sh SOURCE_DIR BUILD_DIR [cmake options...]
set -euo pipefail
src=$1 dir=$2
shift 2
cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
cmake --build "$dir" --target pdfcore -j"${WYN_DEBUG_BUILD_JOBS:-4}"
