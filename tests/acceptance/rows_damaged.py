"""Rows of damaged files: a file a repair read whole is told once at open and saved as any other."""

import os

import fixtures
from desktop import Program, wait_for
from rows import dialog_in_front, pdfinfo_field, row, set_information
from user import page_text, pdf_pages, qpdf_clean


def with_startxref_off(path, texts, delta=7):
    """pages_file's pages, the startxref a few bytes off: every reader repairs it and finds all pages."""
    fixtures.pages_file(path, texts)
    with open(path, "rb") as f:
        data = f.read()
    at = data.rindex(b"startxref\n") + len(b"startxref\n")
    end = data.index(b"\n", at)
    with open(path, "wb") as f:
        f.write(data[:at] + b"%d" % (int(data[at:end]) + delta) + data[end:])
    return path


def with_update_naming_itself(path, texts):
    """pages_file's pages, then an update giving the page tree again whose /Prev names its own section: the
    file before it, with the catalog and the pages, is reached only by a repair, as qpdf and poppler make."""
    fixtures.pages_file(path, texts)
    with open(path, "rb") as f:
        data = f.read()
    size = int(data.split(b"/Size ")[1].split()[0])
    start = data.index(b"\n2 0 obj\n") + len(b"\n2 0 obj\n")
    tree = data[start:data.index(b"endobj", start)].strip()
    at = len(data)
    data += b"2 0 obj\n" + tree + b"\nendobj\n"
    xref = len(data)
    data += (b"xref\n0 1\n0000000000 65535 f \n2 1\n%010d 00000 n \ntrailer\n<< /Size %d /Root 1 0 R /Prev %d >>\n"
             b"startxref\n%d\n%%%%EOF\n" % (at, size, xref, xref))
    with open(path, "wb") as f:
        f.write(data)
    return path


def saved_whole(u, damage, what):
    """A damaged file that a repair reads whole: told once at open, then saved over with a new title."""
    with u.step(what + ", on the command line"):
        path = damage(u.file("repaired.pdf"), ["WHOLE %d" % i for i in range(1, 3)])
        assert pdf_pages(path) == 2
        u.program = Program(u.desktop, u.bin_dir, u.home, [path])
    with u.step("told once that it was damaged and has been repaired, in front"):
        box = dialog_in_front(u, lambda s: s.window(name="MsgBox"))
        texts = " ".join(w.get("text", "") for w in box["widgets"])
        assert "This file was damaged and has been repaired." in texts, texts
        assert "could be read:" not in texts, texts
        u.key("Return")
        wait_for(lambda: "repaired.pdf" in u.tab_names(), 60, "the tab of repaired.pdf")
        u.wait_idle()
        u.wait_page_painted()
        assert u.control(name="", cls="QLabel", text="/ 2")["text"] == "/ 2"
        assert not u.state().one(text="has been repaired"), "the notice came back"
    with u.step("set a title"):
        set_information(u, Title="Repaired whole")
    with u.step("Ctrl+S writes over the file, with no question"):
        u.save(path)
        assert not u.state().one(text="is damaged: not all of it could be read"), "asked as a file not read whole"
    with u.step("the file written: sound for qpdf, both pages and the title for poppler"):
        qpdf_clean(path)
        assert pdf_pages(path) == 2, pdf_pages(path)
        assert pdfinfo_field(path, "Title") == "Repaired whole", pdfinfo_field(path, "Title")
        assert "WHOLE 2" in page_text(path, 2), page_text(path, 2)
        assert not [n for n in os.listdir(u.home) if ".wyn-" in n or ".sx-" in n], os.listdir(u.home)


@row("repaired-file-saved")
def repaired_file_saved(u):
    saved_whole(u, with_startxref_off, "a file whose startxref is 7 bytes off")


@row("looping-update-saved")
def looping_update_saved(u):
    saved_whole(u, with_update_naming_itself, "a file whose update names itself as its predecessor")
