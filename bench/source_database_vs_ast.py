"""parsed_module over the library next to CPython's compile.

Usage: python3 bench/source_database_vs_ast.py [ROOT]
       (default /usr/lib/python3.11)

Over every .py file below ROOT that CPython parses, times in the same run
  - BM_ParsedModuleCold (bench/vesk_db/source_database_bench.cpp, from
    build/dev or the binary named by VESK_DB_BENCH): a fresh database runs
    parsed_module on every file, reading the files from disk included;
  - CPython reading the same files and running
    compile(source, path, "exec", ast.PyCF_ONLY_AST) on each;
  - BM_ParseLoaded/0 and /1: the loaded sources parsed bare, then parsed,
    numbered and tabled, for the share of the time spent indexing;
  - BM_ParsedModuleSecondPass: one file's revision bumped with a changed
    text, then parsed_module asked for every file again;
and prints the throughputs and their ratio, the indexing share, the table's
bits per node (words and block descriptors) and the second pass's time
(medians of 5 runs for ours, best of 5 for CPython).
"""

import ast
import os
import pathlib
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from parser_vs_ast import benchmark_run  # noqa: E402
from module_parser_vs_ast import library  # noqa: E402

BENCH = os.environ.get('VESK_DB_BENCH', str(HERE.parent / 'build/dev/bench/vesk_db/vesk_db_bench'))


def cpython_seconds(paths):
    best = float('inf')
    for _ in range(5):
        start = time.perf_counter()
        for path in paths:
            with open(path, 'rb') as f:
                source = f.read().decode('utf-8')
            compile(source, path, 'exec', ast.PyCF_ONLY_AST)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files = library(root)
    paths = [p for p, _ in files]
    size = sum(len(s.encode('utf-8')) for _, s in files)
    listing = ''.join(p + '\n' for p in paths)

    def run(name):
        return benchmark_run(name, 'VESK_SOURCEDB_BENCH_FILES', listing, BENCH)

    cold = run('BM_ParsedModuleCold')
    theirs = cpython_seconds(paths)
    bare = run('BM_ParseLoaded/0')
    indexed = run('BM_ParseLoaded/1')
    second = run('BM_ParsedModuleSecondPass')
    print(f'{len(files)} files, {size / 1e6:.2f} MB, {int(cold["nodes"])} nodes')
    print(f'parsed_module: {size / cold["seconds"] / 1e6:8.1f} MB/s  ({cold["seconds"] * 1e3:.1f} ms, cold database)')
    print(f'CPython:       {size / theirs / 1e6:8.1f} MB/s  ({theirs * 1e3:.1f} ms, read + compile to ast)')
    print(f'ratio:         {theirs / cold["seconds"]:8.1f}x  (goal 6x)')
    share = (indexed['seconds'] - bare['seconds']) / indexed['seconds']
    print(f'indexing:      {100 * share:8.1f}% of parse + index ({bare["seconds"] * 1e3:.1f} ms bare parse, '
          f'{indexed["seconds"] * 1e3:.1f} ms with numbering and table)')
    print(f'table:         {cold["table_bits_per_node"]:8.1f} bits per node')
    print(f'second pass:   {second["seconds"] * 1e3:8.3f} ms after one edited file '
          f'({int(second["parsed_module_runs"])} parsed_module runs)')


if __name__ == '__main__':
    main()
