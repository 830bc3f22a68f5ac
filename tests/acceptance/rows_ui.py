"""Rows of the panels, keys and dialogs as a user meets them: undo that keeps the redo, full screen left
on the page reached, the tab keys, the stroke-width list, the security passwords, the default-application
box, searching Japanese by whole words, Cancel in the settings, Ledger in portrait, the German menus, a click
on a half-hidden tab, a Shift-click on the thumbnails after a jump and a bookmark added with none chosen."""

import re
import subprocess
import time

import fixtures
from desktop import center, wait_for, wait_stable
from rows import (add_bookmark, bookmark_rows, current_page, go_to_page, open_side_tab, qpdf_outline, row, saved_annots,
                  text_lines)
from rows_editing import search_for, search_results, wait_hits
from rows_viewing import fullscreen_up, page_hint, start_on_intro_page
from user import check_tool, debug_shot, qpdf_clean


def shown_texts(u, **kw):
    return [w.get("text", "") for w in u.state().find(**kw) if w["rect"][2] > 0 and w["rect"][3] > 0]


# Two markups undone with the select tool: the panel leaves them, the redo brings both back, and the
# saved file holds both.
@row("undo-keeps-redo")
def undo_keeps_redo(u):
    with u.step("start on a page of text; a highlight and a strikeout"):
        path = fixtures.pages_file(u.file("markups.pdf"), ["MARKUPS"], (612, 396))
        lines = text_lines(path, 1, 396)
        assert len(lines) >= 2, lines
        u.start([path], settings={"userName": "Tester"})
        u.wait_page_painted()
        at = lambda x, y: u.page_point(x / 612, y / 612, aspect=396 / 612)
        u.press(tip="Manage annotations")
        for tip, (left, top, right, bottom) in (("Highlight text", lines[0]), ("Strikeout", lines[1])):
            u.press(tip=tip)
            u.desktop.drag(at(left + 1, (top + bottom) / 2), at(right - 1, (top + bottom) / 2))
            u.wait_page_stable()
        u.press(tip="Select tool")
        u.wait_page_stable()
        wait_for(lambda: u.enabled("Undo the last operation"), 20, "the markups on the undo stack")
    with u.step("Ctrl+Z twice: both gone, Redo offered"):
        u.key("ctrl+z")
        u.wait_page_stable()
        u.key("ctrl+z")
        u.wait_page_stable()
        u.wait_idle()
        swatches = lambda: [w for w in u.state().find(cls="ColorButton", path="ObjectPropertiesWidget")
                            if w["rect"][2] > 0 and w.get("tip")]
        titles = lambda: shown_texts(u, name="TitleLabel", path="LeftSideBar")
        debug_shot(u, "undone")
        assert u.enabled("Redo the last operation")
    with u.step("the panel shows the tool's page: no swatch of the markups takes the redo away"):
        if swatches():
            u.desktop.click(*center(swatches()[2]["rect"]))
            u.wait_page_stable()
        assert u.enabled("Redo the last operation"), "the redo is gone"
        assert "Text markup properties" not in titles(), titles()
        u.key("ctrl+shift+z")
        u.wait_page_stable()
        u.key("ctrl+shift+z")
        u.wait_page_stable()
        u.save(path)
    with u.step("the file holds the highlight and the strikeout"):
        qpdf_clean(path)
        kinds = sorted(a.get("/Subtype") for a in saved_annots(path, 1))
        assert kinds == ["/Highlight", "/StrikeOut"], kinds


# End in full screen, then Esc: the document's viewer shows the last page.
@row("fullscreen-leaves-on-page-reached")
def fullscreen_leaves_on_page_reached(u):
    with u.step("start on the manual at page 12"):
        start_on_intro_page(u, 12)
    with u.step("F11, End: the last page"):
        u.key("F11")
        wait_for(lambda: fullscreen_up(u) and page_hint(u) == (12, 113), 30, "full screen with '12 of 113'")
        wait_for(lambda: fullscreen_up(u)["active"], 20, "the full-screen window active")
        u.key("End")
        wait_for(lambda: page_hint(u) == (113, 113), 20, "'113 of 113'")
    with u.step("Esc: the document's viewer on page 113"):
        u.key("Escape")
        wait_for(lambda: not fullscreen_up(u), 20, "the full-screen window to go")
        u.wait_idle()
        wait_for(lambda: current_page(u) == "113", 20, "page 113 current")


