#!/usr/bin/env bash
# Runs clang-tidy over engine/, src/, inc/ and platform/ for members and locals left
# uninitialised: cppcoreguidelines-pro-type-member-init and clang's uninitialised-use warnings,
# the conditional ones included (--analyzer adds the static analyser's core.uninitialized checks,
# about five times slower). Prints each finding once and exits 1 when there is one, or when a file
# does not parse; prints nothing and exits 0 otherwise.
# A finding is mended with a default member initialiser, or, where the value is filled right
# after (a buffer read into, a struct MuPDF fills), marked NOLINT(check): reason.
#
# Usage: check-member-init.sh [--analyzer] [BUILD_DIR]
# BUILD_DIR (default build, or $BUILD_DIR) is configured to write compile_commands.json and built
# first, so that the generated headers exist; JOBS (default nproc) runs that many at once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

checks='-*,cppcoreguidelines-pro-type-member-init,clang-diagnostic-*uninitialized'
if [ "${1:-}" = --analyzer ]; then
    checks="$checks,clang-analyzer-core.uninitialized.*"
    shift
fi
build=${1:-${BUILD_DIR:-build}}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=${JOBS:-$(nproc)}

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
    echo "check-member-init: clang-tidy not found" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$build/compile_commands.json" ]; then
    cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; exit 2; }
fi
cmake --build "$build" -j"$jobs" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 2; }

python3 - "$tidy" "$build" "$root" "$checks" "$jobs" <<'EOF'
import concurrent.futures
import json
import os
import re
import subprocess
import sys

tidy, build, root, checks, jobs = sys.argv[1:6]
areas = ("engine", "src", "inc", "platform")
prefix = re.escape(root + "/")
scanned = re.compile(prefix + "(" + "|".join(areas) + ")/")
with open(os.path.join(build, "compile_commands.json")) as f:
    files = sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in json.load(f)})
files = [p for p in files if scanned.match(p)]

args = [tidy, "-p", build, "--quiet", "--checks=" + checks,
        "--header-filter=^" + prefix + "(" + "|".join(areas) + ")/",
        # -Werror of the build would turn clang's own warnings, outside the checks, into errors.
        "--extra-arg=-Wno-error", "--extra-arg=-Wconditional-uninitialized"]

head = re.compile(r"^(\S+?):(\d+):(\d+): (warning|error): ")


def run(path):
    p = subprocess.run(args + [path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    blocks, block = [], None
    for line in p.stdout.splitlines():
        m = head.match(line)
        if m:
            block = [os.path.relpath(os.path.normpath(m.group(1)), root) + line[len(m.group(1)):]]
            blocks.append(block)
        elif re.match(r"^\d+ (warnings?|errors?)( and \d+ errors?)? generated\.$", line) or \
                line.startswith("Error while processing"):
            block = None
        elif block is not None:
            block.append(line)
    return path, p.returncode, blocks


seen, failed = {}, []
with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
    for path, rc, blocks in pool.map(run, files):
        for b in blocks:
            seen.setdefault(b[0], b)
        if rc != 0 and not blocks:
            failed.append(path)
def order(key):
    m = head.match(key)
    return (m.group(1), int(m.group(2)), int(m.group(3)), key)


for key in sorted(seen, key=order):
    print("\n".join(seen[key]))
for path in failed:
    print(path + ": clang-tidy failed")
sys.exit(1 if seen or failed else 0)
EOF
