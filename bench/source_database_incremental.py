"""The source database's cold and incremental passes next to Python.

Usage: python3 bench/source_database_incremental.py [ROOT]
       (default /usr/lib/python3.11)

Over every .py file below ROOT, times in the same run
  - BM_ColdPass (bench/vesk_db/source_database_bench.cpp, from build/dev or
    the binary named by VESK_DB_BENCH): a fresh database runs source_text
    and line_index on every file (reading the files included);
  - BM_SecondPass: one file's revision bumped, then every query asked again
    (with the executions that pass made per query);
  - Python reading, decoding and finding the line starts of the same files
    (re.finditer(rb'\\r\\n|\\r|\\n'));
  - BM_VendoredReads against zipfile.ZipFile.read: every entry of a zip of
    the same files (deflated, written by zipfile) read as text;
and prints the times and their ratios (medians of 5 runs for ours, best of
5 for Python).
"""

import os
import pathlib
import re
import sys
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from parser_vs_ast import benchmark_run  # noqa: E402

LINE_END = re.compile(rb'\r\n|\r|\n')


def python_pass(paths):
    best = float('inf')
    for _ in range(5):
        start = time.perf_counter()
        for path in paths:
            with open(path, 'rb') as f:
                data = f.read()
            data.decode('utf-8')
            [0] + [m.end() for m in LINE_END.finditer(data)]
        best = min(best, time.perf_counter() - start)
    return best


def zipfile_reads(archive):
    best = float('inf')
    with zipfile.ZipFile(archive) as z:
        names = z.namelist()
        for _ in range(5):
            start = time.perf_counter()
            for name in names:
                z.read(name).decode('utf-8')
            best = min(best, time.perf_counter() - start)
    return best


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    binary = os.environ.get('VESK_DB_BENCH', HERE.parent / 'build/dev/bench/vesk_db/vesk_db_bench')
    paths = sorted(str(p) for p in pathlib.Path(root).rglob('*.py') if p.is_file())
    size = sum(os.path.getsize(p) for p in paths)
    listing = ''.join(p + '\n' for p in paths)
    cold = benchmark_run('BM_ColdPass', 'VESK_SOURCEDB_BENCH_FILES', listing, binary)['seconds']
    second = benchmark_run('BM_SecondPass', 'VESK_SOURCEDB_BENCH_FILES', listing, binary)
    python = python_pass(paths)
    with tempfile.TemporaryDirectory() as tmp:
        archive = os.path.join(tmp, 'root.zip')
        with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
            for p in paths:
                z.write(p, os.path.relpath(p, root))
        os.environ['VESK_SOURCEDB_BENCH_ZIP'] = archive
        vendored = benchmark_run('BM_VendoredReads', 'VESK_SOURCEDB_BENCH_FILES', listing, binary)['seconds']
        theirs_zip = zipfile_reads(archive)
    print(f'{len(paths)} files, {size / 1e6:.2f} MB')
    print(f'cold pass (source_text + line_index): {cold * 1e3:8.2f} ms   '
          f'Python read + decode + line starts: {python * 1e3:8.2f} ms   ({python / cold:.1f}x)')
    print(f'second pass after one revision bump:  {second["seconds"] * 1e3:8.3f} ms   '
          f'({cold / second["seconds"]:.0f}x faster than cold; source_text runs {int(second["source_text_runs"])}, '
          f'line_index runs {int(second["line_index_runs"])})')
    print(f'vendored reads of every entry:        {vendored * 1e3:8.2f} ms   '
          f'zipfile: {theirs_zip * 1e3:8.2f} ms   ({theirs_zip / vendored:.1f}x)')


if __name__ == '__main__':
    main()