def current_tab(u):
    bar = u.state().one(cls="DocumentsTabBar")
    return bar["tabs"][bar["current"]]["text"]


# The tab keys of every tabbed program, from the page and from the side bar.
@row("tab-keys")
def tab_keys(u):
    with u.step("start on three files"):
        names = ["one.pdf", "two.pdf", "three.pdf"]
        files = [fixtures.pages_file(u.file(n), [n.upper()]) for n in names]
        u.start(files)
        u.wait_page_painted()
        wait_for(lambda: current_tab(u) == "three.pdf", 20, "the last file's tab current")
        u.desktop.click(*center(u.viewer_rect()))
    for keys, expected in (("ctrl+Tab", "one.pdf"), ("ctrl+Tab", "two.pdf"), ("ctrl+shift+Tab", "one.pdf"),
                           ("ctrl+shift+Tab", "three.pdf"), ("ctrl+Next", "one.pdf"), ("ctrl+Prior", "three.pdf"),
                           ("ctrl+Prior", "two.pdf")):
        with u.step("%s: %s" % (keys, expected)):
            u.key(keys)
            wait_for(lambda: current_tab(u) == expected, 10, "the tab %s current" % expected)
            assert u.tab_names() == names, u.tab_names()


def inside(point, rect):
    return rect[0] <= point[0] < rect[0] + rect[2] and rect[1] <= point[1] < rect[1] + rect[3]


# A click on a half-hidden tab selects it where it is: the next click on its close button closes that tab.
@row("tab-click-keeps-row")
def tab_click_keeps_row(u):
    with u.step("start on fourteen files: more tabs than the row shows"):
        names = ["tab%02d.pdf" % i for i in range(1, 15)]
        u.start([fixtures.pages_file(u.file(n), [n.upper()]) for n in names])
        wait_for(lambda: u.tab_names() == names, 60, "the fourteen tabs")
        u.wait_idle()
    with u.step("the tab cut by the row's left edge clicked in its shown part"):
        bar = u.state().one(cls="DocumentsTabBar")
        left = bar["rect"][0]
        half = next((t for t in bar["tabs"] if t["text"] and t["rect"][0] < left < t["rect"][0] + t["rect"][2] - 60), None)
        assert half, "no tab cut by the left edge: %r" % [t["rect"] for t in bar["tabs"]]
        close = next(w for w in u.state().find(tip="Close tab", path="DocumentsTabBar")
                     if inside(center(w["rect"]), half["rect"]))
        u.desktop.click(left + 10, center(half["rect"])[1])
        wait_for(lambda: current_tab(u) == half["text"], 10, "the tab %s current" % half["text"])
        bar = u.state().one(cls="DocumentsTabBar")
        now = next(t for t in bar["tabs"] if t["text"] == half["text"])
        assert now["rect"] == half["rect"], "the row moved: %r, was %r" % (now["rect"], half["rect"])
    with u.step("a click where its close button was: that tab closes"):
        u.desktop.click(*center(close["rect"]))
        expected = [n for n in names if n != half["text"]]
        wait_for(lambda: u.tab_names() == expected, 20, "%s closed, the other tabs kept" % half["text"])


def side_thumbnails(u):
    return u.control(cls="ThumbnailsListView", path="ThumbnailsWidget")["rows"]


