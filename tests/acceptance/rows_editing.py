"""Rows of editing as a user meets it: searching, inserting pages, the drop-down lists, saving under a
new name, printing into a file, filling forms and stamps; each by real keys and mouse, what was
written checked by qpdf, mutool and poppler."""

import os

import fixtures
from desktop import StepFailed, center, wait_for
from rows import hover, rectangle_page, row, saved_annots
from user import check_tool, debug_shot, pdf_pages, qpdf_clean


# Searching: an option ticked alone starts nothing and the next search reads it, a clicked hit is shown
# off the view's edges, a new search takes the old hit's marking away, and the header reads "No results
# found" wherever there are no rows.
SEARCH_PAGES = 6


def is_marking(r, g, b):
    """The viewer's marking of a hit: its pink over the white page."""
    return r > 235 and 120 < g < 205 and 150 < b < 225 and b > g + 10


def search_results(u):
    return u.control(name="SearchResultsView")


def search_for(u, word):
    box = u.control(cls="WynLineEdit", path="SearchWidget")
    u.desktop.click(*center(box["rect"]))
    wait_for(lambda: u.control(cls="WynLineEdit", path="SearchWidget").get("focus"), 10, "the search box focused")
    u.key("ctrl+a")
    u.type(word)
    u.key("Return")


def wait_hits(u, count, what):
    wait_for(lambda: search_results(u)["rowCount"] == count and search_results(u).get("header")
             == ("Results: %d" % count if count else "No results found"), 60, "%d hits %s" % (count, what))


def marking_rows(u):
    """The screen rows of the viewer that show the marking of a hit, across the shown page."""
    _, y, _, h = u.viewer_rect()
    x, _, w, _ = wait_for(u.page_rect, 20, "a page on screen")
    img = u.desktop.grab((x, y, w, h))
    rows = []
    for yy in range(0, h, 2):
        line = img.rgb[yy * w * 3:(yy + 1) * w * 3]
        if any(is_marking(line[i], line[i + 1], line[i + 2]) for i in range(0, len(line), 6)):
            rows.append(y + yy)
    return rows


@row("search-options-and-hits")
def search_options_and_hits(u):
    with u.step("start on two files"):
        # "quick" twice in each page's body and once, as "Quick", in the first page's heading; "jump"
        # twice in each body, once as a whole word.
        path = fixtures.pages_file(u.file("search.pdf"), ["Quick start"] + ["PAGE %d" % i for i in
                                                                           range(2, SEARCH_PAGES + 1)])
        other = fixtures.pages_file(u.file("other.pdf"), ["OTHER"])
        u.start([other, path])
        u.wait_page_painted()
    with u.step("before any search the header says there are no results"):
        u.key("ctrl+f")
        wait_for(lambda: search_results(u).get("header") == "No results found", 10, "'No results found'")
    with u.step("a search"):
        search_for(u, "quick")
        wait_hits(u, 2 * SEARCH_PAGES + 1, "for quick")
    with u.step("ticking Match case starts nothing; the next search reads it"):
        u.press(text="Match case")
        wait_for(lambda: u.control(text="Match case")["checked"], 10, "Match case ticked")
        u.wait_idle()
        wait_hits(u, 2 * SEARCH_PAGES + 1, "still for quick in any case")
        search_for(u, "quick")
        wait_hits(u, 2 * SEARCH_PAGES, "for quick in its case")
        u.press(text="Match case")
        search_for(u, "quick")
        wait_hits(u, 2 * SEARCH_PAGES + 1, "for quick in any case")
    with u.step("ticking Whole words only starts nothing; the next search reads it"):
        search_for(u, "jump")
        wait_hits(u, 2 * SEARCH_PAGES, "for jump")
        u.press(text="Whole words only")
        wait_for(lambda: u.control(text="Whole words only")["checked"], 10, "Whole words only ticked")
        u.wait_idle()
        wait_hits(u, 2 * SEARCH_PAGES, "still for jump in any word")
        search_for(u, "jump")
        wait_hits(u, SEARCH_PAGES, "for jump as a whole word")
    with u.step("a clicked hit is shown off the view's edges"):
        x, y, w, h = u.viewer_rect()
        last = wait_for(lambda: (lambda r: "rect" in r and r)(search_results(u)["rows"][-1]), 20, "the last hit listed")
        u.desktop.click(*center(last["rect"]))
        wait_for(lambda: u.control(cls="WynLineEdit", path="StatusBar")["text"] == str(SEARCH_PAGES), 20,
                 "page %d current" % SEARCH_PAGES)
        u.wait_page_stable()
        marked = wait_for(lambda: marking_rows(u), 20, "the hit marked")
        debug_shot(u, "hit")
        margin = 20
        assert marked[0] >= y + margin and marked[-1] <= y + h - margin, (marked[0], marked[-1], y, h)
    with u.step("a new search takes the marking of the old hit away"):
        search_for(u, "zebras")
        wait_hits(u, SEARCH_PAGES, "for zebras")
        u.wait_page_stable()
        assert not marking_rows(u), marking_rows(u)
    with u.step("a search that finds nothing says so"):
        search_for(u, "walrus")
        wait_hits(u, 0, "for walrus")
    with u.step("in the other document, not searched, the header says there are no results"):
        bar = u.state().one(cls="DocumentsTabBar")
        tab = [t for t in bar["tabs"] if t["text"] == "other.pdf"][0]
        u.desktop.click(*center(tab["rect"]))
        wait_for(lambda: u.state().one(cls="DocumentsTabBar")["current"] == bar["tabs"].index(tab), 20,
                 "the other tab current")
        wait_for(lambda: search_results(u)["rowCount"] == 0, 20, "the other document's results")
        assert u.control(cls="WynLineEdit", path="SearchWidget")["text"] == "walrus"
        assert search_results(u).get("header") == "No results found", search_results(u)


