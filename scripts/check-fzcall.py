#!/usr/bin/env python3
"""Checks the MuPDF call rule of engine/src/core/context.h in the engine's sources.

MuPDF reports errors with longjmp. Inside a fzCall lambda or an fz_try block a longjmp skips
destructors and a C++ exception unwinds through MuPDF's try stack, so those bodies hold no object
with a destructor (declared or temporary), throw nothing, call nothing that throws (fail,
allocation, a nested fzCall, a helper that does), and an fz_try block never returns.

Usage: check-fzcall.py [--strict] [DIR...]   (default: engine/src next to this script)
       check-fzcall.py --self-test [DIR...]   (its own cases first, then DIR when given)
--strict also reports what may only fail on allocation: containers and strings that grow,
helpers that return such objects.
Prints file:line: message for each finding and exits 1 when there is one.
"""

import os
import re
import sys

# Standard and Qt types whose objects need a destructor.
STD_TYPES = {
    "string", "wstring", "u16string", "u32string", "basic_string", "vector", "map", "multimap",
    "unordered_map", "set", "multiset", "unordered_set", "list", "deque", "queue", "stack",
    "shared_ptr", "unique_ptr", "weak_ptr", "function", "lock_guard", "unique_lock", "scoped_lock",
    "shared_lock", "ostringstream", "istringstream", "stringstream", "wostringstream", "thread",
    "exception_ptr", "any", "variant", "optional", "pair", "tuple", "array",
}
# Templates that need a destructor only when what they hold does.
STD_HOLDERS = {"optional", "pair", "tuple", "array"}
QT_TYPES = {
    "QString", "QByteArray", "QVector", "QList", "QMap", "QHash", "QSet", "QStringList", "QImage",
    "QPixmap", "QMutexLocker", "QReadLocker", "QWriteLocker", "QVariant", "QPainterPath", "QPolygonF",
    "QPolygon", "QFont", "QPen", "QBrush", "QPainter", "QRegion", "QSharedPointer", "QScopedPointer",
    "QFile", "QDir", "QFileInfo", "QUrl", "QTemporaryFile", "QSaveFile", "QTextStream", "QJsonObject",
    "QJsonArray", "QJsonDocument",
}
# Standard functions that return an object with a destructor.
STD_FUNCS = {"to_string", "to_wstring", "make_shared", "make_unique"}
# Member calls that allocate or throw.
GROWING = {
    "push_back", "emplace_back", "push_front", "emplace_front", "emplace", "insert", "append",
    "resize", "reserve", "assign", "substr", "at", "replace", "prepend", "arg", "toStdString",
    "toStdWString", "toUtf8", "mid", "left", "right", "split", "join",
}


