"""The command line of the tree checkers: NAME [--self-test] [ARGUMENT].

With --self-test the checker's own cases run first, and then the check on ARGUMENT when one is
given. The check answers its exit code: 0 clean, 1 findings, 2 unusable input.
"""

import os
import sys


def run(argv, self_test, check, usage, argument_required):
    args = argv[1:]
    ok = True
    if args and args[0] == "--self-test":
        args = args[1:]
        ok = self_test()
        if not args:
            return 0 if ok else 1
    if len(args) > 1 or (args and args[0].startswith("-")) or (argument_required and not args):
        print("usage: %s" % usage, file=sys.stderr)
        return 2
    code = check(args[0] if args else None)
    return code if code else (0 if ok else 1)


def tree_check(check):
    """The check of a source tree (by default the tree these scripts lie in): prints file:line:
    message for each (file, line, message) that check finds, and answers 1 when there is one."""
    def run_on(tree):
        tree = os.path.abspath(tree or os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        findings = check(tree)
        for rel, number, message in findings:
            print("%s:%d: %s" % (os.path.join(tree, rel), number, message))
        return 1 if findings else 0
    return run_on
