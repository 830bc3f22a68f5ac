#!/usr/bin/env bash
# Builds the fuzz targets with libFuzzer (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# a folder of its own, with the engine and nothing else, and runs them. Two targets (FUZZ_TARGET):
# engine (default; a file opened, drawn, read and saved) and content (a page's content stream read
# into the content model, written back and read again).
#   scripts/fuzz.sh SECONDS [PROCESSES]   fuzz for that long (default 4 processes); the corpus
#                                         grows in FUZZ_DIR/corpus-TARGET, what breaks the engine
#                                         lands in FUZZ_DIR/artifacts (crash-*, timeout-*, leak-*, oom-*)
#   scripts/fuzz.sh ci SECONDS            both targets, half the time each, from the seeds alone, in
#                                         one process; fails on the first find (scripts/test.sh in CI)
#   scripts/fuzz.sh minimize FILE [SECONDS]   a smaller input that breaks the engine the same way
#   scripts/fuzz.sh replay FILE...        runs inputs once through the fuzzer, with its sanitizers
# Kept inputs go to tests/data/damaged/ (engine) or tests/data/damaged/content/ (content), named for
# what they show and listed in the folder's README, where tst_engine_fuzzreplay and
# tst_engine_fuzzcontent replay them in every build.
# FUZZ_DIR (build-fuzz), FUZZ_TIMEOUT (seconds one input may take, 25), FUZZ_RSS_MB (memory of one
# process, 2560), FUZZ_MAX_LEN (largest input, 65536) and FUZZ_BUILD_JOBS (8) change the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
dir=${FUZZ_DIR:-build-fuzz}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

usage() {
    sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 1
}
[ $# -ge 1 ] || usage

target=${FUZZ_TARGET:-engine}
case $target in
engine) ;;
content) ;;
*) usage ;;
esac
fuzzer_of() {
    if [ "$1" = engine ]; then echo "$dir/bin/pdfcore-fuzz"; else echo "$dir/bin/pdfcore-fuzz-content"; fi
}

launcher=()
if command -v ccache >/dev/null 2>&1; then
    # As scripts/build.sh: paths relative to the checkout, so that other clones share the cache.
    export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The fuzz targets live with the tests, which a tree builds only with the engine's test hooks.
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWYN_FUZZ=ON -DPDFCORE_TEST_HOOKS=ON \
    -DWYN_WERROR="${WYN_WERROR:-OFF}" "${launcher[@]}" >/dev/null
cmake --build "$dir" --target pdfcore-fuzz pdfcore-fuzz-content pdfcore-fuzz-seeds -j"${FUZZ_BUILD_JOBS:-${WYN_JOBS:-8}}"

fuzzer=$(fuzzer_of "$target")
# Undefined behaviour stops the input; leaks are reported; the engine's own out-of-memory
# handling is tried rather than a sanitizer's report of a large request.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# The test command's leak suppressions: libraries' data meant to live for the whole process
# (fontconfig's configuration, loaded on the first font lookup, is found by the first input that
# needs a font).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$src/scripts/lsan.supp}
export QT_QPA_PLATFORM=offscreen
# The engine's log off (it would go to the user's folder), unless PDFCORE_LOG names a file.
export PDFCORE_LOG=${PDFCORE_LOG-}
# Each input is written to a file and saved to another: in memory when the system has it, in a
# folder removed afterwards (an input that crashes leaves its files behind).
TMPDIR=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/pdfcore-fuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
limits=(-timeout="${FUZZ_TIMEOUT:-25}" -rss_limit_mb="${FUZZ_RSS_MB:-2560}" -max_len="${FUZZ_MAX_LEN:-65536}")

