"""Rows of files and data: what the program writes goes where the user said, and nowhere else."""

import os

import fixtures
from desktop import tool, wait_for
from rows import holds_pages, qpdf_outline, row, thumbnail


def extract_page(u, path):
    """Extract of the selected pages, the target named in the file dialog; an existing file is replaced."""
    u.press(text="Extract", path="ManagePagesToolBar")
    u.choose_file("Extract selected pages as", path)


def refused_after_replace_question(u):
    """Qt's dialog may ask first whether to replace the existing file: yes; then the refusal, taken."""
    def shown():
        state = u.state()
        if state.one(text="is open in another tab"):
            return "refused"
        return "question" if state.one(text="already exists") else None
    while wait_for(shown, 20, "the question or the refusal") == "question":
        u.dialog_button("Yes")
        wait_for(lambda: not u.state().one(text="already exists"), 20, "the question gone")
    u.dialog_button("OK")


# One document per file holds for extraction too: an extract never lands on a file another tab holds,
# and keeps no bookmark into a page it does not hold.
@row("extract-onto-open-file")
def extract_onto_open_file(u):
    with u.step("start on two files, the outlined one shown"):
        other = fixtures.pages_file(u.file("other.pdf"), ["OTHER %d" % i for i in range(1, 4)])
        path = fixtures.outlined_file(u.file("outlined.pdf"))
        u.start([other, path])
        wait_for(lambda: u.tab_names() == ["other.pdf", "outlined.pdf"], 60, "both tabs")
        u.press(tip="Add, move, remove and extract pages")
        wait_for(lambda: len(u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"]) == 6, 30,
                 "the six pages of outlined.pdf")
        u.wait_idle()
    with u.step("page 3 extracted onto the other tab's file: refused, the name asked again"):
        before = open(other, "rb").read()
        u.desktop.click(*thumbnail(u, 3))
        extract_page(u, other)
        refused_after_replace_question(u)
        u.window("Extract selected pages as")
        u.key("Escape")
        u.wait_idle()
        assert open(other, "rb").read() == before
        assert u.tab_names() == ["other.pdf", "outlined.pdf"], u.tab_names()
    with u.step("page 3 extracted into a new file"):
        extract = u.file("page three.pdf")
        extract_page(u, extract)
        u.dialog_button("OK", window="Extract pages done!")
        u.wait_idle()
    with u.step("the extract: page 3 alone, and of the bookmarks only the one into it"):
        holds_pages(extract, [3])
        assert qpdf_outline(extract) == [("Three", 1)], qpdf_outline(extract)
        r = tool("mutool", "show", extract, "outline")
        assert r.returncode == 0 and "undefined link destination" not in r.stderr, r.stderr
        assert open(other, "rb").read() == before