def blank(text):
    """Comments, string and character literals become spaces; line breaks stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif ch == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('"' + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + '"')
            i = j
        elif ch in "\"'":
            if ch == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(ch)  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(ch + " " * (j - i - 2) + ch)
            i = j
        else:
            out.append(ch)
            i += 1
    return "".join(out)


def match_close(code, i):
    """Index just past the bracket that closes the one at i."""
    pairs = {"{": "}", "(": ")", "[": "]"}
    stack = []
    for j in range(i, len(code)):
        c = code[j]
        if c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return None
            if not stack:
                return j + 1
    return None


def skip_template(code, i):
    """Index past a <...> argument list starting at i (or i when there is none), and its text."""
    j = i
    while j < len(code) and code[j] in " \t":
        j += 1
    if j >= len(code) or code[j] != "<":
        return i, ""
    depth = 0
    for k in range(j, len(code)):
        if code[k] == "<":
            depth += 1
        elif code[k] == ">":
            depth -= 1
            if depth == 0:
                return k + 1, code[j + 1:k]
        elif code[k] in ";{}":
            break
    return i, ""


TYPE_RE = re.compile(r"(?<![\w.>])(?:(std)::(\w+)|(Q[A-Z]\w*)|([A-Z]\w*))\b")


def destructor_types(code, classes):
    """(position, name) of each mention of a type that needs a destructor, as an object."""
    found = []
    for m in TYPE_RE.finditer(code):
        if m.group(1):
            name = m.group(2)
            if name not in STD_TYPES:
                continue
            shown = "std::" + name
        elif m.group(3):
            name = shown = m.group(3)
            if name not in QT_TYPES:
                continue
        else:
            name = shown = m.group(4)
            if name not in classes:
                continue
        if code[m.start() - 2:m.start()] == "::" or code[m.start() - 1:m.start()] == "~":
            continue
        if re.search(r"PDF_NAME\s*\(\s*$", code[max(0, m.start() - 12):m.start()]):
            continue  # a PDF name, not a type
        end, args = skip_template(code, m.end())
        if m.group(1) and name in STD_HOLDERS and not destructor_types(args, classes):
            continue
        rest = code[end:end + 80]
        if re.match(r"\s*(const\s*)?[&*]", rest):
            continue  # reference or pointer
        if re.match(r"\s*::\s*\w+\s*(?!\()", rest) and not re.match(r"\s*::\s*\w+\s*\(", rest):
            continue  # a constant or member type of the class, not an object
        if re.match(r"\s*>", rest) or re.match(r"\s*,", rest) and code[:m.start()].rstrip().endswith("<"):
            continue  # a template argument; the template itself is judged
        found.append((m.start(), shown))
    return found


FUNC_RE = re.compile(
    r"^[ \t]*(?:(?:static|inline|virtual|explicit|constexpr|extern|const)\s+)*"
    r"([\w:]+(?:\s*<[^;{}()]*>)?)(?:\s*[*&]+\s*|\s+)([\w:~]+)\s*\(", re.M)


def scan_definitions(code):
    """Names of functions returning an object with a destructor, and function bodies by name."""
    returns = []
    bodies = []
    for m in FUNC_RE.finditer(code):
        rtype, name = m.group(1), m.group(2).split("::")[-1]
        if rtype in ("return", "else", "case", "new", "delete", "throw", "using", "typedef", "goto"):
            continue
        open_paren = m.end() - 1
        close = match_close(code, open_paren)
        if close is None:
            continue
        tail = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[^{;]+)?([{;])", code[close:])
        if not tail:
            continue
        ref_return = re.search(r"[*&]\s*$", code[m.start():m.start(2)])
        returns.append((name, rtype, bool(ref_return)))
        if tail.group(1) == "{":
            b = close + tail.end() - 1
            e = match_close(code, b)
            if e:
                bodies.append((name, code[b:e]))
    return returns, bodies


def class_bodies(code):
    for m in re.finditer(r"\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::[^{;]*)?\{", code):
        e = match_close(code, m.end() - 1)
        if e:
            yield m.group(1), code[m.end():e]


class Model:
    """What the whole source tree tells about types and functions."""

    def __init__(self, codes):
        self.classes = set()
        kinds = {}
        for code in codes:
            for name, body in class_bodies(code):
                kinds.setdefault(name, []).append(body)
        changed = True
        while changed:
            changed = False
            for name, bodies in kinds.items():
                if name in self.classes:
                    continue
                for body in bodies:
                    if re.search(r"~\s*" + name + r"\s*\(", body) or self.has_members(body):
                        self.classes.add(name)
                        changed = True
                        break

    def functions(self, code):
        """Functions of one file that return an object with a destructor, and those that throw."""
        returns, found = scan_definitions(code)
        returning = set(STD_FUNCS) | {"widen", "narrow"}
        for name, rtype, ref in returns:
            if not ref and destructor_types(rtype, self.classes):
                returning.add(name)
        bodies = {}
        for name, body in found:
            bodies.setdefault(name, []).append(body)
        throwing = {"throwSx"}
        direct = re.compile(r"\bthrow\b|(?<![\w.>])(?:pdfcore::)?(?:fail|failErrno|fzCall|guarded)\s*\(")
        for name, bs in bodies.items():
            if any(direct.search(strip_guarded(b)) for b in bs):
                throwing.add(name)
        changed = True
        while changed:
            changed = False
            for name, bs in bodies.items():
                if name not in throwing and any(self.calls(strip_guarded(b), throwing) for b in bs):
                    throwing.add(name)
                    changed = True
        throwing.discard("main")
        return returning, throwing

    def has_members(self, body):
        # Member declarations only: drop the bodies of member functions.
        flat = re.sub(r"\{[^{}]*\}", ";", body)
        while re.search(r"\{[^{}]*\}", flat):
            flat = re.sub(r"\{[^{}]*\}", ";", flat)
        for stmt in flat.split(";"):
            if "(" in stmt or re.search(r"\b(using|typedef|static)\b", stmt):
                continue
            if destructor_types(stmt, self.classes):
                return True
        return False

    @staticmethod
    def calls(body, names):
        for m in re.finditer(r"(?<![\w.>])(\w+)\s*\(", body):
            if m.group(1) in names:
                return m.group(1)
        return None


def strip_guarded(body):
    """A try { } catch (...) { } swallows what its try throws: drop such blocks."""
    out = body
    for m in list(re.finditer(r"\btry\s*\{", body))[::-1]:
        e = match_close(body, m.end() - 1)
        if e and re.match(r"\s*catch\s*\(\s*\.\.\.\s*\)", body[e:]):
            out = out[:m.start()] + " " * (e - m.start()) + out[e:]
    return out


def regions(code):
    """(kind, start, end) of each fzCall lambda body and fz_try block."""
    found = []
    for m in re.finditer(r"\bfzCall\s*\(\s*\[", code):
        cap = match_close(code, m.end() - 1)
        if cap is None:
            continue
        p = re.match(r"\s*\(", code[cap:])
        if not p:
            continue
        params = match_close(code, cap + p.end() - 1)
        b = re.match(r"[^{;]*\{", code[params:])
        if params is None or not b:
            continue
        start = params + b.end() - 1
        end = match_close(code, start)
        if end:
            found.append(("fzCall", start, end))
    for m in re.finditer(r"\bfz_try\s*\(\s*\w+\s*\)", code):
        b = re.match(r"\s*\{", code[m.end():])
        if b:
            start = m.end() + b.end() - 1
            end = match_close(code, start)
        else:
            start = m.end()
            semi = code.find(";", start)
            end = None if semi < 0 else semi + 1
        if end:
            found.append(("fz_try", start, end))
    return found


def lambda_spans(code, start, end):
    """Spans of the lambda bodies nested in code[start:end] (their return leaves only the lambda)."""
    spans = []
    for m in re.finditer(r"\[[^\[\]]*\]\s*\([^()]*\)[^{;]*?\{", code[start:end]):
        s = start + m.end() - 1
        e = match_close(code, s)
        if e:
            spans.append((s, e))
    return spans


def outer_locals(code, region_start):
    """Names of objects with a destructor declared before the region in the same function."""
    return code[max(0, region_start - 6000):region_start]


def check_text(path, text, model, strict=False):
    code = blank(text)
    line_of = lambda pos: code.count("\n", 0, pos) + 1
    findings = set()
    returning, throwing = model.functions(code)

    def add(pos, message, always=True):
        if always or strict:
            findings.add((line_of(pos), message))

    for kind, start, end in regions(code):
        body = code[start:end]
        for pos, shown in destructor_types(body, model.classes):
            add(start + pos, "%s object inside %s" % (shown, kind))
        for m in re.finditer(r"\bthrow\b", body):
            add(start + m.start(), "throw inside %s" % kind)
        for m in re.finditer(r"(?<![\w.>])(?:pdfcore::)?(fail|failErrno|fzCall|guarded)\s*\(", body):
            add(start + m.start(), "%s() throws inside %s" % (m.group(1), kind))
        for m in re.finditer(r"\bnew\b", body):
            add(start + m.start(), "new may throw inside %s" % kind)
        for m in re.finditer(r"(?:\.|->)\s*(\w+)\s*\(", body):
            if m.group(1) in GROWING:
                add(start + m.start(), "%s() may throw inside %s" % (m.group(1), kind), False)
        local = set(re.findall(r"\b(\w+)\s*=\s*\[", body))
        for m in re.finditer(r"\bauto\s*&{0,2}\s*\w+\s*[=({]\s*(?:std::)?(\w+)\s*\(", body):
            if m.group(1) in returning and m.group(1) not in local:
                add(start + m.start(), "object from %s() inside %s" % (m.group(1), kind))
        for m in re.finditer(r"(?<![\w.>])(?:std::)?(\w+)\s*\(", body):
            name = m.group(1)
            if name in local:
                continue
            if name in returning:
                add(start + m.start(), "%s() returns an object with a destructor inside %s" % (name, kind), False)
            elif name in throwing:
                add(start + m.start(), "%s() may throw inside %s" % (name, kind))
        # Objects with a destructor declared before the region and changed inside it.
        before = outer_locals(code, start)
        names = set()
        for pos, shown in destructor_types(before, model.classes):
            d = re.match(r"(?:\s*<[^;{}()]*>)?\s+(\w+)\s*[;=({\[]", before[pos + len(shown.split("::")[-1]) + (5 if shown.startswith("std::") else 0):])
            if d:
                names.add(d.group(1))
        for name in names:
            for m in re.finditer(r"(?<![\w.>])" + name + r"\s*(\+=|=(?!=)|\+(?!\+))", body):
                add(start + m.start(), "%s changed inside %s (may allocate)" % (name, kind), False)
        if kind == "fz_try":
            nested = lambda_spans(code, start, end)
            for m in re.finditer(r"\breturn\b", body):
                p = start + m.start()
                if not any(s <= p < e for s, e in nested):
                    add(p, "return out of fz_try")
    if strict:
        # MuPDF-level helpers (they take the context, so they run inside a try) holding such objects.
        for m in FUNC_RE.finditer(code):
            close = match_close(code, m.end() - 1)
            if close is None or not re.search(r"\bfz_context\s*\*", code[m.end():close]):
                continue
            tail = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?\{", code[close:])
            if not tail:
                continue
            b = close + tail.end() - 1
            e = match_close(code, b)
            for pos, shown in destructor_types(code[b:e] if e else "", model.classes):
                add(b + pos, "%s object in %s(), which takes the MuPDF context" % (shown, m.group(2)))
    return ["%s:%d: %s" % (path, line, message) for line, message in sorted(findings)]


def sources(dirs):
    for d in dirs:
        for root, _, files in os.walk(d):
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    yield os.path.join(root, f)


def check_tree(dirs, strict=False):
    texts = {}
    for p in sources(dirs):
        with open(p, encoding="utf-8") as fh:
            texts[p] = fh.read()
    model = Model([blank(t) for t in texts.values()])
    out = []
    for p, t in texts.items():
        out += check_text(p, t, model, strict)
    return out


SELF_TEST = [
    # (what, source, expected messages in order; empty when clean)
    ("plain MuPDF calls", """
