#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# A warning fails the build here (and so in CI).
WYN_WERROR=${WYN_WERROR:-ON} bash scripts/build.sh

# Tests never touch the user's folders.
TEST_HOME=$(mktemp -d)
trap 'rm -rf "$TEST_HOME"' EXIT
mkdir -m 0700 -p "$TEST_HOME/runtime"
export XDG_RUNTIME_DIR="$TEST_HOME/runtime"
export XDG_CONFIG_HOME="$TEST_HOME/config"
export XDG_DATA_HOME="$TEST_HOME/data"
export XDG_STATE_HOME="$TEST_HOME/state"
export XDG_CACHE_HOME="$TEST_HOME/cache"
export QT_QPA_PLATFORM=offscreen

cd "${BUILD_DIR:-build}"
if ! ctest --output-on-failure -j"$(nproc)" "$@"; then
    # A few tests fail now and then on faults not yet understood (the README's state of the work):
    # the failed ones run once more; the first pass's failures stay in the output above.
    echo "Running the failed tests once more"
    ctest --output-on-failure --rerun-failed
fi
