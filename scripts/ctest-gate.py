#!/usr/bin/env python3
"""Runs CTest in a build folder and answers whether the tree passed.

A test that fails fails the run. The one exception is the quarantine list (tests/quarantine.txt):
a listed test that failed, and did not crash, runs once more and counts by that second result. A
test that crashed (ended by a signal, or printed a crash or sanitizer report) fails the run in any
pass, listed or not. With --sanitizer-logs, any report the sanitizers wrote into that folder (also
from child processes, whose output the test may not show) fails the run too.

A skip passes for QtTest and CTest alike, so that a machine without a tool would pass by skipping
every check that needs it. With --skips (tests/skips.txt), a skip the list does not allow (by test
and reason) is told; under CI (the environment variable CI set) it fails the test and the run.

Usage: ctest-gate.py --build DIR [--quarantine FILE] [--skips FILE] [--sanitizer-logs DIR] [--name NAME]
                     [--tally FILE] -- [ctest args]
Exit code 0 when every test passed."""

import argparse
import fnmatch
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# "3/9 Test #3: name ....***Exception: SegFault  0.01 sec", "... Subprocess aborted***Exception:   0.02 sec"
STATUS = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+[\d.]+ sec\s*$")

# What a crash or a sanitizer leaves in a test's output, also when a wrapper (xvfb-run, a driver
# script) turned the signal into a plain exit code.
CRASH_MARKERS = (
    re.compile(r"Received signal \d+"),                          # QtTest's crash handler
    re.compile(r"Segmentation fault|Aborted \(core dumped\)|Bus error"),
    re.compile(r"ended by signal \d+"),                          # tests/acceptance/with-wm.sh
    re.compile(r"the program ended \(exit code -\d+\)"),         # an acceptance row's program
)
SANITIZER_MARKERS = (
    re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer)"),
    re.compile(r"LeakSanitizer has encountered a fatal error|Tracer caught signal \d+"),
    re.compile(r"runtime error: "),                              # UndefinedBehaviorSanitizer
)


# What a skip prints: QtTest's "SKIP   : TestClass::function(row) reason" (a whole test skipped in
# initTestCase names that), and Python's unittest "name (module.Class) ... skipped 'reason'".
SKIP_MARKERS = (
    re.compile(r"^SKIP\s*:\s*(?P<where>\S+?\(.*?\))\s+(?P<reason>.*?)\s*$", re.M),
    re.compile(r"^(?P<where>\S.*?) \.\.\. skipped '(?P<reason>.*)'\s*$", re.M),
)


def read_skips(path):
    """Allowed skips: 'TESTS | REASON | WHY' per line, TESTS shell patterns separated by spaces, REASON
    a shell pattern matched against the end of the skip's message, WHY required; '#' at a line's
    start is a comment."""
    allowed = []
    if not path:
        return allowed
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            if len(fields) != 3 or not all(fields):
                sys.exit("%s:%d: an allowed skip is 'TEST | REASON | WHY', all three given" % (path, number))
            allowed.append((fields[0].split(), fields[1], fields[2]))
    return allowed


def skips_in(output):
    """(where, reason) of every skip the output shows."""
    found = []
    for marker in SKIP_MARKERS:
        found.extend((m.group("where"), m.group("reason")) for m in marker.finditer(output))
    return found


def skip_allowed(allowed, test, reason):
    return any(any(fnmatch.fnmatchcase(test, name) for name in names) and fnmatch.fnmatchcase(reason, "*" + pattern)
               for names, pattern, _ in allowed)


def read_quarantine(path):
    """Names of quarantined tests: 'NAME: reason' per line, '#' starts a comment."""
    names = {}
    if not path or not os.path.exists(path):
        return names
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, reason = line.partition(":")
            if not reason.strip():
                sys.exit("%s:%d: a quarantined test needs its reason ('NAME: reason')" % (path, number))
            names[name.strip()] = reason.strip()
    return names


