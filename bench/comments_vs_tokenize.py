"""Comment-map building next to CPython's tokenize extracting comments.

Usage: python3 bench/comments_vs_tokenize.py [ROOT]     (default /usr/lib/python3.11)
Picks the 50 files below ROOT with the most comments per byte (UTF-8 files
that CPython parses), then times, in the same run, tokenize collecting their
COMMENT tokens and BM_BuildCommentsMaps (bench/vesk_python_formatter/
comments_bench.cpp, from build/dev or the binary named by
VESK_PYTHON_FORMATTER_BENCH): collection and placement of the same comments,
parsing excluded. Then reports the time per comment for the one of those
files with the most comments, repeated 10, 100 and 1,000 times
(BM_CommentsPerCopy).
"""

import ast
import io
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import tokenize

ROOT_DIR = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT_DIR / 'tests/cpp/vesk_python_parser'))
from tokenize_oracle import python_files  # noqa: E402


def comments_of(data):
    return [t for t in tokenize.tokenize(io.BytesIO(data).readline) if t.type == tokenize.COMMENT]


def densest(root, count):
    scored = []
    for path in python_files(root):
        data = open(path, 'rb').read()
        try:
            text = data.decode('utf-8')
            ast.parse(text)
            comments = len(comments_of(data))
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        if data and comments:
            scored.append((comments / len(data), path, data))
    scored.sort(reverse=True)
    return scored[:count]


def run_bench(binary, name, env):
    out = subprocess.run([str(binary), '--benchmark_filter=' + name, '--benchmark_format=json'],
                         env={**os.environ, **env}, check=True, capture_output=True, text=True)
    return json.loads(out.stdout)['benchmarks']


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '/usr/lib/python3.11'
    files = densest(root, 50)
    datas = [data for _, _, data in files]
    best = float('inf')
    comments = 0
    for _ in range(3):
        start = time.perf_counter()
        comments = sum(len(comments_of(data)) for data in datas)
        best = min(best, time.perf_counter() - start)
    binary = os.environ.get('VESK_PYTHON_FORMATTER_BENCH',
                            ROOT_DIR / 'build/dev/bench/vesk_python_formatter/vesk_python_formatter_bench')
    with tempfile.NamedTemporaryFile('w', delete=False) as listing:
        listing.write('\n'.join(path for _, path, _ in files) + '\n')
    try:
        ours = run_bench(binary, 'BM_BuildCommentsMaps$', {'VESK_COMMENT_FILES': listing.name})[0]
        richest = max(files, key=lambda f: len(comments_of(f[2])))[1]
        scaling = run_bench(binary, 'BM_CommentsPerCopy', {'VESK_COMMENT_DENSE': richest})
    finally:
        os.unlink(listing.name)
    ours_s = ours['real_time'] / 1e3
    print(f'{len(files)} files, {comments} comments')
    print(f'comments map:   {ours_s * 1e3:8.2f} ms  ({ours_s / comments * 1e9:6.1f} ns per comment)')
    print(f'tokenize:       {best * 1e3:8.2f} ms')
    print(f'ratio:          {best / ours_s:8.1f}x')
    for run in scaling:
        print(f'{run["name"]}: {run["per_comment"] * 1e9:6.1f} ns per comment ({int(run["comments"])} comments)')


if __name__ == '__main__':
    main()
