"""The template formatter's Python expression provider next to CPython.

Usage: python3 bench/template_expression_provider.py [ROOT...]   (default /usr/lib/python3.11)
Takes the first 20,000 distinct expressions of the provider's library oracle
(the source text of every `ast.expr` node of at most 300 bytes that parses
alone in eval mode, from the .py files below ROOT) and times, in the same
run, CPython's `ast.unparse(ast.parse(s, mode="eval"))` over them and
BM_FormatPythonExpression (bench/tolvo_template_formatter/provider_bench.cpp,
from build/dev or the binary named by TOLVO_TEMPLATE_FORMATTER_BENCH): per
expression three parses, the comments map, format, print and the proof of
the result. Both sides are timed in CPU time of their process (the machine is
shared; wall-clock figures follow). The goal: the provider at least 3x faster
per expression.
"""

import ast
import itertools
import json
import os
import pathlib
import subprocess
import sys

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT_DIR / 'tests/cpp/tolvo_template_formatter'))
from provider_oracle import segment_lines  # noqa: E402
sys.path.insert(0, str(ROOT_DIR / 'bench'))
from timing import best_cpu_and_wall_seconds, nul_separated_file  # noqa: E402

COUNT = 20000


def main():
    roots = sys.argv[1:] or ['/usr/lib/python3.11']
    texts = [bytes.fromhex(line).decode('utf-8') for line in itertools.islice(segment_lines(1, *roots), COUNT)]
    best, best_wall = best_cpu_and_wall_seconds(lambda text: ast.unparse(ast.parse(text, mode='eval')), texts, 3)
    binary = os.environ.get('TOLVO_TEMPLATE_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/tolvo_template_formatter/tolvo_template_formatter_bench')
    listing = nul_separated_file(texts)
    try:
        out = subprocess.run([str(binary), '--benchmark_filter=BM_FormatPythonExpression$',
                              '--benchmark_format=json'],
                             env={**os.environ, 'VESK_EXPRESSION_SEGMENTS': listing},
                             check=True, capture_output=True, text=True)
    finally:
        os.unlink(listing)
    ours = json.loads(out.stdout)['benchmarks'][0]
    ours_s = ours['cpu_time'] / 1e3
    ours_wall = ours['real_time'] / 1e3
    size = sum(len(t.encode('utf-8')) for t in texts)
    print(f'{len(texts)} expressions, {size / 1e6:.2f} MB, {int(ours["failed"])} refused by the provider')
    print(f'provider (ours):                  {ours_s * 1e3:8.1f} ms  ({ours_s / len(texts) * 1e6:6.2f} us per expression)')
    print(f'ast.parse + ast.unparse (peer):   {best * 1e3:8.1f} ms  ({best / len(texts) * 1e6:6.2f} us per expression)')
    print(f'speed-up:                         {best / ours_s:8.1f}x  (goal: at least 3x; wall clock: '
          f'{ours_wall * 1e3:.1f} ms against {best_wall * 1e3:.1f} ms, {best_wall / ours_wall:.1f}x)')


if __name__ == '__main__':
    main()