# A page typed into the page box is where a Shift-click on a thumbnail ranges from.
@row("thumbnails-shift-click-after-jump")
def thumbnails_shift_click_after_jump(u):
    with u.step("start on twenty pages, the thumbnails shown"):
        path = fixtures.pages_file(u.file("twenty.pdf"), ["PAGE %d" % i for i in range(1, 21)])
        u.start([path])
        u.wait_page_painted()
        if not u.state().one(cls="ThumbnailsListView", path="ThumbnailsWidget"):
            open_side_tab(u, 0, "Thumbnails")
    with u.step("page 2 clicked in the thumbnails"):
        u.desktop.click(*center(side_thumbnails(u)[1]["rect"]))
        wait_for(lambda: current_page(u) == "2", 10, "page 2 current")
        wait_for(lambda: [i for i, r in enumerate(side_thumbnails(u)) if r.get("selected")] == [1], 10, "page 2 selected")
    with u.step("9 typed into the page box"):
        go_to_page(u, 9)
        wait_for(lambda: [i for i, r in enumerate(side_thumbnails(u)) if r.get("selected")] == [8], 10, "page 9 selected")
        # The list scrolls to page 9 after the jump: page 7 is clicked where it comes to rest.
        seven = wait_stable(lambda: side_thumbnails(u)[6].get("rect"), 0.5, 15, "page 7's thumbnail")
        assert seven, "page 7 is not shown in the thumbnails"
    with u.step("Shift+click on page 7: pages 7 to 9 selected"):
        u.desktop.xdotool("keydown", "shift")
        try:
            u.desktop.click(*center(seven))
        finally:
            u.desktop.xdotool("keyup", "shift")
        wait_for(lambda: [i + 1 for i, r in enumerate(side_thumbnails(u)) if r.get("selected")] == [7, 8, 9], 10,
                 "pages 7 to 9 selected")


# With no bookmark chosen, a new bookmark goes where the shown page falls in the outline.
@row("bookmark-added-where-the-page-falls")
def bookmark_added_where_the_page_falls(u):
    with u.step("start on the outlined file, its bookmarks shown"):
        path = fixtures.outlined_file(u.file("outlined.pdf"))
        u.start([path])
        u.wait_page_painted()
        open_side_tab(u, 1, "Bookmarks")
        wait_for(lambda: len(bookmark_rows(u)) == 5, 20, "the five bookmarks")
    with u.step("One clicked, then Ctrl+clicked: no bookmark selected"):
        one = center([r for r in bookmark_rows(u) if r["text"] == "One"][0]["rect"])
        u.desktop.click(*one)
        wait_for(lambda: [r["text"] for r in bookmark_rows(u) if r.get("selected")] == ["One"], 10, "One selected")
        u.desktop.xdotool("keydown", "ctrl")
        try:
            # Away from the first click: no double click.
            u.desktop.click(one[0] + 30, one[1])
        finally:
            u.desktop.xdotool("keyup", "ctrl")
        wait_for(lambda: not [r for r in bookmark_rows(u) if r.get("selected")], 10, "no bookmark selected")
    with u.step("page 5 typed into the page box"):
        go_to_page(u, 5)
    with u.step("Add new bookmark: after Four, the last bookmark into page 5 or before"):
        add_bookmark(u, "Five")
        titles = [(r["text"], r["depth"]) for r in bookmark_rows(u)]
        assert titles == [("One", 0), ("Two", 1), ("Three", 2), ("Four", 0), ("Six", 1), ("Five", 0)], titles
    with u.step("saved: the outline holds Five on page 5 in that place"):
        u.save(path)
        assert qpdf_outline(path) == [("One", 1), ("Two", 2), ("Three", 3), ("Four", 4), ("Six", 6), ("Five", 5)], \
            qpdf_outline(path)


def ink_width(u, rect):
    """The width of the text drawn in rect: from its leftmost to its rightmost dark column."""
    img = u.desktop.grab(tuple(rect))
    columns = [x for x in range(img.width)
               if any(max(img.pixel(img.x + x, img.y + y)) < 140 for y in range(img.height))]
    return columns[-1] - columns[0] if columns else 0


