#!/usr/bin/env python3
"""Checks that no source file includes a header of a higher layer.

From the bottom up: the window layer (platform/window), the engine (engine/; others see only
engine/include), the desktop framework (inc/wyndesktopapp), then the program: the bridge
(src/sx, src/dwrite), shared services (src/shared, src/core/structures, src/metrics), the document
core (the rest of src/core), the user interface (src/ui, src/crashinstaller) and
the application (the rest of src/). Each include line is resolved as the compiler would: a quoted
name next to the including file first, then the include roots of the file's own target, then every
other root of the tree (so an include that only works through an extra include path is still seen).
Names found in none of them (system, Qt, MuPDF) are not ours and pass.

Usage: check-layers.py [TREE]              (default: the tree this script lies in)
       check-layers.py --self-test [TREE]  (its own cases first, then TREE when given)
Prints file:line: message for each finding and exits 1 when there is one.
"""

import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache folder in the source tree
import checkmain  # noqa: E402

SCANNED = ["engine", "inc/wyndesktopapp", "platform", "src"]
SOURCE_EXT = (".h", ".hh", ".hpp", ".hxx", ".inl", ".c", ".cc", ".cpp", ".cxx")

# Folder prefixes of each layer, longest match wins. Tests and benchmarks sit above everything.
AREAS = [
    ("platform/window/", "window"),
    ("engine/include/", "engine-api"),
    ("engine/", "engine"),
    ("inc/wyndesktopapp/", "framework"),
    ("src/sx/", "bridge"),
    ("src/dwrite/", "bridge"),
    ("src/shared/", "shared"),
    ("src/core/structures/", "shared"),
    ("src/core/", "core"),
    ("src/ui/", "ui"),
    # The documents report their files' metrics themselves.
    ("src/metrics/", "shared"),
    ("src/crashinstaller/", "ui"),
    ("src/", "app"),
    ("tests/", "tests"),
    ("bench/", "tests"),
]

NAMES = {
    "window": "the window layer (platform/window)",
    "engine-api": "the engine's public headers (engine/include)",
    "engine": "the engine's internals (engine/, outside engine/include)",
    "framework": "the framework (inc/wyndesktopapp)",
    "bridge": "the bridge (src/sx)",
    "shared": "the shared services (src/shared, src/core/structures)",
    "core": "the document core (src/core)",
    "ui": "the user interface (src/ui)",
    "app": "the application (src/)",
    "tests": "the tests",
}
# How the including side is named where that differs.
INCLUDER = dict(NAMES, engine="the engine (engine/)")

_PROGRAM_BASE = {"engine-api", "framework", "window"}
ALLOWED = {
    "window": {"window"},
    "engine-api": {"engine-api", "window"},
    "engine": {"engine", "engine-api", "window"},
    # The framework knows nothing of PDF.
    "framework": {"framework", "window"},
    "bridge": {"bridge"} | _PROGRAM_BASE,
    "shared": {"shared", "bridge"} | _PROGRAM_BASE,
    "core": {"core", "shared", "bridge"} | _PROGRAM_BASE,
    "ui": {"ui", "core", "shared", "bridge"} | _PROGRAM_BASE,
    "app": {"app", "ui", "core", "shared", "bridge"} | _PROGRAM_BASE,
}

# Include roots of each layer's targets, in the compiler's order.
_PROGRAM_ROOTS = ["src", "src/sx", "engine/include", "platform/window/include", "inc", "inc/wyndesktopapp"]
ROOTS = {
    "window": ["platform/window/include", "platform/window/src"],
    "engine-api": ["engine/include", "platform/window/include"],
    "engine": ["engine/src", "engine/include", "platform/window/include"],
    "framework": ["inc", "inc/wyndesktopapp", "platform/window/include"],
}
for _layer in ("bridge", "shared", "core", "ui", "app"):
    ROOTS[_layer] = _PROGRAM_ROOTS
ALL_ROOTS = _PROGRAM_ROOTS + ["engine/src", "platform/window/src"]

INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    """The layer of a path relative to the tree, or None for what lies outside every layer."""
    rel = rel.replace(os.sep, "/")
    best = None
    for prefix, layer in AREAS:
        if rel.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def include_lines(text):
    """(line number, '<' or '"', name) of each #include outside comments."""
    found = []
    in_comment = False
    for number, line in enumerate(text.splitlines(), 1):
        code_starts = not in_comment
        i, n = 0, len(line)
        while i < n:
            if in_comment:
                j = line.find("*/", i)
                if j < 0:
                    i = n
                else:
                    in_comment = False
                    i = j + 2
                continue
            ch = line[i]
            if line.startswith("//", i):
                break
            if line.startswith("/*", i):
                in_comment = True
                i += 2
            elif ch in "\"'":
                j = i + 1
                while j < n and line[j] != ch:
                    j += 2 if line[j] == "\\" else 1
                i = j + 1
            else:
                i += 1
        if code_starts:
            m = INCLUDE_RE.match(line)
            if m:
                found.append((number, m.group(1), m.group(2).strip()))
    return found


def resolve(tree, rel_file, kind, name):
    """The path (relative to tree) the include names, or None when it is not in the tree."""
    candidates = []
    if kind == '"':
        candidates.append(os.path.dirname(rel_file))
    layer = layer_of(rel_file)
    candidates += ROOTS.get(layer, []) + ALL_ROOTS
    for base in candidates:
        path = os.path.normpath(os.path.join(tree, base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, tree)
            if not rel.startswith(".."):
                return rel.replace(os.sep, "/")
    return None


def source_files(tree):
    for top in SCANNED:
        base = os.path.join(tree, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for f in sorted(filenames):
                if f.endswith(SOURCE_EXT):
                    yield os.path.relpath(os.path.join(dirpath, f), tree).replace(os.sep, "/")


def check(tree):
    """Findings as (file, line, message), in file order."""
    findings = []
    for rel in source_files(tree):
        layer = layer_of(rel)
        if layer not in ALLOWED:
            continue
        with open(os.path.join(tree, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, kind, name in include_lines(text):
            target = resolve(tree, rel, kind, name)
            if target is None:
                continue
            target_layer = layer_of(target)
            if target_layer is None or target_layer in ALLOWED[layer]:
                continue
            findings.append((rel, number, "includes %s, a header of %s: %s must not include it"
                             % (target, NAMES[target_layer], INCLUDER[layer])))
    return findings


# Self-test: a small tree with the real folder names. Each case is a file and, for each of its
# lines that must be found, the layer it wrongly reaches.
SELF_TREE = {
    "platform/window/include/wynwin/wynwin.h": "",
    "platform/window/src/internal.h": "",
    "engine/include/sx/sxbase.h": "",
    "engine/src/core/context.h": "",
    "inc/wyndesktopapp/wynui.h": "",
    "inc/wyndesktopapp/widgets/wynbutton.h": "",
    "src/sx/sxglobal.h": "",
    "src/shared/logging.h": "",
    "src/core/structures/charformatstruct.h": "",
    "src/core/models/pagesmodel.h": "",
    "src/ui/mainwindow.h": "",
    "src/application.h": "",
    "src/commandline.h": "",
    "tests/support/pdfbuild.h": "",
}

SELF_CASES = [
    # (file, [(line text, layer it wrongly reaches or None)])
    ("platform/window/src/window.cpp", [
        ('#include "internal.h"', None),
        ("#include <wynwin/wynwin.h>", None),
        ("#include <sx/sxbase.h>", "engine-api"),
        ('#include "wynui.h"', "framework"),
    ]),
    ("engine/src/doc/document.cpp", [
        ('#include "../core/context.h"', None),
        ("#include <sx/sxbase.h>", None),
        ("#include <wynwin/wynwin.h>", None),
        ("#include <QString>", None),
        ("#include <mupdf/fitz.h>", None),
        ("#include <wyndesktopapp/wynui.h>", "framework"),
        ('#include "../../../inc/wyndesktopapp/wynui.h"', "framework"),
        ('#include "sxglobal.h"', "bridge"),
        ('  #  include "shared/logging.h"', "shared"),
        ("// #include <wyndesktopapp/wynui.h>", None),
        ('/* #include "shared/logging.h"', None),
        ('   #include "src/ui/mainwindow.h" */', None),
        ('const char* glob = "image/*"; // not a comment', None),
        ('#include "shared/logging.h"', "shared"),
        ('#include "../../../tests/support/pdfbuild.h"', "tests"),
    ]),
    ("engine/tools/driver.cpp", [
        ("#include <sx/sxbase.h>", None),
        ('#include "sxglobal.h"', "bridge"),
    ]),
    ("inc/wyndesktopapp/widgets/wynbutton.cpp", [
        ('#include "wynbutton.h"', None),
        ('#include "wynui.h"', None),
        ("#include <wyndesktopapp/widgets/wynbutton.h>", None),
        ("#include <wynwin/wynwin.h>", None),
        ("#include <sx/sxbase.h>", "engine-api"),
        ('#include "sx/sxglobal.h"', "bridge"),
        ('#include "../../../src/application.h"', "app"),
    ]),
    ("src/sx/sxglobal.cpp", [
        ('#include "sxglobal.h"', None),
        ("#include <sx/sxbase.h>", None),
        ("#include <wyndesktopapp/wynui.h>", None),
        ('#include "shared/logging.h"', "shared"),
        ('#include "../shared/logging.h"', "shared"),
        ('#include "core/structures/charformatstruct.h"', "shared"),
        ('#include "core/models/pagesmodel.h"', "core"),
        ('#include "ui/mainwindow.h"', "ui"),
        ('#include "../../engine/src/core/context.h"', "engine"),
    ]),
    ("src/shared/settingsprovider.cpp", [
        ('#include "logging.h"', None),
        ('#include "sxglobal.h"', None),
        ('#include "sx/sxglobal.h"', None),
        ('#include "core/structures/charformatstruct.h"', None),
        ('#include "../core/structures/charformatstruct.h"', None),
        ("#include <wyndesktopapp/widgets/wynbutton.h>", None),
        ('#include "widgets/wynbutton.h"', None),
        ('#include "core/models/pagesmodel.h"', "core"),
        ('#include "../core/models/pagesmodel.h"', "core"),
        ('#include "ui/mainwindow.h"', "ui"),
        ('#include "application.h"', "app"),
    ]),
    ("src/core/structures/strokestruct.cpp", [
        ('#include "charformatstruct.h"', None),
        ('#include "shared/logging.h"', None),
        ('#include "../models/pagesmodel.h"', "core"),
        ('#include "ui/mainwindow.h"', "ui"),
    ]),
    ("src/core/models/pagesmodel.cpp", [
        ('#include "pagesmodel.h"', None),
        ('#include "core/structures/charformatstruct.h"', None),
        ('#include "shared/logging.h"', None),
        ('#include "../../ui/mainwindow.h"', "ui"),
        ('#include "ui/mainwindow.h"', "ui"),
        ('#include "application.h"', "app"),
        ('#include "../../application.h"', "app"),
        ('#include "../../commandline.h"', "app"),
    ]),
    ("src/ui/mainwindow.cpp", [
        ('#include "mainwindow.h"', None),
        ('#include "core/models/pagesmodel.h"', None),
        ('#include "application.h"', "app"),
        ('#include "commandline.h"', "app"),
    ]),
    ("src/main.cpp", [
        ('#include "application.h"', None),
        ('#include "ui/mainwindow.h"', None),
        ("#include <sx/sxbase.h>", None),
        ('#include "../engine/src/core/context.h"', "engine"),
    ]),
]


def self_test():
    failures = 0
    with tempfile.TemporaryDirectory() as tree:
        for rel, text in SELF_TREE.items():
            path = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        expected = set()
        for rel, lines in SELF_CASES:
            path = os.path.join(tree, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("\n".join(text for text, _ in lines) + "\n")
            for number, (_, reached) in enumerate(lines, 1):
                if reached:
                    expected.add((rel, number, NAMES[reached]))
        got = {}
        for rel, number, message in check(tree):
            got[(rel, number)] = message
        for rel, number, name in sorted(expected):
            message = got.pop((rel, number), None)
            if message is None or name not in message.split(":")[0]:
                print("self-test: %s:%d: expected a finding on %s, got %r" % (rel, number, name, message))
                failures += 1
        for (rel, number), message in sorted(got.items()):
            print("self-test: %s:%d: unexpected finding: %s" % (rel, number, message))
            failures += 1
    if failures == 0:
        print("self-test: %d cases passed" % sum(len(lines) for _, lines in SELF_CASES))
    return failures == 0


if __name__ == "__main__":
    sys.exit(checkmain.run(sys.argv, self_test, checkmain.tree_check(check), "check-layers.py [--self-test] [TREE]",
                           False))