void f(pdf_obj* o) { int n = 0; fzCall([&](fz_context* c) { n = pdf_array_len(c, o); if (n < 0) return; }); }
""", []),
    ("string in lambda", """
void f() { fzCall([&](fz_context* c) {
    std::string s = "x";
}); }
""", ["std::string object inside fzCall"]),
    ("references and pointers are fine", """
void f(const std::string& t) { fzCall([&](fz_context* c) { const std::string& r = t; QString* p = nullptr; use(r.c_str(), p); }); }
""", []),
    ("vector of doubles", """
void f() { fzCall([&](fz_context* c) { std::vector<double> v; }); }
""", ["std::vector object inside fzCall"]),
    ("array of plain values is fine, of strings is not", """
void f() { fzCall([&](fz_context* c) { std::array<float, 4> a{}; std::array<std::string, 2> b; }); }
""", ["std::array object inside fzCall"]),
    ("throw and fail", """
void f() { fzCall([&](fz_context* c) {
    if (x) throw 1;
    fail(SX::SxErrorLibrary, "no");
}); }
""", ["throw inside fzCall", "fail() throws inside fzCall"]),
    ("nested fzCall", """
void f() { fzCall([&](fz_context* c) { fzCall([&](fz_context* d) { g(d); }); }); }
""", ["fzCall() throws inside fzCall"]),
    ("growing a container captured by reference", """
