"""The line split of the oracles (source_lines.py): lines end only at
"\\r\\n", "\\r" or "\\n" and keep their ends.

Usage: source_lines_test.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from source_lines import split_lines  # noqa: E402

CASES = [
    ("", []),
    ("a", ["a"]),
    ("a\n", ["a\n"]),
    ("a\r\nb\rc\nd", ["a\r\n", "b\r", "c\n", "d"]),
    ("\n\n", ["\n", "\n"]),
    ("\r\r\n", ["\r", "\r\n"]),
    # Boundaries of str.splitlines that are characters of a Python line.
    ("a\x0cb\x0bc\x1cd\x1de\x1ef\x85g\u2028h\u2029i\n", ["a\x0cb\x0bc\x1cd\x1de\x1ef\x85g\u2028h\u2029i\n"]),
]


if __name__ == "__main__":
    wrong = [(text, expected, split_lines(text)) for text, expected in CASES if split_lines(text) != expected]
    for text, expected, found in wrong:
        print("split_lines(%r) is %r, not %r" % (text, found, expected))
    sys.exit(1 if wrong else 0)
