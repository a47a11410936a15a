"""Parsing whole library modules with our parser next to CPython's ast.parse.

Usage: python3 bench/module_parser_vs_ast.py [ROOT]
       (default /usr/lib/python3.11)

Takes every .py file below ROOT that CPython parses, and times in the same
run
  - CPython: ast.parse(source) of each file (best of 5 runs), and
  - BM_ParseModules (bench/vesk_python_parser/parser_bench.cpp) from
    build/dev (or the binary named by VESK_PARSER_BENCH): a full module
    parse of each file with tokens and errors (median of 5 runs),
then prints the throughput of both and their ratio.
"""

import ast
import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from parser_vs_ast import benchmark_seconds  # noqa: E402
from tokenize_oracle import python_files  # noqa: E402


def library(root):
    files = []
    for path in python_files(root):
        try:
            with open(path, 'rb') as f:
                source = f.read().decode('utf-8')
            ast.parse(source)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        files.append((path, source))
    return files


def cpython_seconds(sources):
    best = float('inf')
    for _ in range(5):
        start = time.perf_counter()
        for source in sources:
            ast.parse(source)
        best = min(best, time.perf_counter() - start)
    return best


def parser_seconds(paths):
    return benchmark_seconds('BM_ParseModules', 'VESK_PARSER_BENCH_FILES', ''.join(p + '\n' for p in paths))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files = library(root)
    size = sum(len(s.encode('utf-8')) for _, s in files)
    ours = parser_seconds([p for p, _ in files])
    theirs = cpython_seconds([s for _, s in files])
    print(f'{len(files)} files, {size / 1e6:.2f} MB')
    print(f'parser:    {size / ours / 1e6:8.1f} MB/s')
    print(f'ast.parse: {size / theirs / 1e6:8.1f} MB/s')
    print(f'ratio:     {theirs / ours:8.1f}x')


if __name__ == '__main__':
    main()
