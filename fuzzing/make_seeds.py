"""Writes the seed corpora of the fuzz targets.

Usage: python3 fuzzing/make_seeds.py OUT_DIR [LIBRARY_ROOT]

OUT_DIR/module gets every 15th .py file below LIBRARY_ROOT (default
/usr/lib/python3.11) and the deep-nesting seeds; OUT_DIR/lexer the same;
OUT_DIR/expression one source line per seed from those files and the
nesting seeds that are expressions.
"""

import os
import pathlib
import sys

DEPTH = 400  # twice the parser's nesting budget


def nesting_seeds():
    """Sources nested past the parser's limits, one construct each."""
    d = DEPTH
    exprs = {
        'parens': '(' * d + 'x' + ')' * d,
        'lists': '[' * d + ']' * d,
        'dicts': '{1:' * d + '1' + '}' * d,
        'calls': 'f(' * d + ')' * d,
        'subscripts': 'x' + '[0]' * d,
        'attributes': 'x' + '.a' * d,
        'unary': '-' * d + 'x',
        'not': 'not ' * d + 'x',
        'await': 'await ' * d + 'x',
        'power': '2**' * d + '2',
        'lambda': 'lambda: ' * d + 'x',
        'ternary': 'a if b else ' * d + 'c',
        'walrus': '(a := ' * d + '1' + ')' * d,
        'starred': '*' * d + 'x',
        'fstring': 'f"{' * 20 + 'x' + '}"' * 20,
        'fstring_spec': 'f"{x:{' * 20 + 'y' + '}}"' * 20,
        'generator': '(x for x in ' * d + 'y' + ')' * d,
        'strings': '"a" ' * d,
    }
    modules = {
        'blocks': ''.join(' ' * i + 'if x:\n' for i in range(d)) + ' ' * d + 'pass\n',
        'tabs': ''.join('\t' * i + 'while x:\n' for i in range(d)) + '\t' * d + 'pass\n',
        'patterns': 'match x:\n    case ' + '[' * d + ']' * d + ': pass\n',
        'class_patterns': 'match x:\n    case ' + 'C(' * d + ')' * d + ': pass\n',
        'decorators': '@d\n' * d + 'def f(): pass\n',
        'with': 'with ' + '(' * d + 'a' + ')' * d + ': pass\n',
        'try': ''.join(' ' * i + 'try:\n' for i in range(100)) + ' ' * 100 + 'pass\n',
        'unclosed': '(' * d + '\nx = 1\n',
        'continuation': 'x = \\\n' * d + '1\n',
    }
    return exprs, modules


def library_files(root, step):
    paths = sorted(str(p) for p in pathlib.Path(root).rglob('*.py') if p.is_file() and not p.is_symlink())
    return paths[::step]


def main():
    out = pathlib.Path(sys.argv[1])
    root = sys.argv[2] if len(sys.argv) > 2 else '/usr/lib/python3.11'
    exprs, modules = nesting_seeds()
    for name in ('module', 'lexer', 'expression'):
        (out / name).mkdir(parents=True, exist_ok=True)
    for name, text in {**exprs, **modules}.items():
        for folder in ('module', 'lexer'):
            (out / folder / ('nesting_' + name)).write_text(text, encoding='utf-8')
    for name, text in exprs.items():
        (out / 'expression' / ('nesting_' + name)).write_text(text, encoding='utf-8')
    lines = 0
    for i, path in enumerate(library_files(root, 15)):
        data = pathlib.Path(path).read_bytes()[:16384]
        for folder in ('module', 'lexer'):
            (out / folder / ('lib_%04d' % i)).write_bytes(data)
        for line in data.decode('utf-8', 'ignore').splitlines()[::25]:
            line = line.strip()
            if line and not line.startswith('#') and lines < 3000:
                (out / 'expression' / ('line_%05d' % lines)).write_text(line, encoding='utf-8')
                lines += 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
