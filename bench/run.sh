#!/bin/bash
# Engine benchmark: our engine and MuPDF's own tools on the same generated files in one run.
# Prints one line per figure: "<name> <ratio>" (ours / mutool, per page; medians of three runs),
# like with like: render_96dpi and thumbnail_128 draw anti-aliased as the viewer does, against
# mutool's default; the _aliased figures draw without anti-aliasing, against mutool draw -A 0;
# except open_first_page_2415, which is milliseconds from opening a 2415-page file to its first
# page rendered at 96 dpi, and the viewer figures (milliseconds, medians of three runs):
# viewer_first_page_2415 (Open to the first paint showing page 1 with all its tiles, 1280 x 1024,
# target <= 300) and viewer_scroll_max_stall_{100,200} (longest GUI-thread step while scrolling the
# whole file, target <= 50), and the content-model figures content_parse_10000_ms (the object model
# of a page with 10,000 small objects) and content_edit_10000_ms (one edit written back).
# search_2415 is the ratio of a whole-document search for a word that does not occur (open
# included) to mutool draw -F txt of the same file, per page (target <= 1.5).
# model_search_2415 is the same search through the program's search model on its worker thread
# (the document opened before), against mutool draw -F txt per page (target <= 1.5);
# search_gui_max_stall_2415_ms is the longest the GUI thread is kept from its events meanwhile
# (median of three runs, target <= 50).
# save_gui_max_wait_2415_ms is the longest GUI-thread read (page count, a page's annotations, its
# size) while a worker saves the 2415-page file (milliseconds, median of three runs, target <= 50).
# scroll_area_max_stall_2415_ms is the longest GUI-thread step while the program's viewer scroll area
# scrolls the 2415-page file end to end through its Qt bar (median of three runs, target <= 50).
# open_registered_2415_ms is the program's open of the 2415-page file up to the document's
# registration, beside the engine's own open of it and the page content check alone that the load
# runs (milliseconds, medians of three runs, target <= 1.2x the engine's open).
# thumbnails_140_2415 is the ratio of the pages model's thumbnails of the 2415-page file (rendered
# lazily on its worker thread, 140 wide for these pages) to mutool draw -w 140, per page (target
# <= 1.3); thumbnails_gui_max_wait_2415_ms is the longest GUI-thread wait on the document's render
# lock meanwhile, taken every 16 ms like a paint (median of three runs, target <= 50), and
# thumbnails_gui_max_later_wait_2415_ms the same after the first take, which waits for the engine's
# first render of the run.
# thumbnails_panel_max_stall_2415_ms is the longest GUI-thread step while the side panel's thumbnails
# view scrolls the 2415-page file end to end (a quarter window every 16 ms) with the thumbnails
# rendering as they are shown (median of three runs, target <= 50); thumbnails_panel_last_screen_ms
# the time from the last step until the last screen's thumbnails all show.
# program_save_2415 is the ratio of the program's save under another name of the 2415-page file
# (one page removed, so the pass over the written file drops it and writes again) to mutool clean.
# freetext_hello_bytes and freetext_cjk_bytes are the bytes one saved free text adds to a one-page
# file whose fonts the save embeds, as the program's save does: "Hello" in the default face
# (target <= 20000) and a CJK text (target <= 40000).
# page_ops_3000_ms is the slowest of rotate, insert (copies of every page) and remove on all 3000
# selected pages of a generated file, and of each undo, shown in the side panel's thumbnails view,
# until the event loop is idle again (target <= 300); page_ops_3000_max_step_ms the longest GUI-thread
# step meanwhile (target <= 50).
# save_rotated_manual is the ratio of the program's save under another name of the 2415-page R
# manual with one page rotated (the pass over the written file included) to mutool clean of it
# (target <= 1.2), with the saved file's size against the original's (target <= 1.05);
# save_removed_manual the same with its first page removed (an update, then written whole by the pass).
# end_manual_ms is the time from End in the viewer of the program's main window (1280 x 1024, side
# panel shown) on the R manual until no more work is done (target <= 150); rss_manual_end_mb the
# resident memory then (target <= 200), beside rss_manual_open_mb once the open settled.
# open_paint_manual_ms is the program's open of the 2,415-page R reference manual (Debian r-doc-pdf,
# /usr/share/R/doc/manual/fullrefman.pdf) in a running program, from the request to the first
# paint showing page 1 with all its tiles, beside MuPDF's X11 viewer (/usr/bin/mupdf, Debian mupdf,
# installed by bench/install-deps.sh) on the same file in an Xvfb of its own (xvfb-run), from exec until its
# window shows page 1 (bench/viewerpaint.py; medians of five runs alternating with ours, target
# <= 1.0x; "-" without the viewer), and the same on 2 cores (taskset on two of the allowed cores; target <= 2000);
# open_paint_manual_mutool_draw_ms is ours against mutool draw of page 1 at 96 dpi as a whole
# process (exec to file written), for reference;
# open_paint_flat3000_ms the same for a generated file of 3,000 pages in one flat page list;
# open_flat_{1000,2000,4000}_ms the latter at those page counts (linear: the 4000/1000 ratio about 4);
# open_paint_five_manuals_ms five copies of the manual opened by one request until every tab has
# shown its page 1 (target <= 1500); open_gui_max_step_ms the longest GUI-thread step of those opens
# (target <= 50). Medians of three runs; "-" without the manual.
# The screen figures (bench/screenbench.py, beside qpdfview, installed by bench/install-deps.sh; medians
# of three alternating rounds on the R manual, "-" without it): screen_start_manual_ms from exec until
# page 1 has settled on the screen, screen_five_manuals_ms the same with five copies from one command,
# screen_end_manual_ms from End until the screen settled, screen_end_manual_page_ms until all but the
# status bar strip settled (the page buttons fade there), screen_pagedown_200_ms the last change of the
# screen after the last of 200 PageDown keys 20 ms apart, screen_rss_200_pages_mb the resident memory
# then; rss_manual_10_cycles_mb is the program's memory after ten closes and reopens of the manual
# (wynpdf-endbench), beside that after its first open, with the bounds of the caches the user cannot see.
# The large flat files (bench/mkflat.py: small pages, all in one /Kids array): page_check_flat_ms is
# the engine's page check alone (pdfcore-check pagecheck, medians of three) of 10,000 and 40,000
# pages, page_by_page_flat_ms the same files read page by page through the document itself,
# engine_open_flat_form_ms the engine's open of the same with a form it makes the appearances of,
# open_flat_large_ms the program's open to page 1 painted (wynpdf-openbench --paint) of the
# same, each with the 40,000 / 10,000 ratio (linear: target <= 4.5); open_flat_200000_ms the same
# for 200,000 pages (target <= 1500) beside mutool draw of its page 1, search_flat_200000_ms the
# program's search model over all of it for the word of its last page (one hit), and
# screen_flat_200000 the screen figures of that file beside qpdfview (one round: exec to page 1,
# End, the resident memory after 200 pages, target <= 2.0x qpdfview's).
# Usage: bench/run.sh [BUILD_DIR]   (needs python3 and mutool from Debian mupdf-tools)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../build}" && pwd)
CHECK="$BUILD/bin/pdfcore-check"
bash "$HERE/install-deps.sh" || echo "bench/install-deps.sh failed: the lines that need the viewer show -" >&2
command -v mutool >/dev/null || { echo "mutool is not installed (apt-get install mupdf-tools)" >&2; exit 1; }
[ -x "$CHECK" ] || { echo "no $CHECK: build first" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$HERE/mkfiles.py" "$WORK" --flat
LIGHT="$WORK/light100.pdf"
LONG="$WORK/long2415.pdf"

# Two of the cores this process may run on (on a shared machine they need not be 0 and 1).
TWO_CPUS=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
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
ours_render_aliased=$(for i in 1 2 3; do "$CHECK" bench "$LIGHT" dpi 96 --aliased | field ms-per-page; done | median)
mutool_render_aliased=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -c rgba -A 0 -r 96 "$LIGHT"; done | median)
ours_thumb=$(for i in 1 2 3; do "$CHECK" bench "$LIGHT" width 128 | field ms-per-page; done | median)
mutool_thumb=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -c rgba -w 128 "$LIGHT"; done | median)
ours_thumb_aliased=$(for i in 1 2 3; do "$CHECK" bench "$LIGHT" width 128 --aliased | field ms-per-page; done | median)
mutool_thumb_aliased=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -c rgba -A 0 -w 128 "$LIGHT"; done | median)
first_page=$(for i in 1 2 3; do "$CHECK" render "$LONG" 1 96 - | awk '$1 == "open-ms" || $1 == "render-ms" { t += $2 } END { print t }'; done | median)
ours_save=$(for i in 1 2 3; do "$CHECK" save "$LONG" "$WORK/ours.pdf" | field save-ms; done | median)
mutool_save=$(for i in 1 2 3; do wall_ms mutool clean -g "$LONG" "$WORK/mutool.pdf"; done | median)

