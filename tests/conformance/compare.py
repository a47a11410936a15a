"""Our parser next to CPython's on every .py file below some folders.

Usage: compare.py [--show N] [--min-identical PERCENT] DIR_OR_FILE...

For each file, CPython's tree (cpython_ast_json.py) and ours (`pyast --json`
from build/dev/tools, or the binary named by PYAST) are compared as JSON
values, types included, positions too except inside f-strings (below a
JoinedStr node, whose own range is compared), where CPython 3.11's positions
are not exact. A file that CPython reads through a coding declaration other than UTF-8 is
handed to pyast transcoded to UTF-8 (CPython's
columns count UTF-8 bytes of the decoded text, so positions do not move);
so is a file whose declared coding is not UTF-8, even when its bytes happen
to be valid UTF-8.

Lists the first N (default 20) differences, each with a short path into the
tree, the files we did not parse, the files CPython rejects that we accept,
and ends with one line:
files: N, parsed: N, identical: N, differ: N, rejected-by-cpython: N
(`parsed` counts the files CPython accepts that we parse without error).
Exits 1 when a file CPython accepts fails to parse, or when fewer than
PERCENT (default 0) of those files are identical.
"""

import argparse
import json
import multiprocessing
import os
import pathlib
import subprocess
import sys
import tempfile
import tokenize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cpython_ast_json  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYAST = os.environ.get('PYAST', str(ROOT / 'build/dev/tools/pyast'))
POSITIONS = set(cpython_ast_json.POSITIONS)
# The JSON trees of deeply nested sources are walked recursively.
sys.setrecursionlimit(20000)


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
                if name.endswith('.py') and os.path.isfile(path) and not os.path.islink(path):
                    out.append(path)
    return out


def without_inner_positions(node, inside=False):
    """`node` with positions dropped below every JoinedStr."""
    if isinstance(node, list):
        return [without_inner_positions(item, inside) for item in node]
    if not isinstance(node, dict):
        return node
    below = inside or node.get('_type') == 'JoinedStr'
    return {k: (without_inner_positions(v, below)) for k, v in node.items() if not (inside and k in POSITIONS)}


def first_difference(ours, theirs, path=''):
    """The path and the two values of the first difference, or None."""
    if type(ours) is not type(theirs):
        return path, ours, theirs
    if isinstance(ours, dict):
        if ours.get('_type') != theirs.get('_type'):
            return path + '._type', ours.get('_type'), theirs.get('_type')
        for key in list(theirs) + [k for k in ours if k not in theirs]:
            if key not in ours or key not in theirs:
                return '%s.%s' % (path, key), ours.get(key, '<missing>'), theirs.get(key, '<missing>')
            found = first_difference(ours[key], theirs[key], '%s.%s' % (path, key))
            if found:
                return found
        return None
    if isinstance(ours, list):
        for i, (a, b) in enumerate(zip(ours, theirs)):
            found = first_difference(a, b, '%s[%d]' % (path, i))
            if found:
                return found
        if len(ours) != len(theirs):
            return path + '.length', len(ours), len(theirs)
        return None
    return None if ours == theirs else (path, ours, theirs)


def short(value):
    text = json.dumps(value)
    return text if len(text) <= 90 else text[:87] + '...'


def run_pyast(path):
    """Our tree of `path` as JSON values, or the error text."""
    with open(path, 'rb') as f:
        data = f.read()
    to_read = path
    temporary = None
    try:
        with open(path, 'rb') as f:
            encoding, _ = tokenize.detect_encoding(f.readline)
        if encoding not in ('utf-8', 'utf-8-sig'):
            temporary = tempfile.NamedTemporaryFile('wb', suffix='.py', delete=False)
            temporary.write(data.decode(encoding).encode('utf-8'))
            temporary.close()
            to_read = temporary.name
        result = subprocess.run([PYAST, '--json', to_read], capture_output=True)
    finally:
        if temporary is not None:
            os.unlink(temporary.name)
    if result.returncode != 0:
        return None, result.stderr.decode('utf-8', 'replace').strip().replace(to_read, path)
    return json.loads(result.stdout), None


def compare_file(path):
    """(path, outcome, detail): outcome 'rejected', 'failed', 'differ' or
    'identical'."""
    try:
        return compare_trees(path)
    except RecursionError:
        return path, 'differ', 'tree too deep for the comparison'


def compare_trees(path):
    try:
        theirs = cpython_ast_json.parse_file(path)
    except (SyntaxError, ValueError) as error:
        try:
            ours, _ = run_pyast(path)
        except (SyntaxError, UnicodeDecodeError, LookupError):  # a broken coding declaration
            ours = None
        if ours is not None:
            return path, 'rejected', 'CPython rejects it (%s), we accept it' % error
        return path, 'rejected', ''
    ours, error = run_pyast(path)
    if error is not None:
        return path, 'failed', error
    found = first_difference(without_inner_positions(ours), without_inner_positions(theirs))
    if found:
        where, a, b = found
        return path, 'differ', '%s: ours %s, cpython %s' % (where or '(root)', short(a), short(b))
    return path, 'identical', ''


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--show', type=int, default=20)
    parser.add_argument('--min-identical', type=float, default=0.0)
    parser.add_argument('folders', nargs='+')
    args = parser.parse_args()
    if not os.access(PYAST, os.X_OK):
        sys.exit('compare.py: no pyast at %s (build with scripts/dev-test or set PYAST)' % PYAST)
    files = python_files(args.folders)
    with multiprocessing.Pool(int(os.environ.get('JOBS', os.cpu_count() or 2))) as pool:
        results = pool.map(compare_file, files, chunksize=4)
    counts = {'identical': 0, 'differ': 0, 'failed': 0, 'rejected': 0}
    shown = 0
    for path, outcome, detail in results:
        counts[outcome] += 1
        if outcome == 'failed' or (outcome == 'rejected' and detail) or (outcome == 'differ' and shown < args.show):
            print('%s %s: %s' % (outcome, path, detail))
            shown += outcome == 'differ'
    accepted = len(files) - counts['rejected']
    print('files: %d, parsed: %d, identical: %d, differ: %d, rejected-by-cpython: %d'
          % (len(files), accepted - counts['failed'], counts['identical'], counts['differ'], counts['rejected']))
    if accepted == 0:
        print('compare.py: no file to compare', file=sys.stderr)
        return 1
    share = 100.0 * counts['identical'] / accepted
    if share < args.min_identical:
        print('compare.py: %.2f%% identical, below %.2f%%' % (share, args.min_identical), file=sys.stderr)
        return 1
    return 0 if counts['failed'] == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
