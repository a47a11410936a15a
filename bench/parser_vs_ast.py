"""Parsing real expressions with our parser next to CPython's ast.parse.

Usage: python3 bench/parser_vs_ast.py [ROOT [COUNT]]
       (defaults /usr/lib/python3.11 and 50000)

Cuts every expression out of the .py files below ROOT (the source segment of
each expression node that CPython's eval mode accepts on its own), keeps COUNT
of them spread evenly, and times in the same run
  - CPython: ast.parse(e, mode="eval") for each (best of 5 runs), and
  - BM_ParseExpressions (bench/vesk_python_parser/parser_bench.cpp) from
    build/dev (or the binary named by VESK_PARSER_BENCH): our
    parse_python_expression for each (median of 5 runs),
then prints the time per expression of both and their ratio.
"""

import ast
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT_DIR / 'tests/cpp/vesk_python_parser'))
import expression_oracle  # noqa: E402


def expressions(root, count):
    every = []
    for path in expression_oracle.python_files(root):
        every.extend(expression_oracle.segments_of(path))
    step = max(1, len(every) // count)
    return every[::step][:count]


def cpython_seconds(exprs):
    best = float('inf')
    for _ in range(5):
        start = time.perf_counter()
        for e in exprs:
            ast.parse(e, mode='eval')
        best = min(best, time.perf_counter() - start)
    return best


def benchmark_run(name, list_variable, list_text, binary=None):
    """The median run (time in seconds under 'seconds', and the counters) of
    the Google Benchmark `name` from `binary` (default: the parser's in
    build/dev, or the binary named by VESK_PARSER_BENCH), run with
    `list_text` written to a file named by the environment variable
    `list_variable`. Stops when the benchmark reports failed inputs."""
    binary = binary or os.environ.get('VESK_PARSER_BENCH',
                                      ROOT_DIR / 'build/dev/bench/vesk_python_parser/vesk_python_parser_bench')
    with tempfile.NamedTemporaryFile('w', encoding='utf-8', suffix='.txt') as f:
        f.write(list_text)
        f.flush()
        out = subprocess.run([str(binary), f'--benchmark_filter={name}', '--benchmark_format=json',
                              '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true'],
                             env={**os.environ, list_variable: f.name},
                             check=True, capture_output=True, text=True)
    runs = json.loads(out.stdout)['benchmarks']
    run = next(r for r in runs if r.get('aggregate_name') == 'median')
    if run.get('failed', 0):
        raise SystemExit(f'{name}: {int(run["failed"])} inputs failed to parse')
    scale = {'ns': 1e-9, 'us': 1e-6, 'ms': 1e-3, 's': 1.0}[run['time_unit']]
    return {**run, 'seconds': run['real_time'] * scale}


def benchmark_seconds(name, list_variable, list_text):
    """The median time in seconds of `benchmark_run`."""
    return benchmark_run(name, list_variable, list_text)['seconds']


def parser_seconds(exprs):
    text = ''.join(e.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r') + '\n' for e in exprs)
    return benchmark_seconds('BM_ParseExpressions', 'VESK_PARSER_BENCH_EXPRESSIONS', text)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    exprs = expressions(root, count)
    size = sum(len(e.encode('utf-8')) for e in exprs)
    ours = parser_seconds(exprs)
    theirs = cpython_seconds(exprs)
    n = len(exprs)
    print(f'{n} expressions, {size / 1e6:.2f} MB, {size / n:.0f} bytes each on average')
    print(f'parser:    {ours / n * 1e9:8.0f} ns per expression')
    print(f'ast.parse: {theirs / n * 1e9:8.0f} ns per expression')
    print(f'ratio:     {theirs / ours:8.1f}x')


if __name__ == '__main__':
    main()
