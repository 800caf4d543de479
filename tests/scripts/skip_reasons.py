#!/usr/bin/env python3
"""usage: skip_reasons.py BUILD JUNIT

Prints each skipped test in ctest's JUnit file JUNIT with the reason it
gives, one line a test:
  test-all: skipped in the BUILD build: NAME: REASON
GoogleTest prints the reason on the line after "...: Skipped". A script
that skips with exit status 77 gives it on a line "skip: REASON" (in any
letter case); without one, its last line of output is taken. ctest's own
log shows a skip by exit status as a pass, so the JUnit file is read.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

NO_REASON = "(the test gives no reason)"


def reason(case, skipped):
    lines = [line.rstrip() for line in (case.findtext("system-out") or "").splitlines()]
    if skipped.get("message", "").startswith("SKIP_RETURN_CODE"):
        given = [line for line in lines if re.match(r"skip:", line, re.IGNORECASE)]
        if given:
            return re.sub(r"^skip: *", "", given[-1], flags=re.IGNORECASE)
        shown = [line for line in lines if line]
        return shown[-1] if shown else ""
    for at, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped"):
            return lines[at + 1]
    return ""


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, junit = sys.argv[1], sys.argv[2]
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        skipped = case.find("skipped")
        if skipped is not None:
            print("test-all: skipped in the %s build: %s: %s"
                  % (build, case.get("name"), reason(case, skipped) or NO_REASON))


if __name__ == "__main__":
    main()
