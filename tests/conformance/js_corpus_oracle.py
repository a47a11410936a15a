"""Our JavaScript parser (tools/jsast) against node and esprima-fork on the
JavaScript files installed on this machine.

  JSAST=build/dev/tools/jsast python3 js_corpus_oracle.py [--step N]

The corpus: the regular .js files (symlinks left out) under
/usr/lib/node_modules and /usr/share/javascript, parsed as modules (.mjs
copies for node).

1. Pass/fail (our parser and scope analysis, `jsast --check`): ours must
   agree with node's module parser on every file, save those refused only
   for an invalid regular expression pattern, whose grammar we do not check
   (listed).
2. Identifiers: for every N-th file that both accept (N = --step, default 1),
   the set of (name, start, end) of our identifier-like nodes equals that of
   esprima-fork's Identifier and PrivateIdentifier nodes (the `#` added to a
   private name), leaving out the Identifiers inside MetaProperty, with
   esprima's code-point offsets converted to UTF-8 byte offsets.

Exits 1 on any disagreement, printing the first few.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

try:
    import esprima
except ImportError:
    esprima = None

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / 'oracles'))
from js_oracle import corpus, esprima_nodes, read  # noqa: E402
from required_inputs import SKIP, missing_setup_input  # noqa: E402
NODE_CHECK = HERE / 'node_module_check.mjs'

REGEX_PATTERN = 'Invalid regular expression: /'


def node_verdicts(copies):
    out = subprocess.run(['node', '--experimental-vm-modules', '--no-warnings', str(NODE_CHECK)],
                         input='\n'.join(copies) + '\n', capture_output=True, text=True, check=True).stdout
    lines = out.rstrip('\n').split('\n')
    assert len(lines) == len(copies), (len(lines), len(copies))
    return [None if line == 'ok' else line.split('\t', 1)[1] for line in lines]


def jsast_verdicts(jsast, copies):
    verdicts = {}
    for i in range(0, len(copies), 200):
        chunk = copies[i:i + 200]
        out = subprocess.run([jsast, '--check', *chunk], capture_output=True, text=True).stdout
        for line in out.splitlines():
            path, _, rest = line.partition(': ')
            verdicts[path] = None if rest == 'ok' else rest
    return [verdicts[c] for c in copies]


def byte_offsets(text):
    """offsets[i] = UTF-8 length of text[:i]."""
    offsets = [0] * (len(text) + 1)
    total = 0
    for i, ch in enumerate(text):
        offsets[i] = total
        c = ord(ch)
        total += 1 if c < 0x80 else 2 if c < 0x800 else 3 if c < 0x10000 else 4
    offsets[len(text)] = total
    return offsets


def esprima_identifiers(text):
    tree = esprima.parseModule(text, {'range': True, 'positionEncoding': 'scalar'}).toDict()
    offsets = byte_offsets(text)
    found = set()
    for node in esprima_nodes(tree, skip=('MetaProperty',)):
        kind = node['type']
        if kind in ('Identifier', 'PrivateIdentifier'):
            name = node['name'] if kind == 'Identifier' else '#' + node['name']
            start, end = node['range']
            found.add((name, offsets[start], offsets[end]))
    return found


def our_identifiers(jsast, path):
    out = subprocess.run([jsast, '--identifiers', path], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines():
        _, name, start, end = line.split(' ')
        found.add((name, int(start), int(end)))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--step', type=int, default=1, help='compare identifiers on every N-th accepted file')
    args = parser.parse_args()
    jsast = os.environ.get('JSAST', 'build/dev/tools/jsast')
    files = corpus()
    if shutil.which('node') is None or not files:
        print('skipped: needs node and the installed JavaScript files')
        return SKIP
    if esprima is None:
        return missing_setup_input('esprima-fork')
    problems = []
    regex_only = []
    with tempfile.TemporaryDirectory() as tmp:
        copies = []
        for i, path in enumerate(files):
            copy = os.path.join(tmp, f'{i}.mjs')
            with open(path, 'rb') as src, open(copy, 'wb') as dst:
                dst.write(src.read())
            copies.append(copy)
        node = node_verdicts(copies)
        ours = jsast_verdicts(jsast, copies)
        both_ok = []
        for path, copy, theirs, mine in zip(files, copies, node, ours):
            if (theirs is None) == (mine is None):
                if theirs is None:
                    both_ok.append((path, copy))
                continue
            if mine is None and theirs.startswith(REGEX_PATTERN):
                regex_only.append(f'{path}: {theirs}')
            else:
                problems.append(f'{path}: node says {theirs or "ok"}; ours {mine or "ok"}')
        compared = 0
        for path, copy in both_ok[::args.step]:
            theirs = esprima_identifiers(read(path))
            mine = our_identifiers(jsast, copy)
            compared += 1
            if theirs != mine:
                missing = sorted(theirs - mine)[:5]
                extra = sorted(mine - theirs)[:5]
                problems.append(f'{path}: identifiers differ; esprima only {missing}; ours only {extra}')
    refused = sum(1 for v in node if v is not None)
    print(f'{len(files)} files; node refuses {refused}; identifiers compared on {compared}')
    for line in regex_only:
        print('invalid regular expression pattern (not checked):', line)
    for line in problems[:20]:
        print('DIFFERS:', line)
    if problems:
        print(f'{len(problems)} disagreements')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