void f() { std::vector<int> v; fzCall([&](fz_context* c) { v.push_back(pdf_to_int(c, o)); }); }
""", ["push_back() may throw inside fzCall"]),
    ("writing a slot of a sized vector is fine", """
void f() { std::vector<int> v(3); fzCall([&](fz_context* c) { v[1] = pdf_to_int(c, o); }); }
""", []),
    ("appending to an outer string", """
void f() { std::string s; fzCall([&](fz_context* c) {
    s += "x";
}); }
""", ["s changed inside fzCall (may allocate)"]),
    ("temporary from a helper returning a string", """
std::string name(int k) { return "a"; }
void f() { fzCall([&](fz_context* c) { puts(name(1).c_str()); }); }
""", ["name() returns an object with a destructor inside fzCall"]),
    ("helper that throws", """
int check(int k) { if (k) fail(1, "bad"); return k; }
void f() { fzCall([&](fz_context* c) { check(2); }); }
""", ["check() may throw inside fzCall"]),
    ("helper whose throw is caught inside is fine", """
int quiet(int k) { try { g(k); fail(1, "x"); } catch (...) { } return k; }
void f() { fzCall([&](fz_context* c) { quiet(2); }); }
""", []),
    ("object kept from a helper returning a string", """
std::string name(int k) { return "a"; }
void f() { fzCall([&](fz_context* c) {
    const auto n = name(1);
}); }
""", ["name() returns an object with a destructor inside fzCall", "object from name() inside fzCall"]),
    ("own class with a destructor", """
