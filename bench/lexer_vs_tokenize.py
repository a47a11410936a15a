"""Lexing throughput of our lexer next to CPython's tokenize, in MB/s.

Usage: python3 bench/lexer_vs_tokenize.py [ROOT]     (default /usr/lib/python3.11)
Runs BM_LexLibrary (bench/vesk_python_parser/lexer_bench.cpp) from
build/dev (or the binary named by VESK_LEXER_BENCH) and tokenize over the same
files: every .py file below ROOT, symbolic links skipped.
"""

import io
import json
import os
import pathlib
import subprocess
import sys
import time
import tokenize

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent


def tokenize_mb_per_s(root):
    sources = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith('.py') and not os.path.islink(path):
                sources.append(open(path, 'rb').read())
    size = sum(len(s) for s in sources)
    best = float('inf')
    for _ in range(3):
        start = time.perf_counter()
        for source in sources:
            for _ in tokenize.tokenize(io.BytesIO(source).readline):
                pass
        best = min(best, time.perf_counter() - start)
    return len(sources), size, size / best / 1e6


def lexer_mb_per_s(root):
    binary = os.environ.get('VESK_LEXER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_parser/vesk_python_parser_bench')
    out = subprocess.run([str(binary), '--benchmark_filter=BM_LexLibrary', '--benchmark_format=json'],
                         env={**os.environ, 'VESK_BENCH_ROOT': root}, check=True, capture_output=True, text=True)
    run = json.loads(out.stdout)['benchmarks'][0]
    return run['bytes_per_second'] / 1e6


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files, size, tokenize_speed = tokenize_mb_per_s(root)
    lexer_speed = lexer_mb_per_s(root)
    print(f'{files} files, {size / 1e6:.1f} MB')
    print(f'lexer:    {lexer_speed:8.1f} MB/s')
    print(f'tokenize: {tokenize_speed:8.1f} MB/s')
    print(f'ratio:    {lexer_speed / tokenize_speed:8.1f}x')


if __name__ == '__main__':
    main()
