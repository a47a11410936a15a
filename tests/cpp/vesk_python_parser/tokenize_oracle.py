"""Dumps CPython's tokenize ranges of every .py file below a folder.

Usage: tokenize_oracle.py ROOT

Writes, per file (sorted by path, symbolic links skipped):
  F <path>
  X <start> <end>    a line indented with a tab (tab stops differ by design)
  <class> <start> <end>
with byte offsets into the file and these classes: N name or keyword,
U number, S string (a whole f-string or t-string included, from its prefix to
its closing quote), O operator or delimiter, C comment, L newline ending a
logical line, l newline inside one. Indents, dedents and the end marker are
left out. Files that are not UTF-8 are left out with a line "B <path>".
"""

import concurrent.futures
import io
import os
import sys
import tokenize

CLASSES = {
    tokenize.NAME: 'N',
    tokenize.NUMBER: 'U',
    tokenize.STRING: 'S',
    tokenize.OP: 'O',
    tokenize.COMMENT: 'C',
    tokenize.NEWLINE: 'L',
    tokenize.NL: 'l',
}
# Python 3.12 and later split f-strings (and 3.14 t-strings) into parts.
STRING_STARTS = {getattr(tokenize, n) for n in ('FSTRING_START', 'TSTRING_START') if hasattr(tokenize, n)}
STRING_ENDS = {getattr(tokenize, n) for n in ('FSTRING_END', 'TSTRING_END') if hasattr(tokenize, n)}


def dump(path):
    data = open(path, 'rb').read()
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        return f'B {path}\n'
    # tokenize reads lines split at line feeds only.
    lines = text.split('\n')
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line.encode('utf-8')) + 1)

    def offset(row, col):
        line = lines[row - 1] if row - 1 < len(lines) else ''
        prefix = line[:col]
        past_line = col - len(prefix)  # the line feed itself
        return starts[row - 1] + (col if prefix.isascii() else len(prefix.encode('utf-8')) + past_line)

    out = [f'F {path}']
    for row, line in enumerate(lines, 1):
        blanks = line[:len(line) - len(line.lstrip(' \t\f'))]
        if '\t' in blanks:
            out.append(f'X {starts[row - 1]} {starts[row - 1] + len(line.encode("utf-8"))}')

    depth = 0
    string_start = 0
    for tok in tokenize.tokenize(io.BytesIO(data).readline):
        if tok.type in STRING_STARTS:
            if depth == 0:
                string_start = offset(*tok.start)
            depth += 1
            continue
        if tok.type in STRING_ENDS:
            depth -= 1
            if depth == 0:
                out.append(f'S {string_start} {offset(*tok.end)}')
            continue
        if depth:
            continue
        cls = CLASSES.get(tok.type)
        if cls is None:
            if tok.type == tokenize.ERRORTOKEN:
                out.append(f'E {offset(*tok.start)} {offset(*tok.end)}')
            continue
        start = offset(*tok.start)
        # The implicit newline at the end of a file has no text.
        end = start if tok.string == '' else offset(*tok.end)
        out.append(f'{cls} {start} {end}')
    return '\n'.join(out) + '\n'


def python_files(root):
    """The .py files below `root`, folders and files in sorted order,
    symbolic links skipped."""
    paths = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith('.py') and not os.path.islink(path):
                paths.append(path)
    return paths


def write_mode_lines(modes, usage):
    """Writes the lines of the mode that the first argument names: `modes`
    maps each name to a function of the remaining arguments (as text) that
    yields the lines. Exits with `usage` for an unknown mode."""
    if len(sys.argv) < 2 or sys.argv[1] not in modes:
        raise SystemExit(usage)
    for line in modes[sys.argv[1]](*sys.argv[2:]):
        sys.stdout.write(line + '\n')


def main():
    paths = python_files(sys.argv[1])
    with concurrent.futures.ProcessPoolExecutor() as pool:
        for text in pool.map(dump, paths, chunksize=8):
            sys.stdout.write(text)


if __name__ == '__main__':
    main()