# The stroke-width list of a rectangle shows its entries whole: "0.25 pt" is drawn wider than "12 pt".
@row("stroke-width-list")
def stroke_width_list(u):
    with u.step("start: a rectangle drawn"):
        path = fixtures.pages_file(u.file("stroke.pdf"), ["STROKE"], (612, 396))
        u.start([path], settings={"userName": "Tester"})
        u.wait_page_painted()
        at = lambda fx, fy: u.page_point(fx, fy, aspect=396 / 612)
        u.press(tip="Manage annotations")
        u.press(tip="Add rectangle")
        u.desktop.drag(at(0.6, 0.3), at(0.75, 0.5))
        u.wait_page_stable()
    with u.step("the stroke-width list opened"):
        box = u.control(cls="WynAnimatedComboBox", path="StrokeWidthEditor")
        u.desktop.click(*center(box["rect"]))
        entry = lambda value: next((w for w in u.state().find(cls="WynButton")
                                    if re.match(r"^%s\s*pt$" % re.escape(value), w.get("text", ""))
                                    and w["rect"][2] > 0 and "Popup" in w["path"]), None)
        small, large = wait_for(lambda: entry("0.25") and entry("12") and (entry("0.25"), entry("12")),
                                10, "the entries 0.25 pt and 12 pt")
        debug_shot(u, "stroke-list")
    with u.step("0.25 pt is drawn wider than 12 pt: neither is cut"):
        wide, narrow = ink_width(u, small["rect"]), ink_width(u, large["rect"])
        assert wide > narrow + 4, (wide, narrow)
        u.key("Escape")


def field_image(u, field):
    """The text part of a password field, without its clear button at the right."""
    x, y, w, h = field["rect"]
    return u.desktop.grab((x, y, w - 40, h))


def same_image(a, b):
    """Two grabs of one field alike but for the caret: few columns differ."""
    columns = {x for y in range(min(a.height, b.height)) for x in range(min(a.width, b.width))
               if a.pixel(a.x + x, a.y + y) != b.pixel(b.x + x, b.y + y)}
    return len(columns) <= 3, sorted(columns)


# Both passwords of the security options are masked while typed: two passwords of the same length
# look alike.
@row("security-passwords-masked")
def security_passwords_masked(u):
    with u.step("start; the security options"):
        path = fixtures.pages_file(u.file("secure.pdf"), ["SECURE"])
        u.start([path])
        u.wait_page_painted()
        u.menu("File", "Secutity options...")
        wait_for(lambda: u.state().window(name="SecurityDialog"), 10, "the security dialog")
    for switch in ("Password required to Open Document", "Password required to Edit document/ Change Security"):
        with u.step("typed under '%s'" % switch):
            u.press(text=switch, window="Protect")
            fields = [w for w in u.state().window(name="SecurityDialog")["widgets"] if w["class"] == "WynLineEdit"]
            index = 0 if "Open" in switch else 1
            wait_for(lambda: [w for w in u.state().window(name="SecurityDialog")["widgets"]
                              if w["class"] == "WynLineEdit"][index]["enabled"], 10, "the field enabled")
            field = fields[index]
            u.desktop.click(*center(field["rect"]))
            wait_for(lambda: [w for w in u.state().window(name="SecurityDialog")["widgets"]
                              if w["class"] == "WynLineEdit"][index].get("focus"), 10, "the field focused")
            u.type("WWWWWW")
            wait_for(lambda: [w for w in u.state().window(name="SecurityDialog")["widgets"]
                              if w["class"] == "WynLineEdit"][index]["text"] == "WWWWWW", 10, "the password typed")
            wide = field_image(u, field)
            u.key("ctrl+a")
            u.type("iiiiii")
            wait_for(lambda: [w for w in u.state().window(name="SecurityDialog")["widgets"]
                              if w["class"] == "WynLineEdit"][index]["text"] == "iiiiii", 10, "the password typed")
            alike, columns = same_image(wide, field_image(u, field))
            assert alike, "the typed password shows: %d columns differ" % len(columns)
    u.dialog_button("CANCEL")


