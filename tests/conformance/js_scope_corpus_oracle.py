"""The scope analysis (tools/jsast --unresolved) against eslint-scope's global
`through` references on the installed JavaScript files.

  JSAST=build/dev/tools/jsast python3 js_scope_corpus_oracle.py [--step N]

For every N-th file (default 1) that both our parser and analysis and
espree accept as a module, and for a copy of it with up to 50 of its names
renamed with non-ASCII suffixes (ñ, 变量, 𝑥: two- to four-byte UTF-8 and a
UTF-16 surrogate pair), our root-level unresolved references equal
eslint-scope's `through` set after the UTF-16 to UTF-8 conversion.
Exits 77 when the oracle is not installed, 1 on any difference.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'oracles'))
import js_oracle  # noqa: E402
from js_oracle import corpus, read  # noqa: E402
from required_inputs import SKIP, missing_setup_input  # noqa: E402

SUFFIXES = ['ñ', '变量', '𝑥']


def ours(jsast, path):
    run = subprocess.run([jsast, '--unresolved', path], capture_output=True, text=True)
    if run.returncode != 0:
        return None
    found = []
    for line in run.stdout.splitlines():
        name, start, end = line.split(' ')
        found.append((name, int(start), int(end)))
    return sorted(found, key=lambda r: (r[1], r[2], r[0].encode()))


def renamed(jsast, path, text, seed):
    """`text` with up to 50 of its identifier names renamed everywhere."""
    out = subprocess.run([jsast, '--identifiers', path], capture_output=True, text=True, check=True).stdout
    data = text.encode()
    spots = {}
    for line in out.splitlines():
        _, name, start, end = line.split(' ')
        start, end = int(start), int(end)
        spots.setdefault(name, set()).add((start, end))
    # Names spelled with escapes keep their spelling, and a renamed
    # `constructor` would be a method whose `super()` is refused.
    names = sorted(n for n, places in spots.items()
                   if n != 'constructor' and all(data[s:e] == n.encode() for s, e in places))
    chosen = random.Random(seed).sample(names, min(50, len(names)))
    edits = sorted((s, e, (n + SUFFIXES[i % 3]).encode()) for i, n in enumerate(chosen) for s, e in spots[n])
    pieces, at = [], 0
    for start, end, new in edits:
        pieces += [data[at:start], new]
        at = end
    pieces.append(data[at:])
    return b''.join(pieces).decode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--step', type=int, default=1)
    args = parser.parse_args()
    jsast = os.environ.get('JSAST', 'build/dev/tools/jsast')
    files = corpus()[::args.step]
    if shutil.which('node') is None or not files:
        print('skipped: needs node and the installed JavaScript files')
        return SKIP
    if not js_oracle.available():
        return missing_setup_input('node-acorn, node-espree or node-eslint-scope')
    problems = []
    compared = 0
    with tempfile.TemporaryDirectory() as tmp:
        items, cases = [], []
        for i, path in enumerate(files):
            text = read(path)
            mine = ours(jsast, path)
            if mine is None:
                continue
            copy = os.path.join(tmp, f'{i}.mjs')
            with open(copy, 'w', encoding='utf-8', newline='') as f:
                f.write(renamed(jsast, path, text, i))
            with open(copy, encoding='utf-8', newline='') as f:
                changed = f.read()
            mine_changed = ours(jsast, copy)
            if mine_changed is None:
                problems.append(f'{path} (renamed): refused by us')
                continue
            for label, source, result in ((path, text, mine), (path + ' (renamed)', changed, mine_changed)):
                items.append(source)
                cases.append((label, source, result))
        answers = js_oracle.run_scope_oracle(items)
        for (label, source, mine), answer in zip(cases, answers):
            if answer['espree'] is not True:
                continue
            compared += 1
            theirs = js_oracle.through_in_bytes(source, answer)
            if theirs != mine:
                only_theirs = [r for r in theirs if r not in mine][:5]
                only_ours = [r for r in mine if r not in theirs][:5]
                problems.append(f'{label}: eslint-scope only {only_theirs}; ours only {only_ours}')
    print(f'{len(files)} files; unresolved references compared on {compared} texts')
    for line in problems[:20]:
        print('DIFFERS:', line)
    if problems:
        print(f'{len(problems)} differences')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