SMALL="$WORK/small.pdf"
python3 - "$SMALL" <<'PY'
import sys
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>", None,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
content = b"BT /F1 12 Tf 72 770 Td (A small page) Tj ET"
out, offsets = b"%PDF-1.7\n", []
for i, o in enumerate(objs):
    offsets.append(len(out))
    body = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content) if o is None else o
    out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
freetext_hello=$("$CHECK" freetext "$SMALL" "$WORK/hello.pdf" Hello | field added-bytes)
freetext_cjk=$("$CHECK" freetext "$SMALL" "$WORK/cjk.pdf" "你好" | field added-bytes)

VIEWBENCH="$BUILD/bin/pdfcore-viewbench"
viewer_first=-
viewer_stall_100=-
viewer_stall_200=-
if [ -x "$VIEWBENCH" ]; then
    viewer_first=$(for i in 1 2 3; do "$VIEWBENCH" "$LONG" 2>/dev/null | field first-page-ms; done | median)
    viewer_stall_100=$(for i in 1 2 3; do "$VIEWBENCH" "$LONG" 1 2>/dev/null | field scroll-max-ms; done | median)
    viewer_stall_200=$(for i in 1 2 3; do "$VIEWBENCH" "$LONG" 2 2>/dev/null | field scroll-max-ms; done | median)