# The default-application box shows what the system says, with the start-up check off and a stale key.
@row("settings-default-app-box")
def settings_default_app_box(u):
    with u.step("start with the key saying the program is the default"):
        u.start([], settings={"registerAsDefaultApp": "true"})
        u.wait_idle()
    with u.step("the settings: the box reads what the system says, not the default"):
        u.press(text="Settings")
        text = "Use Wynfield PDF Editor to open all pdf files"
        u.control(text=text, window="Settings")
        wait_for(lambda: u.control(text=text, window="Settings")["checked"] is False, 20, "the box unticked")
        u.dialog_button("CANCEL")
    with u.step("the system's answer was only read: no default was set"):
        query = subprocess.run(["xdg-mime", "query", "default", "application/pdf"], env=u.program.env,
                               capture_output=True, text=True)
        assert "wynpdfeditor" not in query.stdout, query.stdout


def cjk_file(path, repeat):
    """One page of Japanese written without spaces, in a simple font whose glyph names give the text:
    "PDF日本語の文章" on each of repeat lines."""
    names = b"/P /D /F /uni65E5 /uni672C /uni8A9E /uni306E /uni6587 /uni7AE0"
    widths = b"667 722 611 278 278 278 278 278 278"
    content = b"".join(b"BT /F1 20 Tf 40 %d Td (\\001\\002\\003\\004\\005\\006\\007\\010\\011) Tj ET\n" % (700 - 30 * i)
                       for i in range(repeat))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 /LastChar 9 /Widths [" + widths
               + b"] /Encoding << /Type /Encoding /Differences [1 " + names + b"] >> >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"
               b" /Contents 5 0 R >>",
               fixtures._stream(content)]
    with open(path, "wb") as f:
        f.write(fixtures._pdf(objects))
    return path


# A Japanese word is found by whole words as often as mutool finds it at all; the options alone start
# nothing.
@row("search-whole-words-japanese")
def search_whole_words_japanese(u):
    with u.step("start on a page of Japanese"):
        path = cjk_file(u.file("japanese.pdf"), 6)
        found = check_tool("mutool", "draw", "-q", "-F", "txt", path).count("本語")
        assert found == 6, found
        u.start([path])
        u.wait_page_painted()
        u.key("ctrl+f")
        wait_for(lambda: search_results(u).get("header") == "No results found", 10, "'No results found'")
    with u.step("Whole words only ticked: the word inside the line is found every time"):
        u.press(text="Whole words only")
        wait_for(lambda: u.control(text="Whole words only")["checked"], 10, "Whole words only ticked")
        u.wait_idle()
        assert search_results(u)["rowCount"] == 0
        search_for(u, "本語")
        wait_hits(u, found, "for 本語 as a whole word")


# Cancel after picking a language keeps it, as the language applies the moment it is picked.
@row("settings-cancel-keeps-language")
def settings_cancel_keeps_language(u):
    with u.step("start in English; the settings"):
        u.start([])
        u.wait_idle()
        u.press(text="Settings")
        u.control(text="Language:", window="Settings")
    with u.step("Deutsch picked: the dialog in German at once"):
        combo = [w for w in u.state().window(title="Settings")["widgets"] if w["class"] == "WynAnimatedComboBox"][0]
        u.desktop.click(*center(combo["rect"]))
        item = u.control(text="Deutsch")
        u.desktop.click(*center(item["rect"]))
        u.control(text="Sprache:")
    with u.step("ABBRECHEN: the window stays German"):
        u.dialog_button("ABBRECHEN")
        u.wait_idle()
        wait_for(lambda: [w for w in u.state().find(path="MenuBar/") if w.get("text") == "Datei"], 20, "the menu 'Datei'")


def pdfinfo_size(path):
    out = check_tool("pdfinfo", path)
    m = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", out)
    return float(m.group(1)), float(m.group(2))


