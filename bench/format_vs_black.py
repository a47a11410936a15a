"""Whole-file formatting throughput next to Black's, in MB/s.

Usage: python3 bench/format_vs_black.py [ROOT]     (default /usr/lib/python3.11)
Takes every .py file below ROOT (symbolic links skipped) that CPython parses
and Black accepts, runs BM_FormatFiles (bench/vesk_python_formatter/
module_bench.cpp) from build/dev (or the binary named by VESK_FORMATTER_BENCH)
over them, and times `black.format_str` with `black.Mode(line_length=88)` in
this process over the same texts (best of two passes, the first being the
pass that checks which files Black accepts). Black is the benchmark's
peer only (`pip install black`). Then prints the time per argument of
BM_AssignmentCall (an assignment whose value is a call of 10,000 to 80,000
arguments) and of BM_ElifChain (an `if` with 10,000 to 80,000 `elif`
clauses), each with the ratio from 10,000 to 80,000 (goal: at most 2).
"""

import ast
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import black

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent


def accepted_files(root):
    mode = black.Mode(line_length=88)
    out = []
    seconds = 0.0
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not name.endswith('.py') or os.path.islink(path):
                continue
            try:
                text = open(path, encoding='utf-8').read()
                ast.parse(text)
                start = time.perf_counter()
                black.format_str(text, mode=mode)
                elapsed = time.perf_counter() - start
            except Exception:  # noqa: BLE001 - any refusal drops the file
                continue
            seconds += elapsed
            out.append((path, text))
    return out, seconds


def black_mb_per_s(texts, first_pass):
    mode = black.Mode(line_length=88)
    size = sum(len(t.encode('utf-8')) for t in texts)
    best = first_pass
    for _ in range(1):
        start = time.perf_counter()
        for text in texts:
            black.format_str(text, mode=mode)
        best = min(best, time.perf_counter() - start)
    return size / best / 1e6


def ours_mb_per_s(paths):
    binary = os.environ.get('VESK_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_formatter/vesk_python_formatter_bench')
    with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
        f.write('\n'.join(paths) + '\n')
        listing = f.name
    try:
        out = subprocess.run([str(binary), '--benchmark_filter=BM_FormatFiles', '--benchmark_format=json',
                              '--benchmark_repetitions=3', '--benchmark_report_aggregates_only=true'],
                             env={**os.environ, 'VESK_FORMAT_FILES': listing}, check=True, capture_output=True,
                             text=True)
    finally:
        os.unlink(listing)
    runs = [b for b in json.loads(out.stdout)['benchmarks'] if b.get('aggregate_name') == 'median']
    if runs[0].get('failed', 0):
        sys.exit('format_vs_black.py: %d files failed to format' % runs[0]['failed'])
    return runs[0]['bytes_per_second'] / 1e6


def scaling_cost(name, counter):
    """Seconds per unit (`counter`) of the benchmark `name`, by unit count."""
    binary = os.environ.get('VESK_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_formatter/vesk_python_formatter_bench')
    out = subprocess.run([str(binary), '--benchmark_filter=%s/' % name, '--benchmark_format=json',
                          '--benchmark_repetitions=3', '--benchmark_report_aggregates_only=true'],
                         check=True, capture_output=True, text=True)
    runs = [b for b in json.loads(out.stdout)['benchmarks'] if b.get('aggregate_name') == 'median']
    return {int(b['run_name'].split('/')[1]): b[counter] for b in runs}


def print_scaling(label, unit, cost):
    for count, seconds in sorted(cost.items()):
        print(f'{label} with {count:>6,} {unit}s: {seconds * 1e9:7.1f} ns per {unit}')
    if 10000 in cost and 80000 in cost:
        print(f'time per {unit} at 80,000 / at 10,000: {cost[80000] / cost[10000]:.2f} (goal: at most 2)')


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files, first_pass = accepted_files(root)
    size = sum(len(t.encode('utf-8')) for _, t in files)
    ours = ours_mb_per_s([p for p, _ in files])
    theirs = black_mb_per_s([t for _, t in files], first_pass)
    print(f'{len(files)} files, {size / 1e6:.1f} MB')
    print(f'ours:  {ours:8.2f} MB/s')
    print(f'black: {theirs:8.2f} MB/s')
    print(f'ratio: {ours / theirs:8.1f}x (goal: 100x)')
    print_scaling('x[i] = f(...)', 'argument', scaling_cost('BM_AssignmentCall', 'per_argument'))
    print_scaling('if/elif chain', 'clause', scaling_cost('BM_ElifChain', 'per_clause'))


if __name__ == '__main__':
    main()
