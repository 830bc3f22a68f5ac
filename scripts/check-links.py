#!/usr/bin/env python3
"""Checks that no target links a layer above its own.

The program's layers, from the bottom up: the base below the program (the window layer, the engine,
the framework), the bridge (wynpdf-sx), the shared services (wynpdf-shared), the document core
(wynpdf-core), the user interface (wynpdf-ui) and the application (wynpdf-app and the executable).
A library of src/ has the layer its name gives; any other target the layer of the folder that makes
it, unless TARGET_LAYERS names it. Every target's links are followed to the end, so a link upward
through a library between is found too; the finding names the whole chain.

The graph is the file the build writes (build/link-graph.txt): one line per target,
"name|type|folder|links", the links separated by ';' as CMake lists them (generator expressions
and cross-folder markers around a name are read through).

Usage: check-links.py GRAPH               (exits 1 with one line per finding)
       check-links.py --self-test [GRAPH] (its own cases first, then GRAPH when given)
"""

import re
import sys

sys.dont_write_bytecode = True  # no cache folder in the source tree
import checkmain  # noqa: E402

RANKS = ["base", "sx", "shared", "core", "ui", "app", "tools"]
NAMES = {
    "base": "the base below the program (window layer, engine, framework)",
    "sx": "the bridge",
    "shared": "the shared services",
    "core": "the document core",
    "ui": "the user interface",
    "app": "the application",
    "tools": "the benchmarks",
}

# The libraries of src/, by name; a new one must be added here.
LIBRARY_LAYERS = {
    "wynpdf-sx": "sx",
    "wynpdf-shared": "shared",
    "wynpdf-core": "core",
    "wynpdf-ui": "ui",
    "wynpdf-app": "app",
    "wynpdfeditor-core": "app",
    "wynpdfeditor": "app",
}

# Folders that make targets, with the folders below them (longest match wins); a target of another
# folder is a finding, so that a new test area gets its layer here.
FOLDER_LAYERS = [
    ("platform", "base"),
    ("engine", "base"),
    ("inc/wyndesktopapp", "base"),
    ("tests/engine", "base"),
    ("tests/fuzz", "base"),
    ("tests/platform", "base"),
    ("tests/look", "base"),
    ("tests/widgets", "base"),
    ("tests/wyndesktopapp", "base"),
    ("tests/sx", "sx"),
    ("tests/shared", "shared"),
    ("tests/metrics", "shared"),
    # The application fixture stays free of the user interface.
    ("tests/support", "core"),
    ("tests/core", "core"),
    ("tests/ui", "ui"),
    ("tests/app", "app"),
    ("bench", "tools"),
    ("translations", "tools"),
]

# Folders without the folders below them: the program's benchmarks are made in tests/ itself.
FOLDER_ONLY_LAYERS = {"tests": "tools"}

# Targets whose layer is not their folder's: the program tests among the core's tests, and the like.
TARGET_LAYERS = {
    # Saving from the main window, inside the program's process.
    "tst_savewindow": "app",
    # The crash reporter lives with the user interface.
    "tst_crashreporter": "ui",
    "tst_crashreportuploader": "ui",
    # The buttons in the program's own style.
    "tst_stylegalleryscreenshot": "shared",
    # An engine driver that prints error codes by the bridge's names.
    "pdfcore-check": "sx",
}

LINKED_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY",
                "EXECUTABLE"}
NAME_RE = re.compile(r"[A-Za-z0-9_.+-]+(?:::[A-Za-z0-9_.+-]+)*")


def parse(text):
    """{name: (type, folder, [linked names])} of the graph's lines."""
    graph = {}
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        parts = line.split("|", 3)
        if len(parts) != 4:
            raise ValueError("line %d: expected name|type|folder|links: %r" % (number, line))
        name, kind, folder, links = parts
        names = []
        for item in links.split(";"):
            names += NAME_RE.findall(item)
        graph[name] = (kind, folder.strip("/"), names)
    return graph


def in_folder(folder, top):
    return folder == top or folder.startswith(top + "/")


