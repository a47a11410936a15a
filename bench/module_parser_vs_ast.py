"""Parsing whole library modules with our parser next to CPython's.

Usage: python3 bench/module_parser_vs_ast.py [ROOT]
       (default /usr/lib/python3.11)

Takes every .py file below ROOT that CPython parses, and times in the same
run
  - CPython: compile(source, path, "exec", ast.PyCF_ONLY_AST) of each file
    (best of 5 runs), and
  - BM_ParseModules (bench/vesk_python_parser/parser_bench.cpp) from
    build/dev (or the binary named by VESK_PARSER_BENCH): a full module
    parse of each file with tokens and errors, in process (median of 5 runs),
then prints the throughput of both, their ratio, and the peak memory of
ours: how far parsing every file once, one file's tokens and tree held at a
time, raises the benchmark process's resident size (sources loaded before).
"""

import ast
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from parser_vs_ast import benchmark_run  # noqa: E402
from tokenize_oracle import python_files  # noqa: E402


def library(root):
    files = []
    for path in python_files(root):
        try:
            with open(path, 'rb') as f:
                source = f.read().decode('utf-8')
            compile(source, path, 'exec', ast.PyCF_ONLY_AST)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        files.append((path, source))
    return files


def cpython_seconds(files):
    best = float('inf')
    for _ in range(5):
        start = time.perf_counter()
        for path, source in files:
            compile(source, path, 'exec', ast.PyCF_ONLY_AST)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files = library(root)
    size = sum(len(s.encode('utf-8')) for _, s in files)
    largest = max(len(s.encode('utf-8')) for _, s in files)
    ours = benchmark_run('BM_ParseModules', 'VESK_PARSER_BENCH_FILES', ''.join(p + '\n' for p, _ in files))
    theirs = cpython_seconds(files)
    print(f'{len(files)} files, {size / 1e6:.2f} MB')
    print(f'parser:    {size / ours["seconds"] / 1e6:8.1f} MB/s')
    print(f'CPython:   {size / theirs / 1e6:8.1f} MB/s')
    print(f'ratio:     {theirs / ours["seconds"]:8.1f}x')
    print(f'memory:    {ours["parse_peak_mb"]:8.1f} MB peak for parsing, file by file '
          f'(largest file {largest / 1e6:.2f} MB)')

if __name__ == '__main__':
    main()
