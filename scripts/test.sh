#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, headless: the whole suite in the release
# build, then every suite but the acceptance rows in a second build under AddressSanitizer and
# UndefinedBehaviorSanitizer. A failed test, a crash or a sanitizer report fails the run; only the
# tests named in tests/quarantine.txt get a second run (scripts/ctest-gate.py). Under CI (CI set) a
# skip tests/skips.txt does not allow fails the run as well.
# Arguments go to both CTest runs (for instance -R NAME). WYN_SANITIZER_TREE=OFF leaves the second
# build out (for a quick run by hand; CI always runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
# Under CI the compiler cache, where one is installed, is held to ccache's own default size: a run
# of all three trees stores well under 1 GB in a cold cache, but a cache that grows over many runs
# on one machine up to a larger configured size takes disk the builds need.
if [ -n "${CI:-}" ]; then
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
fi
# A warning fails the build here (and so in CI).
# The test trees compile the engine's test hooks, which a user's build leaves out.
export WYN_TEST_HOOKS=ON
WYN_WERROR=${WYN_WERROR:-ON} bash scripts/build.sh
build=$root/${BUILD_DIR:-build}
sanitized=""
if [ "${WYN_SANITIZER_TREE:-ON}" != OFF ] || [ -n "${CI:-}" ]; then
    sanitized=$root/${SANITIZE_BUILD_DIR:-build-sanitize}
    # Shared program libraries: two hundred test executables, each with the whole program and the
    # sanitizers' data, would take some 8 GB.
    BUILD_DIR=$sanitized BUILD_TYPE=Debug WYN_SANITIZE=ON WYN_SHARED_LIBS=ON WYN_WERROR=${WYN_WERROR:-ON} \
        bash scripts/build.sh
fi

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

tally=$TEST_HOME/tally
gate=(python3 "$root/scripts/ctest-gate.py" --quarantine "$root/tests/quarantine.txt" --skips "$root/tests/skips.txt"
      --tally "$tally")
jobs=$(nproc)
status=0
"${gate[@]}" --build "$build" --name release -- -j"$jobs" "$@" || status=1

# Members and locals left uninitialised (clang-tidy over our sources), counted as one test; a run
# narrowed to some tests (-R, -E, -L, -LE, -I, --test-dir) leaves it out.
narrowed=""
for a in "$@"; do
    case $a in -R*|-E*|-L*|-I*|--tests-regex*|--exclude-regex*|--label-*|--test-dir*) narrowed=1 ;; esac
done
if [ -z "$narrowed" ]; then
    if JOBS=$jobs bash scripts/check-member-init.sh "$build"; then
        echo "member-init: passed"; echo "1 0" >>"$tally"
    else
        echo "member-init: FAILED (scripts/check-member-init.sh)"; echo "0 1" >>"$tally"; status=1
    fi
fi

if [ -n "$sanitized" ]; then
    # Reports go to files as well, so that one from a child process (the program a screen test
    # starts) fails the run even when the test does not show that child's output.
    logs=$TEST_HOME/sanitizer-logs
    mkdir -p "$logs"
    # No __tls_get_addr bookkeeping: this runtime still takes a thread-local block that starts
    # 16 bytes into a page for one with glibc 2.19's header and reads the allocator's chunk header
    # in front of it as the block's bounds; the leak check at exit then scans a wild range and its
    # tracer dies on signal 11. Those blocks come from malloc, so the check still reaches them
    # through each thread's DTV.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0:log_path=$logs/asan:log_exe_name=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan:log_exe_name=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
    "${gate[@]}" --build "$sanitized" --name sanitizers --sanitizer-logs "$logs" \
        -- -j"$jobs" -LE acceptance "$@" || status=1
fi

# Under CI a short fuzz of both fuzz targets from their seeds (a build of the engine and the targets
# of its own, with clang and libFuzzer); any find fails the run.
if [ -n "${CI:-}" ]; then
    bash scripts/fuzz.sh ci "${WYN_FUZZ_SECONDS:-120}" || status=1
fi

read -r passed failed < <(awk '{ p += $1; f += $2 } END { print p + 0, f + 0 }' "$tally")
echo "all: $passed passed, $failed failed"
exit $status
