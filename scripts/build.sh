#!/usr/bin/env bash
# Configures and builds into build/ (the runnable application folder is build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Paths relative to the checkout, so that another clone on this machine reuses the cache.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# WYN_WERROR=ON|OFF sets the warning rule, WYN_SANITIZE=ON|OFF the sanitizers, WYN_TEST_HOOKS=ON|OFF
# the engine's test hooks and with them the tests, WYN_SHARED_LIBS=ON|OFF shared program libraries
# (the sanitizer tree of scripts/test.sh); unset, the build folder keeps what it has.
options=(${WYN_WERROR:+-DWYN_WERROR="$WYN_WERROR"} ${WYN_SANITIZE:+-DWYN_SANITIZE="$WYN_SANITIZE"}
         ${WYN_TEST_HOOKS:+-DPDFCORE_TEST_HOOKS="$WYN_TEST_HOOKS"}
         ${WYN_SHARED_LIBS:+-DWYN_SHARED_LIBS="$WYN_SHARED_LIBS"})
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "${options[@]}" >/dev/null
# WYN_JOBS caps the build's parallel jobs (several builds on one machine).
cmake --build "$BUILD_DIR" -j"${WYN_JOBS:-$(nproc)}"
