"""Rows of files and data: what the program writes goes where the user said, and nowhere else."""

import os
import resource

import fixtures
from desktop import center, tool, wait_for
from rows import holds_pages, qpdf_outline, row, set_passwords, thumbnail


def extract_page(u, path):
    """Extract of the selected pages, the target named in the file dialog; an existing file is replaced."""
    u.press(text="Extract", path="ManagePagesToolBar")
    u.choose_file("Extract selected pages as", path)


def refused_without_replace_question(u):
    """Another tab's file is refused at once: no question whether to replace it comes first; the refusal taken."""
    def shown():
        state = u.state()
        if state.one(text="is open in another tab"):
            return "refused"
        return "question" if state.one(text="already exists") else None
    assert wait_for(shown, 20, "the question or the refusal") == "refused", "asked to replace a file it then refuses"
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
        refused_without_replace_question(u)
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


# A password in any script is kept as typed: a Cyrillic open password, typed with real keys into the
# security dialog, is the one qpdf, poppler and mutool then ask for.
@row("password-cyrillic")
def password_cyrillic(u):
    with u.step("start on the file"):
        path = fixtures.pages_file(u.file("protect.pdf"), ["PAGE %d" % i for i in range(1, 3)])
        u.start([path])
    with u.step("set a Cyrillic open password and an owner password"):
        set_passwords(u, "пароль", "owner1")
    with u.step("save: the file asks for the Cyrillic password"):
        u.save(path)
        r = tool("qpdf", "--requires-password", path)
        assert r.returncode == 0, "qpdf: no password needed (%d)" % r.returncode
        r = tool("qpdf", "--password=пароль", "--show-encryption", path)
        assert r.returncode == 0 and "R = 6" in r.stdout, r.stdout + r.stderr
        assert tool("qpdf", "--password=wrong", "--check", path).returncode != 0, "opens with a wrong password"
        assert tool("pdfinfo", path).returncode != 0, "poppler opens it without a password"
        assert tool("pdfinfo", "-upw", "пароль", path).returncode == 0, "poppler refuses the password"
        assert tool("mutool", "info", "-p", "пароль", path).returncode == 0, "mutool refuses the password"
        assert tool("qpdf", "--password=owner1", "--check", path).returncode == 0, "the owner password"


def noise_file(path, side=600):
    """Two pages and about 1 MB that no compression shrinks: an image of noise on page 1."""
    image = b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8" \
            b" /Length %d >>\nstream\n" % (side, side, side * side * 3) + os.urandom(side * side * 3) + b"\nendstream"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >>"
               b" /Contents 4 0 R >>",
               fixtures._stream(b"q 300 0 0 300 100 300 cm /Im Do Q"), image,
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"]
    with open(path, "wb") as f:
        f.write(fixtures._pdf(objects))
    return path


# A file-size limit below the file's size: the save fails with the full disk's message, and the
# program, its edit and the file on disk stay; without the limit the edit saves.
@row("save-past-file-size-limit")
def save_past_file_size_limit(u):
    with u.step("start on a 1 MB file, then limit the program's files to 600 KB"):
        path = noise_file(u.file("large.pdf"))
        with open(path, "rb") as f:
            before = f.read()
        program = u.start([path])
        hard = resource.prlimit(program.proc.pid, resource.RLIMIT_FSIZE)[1]
        resource.prlimit(program.proc.pid, resource.RLIMIT_FSIZE, (600 * 1024, hard))
    with u.step("rotate page 1"):
        u.press(tip="Add, move, remove and extract pages")
        rows = lambda: u.control(cls="ThumbnailsListView", path="ManagePagesPage")["rows"]
        wait_for(lambda: len(rows()) == 2 and "rect" in rows()[0], 30, "the two pages")
        u.desktop.click(*center(rows()[0]["rect"]))
        u.key("ctrl+equal")
        wait_for(lambda: any(n != "large.pdf" and n.startswith("large.pdf") for n in u.tab_names()), 20,
                 "the tab marked modified")
    with u.step("ctrl+s: the full disk's message; the program, its edit and the file stay"):
        u.key("ctrl+s")
        told = lambda: any("SxErrorOutOfSpace" in w.get("text", "") for win in u.state().windows
                           if win["name"] != "MainWindow" for w in win["widgets"])
        wait_for(told, 120, "the message of the failed save")
        u.dialog_button("OK", "CLOSE")
        # A failed save offers another name: not taken.
        u.window('Save PDF file "large.pdf" as...', timeout=60)
        u.dialog_button("Cancel")
        u.wait_idle()
        assert program.running(), "the program ended"
        with open(path, "rb") as f:
            assert f.read() == before, "the file changed"
        assert any(n != "large.pdf" and n.startswith("large.pdf") for n in u.tab_names()), u.tab_names()
        folder = os.path.dirname(path)
        files = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
        assert files == ["large.pdf"], files
    with u.step("without the limit the edit saves"):
        resource.prlimit(program.proc.pid, resource.RLIMIT_FSIZE, (hard, hard))
        u.save(path)
        rotate = tool("mutool", "show", path, "pages/1/Rotate").stdout.strip()
        assert rotate == "90", rotate
