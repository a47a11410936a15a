"""Time per call of safe_eval next to a pure-Python rewrite of the same shape.

Usage: python3 bench/safe_eval.py [limit]
Takes the expressions of the expression statements, assignments and return
statements of /usr/lib/python3.11 (source text as written, up to `limit`,
default 20000), keeps those both rewrites accept, and times one call per
expression for each, best of five rounds: safe_eval from build/dev (or the
module already importable), and the rewrite of tests/python/safe_eval_reference.py
(`ast.parse` + an `ast.NodeTransformer` that makes the same sandbox calls +
`ast.unparse`).
"""

import pathlib
import sys

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
LIBRARY = pathlib.Path("/usr/lib/python3.11")
ROUNDS = 5

sys.path[:0] = [str(ROOT_DIR / "build/dev/stage"), str(ROOT_DIR / "tests/python")]
from safe_eval_reference import Refused, library_expressions, python_safe_eval  # noqa: E402
from timing import best_seconds  # noqa: E402
from tolvo_core import _tolvo_core as native  # noqa: E402

safe_eval = native.safe_eval.safe_eval


def accepted_by_both(expressions):
    kept = []
    for source in expressions:
        try:
            safe_eval(source)
            python_safe_eval(source)
        except (SyntaxError, Refused, RecursionError):
            continue
        kept.append(source)
    return kept


def main():
    limit = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    expressions = accepted_by_both(library_expressions(LIBRARY, limit))
    total = sum(len(source.encode()) for source in expressions)
    ours = best_seconds(safe_eval, expressions, ROUNDS)
    theirs = best_seconds(python_safe_eval, expressions, ROUNDS)
    count = len(expressions)
    print(f"expressions      {count} ({total / count:.0f} bytes on average)")
    print(f"safe_eval        {ours / count * 1e6:8.2f} us per call")
    print(f"ast rewrite      {theirs / count * 1e6:8.2f} us per call")
    print(f"ratio            {theirs / ours:8.1f}x")


if __name__ == "__main__":
    main()