# New document, Ledger and AnsiB in portrait: tall pages; in landscape: wide ones.
@row("new-document-ledger")
def new_document_ledger(u):
    with u.step("start without files"):
        u.start([])
        u.wait_idle()
    for size, orientation, expected in (("Ledger", "Portrait", (792, 1224)), ("AnsiB (Ledger)", "Portrait", (792, 1224)),
                                        ("Ledger", "Landscape", (1224, 792))):
        with u.step("%s, %s: %d x %d" % (size, orientation, expected[0], expected[1])):
            u.key("ctrl+n")
            wait_for(lambda: u.state().window(name="CreateDocumentDialog"), 10, "the new document dialog")
            combos = {w["name"]: w for w in u.state().window(name="CreateDocumentDialog")["widgets"]
                      if w["class"] == "WynAnimatedComboBox"}
            u.desktop.click(*center(combos["pageOrientationCombo"]["rect"]))
            choice = wait_for(lambda: next((w for w in u.state().find(cls="WynButton") if w.get("text") == orientation
                                            and w["rect"][2] > 0 and "Popup" in w["path"]), None), 10,
                              "the entry " + orientation)
            u.desktop.click(*center(choice["rect"]))
            size_combo = [c for n, c in combos.items() if n != "pageOrientationCombo"][0]
            u.desktop.click(*center(size_combo["rect"]))
            find = lambda: next((w for w in u.state().find(cls="WynButton")
                                 if w.get("text", "").split("\t")[0] == size and w["rect"][2] > 0
                                 and "Popup" in w["path"]), None)
            area = wait_for(lambda: find() and next((w for w in u.state().find(cls="QScrollArea")
                                                     if "Popup" in w["path"]), None), 10, "the size list")
            x, y, w, h = area["rect"]
            # Scrolled to the entry with the wheel, as a user would.
            for _ in range(40):
                entry = find()
                if entry["rect"][1] >= y and entry["rect"][1] + entry["rect"][3] <= y + h:
                    break
                u.desktop.move(x + w // 2, y + h // 2)
                u.desktop.xdotool("click", 5 if entry["rect"][1] > y else 4)
                time.sleep(0.1)
            entry = find()
            assert y <= entry["rect"][1] and entry["rect"][1] + entry["rect"][3] <= y + h, (entry["rect"], area["rect"])
            u.desktop.click(*center(entry["rect"]))
            u.dialog_button("OK")
            u.wait_idle()
            name = "%s %s.pdf" % (size.split()[0], orientation)
            u.menu("File", "Save as...")
            u.save_as_named(u.file(name))
            width, height = pdfinfo_size(u.file(name))
            assert (round(width), round(height)) == expected, (width, height)


# German menus name their keys as German does; the search page's options read whole German texts.
@row("german-keys")
def german_keys(u):
    with u.step("start in German"):
        path = fixtures.pages_file(u.file("deutsch.pdf"), ["SEITE"])
        u.start([path], settings={"localeName": "de_DE"})
        wait_for(lambda: [w for w in u.state().find(path="MenuBar/") if w.get("text") == "Datei"], 20, "the menu 'Datei'")
    with u.step("the menu Datei: Strg, not Ctrl"):
        menu = [w for w in u.state().find(path="MenuBar/") if w.get("text") == "Datei"][0]
        u.desktop.click(*center(menu["rect"]))
        keys = wait_for(lambda: [t.split("\t")[1] for t in shown_texts(u, cls="WynButton") if "\t" in t], 10,
                        "menu entries with keys")
        assert "Strg+Q" in keys and not [k for k in keys if "Ctrl" in k], keys
        u.key("Escape")
    with u.step("the search page in German"):
        u.key("ctrl+f")
        u.control(text="Groß-/Kleinschreibung")
        u.control(text="Nur ganze Wörter")
        field = u.control(cls="WynLineEdit", path="SearchWidget")
        assert field["placeholder"] == "Suchbegriff eingeben", field