def folder_layer(folder):
    if folder in FOLDER_ONLY_LAYERS:
        return FOLDER_ONLY_LAYERS[folder]
    best = None
    for prefix, layer in FOLDER_LAYERS:
        if in_folder(folder, prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def layer_of(name, graph):
    """The target's layer; None for what is not ours (Qt, system libraries) or has no layer."""
    if name in TARGET_LAYERS:
        return TARGET_LAYERS[name]
    if name in LIBRARY_LAYERS:
        return LIBRARY_LAYERS[name]
    if name not in graph:
        return None
    if in_folder(graph[name][1], "src"):
        return None
    return folder_layer(graph[name][1])


def highest_reached(name, graph):
    """(layer rank, chain) of the highest-ranked target the target links, directly or not."""
    best = (-1, None)
    chains = {name: [name]}
    queue = [name]
    while queue:
        current = queue.pop(0)
        for linked in graph.get(current, ("", "", []))[2]:
            if linked in chains:
                continue
            chains[linked] = chains[current] + [linked]
            queue.append(linked)
            layer = layer_of(linked, graph)
            if layer is not None and RANKS.index(layer) > best[0]:
                best = (RANKS.index(layer), chains[linked])
    return best


def check(graph):
    """Findings as (folder, message), in target order."""
    findings = []
    for name in sorted(graph):
        kind, folder, _ = graph[name]
        if kind not in LINKED_TYPES:
            continue
        layer = layer_of(name, graph)
        if layer is None:
            where = ("a library of src/ missing from LIBRARY_LAYERS" if in_folder(folder, "src")
                     else "a folder missing from FOLDER_LAYERS")
            findings.append((folder, "%s has no layer: %s" % (name, where)))
            continue
        rank, chain = highest_reached(name, graph)
        if rank > RANKS.index(layer):
            reached = RANKS[rank]
            findings.append((folder, "%s (%s) links %s (%s): %s"
                             % (name, NAMES[layer], chain[-1], NAMES[reached], " -> ".join(chain))))
    if not any(name in graph for name in LIBRARY_LAYERS):
        findings.append(("", "the graph names none of the program's libraries"))
    return findings


def report(findings):
    for folder, message in findings:
        print("%s: %s" % (folder or ".", message))


# Self-test: each case is a small graph in the build's form and the targets it must find, each with
# the layer it wrongly reaches (a name of NAMES), or "no layer".
_PROGRAM = [
    "wynpdf-sx|STATIC_LIBRARY|src|pdfcore_headers;wyndesktopapp;Qt5::Widgets",
    "wynpdf-shared|STATIC_LIBRARY|src|wynpdf-sx;wyndesktopapp",
    "wynpdf-core|STATIC_LIBRARY|src|wynpdf-shared;Qt5::Concurrent",
    "wynpdf-ui|STATIC_LIBRARY|src|wynpdf-core",
    "wynpdf-app|STATIC_LIBRARY|src|wynpdf-ui",
    "wynpdfeditor|EXECUTABLE|src|wynpdf-app",
    "wyndesktopapp|STATIC_LIBRARY|inc/wyndesktopapp|Qt5::Widgets;wynplatform",
    "wynplatform|SHARED_LIBRARY|platform/window|Qt5::Core",
    "pdfcore_headers|INTERFACE_LIBRARY|engine|wynplatform",
    "wynpdf-testfixture|STATIC_LIBRARY|tests/support|wynpdf-shared;Qt5::Test",
]

SELF_CASES = [
    # (case, extra or replaced graph lines, {target: layer it wrongly reaches})
    ("the layers as they stand", [
        "tst_undostack|EXECUTABLE|tests/core|Qt5::Test;wynpdf-core",
        "tst_docwrapper|EXECUTABLE|tests/core|Qt5::Test;wynpdf-core;wynpdf-testfixture",
        "tst_flowlayout|EXECUTABLE|tests/ui|Qt5::Test;wynpdf-ui",
        "tst_application|EXECUTABLE|tests/app|Qt5::Test;wynpdf-app;wynpdf-testfixture",
        "tst_sxinit|EXECUTABLE|tests/sx|Qt5::Test;wynpdf-sx",
        "tst_logging|EXECUTABLE|tests/shared|Qt5::Test;wynpdf-shared",
        "tst_winwindow|EXECUTABLE|tests/platform/window|Qt5::Test;wynplatform",
        "translations|UTILITY|translations|",
        "wynpdf-openbench|EXECUTABLE|tests|wynpdf-app;wynpdf-testfixture",
    ], {}),
    ("the core links the application", [
        "wynpdf-core|STATIC_LIBRARY|src|wynpdf-shared;Qt5::Concurrent;wynpdf-app",
        "tst_undostack|EXECUTABLE|tests/core|Qt5::Test;wynpdf-core",
    ], {"wynpdf-core": "app", "wynpdf-ui": "app", "tst_undostack": "app"}),
    ("the user interface links the application", [
        "wynpdf-ui|STATIC_LIBRARY|src|wynpdf-core;wynpdf-app",
        "tst_flowlayout|EXECUTABLE|tests/ui|Qt5::Test;wynpdf-ui",
    ], {"wynpdf-ui": "app", "tst_flowlayout": "app"}),
    ("a core test links the user interface", [
        "tst_undostack|EXECUTABLE|tests/core|Qt5::Test;wynpdf-ui",
    ], {"tst_undostack": "ui"}),
    ("a core test reaches the user interface through the fixture", [
        "wynpdf-testfixture|STATIC_LIBRARY|tests/support|wynpdf-shared;wynpdf-ui",
        "tst_docwrapper|EXECUTABLE|tests/core|Qt5::Test;wynpdf-core;wynpdf-testfixture",
    ], {"wynpdf-testfixture": "ui", "tst_docwrapper": "ui"}),
    ("a program test among the core's tests", [
        "tst_savewindow|EXECUTABLE|tests/core|Qt5::Test;wynpdf-app;wynpdf-testfixture",
    ], {}),
    ("a private link of a static library", [
        "wynpdf-shared|STATIC_LIBRARY|src|wynpdf-sx;$<LINK_ONLY:wynpdf-core>",
    ], {"wynpdf-shared": "core"}),
    ("a link made from another folder", [
        "tst_logging|EXECUTABLE|tests/shared|Qt5::Test;::@(0x55d0c0);wynpdf-ui;::@",
    ], {"tst_logging": "ui"}),
    ("the bridge links the shared services", [
        "wynpdf-sx|STATIC_LIBRARY|src|pdfcore_headers;wynpdf-shared",
    ], {"wynpdf-sx": "shared"}),
    ("the framework links the program", [
        "wyndesktopapp|STATIC_LIBRARY|inc/wyndesktopapp|Qt5::Widgets;wynpdf-shared",
    ], {"wyndesktopapp": "shared", "wynpdf-sx": "shared"}),
    ("a library of src/ without a layer", [
        "wynpdf-extra|STATIC_LIBRARY|src|wynpdf-core",
    ], {"wynpdf-extra": "no layer"}),
    ("a test folder without a layer", [
        "tst_new|EXECUTABLE|tests/newarea|Qt5::Test;wynpdf-core",
    ], {"tst_new": "no layer"}),
]


def _graph_of(lines):
    graph = parse("\n".join(_PROGRAM))
    graph.update(parse("\n".join(lines)))
    return graph


def self_test():
    failures = 0
    for case, lines, expected in SELF_CASES:
        graph = _graph_of(lines)
        got = {}
        for _, message in check(graph):
            got[message.split(" ", 1)[0]] = message
        for name, reached in sorted(expected.items()):
            message = got.pop(name, None)
            wanted = "has no layer" if reached == "no layer" else "(%s):" % NAMES[reached]
            if message is None or wanted not in message:
                print("self-test: %s: expected %s to reach %s, got %r" % (case, name, reached, message))
                failures += 1
        for name, message in sorted(got.items()):
            print("self-test: %s: unexpected finding: %s" % (case, message))
            failures += 1
    if failures == 0:
        print("self-test: %d cases passed" % len(SELF_CASES))
    return failures == 0


def check_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            graph = parse(f.read())
    except (OSError, ValueError) as error:
        print("check-links.py: %s" % error, file=sys.stderr)
        return 2
    findings = check(graph)
    report(findings)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(checkmain.run(sys.argv, self_test, check_file, "check-links.py [--self-test] GRAPH", True))