# Seeds of a target into a fresh folder: for the engine small PDFs the fixture's builder writes, the
# test data, the kept inputs, and (with qpdf) copies of some in object streams and encrypted; for
# the content streams the seed streams and the kept ones.
seeds_of() {
    local seeds=$dir/seeds-$1
    rm -rf "$seeds"
    mkdir -p "$seeds"
    if [ "$1" = content ]; then
        cp tests/fuzz/content-seeds/* "$seeds"/
        find tests/data/damaged/content -type f ! -name '*.md' -exec cp {} "$seeds"/ \;
    else
        "$dir/bin/pdfcore-fuzz-seeds" "$seeds"
        cp tests/data/*.pdf tests/data/damaged/*.pdf "$seeds"/
        if command -v qpdf >/dev/null 2>&1; then
            for f in text-and-annotations form outline-and-links; do
                qpdf --object-streams=generate "$seeds/$f.pdf" "$seeds/$f-objstm.pdf" || true
            done
            qpdf --encrypt "" owner 256 -- "$seeds/form.pdf" "$seeds/form-aes256.pdf" || true
            qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- "$seeds/text-and-annotations.pdf" "$seeds/text-rc4.pdf" || true
            qpdf --linearize "$seeds/outline-and-links.pdf" "$seeds/outline-linearized.pdf" || true
        fi
    fi
    # Large files only slow the fuzzer down.
    find "$seeds" -type f -size +"${FUZZ_MAX_LEN:-65536}"c -delete
    echo "$seeds"
}

case $1 in
minimize)
    [ $# -ge 2 ] || usage
    out=$dir/artifacts/minimized-$(basename "$2")
    mkdir -p "$dir/artifacts"
    "$fuzzer" "${limits[@]}" -minimize_crash=1 -max_total_time="${3:-120}" -exact_artifact_path="$out" "$2" || true
    echo "smallest input: $out"
    exit 0
    ;;
replay)
    shift
    "$fuzzer" "${limits[@]}" -runs=1 "$@"
    exit
    ;;
ci)
    [ $# -ge 2 ] && [[ $2 =~ ^[0-9]+$ ]] || usage
    # Each target from its seeds in a corpus of this run's own, so that every run starts alike; a
    # find stops the target and fails the run, its input kept in FUZZ_DIR/artifacts-ci.
    artifacts=$dir/artifacts-ci
    rm -rf "$artifacts"
    mkdir -p "$artifacts"
    status=0
    for t in engine content; do
        corpus=$dir/corpus-ci-$t
        rm -rf "$corpus"
        mkdir -p "$corpus"
        seeds=$(seeds_of "$t")
        log=$artifacts/$t.log
        code=0
        (cd "$artifacts" && "$(fuzzer_of "$t")" "${limits[@]}" -max_total_time=$(($2 / 2)) -print_final_stats=1 \
            -dict="$src/tests/fuzz/pdf.dict" -artifact_prefix="$artifacts/$t-" "$corpus" "$seeds") >"$log" 2>&1 || code=$?
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        finds=$(find "$artifacts" -maxdepth 1 -type f -name "$t-*" | wc -l)
        echo "fuzz: $t: ${runs:-0} executions in $(($2 / 2)) s, $finds find(s), exit code $code"
        if [ "$code" -ne 0 ] || [ "$finds" -ne 0 ]; then
            tail -60 "$log"
            status=1
        fi
    done
    exit $status
    ;;
esac

seconds=$1
[[ $seconds =~ ^[0-9]+$ ]] || usage
processes=${2:-4}
seeds=$(seeds_of "$target")
mkdir -p "$dir/corpus-$target" "$dir/artifacts"

cd "$dir/artifacts"
# Fork mode goes on past a broken input, keeping it, until the time is up.
status=0
"$fuzzer" "${limits[@]}" -max_total_time="$seconds" -fork="$processes" -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -dict="$src/tests/fuzz/pdf.dict" -artifact_prefix="$dir/artifacts/$target-" \
    "$dir/corpus-$target" "$seeds" 2>&1 | tee "$dir/fuzz-$target-$(date +%Y%m%d-%H%M%S).log" || status=$?
echo "corpus: $(find "$dir/corpus-$target" -type f | wc -l) inputs; artifacts: $(find "$dir/artifacts" -type f | wc -l) in $dir/artifacts"
exit $status
