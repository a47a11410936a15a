"""parse_template on adversarial shapes: time per KB and peak memory per input byte.

Each shape is generated at about 10 KB, 100 KB and 1 MB, scaled so that what
is adversarial about it grows with the size (nesting depth, number of
attributes, number of siblings). Each (shape, size) runs in a subprocess of
its own, which measures the growth of its peak resident memory (VmHWM, reset
through /proc/self/clear_refs after the text is made) over one parse and then
the best time of several parses. A parse may fail with its own error (the
nested `<c-for>` loops reuse one variable name): the error is part of the
measure.

The second table walks a tree of nested `<div class="...">` elements 1,000
and 8,000 levels deep from Python, reading every attribute of every object
(bench/tree_walk.py): a linear walk grows 8x from one to the other.

    PYTHONPATH=build/dev/stage python3 bench/parse_template_shapes.py [--check]

With --check the script exits non-zero when, at 1 MB, a shape takes more than
100 bytes of peak memory per input byte, or more than twice its time per KB at
10 KB, or 100,000 attributes take 0.5 s or more; or when the 8,000-deep walk
takes more than 10 times the 1,000-deep one.
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from timing import report_failures, shape_arguments  # noqa: E402

SIZES = {"10KB": 10_000, "100KB": 100_000, "1MB": 1_000_000}
MAX_BYTES_PER_BYTE = 100
MAX_TIME_GROWTH = 2.0
MAX_ATTRS_SECONDS = 0.5
MAX_WALK_GROWTH = 10.0


def deep_div_exprs(size):
    """1,000 nested <div> around 20,000 `{{ x }}` at 151 KB, both scaled with the size."""
    depth, count = max(1, round(1000 * size / 151_000)), round(20_000 * size / 151_000)
    return "<div>" * depth + "{{ x }}" * count + "</div>" * depth


def nested_if_cond(size):
    n = size // 22
    return '<c-if cond="a">' * n + "</c-if>" * n


def nested_for(size):
    n = size // 29
    return '<c-for each="a in b">' * n + "</c-for>" * n


def nested_if(size):
    n = size // 13
    return "<c-if>" * n + "</c-if>" * n


def many_attributes(size):
    n = size // 11
    return "<div " + " ".join(f'a{i}="x"' for i in range(n)) + "></div>"


def sibling_exprs(size):
    return "{{ x }}" * (size // 7)


SHAPES = {
    "deep div around exprs": deep_div_exprs,
    "nested c-if cond": nested_if_cond,
    "nested c-for (error)": nested_for,
    "nested c-if": nested_if,
    "attributes on one tag": many_attributes,
    "sibling exprs": sibling_exprs,
}

CHILD = r"""
import json, sys, time
from tolvo_core import template_parser
shape, size, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
sys.path.insert(0, sys.argv[4])
import parse_template_shapes as shapes
text = shapes.SHAPES[shape](size)

def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1]) * 1024

def parse():
    try:
        return template_parser.parse_template(text), None
    except (SyntaxError, ValueError) as error:
        return None, str(error).splitlines()[-1]

with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS:")
tree, error = parse()
peak = status("VmHWM:") - before
del tree
best = float("inf")
for _ in range(rounds):
    start = time.perf_counter()
    tree, _ = parse()
    best = min(best, time.perf_counter() - start)
    del tree
print(json.dumps({"bytes": len(text.encode()), "peak": peak, "seconds": best, "error": error}))
"""

WALK_CHILD = r"""
import json, sys, time
from tolvo_core import template_parser
depth, rounds = int(sys.argv[1]), int(sys.argv[2])
sys.path.insert(0, sys.argv[3])
from tree_walk import make_walk
walk = make_walk(template_parser)
tree = template_parser.parse_template('<div class="level">' * depth + "x" + "</div>" * depth)
best, count = float("inf"), 0
for _ in range(rounds):
    start = time.perf_counter()
    count = walk(tree)
    best = min(best, time.perf_counter() - start)
print(json.dumps({"seconds": best, "values": count}))
"""


def run(script, *args):
    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run([sys.executable, "-c", script, *map(str, args), here], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{args}: the measuring process failed:\n{done.stderr}")
    return json.loads(done.stdout)


def main():
    args = shape_arguments(__doc__, SHAPES, 3, "parses")

    failures = []
    print(f"{'shape':<24} {'size':>6} {'bytes':>9} {'ms':>9} {'us/KB':>8} {'peak B/B':>9}  result")
    for shape in args.shapes:
        per_kb = {}
        for label, size in SIZES.items():
            r = run(CHILD, shape, size, args.rounds)
            per_kb[label] = r["seconds"] / (r["bytes"] / 1000)
            bytes_per_byte = r["peak"] / r["bytes"]
            print(f"{shape:<24} {label:>6} {r['bytes']:9} {r['seconds'] * 1e3:9.2f} {per_kb[label] * 1e6:8.2f} "
                  f"{bytes_per_byte:9.1f}  {r['error'] or 'parsed'}")
            if label == "1MB":
                if bytes_per_byte > MAX_BYTES_PER_BYTE:
                    failures.append(f"{shape}: {bytes_per_byte:.0f} bytes of peak memory per input byte at 1 MB")
                if shape == "attributes on one tag" and r["seconds"] >= MAX_ATTRS_SECONDS:
                    failures.append(f"{shape}: {r['seconds']:.2f} s at 1 MB")
        growth = per_kb["1MB"] / per_kb["10KB"]
        if growth > MAX_TIME_GROWTH:
            failures.append(f"{shape}: time per KB grows {growth:.1f}x from 10 KB to 1 MB")

    print(f"\n{'walk of nested <div>':<24} {'levels':>6} {'values':>9} {'ms':>9}")
    walks = {}
    for depth in (1000, 8000):
        r = run(WALK_CHILD, depth, args.rounds)
        walks[depth] = r["seconds"]
        print(f"{'':<24} {depth:6} {r['values']:9} {r['seconds'] * 1e3:9.2f}")
    growth = walks[8000] / walks[1000]
    print(f"{'':<24} 8,000 / 1,000 levels: {growth:.1f}x")
    if growth > MAX_WALK_GROWTH:
        failures.append(f"walk: 8,000 levels take {growth:.1f}x the time of 1,000")

    report_failures(failures, args.check)


if __name__ == "__main__":
    main()