def run_ctest(build, args, junit):
    """Runs ctest, echoing its output; answers {test: status text} for the tests it ran."""
    if os.path.exists(junit):
        os.remove(junit)
    command = ["ctest", "--output-on-failure", "--output-junit", junit, "--test-output-size-failed", "1000000",
               "--test-output-size-passed", "1000000"] + args
    proc = subprocess.Popen(command, cwd=build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", bufsize=1)
    statuses = {}
    for line in proc.stdout:
        sys.stdout.write(line)
        match = STATUS.match(line)
        if match:
            statuses[match.group(1)] = match.group(2).replace("***", " ").strip()
    proc.wait()
    return statuses, outputs(os.path.join(build, junit))


def outputs(junit):
    try:
        root = ET.parse(junit).getroot()
    except (OSError, ET.ParseError):
        return {}
    return {case.get("name"): (case.findtext("system-out") or "") for case in root.iter("testcase")}


def crash_of(status, output, markers=CRASH_MARKERS + SANITIZER_MARKERS):
    if "Exception" in status:
        return status
    for marker in markers:
        found = marker.search(output)
        if found:
            return found.group(0)
    return None


def sanitizer_reports(folder):
    """The report files in folder; LeakSanitizer also writes one that only lists the suppressions used."""
    if not folder or not os.path.isdir(folder):
        return []
    reports = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), errors="replace") as f:
            if any(marker.search(f.read()) for marker in SANITIZER_MARKERS):
                reports.append(os.path.join(folder, name))
    return reports


SELF_TEST_PROJECT = r"""
cmake_minimum_required(VERSION 3.16)
project(gate NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
add_test(NAME fails COMMAND sh -c "exit 3")
add_test(NAME crashes COMMAND sh -c "kill -SEGV $$")
add_test(NAME wrapped_crash COMMAND sh -c "sh -c 'kill -SEGV $$'; code=$?; echo ended by signal $((code - 128)); exit $code")
add_test(NAME passes_with_report COMMAND sh -c "echo 'a.cpp:3:5: runtime error: signed integer overflow'")
add_test(NAME passes_after_child_crash COMMAND sh -c "echo 'Segmentation fault'; exit 0")
add_test(NAME flaky COMMAND sh -c "if [ -e once ]; then exit 0; fi; touch once; exit 1")
add_test(NAME flaky_crash COMMAND sh -c "if [ -e twice ]; then exit 0; fi; touch twice; kill -ABRT $$")
add_test(NAME always_fails COMMAND sh -c "exit 1")
add_test(NAME child_report COMMAND sh -c "echo 'ERROR: LeakSanitizer: detected memory leaks' > $SANITIZER_LOGS/asan.child.1")
add_test(NAME suppressions_only COMMAND sh -c "echo 'Suppressions used:' > $SANITIZER_LOGS/asan.child.2")
add_test(NAME skips_listed COMMAND sh -c "echo 'SKIP   : TestA::child(one row) the child of a test'")
add_test(NAME skips_unlisted COMMAND sh -c "echo 'SKIP   : TestB::initTestCase() mutool is not installed'")
add_test(NAME skips_elsewhere COMMAND sh -c "echo 'SKIP   : TestC::child() the child of a test'")
add_test(NAME skips_in_python COMMAND printf "row (rows.Rows) ... skipped 'no printer'\\n")
add_test(NAME skips_ctest COMMAND sh -c "exit 77")
set_tests_properties(skips_ctest PROPERTIES SKIP_RETURN_CODE 77)
"""
SELF_TEST_SKIPS = """# test | reason | why
skips_other skips_listed | the child of a test | run by its parent
skips_ctest | skipped by ctest | the self-test's own
"""


