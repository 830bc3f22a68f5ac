#!/bin/bash
# Engine benchmark: our engine and MuPDF's own tools on the same generated files in one run.
# Prints one line per figure: "<name> <ratio>" (ours / mutool, per page; medians of three runs),
# except open_first_page_2415, which is milliseconds from opening a 2415-page file to its first
# page rendered at 96 dpi.
# Usage: bench/run.sh [BUILD_DIR]   (needs python3 and mutool from Debian mupdf-tools)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
CHECK="$BUILD/bin/pdfcore-check"
command -v mutool >/dev/null || { echo "mutool is not installed (apt-get install mupdf-tools)" >&2; exit 1; }
[ -x "$CHECK" ] || { echo "no $CHECK: build first" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$HERE/mkfiles.py" "$WORK"
LIGHT="$WORK/light100.pdf"
LONG="$WORK/long2415.pdf"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now_ns() { date +%s%N; }
# Wall time of a whole command in milliseconds.
wall_ms() {
    local start end
    start=$(now_ns)
    "$@" >/dev/null 2>&1
    end=$(now_ns)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) / 1e6 }'
}
field() { awk -v k="$1" '$1 == k { print $2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }

ours_render=$(for i in 1 2 3; do "$CHECK" bench "$LIGHT" dpi 96 | field ms-per-page; done | median)
mutool_render=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -c rgba -r 96 "$LIGHT"; done | median)
ours_thumb=$(for i in 1 2 3; do "$CHECK" bench "$LIGHT" width 128 | field ms-per-page; done | median)
mutool_thumb=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -c rgba -w 128 "$LIGHT"; done | median)
first_page=$(for i in 1 2 3; do "$CHECK" render "$LONG" 1 96 - | awk '$1 == "open-ms" || $1 == "render-ms" { t += $2 } END { print t }'; done | median)
ours_save=$(for i in 1 2 3; do "$CHECK" save "$LONG" "$WORK/ours.pdf" | field save-ms; done | median)
mutool_save=$(for i in 1 2 3; do wall_ms mutool clean -g "$LONG" "$WORK/mutool.pdf"; done | median)

echo "cores $(nproc)"
echo "render_96dpi $(ratio "$ours_render" "$(ratio "$mutool_render" 100)")"
echo "thumbnail_128 $(ratio "$ours_thumb" "$(ratio "$mutool_thumb" 100)")"
echo "open_first_page_2415 $first_page"
echo "save_full $(ratio "$ours_save" "$mutool_save")"