fi

CONTENTBENCH="$BUILD/bin/pdfcore-contentbench"
content_parse=-
content_edit=-
if [ -x "$CONTENTBENCH" ]; then
    content_out=$("$CONTENTBENCH" 5 2>/dev/null)
    content_parse=$(echo "$content_out" | awk '$1 == "content_parse_10000_ms" { print $2 }')
    content_edit=$(echo "$content_out" | awk '$1 == "content_edit_10000_ms" { print $2 }')
fi

SEARCHBENCH="$BUILD/bin/pdfcore-searchbench"
search_ratio=-
if [ -x "$SEARCHBENCH" ]; then
    ours_search=$(for i in 1 2 3; do "$SEARCHBENCH" "$LONG" 2>/dev/null | field ms-per-page; done | median)
    mutool_search=$(for i in 1 2 3; do wall_ms mutool draw -q -F txt -o /dev/null "$LONG"; done | median)
    search_ratio=$(ratio "$ours_search" "$(ratio "$mutool_search" 2415)")
fi

MODELSEARCHBENCH="$BUILD/bin/wynpdf-searchbench"
model_search_ratio=-
model_search_stall=-
if [ -x "$MODELSEARCHBENCH" ]; then
    model_out=$(for i in 1 2 3; do "$MODELSEARCHBENCH" "$LONG" 2>/dev/null | tr '\n' ' '; echo; done)
    ours_model_search=$(echo "$model_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "ms-per-page") print $(i + 1) }' | median)
    model_search_stall=$(echo "$model_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "gui-max-ms") print $(i + 1) }' | median)
    [ -n "${mutool_search:-}" ] || mutool_search=$(for i in 1 2 3; do wall_ms mutool draw -q -F txt -o /dev/null "$LONG"; done | median)
    model_search_ratio=$(ratio "$ours_model_search" "$(ratio "$mutool_search" 2415)")
fi

# A page whose content takes minutes to read (bench/bomb): bomb_release_ms, from closing the
# document while a worker renders that page until the worker is done (target <= 100), and
# bomb_gui_count_ms, a page count on the calling thread meanwhile (target <= 50);
# spaces_page_ms, the first render of a page whose content inflates to 4 GiB of white space
# (tests/data/damaged; target <= dlist.budget.ms + 1000, i.e. 11000).
BOMBBENCH="$BUILD/bin/pdfcore-bombbench"
bomb_release=-
bomb_count=-
spaces_page=-
if [ -x "$BOMBBENCH" ]; then
    bomb_out=$("$BOMBBENCH" 3 "$HERE/../tests/data/damaged/content-4gib-of-spaces.pdf" 2>/dev/null)
    bomb_release=$(echo "$bomb_out" | field bomb_release_ms)
    bomb_count=$(echo "$bomb_out" | field bomb_gui_count_ms)
    spaces_page=$(echo "$bomb_out" | field spaces_page_ms)
fi

SAVEBENCH="$BUILD/bin/pdfcore-savebench"
save_wait=-
if [ -x "$SAVEBENCH" ]; then
    save_wait=$(for i in 1 2 3; do "$SAVEBENCH" "$LONG" "$WORK/saved.pdf" 2>/dev/null | field max-wait-ms; done | median)
fi

SCROLLBENCH="$BUILD/bin/wynpdf-scrollbench"
scroll_area_stall=-
if [ -x "$SCROLLBENCH" ]; then
    scroll_area_stall=$(for i in 1 2 3; do "$SCROLLBENCH" "$LONG" 2>/dev/null | field scroll-max-ms; done | median)
fi

PROGSAVEBENCH="$BUILD/bin/wynpdf-savebench"
program_save=-
program_save_ratio=-
if [ -x "$PROGSAVEBENCH" ]; then
    program_save=$("$PROGSAVEBENCH" "$LONG" 3 2>/dev/null | field program-save-ms)
    mutool_clean=$(for i in 1 2 3; do wall_ms mutool clean "$LONG" "$WORK/clean.pdf"; done | median)
    program_save_ratio=$(ratio "$program_save" "$mutool_clean")
fi

OPENBENCH="$BUILD/bin/wynpdf-openbench"
open_registered=-
open_engine=-
open_check=-
if [ -x "$OPENBENCH" ]; then
    open_out=$("$OPENBENCH" "$LONG" 3 2>/dev/null)
    open_registered=$(echo "$open_out" | field open-registered-ms)
    open_engine=$(echo "$open_out" | field engine-open-ms)
    open_check=$(echo "$open_out" | field page-check-ms)
fi

THUMBBENCH="$BUILD/bin/wynpdf-thumbbench"
thumb_ratio=-
thumb_wait=-
thumb_later_wait=-
if [ -x "$THUMBBENCH" ]; then
    thumb_out=$(for i in 1 2 3; do "$THUMBBENCH" "$LONG" 2>/dev/null | tr '\n' ' '; echo; done)
    ours_thumbs=$(echo "$thumb_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "ms-per-page") print $(i + 1) }' | median)
    thumb_wait=$(echo "$thumb_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "max-wait-ms") print $(i + 1) }' | median)
    thumb_later_wait=$(echo "$thumb_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "max-later-wait-ms") print $(i + 1) }' | median)
    mutool_thumbs=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -c rgba -w 140 "$LONG"; done | median)
    thumb_ratio=$(ratio "$ours_thumbs" "$(ratio "$mutool_thumbs" 2415)")
fi

THUMBVIEWBENCH="$BUILD/bin/wynpdf-thumbviewbench"
thumb_panel_stall=-
thumb_panel_last=-
if [ -x "$THUMBVIEWBENCH" ]; then
    thumb_view_out=$(for i in 1 2 3; do "$THUMBVIEWBENCH" "$LONG" 2>/dev/null | tr '\n' ' '; echo; done)
    thumb_panel_stall=$(echo "$thumb_view_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "scroll-max-ms") print $(i + 1) }' | median)
    thumb_panel_last=$(echo "$thumb_view_out" | awk '{ for (i = 1; i < NF; i++) if ($i == "last-screen-ms") print $(i + 1) }' | median)
fi

PAGESBENCH="$BUILD/bin/wynpdf-pagesbench"
page_ops=-
page_ops_step=-
if [ -x "$PAGESBENCH" ]; then
    pages_out=$("$PAGESBENCH" "$WORK/flat3000.pdf" 2>/dev/null)
    page_ops=$(echo "$pages_out" | field max-ms)
    page_ops_step=$(echo "$pages_out" | field max-step-ms)
fi

MANUAL=/usr/share/R/doc/manual/fullrefman.pdf
save_rotated=-
save_rotated_ms=-
save_rotated_size=-
save_removed=-
save_removed_ms=-
save_removed_size=-
if [ -x "$PROGSAVEBENCH" ] && [ -f "$MANUAL" ]; then
    rotated_out=$("$PROGSAVEBENCH" "$MANUAL" 3 rotate 2>/dev/null)
    save_rotated_ms=$(echo "$rotated_out" | field program-save-ms)
    save_rotated_size=$(echo "$rotated_out" | field size-ratio)
    mutool_clean_manual=$(for i in 1 2 3; do wall_ms mutool clean "$MANUAL" "$WORK/clean-manual.pdf"; done | median)
    save_rotated=$(ratio "$save_rotated_ms" "$mutool_clean_manual")
    removed_out=$("$PROGSAVEBENCH" "$MANUAL" 3 2>/dev/null)
    save_removed_ms=$(echo "$removed_out" | field program-save-ms)
    save_removed_size=$(echo "$removed_out" | field size-ratio)
    save_removed=$(ratio "$save_removed_ms" "$mutool_clean_manual")
fi

ENDBENCH="$BUILD/bin/wynpdf-endbench"
end_manual=-
end_manual_step=-
rss_open=-
rss_end=-
if [ -x "$ENDBENCH" ] && [ -f "$MANUAL" ]; then
    end_out=$(for i in 1 2 3; do "$ENDBENCH" "$MANUAL" 2>/dev/null; done)
    end_manual=$(echo "$end_out" | field end-ms | median)
    end_manual_step=$(echo "$end_out" | field end-max-ms | median)
    rss_open=$(echo "$end_out" | field rss-open-mb | median)
    rss_end=$(echo "$end_out" | field rss-end-mb | median)
fi
MANUAL=/usr/share/R/doc/manual/fullrefman.pdf
FLAT3000="$WORK/flat3000.pdf"
paint_manual=-
paint_manual_2=-
paint_manual_mutool=-
paint_manual_viewer=-
paint_flat=-
paint_flat_2=-
paint_flat_mutool=-
paint_flat_viewer=-
flat_1000=-
flat_2000=-
flat_4000=-
paint_five=-
gui_max=-
if [ -x "$OPENBENCH" ]; then
    paint_field() { "$@" 2>/dev/null | awk -v k="$PAINT_KEY" '$1 == k { print $2 }'; }
    PAINT_KEY=first-paint-ms
    stalls=()
    # python3-xlib is Debian's: the system's interpreter, whatever python3 comes first.
    PY=/usr/bin/python3
    [ -x "$PY" ] || PY=python3
    # Five of our opens of FILE alternating with five of MuPDF's viewer: sets beside_ours and
    # beside_viewer to their medians ("-" for the viewer when fewer than three of its runs showed the page).
    beside_viewer() {
        local out viewer
        out=$(OPENBENCH_BETWEEN="xvfb-run -a -s '-screen 0 1280x1024x24' $PY '$HERE/viewerpaint.py' 1 '$1'" \
            "$OPENBENCH" --paint 5 "$1" 2>/dev/null)
        beside_ours=$(echo "$out" | field first-paint-ms)
        viewer=$(echo "$out" | field mupdf-ms | grep -v '^-$' || true)
        beside_viewer=-
        if [ "$(echo "$viewer" | grep -c .)" -ge 3 ]; then beside_viewer=$(echo "$viewer" | median); fi
    }
    beside_viewer "$FLAT3000"
    paint_flat=$beside_ours
    paint_flat_viewer=$beside_viewer
    paint_flat_2=$(paint_field taskset -c "$TWO_CPUS" "$OPENBENCH" --paint 3 "$FLAT3000")
    paint_flat_mutool=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -r 96 "$FLAT3000" 1; done | median)
    flat_1000=$(paint_field "$OPENBENCH" --paint 3 "$WORK/flat1000.pdf")
    flat_2000=$(paint_field "$OPENBENCH" --paint 3 "$WORK/flat2000.pdf")
    flat_4000=$(paint_field "$OPENBENCH" --paint 3 "$WORK/flat4000.pdf")
    PAINT_KEY=gui-max-ms
    stalls+=("$(paint_field "$OPENBENCH" --paint 3 "$FLAT3000")")
    if [ -r "$MANUAL" ]; then
        PAINT_KEY=first-paint-ms
        beside_viewer "$MANUAL"
        paint_manual=$beside_ours
        paint_manual_viewer=$beside_viewer
        paint_manual_2=$(paint_field taskset -c "$TWO_CPUS" "$OPENBENCH" --paint 3 "$MANUAL")
        paint_manual_mutool=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -r 96 "$MANUAL" 1; done | median)
        copies=()
        for k in 1 2 3 4 5; do
            cp "$MANUAL" "$WORK/manual$k.pdf"
            copies+=("$WORK/manual$k.pdf")
        done
        paint_five=$(paint_field "$OPENBENCH" --paint 3 "${copies[@]}")
        PAINT_KEY=gui-max-ms
        stalls+=("$(paint_field "$OPENBENCH" --paint 3 "$MANUAL")")
        stalls+=("$(paint_field "$OPENBENCH" --paint 3 "${copies[@]}")")
    fi
    gui_max=$(printf '%s\n' "${stalls[@]}" | sort -g | tail -1)
fi
ratio_or_dash() { if [ "$1" = - ] || [ "$2" = - ]; then echo -; else ratio "$1" "$2"; fi; }

# What the user sees, from the screen of an Xvfb of its own (bench/screenbench.py): the program as
# started from a command (bench/ourviewer.sh) and qpdfview, alternating, three rounds, medians.
screen_start=-; screen_start_peer=-; screen_five=-; screen_five_peer=-; screen_end=-; screen_end_peer=-
screen_pagedown=-; screen_pagedown_peer=-; screen_rss=-; screen_rss_peer=-; screen_end_page=-; screen_end_page_peer=-
PY=${PY:-/usr/bin/python3}
[ -x "$PY" ] || PY=python3
if [ -r "$MANUAL" ] && [ -x /usr/bin/qpdfview ]; then
    mkdir -p "$WORK/screen"
    screen_out=$(SCREENBENCH_FIVE=1 OURVIEWER_HOME="$WORK/screen" xvfb-run -a -s '-screen 0 1280x1024x24' \
        "$PY" "$HERE/screenbench.py" 3 "$MANUAL" "ours@PDF Editor=$HERE/ourviewer.sh $BUILD {files}" \
        "qpdfview=env HOME=$WORK/screen XDG_CONFIG_HOME=$WORK/screen/qpdfview qpdfview {files}" 2>/dev/null || true)
    screen_median() { echo "$screen_out" | awk -v k="$1" -v n="$2" '$1 == k && $2 == n && $3 != "-" { print $3 }' | median; }
    screen_or_dash() { local v; v=$(screen_median "$1" "$2"); echo "${v:--}"; }
    screen_start=$(screen_or_dash start-ms ours); screen_start_peer=$(screen_or_dash start-ms qpdfview)
    screen_five=$(screen_or_dash five-ms ours); screen_five_peer=$(screen_or_dash five-ms qpdfview)
    screen_end=$(screen_or_dash end-ms ours); screen_end_peer=$(screen_or_dash end-ms qpdfview)
    screen_end_page=$(screen_or_dash end-page-ms ours); screen_end_page_peer=$(screen_or_dash end-page-ms qpdfview)
    screen_pagedown=$(screen_or_dash pagedown-ms ours); screen_pagedown_peer=$(screen_or_dash pagedown-ms qpdfview)
    screen_rss=$(screen_or_dash rss-mb ours); screen_rss_peer=$(screen_or_dash rss-mb qpdfview)
fi
rss_first=-; rss_cycles=-; rss_closed=-; bounds=-
if [ -x "$ENDBENCH" ] && [ -f "$MANUAL" ]; then
    cycles_out=$("$ENDBENCH" "$MANUAL" 10 2>/dev/null || true)
    rss_first=$(echo "$cycles_out" | field rss-end-mb); rss_first=${rss_first:--}
    rss_cycles=$(echo "$cycles_out" | field rss-cycles-mb); rss_cycles=${rss_cycles:--}
    rss_closed=$(echo "$cycles_out" | field rss-closed-mb); rss_closed=${rss_closed:--}
    bounds=$(echo "$cycles_out" | awk '$1 ~ /^bound-/ { printf "%s%s %s", sep, substr($1, 7), $2; sep = ", " }')
fi

echo "cores $(nproc)"
echo "render_96dpi $(ratio "$ours_render" "$(ratio "$mutool_render" 100)")"
echo "render_96dpi_aliased $(ratio "$ours_render_aliased" "$(ratio "$mutool_render_aliased" 100)")"
echo "thumbnail_128 $(ratio "$ours_thumb" "$(ratio "$mutool_thumb" 100)")"
echo "thumbnail_128_aliased $(ratio "$ours_thumb_aliased" "$(ratio "$mutool_thumb_aliased" 100)")"
echo "open_first_page_2415 $first_page"
echo "save_full $(ratio "$ours_save" "$mutool_save")"
echo "viewer_first_page_2415 $viewer_first"
echo "viewer_scroll_max_stall_100 $viewer_stall_100"
echo "viewer_scroll_max_stall_200 $viewer_stall_200"
echo "content_parse_10000_ms $content_parse"
echo "content_edit_10000_ms $content_edit"
echo "search_2415 $search_ratio"
echo "model_search_2415 $model_search_ratio"
echo "search_gui_max_stall_2415_ms $model_search_stall"
echo "save_gui_max_wait_2415_ms $save_wait"
echo "scroll_area_max_stall_2415_ms $scroll_area_stall"
echo "bomb_release_ms $bomb_release"
echo "bomb_gui_count_ms $bomb_count"
echo "spaces_page_ms $spaces_page"
echo "open_registered_2415_ms: $open_registered (engine open $open_engine ms, target <= 1.2x; page check alone $open_check ms)"
echo "thumbnails_140_2415 $thumb_ratio"
echo "program_save_2415: $program_save_ratio ($program_save ms, against mutool clean; target <= 2)"
echo "thumbnails_gui_max_wait_2415_ms $thumb_wait"
echo "thumbnails_gui_max_later_wait_2415_ms $thumb_later_wait"
echo "thumbnails_panel_max_stall_2415_ms $thumb_panel_stall (target <= 50; last screen shown after $thumb_panel_last ms)"
echo "freetext_hello_bytes $freetext_hello (target <= 20000)"
echo "freetext_cjk_bytes $freetext_cjk (target <= 40000)"
echo "page_ops_3000_ms $page_ops (target <= 300; page_ops_3000_max_step_ms $page_ops_step, target <= 50)"
echo "save_rotated_manual: $save_rotated ($save_rotated_ms ms against mutool clean, target <= 1.2; size $save_rotated_size x the original, target <= 1.05)"
echo "save_removed_manual: $save_removed ($save_removed_ms ms against mutool clean, an update and the pass's whole write; size $save_removed_size x the original, target <= 1.05)"
echo "end_manual_ms $end_manual (target <= 150; longest GUI-thread step $end_manual_step ms)"
echo "rss_manual_end_mb $rss_end (target <= 200; rss_manual_open_mb $rss_open)"
echo "open_paint_manual_ms $paint_manual (mupdf x11 viewer from exec to page 1 shown: $paint_manual_viewer ms, ratio $(ratio_or_dash "$paint_manual" "$paint_manual_viewer"), target <= 1.0; on 2 cores $paint_manual_2 ms, target <= 2000)"
echo "open_paint_manual_mutool_draw_ms $paint_manual (mutool draw page 1: $paint_manual_mutool ms, ratio $(ratio_or_dash "$paint_manual" "$paint_manual_mutool"), for reference)"
echo "open_paint_flat3000_ms $paint_flat (mupdf x11 viewer from exec to page 1 shown: $paint_flat_viewer ms, ratio $(ratio_or_dash "$paint_flat" "$paint_flat_viewer"), target <= 1.0; on 2 cores $paint_flat_2 ms, target <= 2000; mutool draw page 1: $paint_flat_mutool ms)"
echo "open_flat_ms 1000: $flat_1000 2000: $flat_2000 4000: $flat_4000 (4000/1000 ratio $(ratio_or_dash "$flat_4000" "$flat_1000"), linear: about 4)"
echo "open_paint_five_manuals_ms $paint_five (target <= 1500)"
echo "open_gui_max_step_ms $gui_max (target <= 50)"
echo "screen_start_manual_ms $screen_start (qpdfview $screen_start_peer ms, ratio $(ratio_or_dash "$screen_start" "$screen_start_peer"); exec to page 1 settled on screen, the splash's 2000 ms included, target <= 2050)"
echo "screen_five_manuals_ms $screen_five (qpdfview $screen_five_peer ms, ratio $(ratio_or_dash "$screen_five" "$screen_five_peer"); target <= 2500)"
echo "screen_end_manual_ms $screen_end (qpdfview $screen_end_peer ms, ratio $(ratio_or_dash "$screen_end" "$screen_end_peer"); the status bar's page buttons fade over 500 ms once disabled)"
echo "screen_end_manual_page_ms $screen_end_page (qpdfview $screen_end_page_peer ms, ratio $(ratio_or_dash "$screen_end_page" "$screen_end_page_peer"), target <= 1.0; the screen but its bottom 48 pixels, the status bar)"
echo "screen_pagedown_200_ms $screen_pagedown (qpdfview $screen_pagedown_peer ms, ratio $(ratio_or_dash "$screen_pagedown" "$screen_pagedown_peer"), target <= 1.0; last change after the last of 200 keys 20 ms apart)"
echo "screen_rss_200_pages_mb $screen_rss (qpdfview $screen_rss_peer MB, ratio $(ratio_or_dash "$screen_rss" "$screen_rss_peer"), target <= 1.0)"
echo "rss_manual_10_cycles_mb $rss_cycles (after the first open and End $rss_first MB, ratio $(ratio_or_dash "$rss_cycles" "$rss_first"), target <= 1.1; closed $rss_closed MB; bounds: $bounds)"

# Large flat files: the check and the open grow with the page count, no faster.
for n in 10000 40000 200000; do python3 "$HERE/mkflat.py" "$n" "$WORK/bigflat$n.pdf"; done
# The same with a form whose appearances the reader makes at open (a text field on the last page).
for n in 10000 40000; do python3 "$HERE/mkflat.py" "$n" "$WORK/bigform$n.pdf" --form; done
form_10k=$(for i in 1 2 3; do "$CHECK" info "$WORK/bigform10000.pdf" | field time-ms; done | median)
form_40k=$(for i in 1 2 3; do "$CHECK" info "$WORK/bigform40000.pdf" | field time-ms; done | median)
checks_10k=$(for i in 1 2 3; do "$CHECK" pagecheck "$WORK/bigflat10000.pdf"; done)
checks_40k=$(for i in 1 2 3; do "$CHECK" pagecheck "$WORK/bigflat40000.pdf"; done)
check_10k=$(echo "$checks_10k" | field whole-ms | median)
check_40k=$(echo "$checks_40k" | field whole-ms | median)
# The same files read page by page through the document's own pages (IPages::Item, the content).
pages_10k=$(echo "$checks_10k" | field pages-ms | median)
pages_40k=$(echo "$checks_40k" | field pages-ms | median)
open_10k=-; open_40k=-; open_200k=-; rss_open_200k=-
if [ -x "$OPENBENCH" ]; then
    open_10k=$("$OPENBENCH" --paint 3 "$WORK/bigflat10000.pdf" 2>/dev/null | field first-paint-ms)
    open_40k=$("$OPENBENCH" --paint 3 "$WORK/bigflat40000.pdf" 2>/dev/null | field first-paint-ms)
    open_200k_out=$("$OPENBENCH" --paint 1 "$WORK/bigflat200000.pdf" 2>/dev/null)
    open_200k=$(echo "$open_200k_out" | field first-paint-ms); open_200k=${open_200k:--}
    rss_open_200k=$(echo "$open_200k_out" | field rss-mb); rss_open_200k=${rss_open_200k:--}
fi
mutool_200k=$(for i in 1 2 3; do wall_ms mutool draw -q -F pam -o /dev/null -r 96 "$WORK/bigflat200000.pdf" 1; done | median)
# The word of the last page, through the program's search model (the whole document read).
search_200k=-; search_200k_hits=-
if [ -x "$MODELSEARCHBENCH" ]; then
    search_200k_out=$("$MODELSEARCHBENCH" "$WORK/bigflat200000.pdf" 200000 2>/dev/null || true)
    search_200k=$(echo "$search_200k_out" | field total-ms); search_200k=${search_200k:--}
    search_200k_hits=$(echo "$search_200k_out" | field results); search_200k_hits=${search_200k_hits:--}
fi
big_start=-; big_start_peer=-; big_end=-; big_end_peer=-; big_rss=-; big_rss_peer=-
if [ -x /usr/bin/qpdfview ]; then
    mkdir -p "$WORK/bigscreen"
    big_out=$(OURVIEWER_HOME="$WORK/bigscreen" xvfb-run -a -s '-screen 0 1280x1024x24' \
        "$PY" "$HERE/screenbench.py" 1 "$WORK/bigflat200000.pdf" "ours@PDF Editor=$HERE/ourviewer.sh $BUILD {files}" \
        "qpdfview=env HOME=$WORK/bigscreen XDG_CONFIG_HOME=$WORK/bigscreen/qpdfview qpdfview {files}" 2>/dev/null || true)
    big_field() { local v; v=$(echo "$big_out" | awk -v k="$1" -v n="$2" '$1 == k && $2 == n { print $3 }'); echo "${v:--}"; }
    big_start=$(big_field start-ms ours); big_start_peer=$(big_field start-ms qpdfview)
    big_end=$(big_field end-ms ours); big_end_peer=$(big_field end-ms qpdfview)
    big_rss=$(big_field rss-mb ours); big_rss_peer=$(big_field rss-mb qpdfview)
fi
echo "page_check_flat_ms 10000: $check_10k 40000: $check_40k (ratio $(ratio_or_dash "$check_40k" "$check_10k"), target <= 4.5)"
echo "page_by_page_flat_ms 10000: $pages_10k 40000: $pages_40k (ratio $(ratio_or_dash "$pages_40k" "$pages_10k"), target <= 4.5)"
echo "engine_open_flat_form_ms 10000: $form_10k 40000: $form_40k (ratio $(ratio_or_dash "$form_40k" "$form_10k"), target <= 4.5)"
echo "open_flat_large_ms 10000: ${open_10k:--} 40000: ${open_40k:--} (ratio $(ratio_or_dash "${open_40k:--}" "${open_10k:--}"), target <= 4.5)"
echo "open_flat_200000_ms $open_200k (mutool draw page 1: $mutool_200k ms; target <= 1500; resident then $rss_open_200k MB)"
echo "search_flat_200000_ms $search_200k (hits $search_200k_hits: the word of the last page, target 1)"
echo "screen_flat_200000 start $big_start ms (qpdfview $big_start_peer ms), end $big_end ms (qpdfview $big_end_peer ms), rss after 200 pages $big_rss MB (qpdfview $big_rss_peer MB, ratio $(ratio_or_dash "$big_rss" "$big_rss_peer"), target <= 2.0)"