# Clicks and keys while a long search runs are not lost: soon after Return the user clicks the other
# document's tab and types; the progress window comes up, and once the search is over the other tab is
# current and the typed letters, those typed while the progress window was up too, are in the search
# box after the searched word.
@row("search-input-kept")
def search_input_kept(u):
    with u.step("start on two files, each page of the search slowed"):
        path = fixtures.pages_file(u.file("long.pdf"), ["PAGE %d" % i for i in range(1, 21)])
        other = fixtures.pages_file(u.file("other.pdf"), ["OTHER"])
        u.start([other, path], env={"PDFCORE_TEST_SEARCH_PAGE_MS": "150"})
        u.wait_page_painted()
        u.key("ctrl+f")
        wait_for(lambda: search_results(u).get("header") == "No results found", 10, "'No results found'")
    with u.step("a search, and during it a click on the other tab and typing"):
        bar = u.state().one(cls="DocumentsTabBar")
        names = [t["text"] for t in bar["tabs"]]
        assert names[bar["current"]] == "long.pdf", names
        tab = bar["tabs"][names.index("other.pdf")]
        box = u.control(cls="WynLineEdit", path="SearchWidget")
        u.desktop.click(*center(box["rect"]))
        wait_for(lambda: u.control(cls="WynLineEdit", path="SearchWidget").get("focus"), 10, "the search box focused")
        u.key("ctrl+a")
        u.type("quick")
        u.desktop.move(*center(tab["rect"]))
        # One run of the tool, so that the click and the keys come well before the progress window.
        u.desktop.xdotool("key", "Return", "sleep", "0.1", "click", "1", "type", "--delay", "20", "xyz")
        wait_for(u.busy, 20, "the search's progress window")
        # Typed on while the progress window is up (and has the focus): the letters are not its.
        u.desktop.xdotool("type", "--delay", "20", "uvw")
    with u.step("after the search the other tab is current and the letters are typed"):
        u.wait_idle()
        wait_for(lambda: u.state().one(cls="DocumentsTabBar")["current"] == names.index("other.pdf"), 20,
                 "the other tab current")
        wait_for(lambda: u.control(cls="WynLineEdit", path="SearchWidget")["text"] == "quickxyzuvw", 20,
                 "the typed letters in the search box")
    with u.step("the searched document has all its hits"):
        u.desktop.click(*center(u.state().one(cls="DocumentsTabBar")["tabs"][names.index("long.pdf")]["rect"]))
        wait_for(lambda: search_results(u)["rowCount"] == 40, 20, "40 hits for quick")


