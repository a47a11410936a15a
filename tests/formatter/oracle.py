"""The formatter's real-data oracle: pyfmt on every Python file below some
folders, checked against CPython.

Usage: oracle.py --comments [--show N] DIR_OR_FILE...

Keeps the .py and .pyi files that CPython 3.11 parses (symbolic links
skipped); a file read through a coding declaration other than UTF-8 is handed
over transcoded to UTF-8. Runs the pyfmt binary named by PYFMT (default
build/dev/tools/pyfmt) on each with JOBS workers (default: the CPU count),
lists the first N (default 20) failures with file and position, ends with one
summary line of counts, and exits 1 on any failure.

Checks:
  --comments   `pyfmt --comments FILE` places exactly the COMMENT tokens of
               CPython's tokenize: the same ranges, in the same order, each
               once; no internal stop.

A file pyfmt rejects (exit status 2) is a failure, since CPython accepts it;
exit status 3 (an internal stop) is a failure in every check.
"""

import argparse
import ast
import io
import multiprocessing
import os
import pathlib
import subprocess
import sys
import tempfile
import tokenize

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYFMT = os.environ.get('PYFMT', str(ROOT / 'build/dev/tools/pyfmt'))


def python_files(folders):
    out = []
    for folder in folders:
        if os.path.isfile(folder):
            out.append(folder)
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                if name.endswith(('.py', '.pyi')) and os.path.isfile(path) and not os.path.islink(path):
                    out.append(path)
    return out


def utf8_source(path):
    """The file's text as UTF-8 bytes, or None when CPython does not parse it."""
    with open(path, 'rb') as f:
        data = f.read()
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
        text = data.decode(encoding)
        if text.startswith('\ufeff'):
            text = text[1:]
        ast.parse(text, filename=path)
    except (SyntaxError, ValueError, UnicodeDecodeError, LookupError, MemoryError, RecursionError):
        return None
    return text.encode('utf-8')


def comment_ranges(data):
    """The byte ranges of the COMMENT tokens of UTF-8 `data` (tokenized as
    text: a coding declaration in it no longer applies)."""
    line_starts = [0]
    for i, byte in enumerate(data):
        if byte == 0x0A:
            line_starts.append(i + 1)
    text = data.decode('utf-8')
    text_lines = text.splitlines(keepends=True)
    ranges = []
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type != tokenize.COMMENT:
            continue
        row, col = token.start
        line = token.line if token.line else text_lines[row - 1]
        start = line_starts[row - 1] + len(line[:col].encode('utf-8'))
        ranges.append((start, start + len(token.string.encode('utf-8'))))
    return ranges


def run_pyfmt(mode, data):
    with tempfile.NamedTemporaryFile('wb', suffix='.py', delete=False) as f:
        f.write(data)
        name = f.name
    try:
        return subprocess.run([PYFMT, mode, name], capture_output=True)
    finally:
        os.unlink(name)


def check_comments(path):
    """(path, outcome, detail): outcome 'skipped', 'ok' or 'failed'."""
    data = utf8_source(path)
    if data is None:
        return path, 'skipped', ''
    result = run_pyfmt('--comments', data)
    if result.returncode != 0:
        kind = 'internal stop' if result.returncode == 3 else 'exit status %d' % result.returncode
        return path, 'failed', '%s: %s' % (kind, result.stderr.decode('utf-8', 'replace').strip())
    placed = []
    for line in result.stdout.decode('utf-8').splitlines():
        start, end = line.split(' ', 1)[0].split('..')
        placed.append((int(start), int(end)))
    expected = comment_ranges(data)
    if placed == expected:
        return path, 'ok', ''
    for i, (a, b) in enumerate(zip(placed, expected)):
        if a != b:
            return path, 'failed', 'comment %d: placed %d..%d, tokenize %d..%d' % (i, a[0], a[1], b[0], b[1])
    return path, 'failed', '%d comments placed, tokenize finds %d' % (len(placed), len(expected))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--comments', action='store_true', help='check comment placement')
    parser.add_argument('--show', type=int, default=20)
    parser.add_argument('folders', nargs='+')
    args = parser.parse_args()
    if not args.comments:
        parser.error('name a check (--comments)')
    if not os.access(PYFMT, os.X_OK):
        sys.exit('oracle.py: no pyfmt at %s (build with scripts/dev-test or set PYFMT)' % PYFMT)
    files = python_files(args.folders)
    with multiprocessing.Pool(int(os.environ.get('JOBS', os.cpu_count() or 2))) as pool:
        results = pool.map(check_comments, files, chunksize=4)
    counts = {'ok': 0, 'failed': 0, 'skipped': 0}
    shown = 0
    for path, outcome, detail in results:
        counts[outcome] += 1
        if outcome == 'failed' and shown < args.show:
            print('failed %s: %s' % (path, detail))
            shown += 1
    print('files: %d, checked: %d, ok: %d, failed: %d, not parsed by cpython: %d'
          % (len(files), counts['ok'] + counts['failed'], counts['ok'], counts['failed'], counts['skipped']))
    return 0 if counts['failed'] == 0 and counts['ok'] > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
