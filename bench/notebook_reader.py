"""Reading notebooks with our reader next to Python's json.loads.

Usage: python3 bench/notebook_reader.py [ROOT]
       (default /usr/lib/python3.11)

Makes a notebook of every .py file below ROOT that CPython parses
(tests/cpp/vesk_notebook/notebook_corpus.py: code cells cut between
top-level statements, Markdown cells, outputs, magics; written with
nbformat), then times in the same run
  - Python: json.loads of every notebook's text (best of 5 runs), and
  - BM_ReadNotebooks (bench/vesk_notebook/notebook_reader_bench.cpp) from
    build/dev (or the binary named by VESK_NOTEBOOK_BENCH):
    read_notebook_json of every text, JSON reading, schema check and the
    document's building with its joined source included (median of 5 runs),
    and BM_ParseNotebookJson, our JSON reader alone,
and prints the throughput of each and the ratio to json.loads.
"""

import json
import os
import pathlib
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / 'tests/cpp/vesk_notebook'))
import notebook_corpus  # noqa: E402
from parser_vs_ast import benchmark_run  # noqa: E402
from timing import best_seconds  # noqa: E402


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    binary = os.environ.get('VESK_NOTEBOOK_BENCH', HERE.parent / 'build/dev/bench/vesk_notebook/vesk_notebook_bench')
    with tempfile.TemporaryDirectory() as made:
        notebook_corpus.corpus(made, 1, root)
        paths = sorted(str(p) for p in pathlib.Path(made).glob('*.ipynb') if '.mut-' not in p.name)
        texts = [pathlib.Path(p).read_text(encoding='utf-8') for p in paths]
        size = sum(len(t.encode('utf-8')) for t in texts)
        theirs = best_seconds(json.loads, texts, 5)
        listing = ''.join(p + '\n' for p in paths)
        ours = benchmark_run('BM_ReadNotebooks', 'VESK_NOTEBOOK_BENCH_FILES', listing, binary)['seconds']
        json_only = benchmark_run('BM_ParseNotebookJson', 'VESK_NOTEBOOK_BENCH_FILES', listing, binary)['seconds']
    print(f'{len(texts)} notebooks, {size / 1e6:.2f} MB')
    print(f'read_notebook_json: {size / ours / 1e6:8.1f} MB/s  ({theirs / ours:.2f}x json.loads)')
    print(f'JSON reader alone:  {size / json_only / 1e6:8.1f} MB/s  ({theirs / json_only:.2f}x json.loads)')
    print(f'json.loads:         {size / theirs / 1e6:8.1f} MB/s')


if __name__ == '__main__':
    main()