# Inserting pages one after another: each inserted page becomes current and selected, so the next one
# goes in after it, whatever the size of the page before.
INSERTS = [("A6", "Portrait", (298, 420)), ("A6", "Landscape", (420, 298)), ("A7", "Portrait", (210, 298)),
           ("A7", "Landscape", (298, 210)), ("A8", "Portrait", (147, 210)), ("A8", "Landscape", (210, 147))]


def list_entry(u, combo, label, window, again=False):
    """Opens the drop-down list named combo in window and clicks its entry label, scrolled to with the
    wheel when the list holds more than it shows; an entry already chosen only when again."""
    chosen = lambda: u.control(name=combo, window=window)["text"].split("\t")[0] == label
    if chosen() and not again:
        return
    u.desktop.click(*center(u.control(name=combo, window=window)["rect"]))

    def entry():
        for win in u.state().windows:
            if win["name"] == "MainWindow" or win["title"] == window:
                continue
            for w in win["widgets"]:
                if w.get("text", "").split("\t")[0] == label and w["rect"][2] > 0:
                    return win, w
        return None
    popup, item = wait_for(entry, 10, "the entry '%s' listed" % label)
    x, y, w, h = popup["rect"]
    for _ in range(40):
        popup, item = wait_for(entry, 10, "the entry '%s' listed" % label)
        iy = item["rect"][1] + item["rect"][3] // 2
        if y < iy < y + h:
            break
        u.desktop.click(x + w // 2, y + h // 2, button=5 if iy >= y + h else 4)
    u.desktop.click(*center(item["rect"]))
    wait_for(lambda: not entry(), 10, "the list closed")
    wait_for(chosen, 10, "'%s' chosen" % label)


def page_sizes(path):
    sizes = []
    for line in check_tool("pdfinfo", "-f", "1", "-l", "99", path).splitlines():
        if line.startswith("Page") and "size:" in line:
            words = line.split("size:")[1].split()
            sizes.append((round(float(words[0])), round(float(words[2]))))
    return sizes


@row("inserted-pages-follow")
def inserted_pages_follow(u):
    with u.step("start on a one-page file"):
        path = fixtures.pages_file(u.file("inserts.pdf"), ["FIRST"])
        u.start([path])
        u.wait_page_painted()
    for number, (size, orientation, _) in enumerate(INSERTS, 2):
        with u.step("insert %s %s" % (size, orientation)):
            u.menu("Pages", "Add page...")
            u.window("New Page")
            list_entry(u, "pageSizeCombo", size, "New Page")
            list_entry(u, "pageOrientationCombo", orientation, "New Page")
            u.dialog_button("OK", window="New Page")
            wait_for(lambda: u.control(name="", cls="QLabel", text="/ %d" % number), 30, "%d pages" % number)
            u.wait_idle()
        with u.step("the inserted page current"):
            wait_for(lambda: u.control(cls="WynLineEdit", path="StatusBar")["text"] == str(number), 20,
                     "page %d current" % number)
    with u.step("saved in the order inserted"):
        u.save(path)
        qpdf_clean(path)
        sizes = page_sizes(path)
        wanted = [(612, 792)] + [s for _, _, s in INSERTS]
        assert len(sizes) == len(wanted) and all(abs(a[0] - b[0]) <= 1 and abs(a[1] - b[1]) <= 1
                                                 for a, b in zip(sizes, wanted)), sizes


# Save As in a home without a Desktop folder: the document's own name offered in the home folder; a name
# typed without a suffix is saved as a PDF file.
@row("save-as-offers-own-name")
def save_as_offers_own_name(u):
    with u.step("start on a file, in a home without a Desktop"):
        assert not os.path.exists(u.file("Desktop"))
        path = fixtures.pages_file(u.file("report.pdf"), ["REPORT"])
        u.start([path])
        u.wait_page_painted()
    with u.step("Save As offers the document's name in the home folder"):
        u.menu("File", "Save as...")
        win = u.window("as...")
        name = wait_for(lambda: [w for w in u.state().window(title="as...")["widgets"] if w["name"] == "fileNameEdit"],
                        20, "the file name box")[0]
        assert name["text"] == "report.pdf", name["text"]
        folder = [w for w in win["widgets"] if w["name"] == "lookInCombo"]
        assert folder and folder[0]["text"].rstrip("/") == u.home.rstrip("/"), (folder, u.home)
    with u.step("a name typed without a suffix"):
        u.desktop.click(*center(name["rect"]))
        u.key("ctrl+a")
        u.type("renamed")
        u.key("Return")
        saved = u.file("renamed.pdf")
        wait_for(lambda: "renamed.pdf" in u.tab_names(), 60, "the tab named renamed.pdf")
        u.wait_idle()
    with u.step("written as a PDF file with the suffix"):
        wait_for(lambda: os.path.exists(saved), 30, saved)
        qpdf_clean(saved)
        assert "REPORT" in check_tool("pdftotext", saved, "-")
        assert not os.path.exists(u.file("renamed")), os.listdir(u.home)


# Printing into a file asks once: the file named in the print dialog is the one written (a PDF file for a
# ".pdf" name, as the dialog's file output says), and no second dialog comes up.
@row("print-to-named-file")
def print_to_named_file(u):
    with u.step("start on a three-page file"):
        path = fixtures.pages_file(u.file("three.pdf"), ["PAGE %d" % i for i in range(1, 4)])
        u.start([path])
        u.wait_page_painted()
    target = u.file("named.pdf")
    with u.step("the print dialog, a file named in it"):
        u.key("ctrl+p")
        u.window("Print")
        u.dialog_button("&Options >>", "Options >>")
        box = u.control(name="filename", window="Print")
        u.desktop.click(*center(box["rect"]))
        u.key("ctrl+a")
        u.type(target)
        u.dialog_button("&Print", "Print")
    with u.step("that file written, nothing more asked"):
        asked = []

        def written():
            asked.extend(w["title"] for w in u.state().windows if w["name"] != "MainWindow" and "file" in w["title"])
            return os.path.exists(target) and open(target, "rb").read().rstrip().endswith(b"%%EOF")
        wait_for(written, 60, "the printed file")
        u.wait_idle()
        assert not asked, asked
        assert sorted(n for n in os.listdir(u.home) if n.endswith((".ps", ".pdf"))) == ["named.pdf", "three.pdf"]
    with u.step("a PDF file of the three pages"):
        qpdf_clean(target)
        assert pdf_pages(target) == 3, pdf_pages(target)


# A focused form field shows only its live text: the value saved in the file is not drawn under it.
@row("form-field-live-text-only")
def form_field_live_text_only(u):
    from rows import form_point, field_values
    from user import is_ink
    with u.step("a form whose name field holds a saved value"):
        path = fixtures.form_file(u.file("form.pdf"))
        u.start([path])
        u.wait_page_painted()
        u.press(text="Fill forms")
        u.desktop.click(*form_point(u, 200, 343))
        u.type("Alice")
        u.key("Return")
        u.desktop.click(*form_point(u, 560, 30))
        u.save(path)
        assert field_values(path)["name"] == "u:Alice", field_values(path)
        u.quit()
        u.start([path])
        u.wait_page_painted()
        u.press(text="Fill forms")
    x0, y0 = form_point(u, 165, 352)
    x1, y1 = form_point(u, 395, 334)
    ink = lambda: u.desktop.grab((x0, y0, x1 - x0, y1 - y0)).count(is_ink, 1)
    with u.step("the saved value shown"):
        wait_for(lambda: ink() > 20, 20, "the saved value on the page")
    with u.step("the field focused and emptied: nothing of the saved value under it"):
        u.desktop.click(*form_point(u, 200, 343))
        wait_for(lambda: u.state().data.get("focus", "").startswith("QLineEdit"), 20, "the field's editor focused")
        u.key("ctrl+a", "Delete")
        wait_for(lambda: ink() == 0, 20, "an empty field (ink %d)" % ink())
    with u.step("typed text alone"):
        u.type("Bo")
        wait_for(lambda: 0 < ink(), 20, "the typed text")


# The drop-down lists of the New Document dialog without the mouse: Tab leaves the page-count box for
# the lists, the arrows and Return choose in an open list; a click on the chosen entry closes the list.
@row("lists-by-keys")
def lists_by_keys(u):
    with u.step("the New Document dialog"):
        u.start([])
        u.key("ctrl+n")
        u.window("New Document")
        debug_shot(u, "dialog")
        size = lambda: u.control(name="pageSizeCombo", window="New Document")["text"].split("\t")[0]
        orientation = lambda: u.control(name="pageOrientationCombo", window="New Document")["text"].split("\t")[0]
        first_size = size()
    with u.step("Tab from the page count to the size list; Down, Return in the open list"):
        spin = u.control(name="pageCountSpin", window="New Document")
        u.desktop.click(*center(spin["rect"]))
        u.key("Tab")
        wait_for(lambda: u.control(name="pageSizeCombo", window="New Document").get("focus"), 10,
                 "the size list focused")
        u.key("space")
        wait_for(lambda: len(u.state().windows) > 2, 10, "the list open")
        debug_shot(u, "size-list")
        u.key("Down", "Return")
        wait_for(lambda: len(u.state().windows) == 2 and size() != first_size, 10, "another size chosen")
        chosen = size()
    with u.step("Up on the closed list steps back"):
        u.key("Up")
        wait_for(lambda: size() == first_size, 10, "the first size again")
    with u.step("a click on the chosen entry closes the list"):
        list_entry(u, "pageOrientationCombo", orientation(), "New Document", again=True)
        assert len(u.state().windows) == 2
    with u.step("created with the size chosen by keys"):
        u.key("Down")
        wait_for(lambda: size() == chosen, 10, "the size chosen again")
        u.dialog_button("OK", window="New Document")
        wait_for(lambda: len(u.tab_names()) == 1, 30, "the new document's tab")
        u.wait_idle()


# Undo back to the saved state: a saved rectangle dragged by mouse marks the tab, Ctrl+Z takes the
# mark away again, and closing the document asks nothing; the file is as saved.
@row("undo-move-to-saved")
def undo_move_to_saved(u):
    with u.step("start: a rectangle drawn and saved"):
        path, inside = rectangle_page(u, "moved.pdf")
        u.save(path)
        wait_for(lambda: u.tab_names()[:1] == ["moved.pdf"], 20, "the tab unmarked after the save")
        with open(path, "rb") as f:
            saved = f.read()
    with u.step("the rectangle dragged by mouse: the tab is marked"):
        u.desktop.click(*hover(u, inside))
        u.wait_page_stable()
        u.desktop.drag(hover(u, inside), (inside[0] + 60, inside[1] + 40), steps=16)
        u.wait_page_stable()
        wait_for(lambda: u.tab_names()[:1] == ["moved.pdf *"], 20, "the tab marked modified")
    with u.step("Ctrl+Z: the tab is unmarked"):
        u.key("ctrl+z")
        u.wait_page_stable()
        wait_for(lambda: u.tab_names()[:1] == ["moved.pdf"], 20, "the tab unmarked after the undo")
    with u.step("a middle click on the tab closes it and asks nothing"):
        bar = u.control(cls="DocumentsTabBar")
        u.desktop.click(*center(bar["tabs"][0]["rect"]), button=2)

        def asked():
            return any("Save changes" in w.get("text", "") for win in u.state().windows
                       if win["name"] != "MainWindow" for w in win["widgets"])
        wait_for(lambda: "moved.pdf" not in u.tab_names() or asked(), 20, "the tab to close")
        assert not asked(), "closing asks to save"
        assert "moved.pdf" not in u.tab_names(), u.tab_names()
    with u.step("the file is as saved"):
        with open(path, "rb") as f:
            assert f.read() == saved, "the file changed"
        qpdf_clean(path)
        squares = [a for a in saved_annots(path, 1) if a.get("/Subtype") == "/Square"]
        assert len(squares) == 1, squares
