#!/usr/bin/python3
"""Runs one row of the acceptance suite: run.py ROW --bin BUILD/bin --out FOLDER.
Exit code 0 when the row passed; otherwise the failed step is printed and its screenshots and the
program's log stay in the output folder."""

import argparse
import os
import shutil
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import rows  # noqa: E402
from user import User  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("row", nargs="?")
    parser.add_argument("--bin", required=False)
    parser.add_argument("--out", default="acceptance-out")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        print("\n".join(rows.ROWS))
        return 0
    missing = [t for t in ("Xvfb", "openbox", "xdotool", "xprop", "qpdf", "mutool", "pdftotext") if not shutil.which(t)]
    if missing:
        print("acceptance: missing tools: %s (scripts/install-deps.sh installs them)" % ", ".join(missing))
        return 1
    out = os.path.abspath(os.path.join(args.out, args.row))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    user = User(os.path.abspath(args.bin), out)
    try:
        rows.ROWS[args.row](user)
    except Exception as error:
        traceback.print_exc()
        print("FAILED %s at %s: %s\nscreenshots and logs: %s" % (args.row, user.current_step, error, out))
        return 1
    finally:
        user.close()
    print("PASSED %s" % args.row)
    if not os.environ.get("ACCEPTANCE_SHOTS"):
        shutil.rmtree(out, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
