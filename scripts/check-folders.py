#!/usr/bin/env python3
"""Checks that the folders of the framework include each other one way only.

Within inc/wyndesktopapp each folder below the top (style, animators, painting, widgets, ...) is
one node; a file of one folder that includes a header of another makes an edge. The edges must
form no cycle, so each folder can be read, built and tested with only the folders below it. Files
at the framework's top (the application, settings and logging services) are left out: they front
the whole framework and are shared by every folder. Include lines are read and resolved as
check-layers.py reads them.

Usage: check-folders.py [TREE]              (default: the tree this script lies in)
       check-folders.py --self-test [TREE]  (its own cases first, then TREE when given)
Prints file:line: message for each include that closes a cycle and exits 1 when there is one.
"""

import importlib.util
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache folder in the source tree
import checkmain  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "check_layers", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-layers.py"))
layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(layers)

# Trees whose folders must form no cycle.
ROOTS = ["inc/wyndesktopapp/"]


def folder_of(rel):
    """(root, folder) of a path in one of ROOTS and below its top, else None."""
    for root in ROOTS:
        if rel.startswith(root):
            rest = rel[len(root):]
            if "/" in rest:
                return root, rest.split("/", 1)[0]
    return None


def folder_edges(tree):
    """{(root, from folder, to folder): [(file, line, header)]}, the includes in file order."""
    edges = {}
    for rel in layers.source_files(tree):
        source = folder_of(rel)
        if source is None:
            continue
        with open(os.path.join(tree, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for number, kind, name in layers.include_lines(text):
            target = layers.resolve(tree, rel, kind, name)
            reached = folder_of(target) if target else None
            if reached is None or reached[0] != source[0] or reached[1] == source[1]:
                continue
            edges.setdefault((source[0], source[1], reached[1]), []).append((rel, number, target))
    return edges


def path_between(edges, root, start, goal):
    """The folders from start to goal along edges (breadth first), or None."""
    previous = {start: None}
    queue = [start]
    while queue:
        here = queue.pop(0)
        if here == goal:
            path = []
            while here is not None:
                path.append(here)
                here = previous[here]
            return path[::-1]
        for (r, a, b) in sorted(edges):
            if r == root and a == here and b not in previous:
                previous[b] = here
                queue.append(b)
    return None


def check(tree):
    """Findings as (file, line, message): every include of an edge that lies on a cycle."""
    edges = folder_edges(tree)
    findings = []
    for (root, a, b), includes in sorted(edges.items()):
        back = path_between(edges, root, b, a)
        if back is None:
            continue
        cycle = " -> ".join([a] + back)
        for rel, number, target in includes:
            findings.append((rel, number, "includes %s, but %s/ leads back to %s/ (%s): the folders must "
                             "include each other one way only" % (target, b, a, cycle)))
    findings.sort()
    return findings


# Self-test: a small framework. Each case is a set of files with their include lines, and the
# (file, line) pairs that must be found.
FRAMEWORK = "inc/wyndesktopapp/"
ONE_WAY = {
    "style/wynstyle.h": ["#include <QProxyStyle>"],
    "style/wynstyle.cpp": ['#include "wynstyle.h"', '#include "platform/fonts.h"'],
    "platform/fonts.h": ['#include "wynlogger.h"'],
    "animators/lookup.h": ['#include "style/wynstyle.h"'],
    "painting/painter.h": ['#include "animators/lookup.h"', '#include "../style/wynstyle.h"'],
    "widgets/button.cpp": ['#include "painting/painter.h"', "#include <wyndesktopapp/wynui.h>"],
    # The top includes every folder, and every folder includes the top: not a folder cycle.
    "wynui.h": ['#include "widgets/button.h"'],
    "wynlogger.h": [],
    "widgets/button.h": ['#include "wynui.h"', "// #include \"platform/never.h\""],
}

SELF_CASES = [
    # (name, files added to ONE_WAY, [(file, line)] that must be found)
    ("one way", {}, []),
    ("a comment is no include", {"style/wynstylevalues.h": ['/* #include "painting/painter.h" */']}, []),
    ("style reads a painter", {"style/wynstylevalues.h": ['#include "painting/painter.h"']},
     [("style/wynstylevalues.h", 1), ("animators/lookup.h", 1), ("painting/painter.h", 1),
      ("painting/painter.h", 2)]),
    ("a cycle through the platform",
     {"platform/fonts.cpp": ['#include "fonts.h"', '#include "widgets/button.h"']},
     [("platform/fonts.cpp", 2), ("style/wynstyle.cpp", 2), ("animators/lookup.h", 1),
      ("painting/painter.h", 1), ("painting/painter.h", 2), ("widgets/button.cpp", 1)]),
    ("by the framework's own path", {"animators/fade.cpp": ["#include <wyndesktopapp/widgets/button.h>"]},
     [("animators/fade.cpp", 1), ("painting/painter.h", 1), ("widgets/button.cpp", 1)]),
]


def self_test():
    failures = 0
    for name, extra, expected in SELF_CASES:
        with tempfile.TemporaryDirectory() as tree:
            files = dict(ONE_WAY, **extra)
            for rel, lines in files.items():
                path = os.path.join(tree, FRAMEWORK, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write("\n".join(lines) + "\n")
            got = sorted({(rel[len(FRAMEWORK):], number) for rel, number, _ in check(tree)})
            want = sorted(set(expected))
            if got != want:
                print("self-test: %s: expected %s, got %s" % (name, want, got))
                failures += 1
    if failures == 0:
        print("self-test: %d cases passed" % len(SELF_CASES))
    return failures == 0


if __name__ == "__main__":
    sys.exit(checkmain.run(sys.argv, self_test, checkmain.tree_check(check), "check-folders.py [--self-test] [TREE]",
                           False))