struct Holder { ~Holder() { release(); } };
struct Outer { Holder h; };
void f() { fzCall([&](fz_context* c) { Outer o; }); }
""", ["Outer object inside fzCall"]),
    ("return out of fz_try, but not out of a lambda in it", """
void f(fz_context* c) {
    fz_try(c) {
        auto g = [&]() { return 1; };
        if (g()) return;
    }
    fz_catch(c) { }
}
""", ["return out of fz_try"]),
    ("words in comments and strings do not count", """
void f() { fzCall([&](fz_context* c) { /* std::string s; throw */ puts("throw new std::string"); }); }
""", []),
    ("single-statement fz_try", """
void f(fz_context* c) { fz_try(c) v.push_back(1); fz_catch(c) { } }
""", ["push_back() may throw inside fz_try"]),
]


def self_test():
    bad = 0
    for what, source, expected in SELF_TEST:
        model = Model([blank(source)])
        got = [line.split(": ", 1)[1] for line in check_text("t.cpp", source, model, True)]
        if got != expected:
            bad += 1
            print("self-test '%s': expected %s, got %s" % (what, expected, got))
    print("%d passed, %d failed" % (len(SELF_TEST) - bad, bad))
    return bad == 0


def main(argv):
    args = argv[1:]
    if "--self-test" in args:
        if not self_test():
            return 1
        args = [a for a in args if a != "--self-test"]
        if not args:
            return 0
    strict = "--strict" in args
    args = [a for a in args if a != "--strict"]
    here = os.path.dirname(os.path.abspath(__file__))
    dirs = args or [os.path.join(here, "..", "engine", "src")]
    findings = check_tree(dirs, strict)
    for f in findings:
        print(os.path.relpath(f.split(":", 1)[0]) + ":" + f.split(":", 1)[1])
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
