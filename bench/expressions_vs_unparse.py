"""Formatting single expressions next to CPython's ast.unparse.

Usage: python3 bench/expressions_vs_unparse.py [ROOT...]   (default /usr/lib/python3.11)
Takes the expression segments of the formatter's oracle (every distinct
`ast.expr` source segment of at most 400 bytes that parses in eval mode, from
the .py files below ROOT) and times, in the same run, CPython's
`ast.unparse(ast.parse(s, mode="eval"))` over them and BM_FormatExpressions
(bench/vesk_python_formatter/expressions_bench.cpp, from build/dev or the
binary named by VESK_PYTHON_FORMATTER_BENCH): parse, comments map, format and
print of the same segments (and, for the share it takes, the parse alone,
BM_ParseExpressions). Both sides are timed in CPU time of their
process (the machine is shared; wall-clock figures follow). Then the time per
member of fluent call chains of 1,000 to 8,000 members (BM_CallChain), the
time per operand of operator chains (1+1+…) of 10,000 to 80,000 operands
(BM_OperatorChain) with the ratio of the time per operand at 80,000 to that
at 10,000 (the goal: at most 2), and the time per element of list displays
of 10,000 to 80,000 elements (BM_ListLiteral) next to ast.unparse of the same
lists, with the same ratio.
"""

import ast
import json
import os
import pathlib
import subprocess
import sys
import time

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT_DIR / 'tests/formatter'))
from oracle import expression_segments, python_files  # noqa: E402
sys.path.insert(0, str(ROOT_DIR / 'bench'))
from timing import best_cpu_and_wall_seconds, nul_separated_file  # noqa: E402


def run_bench(binary, name, env):
    out = subprocess.run([str(binary), '--benchmark_filter=' + name, '--benchmark_format=json'],
                         env={**os.environ, **env}, check=True, capture_output=True, text=True)
    return json.loads(out.stdout)['benchmarks']


def main():
    roots = sys.argv[1:] or ['/usr/lib/python3.11']
    seen = set()
    texts = []
    for path in python_files(roots):
        if not path.endswith('.py'):
            continue
        _, segments = expression_segments(path)
        for segment in segments or ():
            if segment not in seen:
                seen.add(segment)
                texts.append(segment)
    best, best_wall = best_cpu_and_wall_seconds(lambda text: ast.unparse(ast.parse(text, mode='eval')), texts, 3)
    binary = os.environ.get('VESK_PYTHON_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_formatter/vesk_python_formatter_bench')
    listing = nul_separated_file(texts)
    try:
        ours = run_bench(binary, 'BM_FormatExpressions$', {'VESK_EXPRESSION_SEGMENTS': listing})[0]
        parse = run_bench(binary, 'BM_ParseExpressions$', {'VESK_EXPRESSION_SEGMENTS': listing})[0]
    finally:
        os.unlink(listing)
    chains = run_bench(binary, 'BM_CallChain', {})
    operator_chains = run_bench(binary, 'BM_OperatorChain', {})
    lists = run_bench(binary, 'BM_ListLiteral', {})
    ours_s = ours['cpu_time'] / 1e3
    ours_wall = ours['real_time'] / 1e3
    size = sum(len(t.encode('utf-8')) for t in texts)
    print(f'{len(texts)} expressions, {size / 1e6:.2f} MB, {int(ours["failed"])} not formatted')
    print(f'format (ours):        {ours_s * 1e3:8.1f} ms  ({ours_s / len(texts) * 1e6:6.2f} us per expression)')
    print(f'  of which parsing:   {parse["cpu_time"]:8.1f} ms')
    print(f'ast.unparse (peer):   {best * 1e3:8.1f} ms  ({best / len(texts) * 1e6:6.2f} us per expression)')
    print(f'speed-up:             {best / ours_s:8.1f}x  (wall clock: {ours_wall * 1e3:.1f} ms against '
          f'{best_wall * 1e3:.1f} ms, {best_wall / ours_wall:.1f}x)')
    for run in chains:
        print(f'{run["name"]}: {run["cpu_time"] / run["per_member_count"]:8.1f} ns CPU per member '
              f'({run["per_member"] * 1e9:.1f} ns wall)')
    operator_cost = {}
    for run in operator_chains:
        n = int(run['per_operand_count'] * 1000 + 0.5)
        operator_cost[n] = run['cpu_time'] / run['per_operand_count']
        print(f'{run["name"]}: {operator_cost[n]:8.1f} ns CPU per operand '
              f'({run["per_operand"] * 1e9:.1f} ns wall)')
    if 10000 in operator_cost and 80000 in operator_cost:
        print(f'time per operand at 80,000 / at 10,000: {operator_cost[80000] / operator_cost[10000]:.2f} '
              '(goal: at most 2)')
    units = ['item', '(a, b)', 'f(x)', '{k: v}', '-n']
    per_element = {}
    for run in lists:
        n = int(run['per_element_count'] * 1000 + 0.5)
        text = '[' + ''.join(units[i % len(units)] + ', ' for i in range(n)) + ']'
        peer = float('inf')
        for _ in range(3):
            start = time.process_time()
            ast.unparse(ast.parse(text, mode='eval'))
            peer = min(peer, time.process_time() - start)
        per_element[n] = run['cpu_time'] / run['per_element_count']
        print(f'{run["name"]}: {per_element[n]:8.1f} ns CPU per element; ast.unparse {peer / n * 1e9:8.1f} ns '
              f'({peer / n * 1e9 / per_element[n]:.1f}x)')
    if 10000 in per_element and 80000 in per_element:
        print(f'time per element at 80,000 / at 10,000: {per_element[80000] / per_element[10000]:.2f} (goal: at most 2)')


if __name__ == '__main__':
    main()
