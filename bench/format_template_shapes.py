"""format_template on runs of expression elements on one line: time per element and output size.

Each shape is made with n elements for n = 200, 400, 800 and 1,600:
  - "x+1 run": '{{x+1}}' * n, n elements written one after another;
  - "<p> run": '<p>' + ' '.join('{{ item%d.name|upper }}' % i for i in
    range(n)) + '</p>', a paragraph of filters as a page writes them.
For each it prints the best time of several format_template calls per
element and the output's bytes per input byte. A formatter that measures
each element from the room left on its line breaks every element of a long
line, each deeper than the one before: its output grows as n squared and its
time faster still.

    PYTHONPATH=build/dev/stage python3 bench/format_template_shapes.py [--check]

With --check the script exits non-zero when a shape's time per element at
1,600 elements is more than twice that at 200, or when an output has 3 bytes
or more per input byte.
"""

import gc
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds, report_failures, shape_arguments  # noqa: E402

try:
    from tolvo_core import template_formatter
except ImportError as error:
    raise SystemExit(f"cannot import tolvo_core ({error}); build it and run with PYTHONPATH=build/dev/stage")

COUNTS = (200, 400, 800, 1600)
MAX_TIME_GROWTH = 2.0
MAX_BYTES_PER_BYTE = 3.0


def plus_run(n):
    return "{{x+1}}" * n


def paragraph_run(n):
    return "<p>" + " ".join("{{ item%d.name|upper }}" % i for i in range(n)) + "</p>"


SHAPES = {"x+1 run": plus_run, "<p> run": paragraph_run}


def main():
    args = shape_arguments(__doc__, SHAPES, 5, "calls")

    failures = []
    print(f"{'shape':<10} {'n':>6} {'in bytes':>9} {'out bytes':>10} {'out/in':>7} {'ms':>9} {'us/element':>11}")
    for shape in args.shapes:
        per_element = {}
        for n in COUNTS:
            text = SHAPES[shape](n)
            output = template_formatter.format_template(text)
            size_in, size_out = len(text.encode()), len(output.encode())
            gc.collect()
            seconds = best_seconds(template_formatter.format_template, [text], args.rounds)
            per_element[n] = seconds / n
            ratio = size_out / size_in
            print(f"{shape:<10} {n:6} {size_in:9} {size_out:10} {ratio:7.2f} {seconds * 1e3:9.2f} "
                  f"{per_element[n] * 1e6:11.2f}")
            if ratio >= MAX_BYTES_PER_BYTE:
                failures.append(f"{shape}: {ratio:.1f} output bytes per input byte at {n} elements")
        growth = per_element[COUNTS[-1]] / per_element[COUNTS[0]]
        print(f"{shape:<10} time per element at {COUNTS[-1]} / at {COUNTS[0]}: {growth:.2f}x")
        if growth > MAX_TIME_GROWTH:
            failures.append(f"{shape}: time per element grows {growth:.1f}x from {COUNTS[0]} to {COUNTS[-1]} elements")

    report_failures(failures, args.check)


if __name__ == "__main__":
    main()