def self_test():
    """The gate on a small project of each kind of result; answers the number of wrong verdicts."""
    unlisted = {"skips_unlisted", "skips_elsewhere", "skips_in_python"}
    expected = {
        ("", "1"): {"fails", "crashes", "wrapped_crash", "passes_with_report", "flaky", "flaky_crash", "always_fails"}
        | unlisted,
        ("flaky: fails on its first run\nflaky_crash: the same\nalways_fails: never passes\n", "1"):
            {"fails", "crashes", "wrapped_crash", "passes_with_report", "flaky_crash", "always_fails"} | unlisted,
        # Outside CI an unlisted skip is told, and passes.
        ("", ""): {"fails", "crashes", "wrapped_crash", "passes_with_report", "flaky", "flaky_crash", "always_fails"},
    }
    wrong = 0
    for (quarantine, ci), failures in expected.items():
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "CMakeLists.txt"), "w") as f:
                f.write(SELF_TEST_PROJECT)
            with open(os.path.join(folder, "quarantine.txt"), "w") as f:
                f.write(quarantine)
            with open(os.path.join(folder, "skips.txt"), "w") as f:
                f.write(SELF_TEST_SKIPS)
            build = os.path.join(folder, "build")
            logs = os.path.join(folder, "logs")
            os.mkdir(logs)
            subprocess.run(["cmake", "-S", folder, "-B", build], check=True, stdout=subprocess.DEVNULL)
            proc = subprocess.run([sys.executable, os.path.abspath(__file__), "--build", build, "--quarantine",
                                   os.path.join(folder, "quarantine.txt"), "--skips", os.path.join(folder, "skips.txt"),
                                   "--sanitizer-logs", logs, "--", "-j4"],
                                  capture_output=True, text=True, env=dict(os.environ, SANITIZER_LOGS=logs, CI=ci))
            found = set(re.findall(r"^gate:   FAILED (\S+)", proc.stdout, re.M))
            if "gate:   1 sanitizer report(s)" in proc.stdout:
                found.add("child_report")
            if found != failures | {"child_report"} or proc.returncode != 1:
                wrong += 1
                print("quarantine %r, CI %r: failed %s (exit %d), expected %s" % (quarantine, ci, sorted(found),
                                                                          proc.returncode,
                                                                          sorted(failures | {"child_report"})))
    print("self-test: %d passed, %d failed" % (len(expected) - wrong, wrong))
    return 1 if wrong else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--quarantine")
    parser.add_argument("--skips", help="the allowed skips (tests/skips.txt); any other fails the run under CI")
    parser.add_argument("--sanitizer-logs")
    parser.add_argument("--name", default="tests")
    parser.add_argument("--tally", help="a file the counts are added to, one 'passed failed' line per run")
    parser.add_argument("ctest_args", nargs="*")
    args = parser.parse_args()

    quarantine = read_quarantine(args.quarantine)
    allowed = read_skips(args.skips)
    strict = bool(os.environ.get("CI"))
    statuses, output = run_ctest(args.build, args.ctest_args, "gate-junit.xml")
    if not statuses:
        print("gate: %s: ctest ran no test" % args.name)
        return 1

    failed = {t: s for t, s in statuses.items() if s != "Passed" and not s.startswith(("Skipped", "Not Run (Disabled)"))}
    crashed = {t: c for t, c in ((t, crash_of(s, output.get(t, ""))) for t, s in failed.items()) if c}
    # A passing test can still have printed a sanitizer report (UBSan goes on after one by default);
    # a crash it printed may be one it caused on purpose in a child.
    for test, text in output.items():
        if test not in failed:
            report = crash_of("", text, SANITIZER_MARKERS)
            if report:
                failed[test] = crashed[test] = report

    # Skips, QtTest's and CTest's own, by the list: unlisted ones fail under CI.
    unlisted = {}
    for test, status in statuses.items():
        if test in failed:
            continue
        found = skips_in(output.get(test, ""))
        if status.startswith("Skipped"):
            found.append(("ctest", "skipped by ctest"))
        bad = ["%s: %s" % (where, reason) for where, reason in found if not skip_allowed(allowed, test, reason)]
        if bad:
            unlisted[test] = bad
    if unlisted:
        print("\ngate: skips %s does not allow%s:" % (args.skips or "(no list)", "" if strict else " (they fail under CI)"))
        for test in sorted(unlisted):
            for skip in unlisted[test]:
                print("gate:   %s: %s" % (test, skip))
        if strict:
            for test in unlisted:
                failed[test] = "skipped: %s" % unlisted[test][0]

    rerun = sorted(t for t in failed if t in quarantine and t not in crashed)
    if rerun:
        print("\ngate: quarantined tests failed, running them once more: %s" % ", ".join(rerun))
        again, again_output = run_ctest(args.build, ["-R", "^(%s)$" % "|".join(map(re.escape, rerun))],
                                        "gate-junit-rerun.xml")
        for test in rerun:
            status = again.get(test, "not run")
            report = crash_of(status, again_output.get(test, ""))
            if report:
                crashed[test] = report
            elif status == "Passed":
                print("gate: %s passed on its second run (quarantined: %s)" % (test, quarantine[test]))
                del failed[test]

    reports = sanitizer_reports(args.sanitizer_logs)
    for report in reports:
        print("\ngate: sanitizer report %s:" % report)
        with open(report, errors="replace") as f:
            sys.stdout.write(f.read()[-20000:])

    print("\ngate: %s" % args.name)
    for test in sorted(failed):
        how = ("crashed: %s" % crashed[test]) if test in crashed else failed[test]
        print("gate:   FAILED %s (%s)" % (test, how))
    if reports:
        print("gate:   %d sanitizer report(s) in %s" % (len(reports), args.sanitizer_logs))
    passed = len(statuses) - len(failed)
    print("%s: %d passed, %d failed" % (args.name, passed, len(failed)))
    if args.tally:
        with open(args.tally, "a") as f:
            f.write("%d %d\n" % (passed, len(failed) + (1 if reports and not failed else 0)))
    return 0 if not failed and not reports else 1


if __name__ == "__main__":
    sys.exit(main())
