"""Printing speed of our source generator next to CPython's ast.unparse, in MB/s.

Usage: python3 bench/codegen_vs_unparse.py
Runs BM_GenerateMixedList (bench/vesk_python_codegen/generator_bench.cpp) from
build/dev (or the binary named by VESK_CODEGEN_BENCH) and ast.unparse over the
tree of the same list of 10000 calls.
"""

import ast
import json
import os
import pathlib
import subprocess
import time

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
ITEM = 'f(x.attr, "it\'s \\u00e9\\n", 1.5e-05, a + b * (c - d), f\'v={v!r:>10}\')'


def unparse_mb_per_s():
    tree = ast.parse('[' + ', '.join([ITEM] * 10000) + ']', mode='eval')
    best = float('inf')
    for _ in range(5):
        start = time.perf_counter()
        text = ast.unparse(tree)
        best = min(best, time.perf_counter() - start)
    return len(text.encode()) / best / 1e6


def generator_mb_per_s():
    binary = os.environ.get('VESK_CODEGEN_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_codegen/vesk_python_codegen_bench')
    out = subprocess.run([str(binary), '--benchmark_filter=BM_GenerateMixedList', '--benchmark_format=json'],
                         check=True, capture_output=True, text=True)
    return json.loads(out.stdout)['benchmarks'][0]['bytes_per_second'] / 1e6


def main():
    ours = generator_mb_per_s()
    theirs = unparse_mb_per_s()
    print(f'generator    {ours:8.1f} MB/s')
    print(f'ast.unparse  {theirs:8.1f} MB/s')
    print(f'ratio        {ours / theirs:8.1f}x')


if __name__ == '__main__':
    main()
