"""The source database's memory report next to building the database.

Usage: python3 bench/source_database_memory.py [ROOT]
       (default /usr/lib/python3.11)

Over every .py file below ROOT, times in the same run
  - BM_BuildDatabase (bench/vesk_db/source_database_bench.cpp, from
    build/dev or the binary named by VESK_DB_BENCH): a fresh database runs
    source_text, line_index and parsed_module on every file;
  - BM_MemoryReport: one memory report over that database;
and prints both times, their ratio (goal: the report at most a tenth of the
build), and the report's total beside the growth of the process's resident
size and of glibc's bytes in use (mallinfo2) across building the database
(medians of 5 runs).
"""

import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from parser_vs_ast import benchmark_run  # noqa: E402
from tokenize_oracle import python_files  # noqa: E402

BENCH = os.environ.get('VESK_DB_BENCH', str(HERE.parent / 'build/dev/bench/vesk_db/vesk_db_bench'))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    listing = ''.join(p + '\n' for p in python_files(root))

    def run(name):
        return benchmark_run(name, 'VESK_SOURCEDB_BENCH_FILES', listing, BENCH)

    build = run('BM_BuildDatabase')
    report = run('BM_MemoryReport')
    print(f'{listing.count(chr(10))} files, {int(report["entries"])} report entries')
    print(f'build:   {build["seconds"] * 1e3:9.1f} ms')
    print(f'report:  {report["seconds"] * 1e3:9.1f} ms  ({report["seconds"] / build["seconds"]:.3f} of the build, '
          f'goal at most 0.1)')
    total = report['report_total']
    for name, value in (('report total', total), ('resident size growth', report['resident_growth']),
                        ('glibc in-use growth', report['in_use_growth'])):
        print(f'{name + ":":22s} {value / 1e6:9.1f} MB  ({100 * value / total:.1f}% of the report)')


if __name__ == '__main__':
    main()
