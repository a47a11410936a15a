"""CPython's tokenize over every .py file of a folder, in MB/s.

Usage: python3 bench/tokenize_throughput.py [ROOT]   (default /usr/lib/python3.11)
The counterpart of BM_LexLibrary in bench/vesk_python_parser/lexer_bench.cpp,
over the same files (symbolic links skipped).
"""

import io
import os
import sys
import time
import tokenize


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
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
        tokens = 0
        for source in sources:
            for _ in tokenize.tokenize(io.BytesIO(source).readline):
                tokens += 1
        best = min(best, time.perf_counter() - start)
    print(f'tokenize: {len(sources)} files, {size / 1e6:.1f} MB, {tokens} tokens, '
          f'{best * 1e3:.0f} ms, {size / best / 1e6:.1f} MB/s')


if __name__ == '__main__':
    main()
