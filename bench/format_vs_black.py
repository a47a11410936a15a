"""Whole-file formatting throughput next to Black's, in MB/s.

Usage: python3 bench/format_vs_black.py [ROOT]     (default /usr/lib/python3.11)
Takes every .py file below ROOT (symbolic links skipped) that CPython parses
and Black accepts, runs BM_FormatFiles (bench/vesk_python_formatter/
module_bench.cpp) from build/dev (or the binary named by VESK_FORMATTER_BENCH)
over them, and times `black.format_str` with `black.Mode(line_length=88)` in
this process over the same texts (best of two passes, the first being the
pass that checks which files Black accepts). Black is the benchmark's
peer only (requirements-test.txt). Then prints the time per argument of
BM_AssignmentCall (an assignment whose value is a call of 10,000 to 80,000
arguments) and of BM_ElifChain (an `if` with 10,000 to 80,000 `elif`
clauses), each with the ratio from 10,000 to 80,000 (goal: at most 2), and
the time per level of 25 to 200 nested `if` statements and nested calls
(BM_NestedIf, BM_NestedCall; goal: at most 2 from 25 to 200). Also prints
the p99 of the time per file for both, the throughput on the largest file
next to the whole run's (time proportional to size), and for _pydecimal.py,
fractions.py and doctest.py ours with the code examples of docstrings
formatted and without, next to Black's.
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
    """[(path, text)] of the files Black accepts, the seconds of that pass,
    and Black's time per file in it."""
    mode = black.Mode(line_length=88)
    out = []
    per_file = []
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
            per_file.append(elapsed)
            out.append((path, text))
    return out, seconds, per_file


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


def ours_mb_per_s(paths, per_file=None, docstring_code=False):
    """Our MB/s over `paths`; with a list `per_file`, it receives the time
    of each file; `docstring_code` formats docstrings' code examples."""
    binary = os.environ.get('VESK_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_formatter/vesk_python_formatter_bench')
    with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
        f.write('\n'.join(paths) + '\n')
        listing = f.name
    times = listing + '.times'
    env = {**os.environ, 'VESK_FORMAT_FILES': listing}
    if per_file is not None:
        env['VESK_FORMAT_TIMES'] = times
    if docstring_code:
        env['VESK_FORMAT_DOCSTRING_CODE'] = '1'
    try:
        out = subprocess.run([str(binary), '--benchmark_filter=BM_FormatFiles', '--benchmark_format=json',
                              '--benchmark_repetitions=3', '--benchmark_report_aggregates_only=true'],
                             env=env, check=True, capture_output=True, text=True)
        if per_file is not None:
            with open(times) as f:
                per_file.extend(float(line) for line in f)
    finally:
        os.unlink(listing)
        if os.path.exists(times):
            os.unlink(times)
    runs = [b for b in json.loads(out.stdout)['benchmarks'] if b.get('aggregate_name') == 'median']
    if runs[0].get('failed', 0):
        sys.exit('format_vs_black.py: %d files failed to format' % runs[0]['failed'])
    return runs[0]['bytes_per_second'] / 1e6


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]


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
    low, high = min(cost), max(cost)
    print(f'time per {unit} at {high:,} / at {low:,}: {cost[high] / cost[low]:.2f} (goal: at most 2)')


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files, first_pass, black_times = accepted_files(root)
    size = sum(len(t.encode('utf-8')) for _, t in files)
    our_times = []
    ours = ours_mb_per_s([p for p, _ in files], our_times)
    theirs = black_mb_per_s([t for _, t in files], first_pass)
    print(f'{len(files)} files, {size / 1e6:.1f} MB')
    print(f'ours:  {ours:8.2f} MB/s, p99 per file {p99(our_times) * 1e3:8.3f} ms')
    print(f'black: {theirs:8.2f} MB/s, p99 per file {p99(black_times) * 1e3:8.3f} ms')
    print(f'ratio: {ours / theirs:8.1f}x (goal: 100x)')
    largest, text = max(files, key=lambda f: len(f[1].encode('utf-8')))
    print(f'largest file {os.path.basename(largest)} ({len(text.encode("utf-8")) / 1e3:.0f} KB): '
          f'{ours_mb_per_s([largest]):.2f} MB/s (whole run {ours:.2f} MB/s)')
    for name in ('_pydecimal.py', 'fractions.py', 'doctest.py'):
        path = os.path.join(root, name)
        if os.path.exists(path):
            text = open(path, encoding='utf-8').read()
            plain, examples = ours_mb_per_s([path]), ours_mb_per_s([path], docstring_code=True)
            peer = black_mb_per_s([text], float('inf'))
            print(f'{name}: ours {plain:.2f} MB/s, with --docstring-code {examples:.2f} MB/s; black {peer:.2f} MB/s')
    print_scaling('x[i] = f(...)', 'argument', scaling_cost('BM_AssignmentCall', 'per_argument'))
    print_scaling('if/elif chain', 'clause', scaling_cost('BM_ElifChain', 'per_clause'))
    print_scaling('nested if', 'level', scaling_cost('BM_NestedIf', 'per_level'))
    print_scaling('nested call', 'level', scaling_cost('BM_NestedCall', 'per_level'))


if __name__ == '__main__':
    main()
