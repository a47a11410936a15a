"""CPython's side of the Python expression provider's library oracle.

Usage:
  provider_oracle.py segments STEP ROOT...  the expression segments of every
                                            STEP-th .py file below each ROOT
  provider_oracle.py compare FILE           checks formatted texts

segments writes, as hex, one line per distinct expression segment (the
source text of an ast.expr node, as ast.get_source_segment gives it) of 300
bytes or less that parses alone with ast.parse(..., mode="eval").

compare reads lines "source-hex TAB formatted-hex" from FILE and writes one
line for each: "=" when the formatted text parses to the source's tree (every
Constant.kind set to None: the string rules drop a `u` prefix) and has the
same comments (one leading "#" and surrounding white space dropped), else
"!", a tab and the reason.
"""

import ast
import io
import os
import re
import sys
import tokenize

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vesk_python_parser'))
from tokenize_oracle import python_files, write_mode_lines  # noqa: E402


LINE_BREAK = re.compile(rb'\r\n|\r|\n')
INSTALLED_PACKAGES = re.compile(r'[/\\](site|dist)-packages[/\\]')


def segments_of(path, seen):
    """The texts of the expression nodes of one file that are new to `seen`:
    sliced from the file's bytes by line start offsets, as
    ast.get_source_segment would cut them (columns are UTF-8 byte offsets)."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
        tree = ast.parse(data.decode('utf-8'))
    except (SyntaxError, UnicodeDecodeError, ValueError):
        return
    line_starts = [0, 0] + [m.end() for m in LINE_BREAK.finditer(data)]
    for node in ast.walk(tree):
        if not isinstance(node, ast.expr) or node.end_lineno is None:
            continue
        start = line_starts[node.lineno] + node.col_offset
        end = line_starts[node.end_lineno] + node.end_col_offset
        if end - start > 300 or end <= start:
            continue
        segment = data[start:end]
        if segment in seen:
            continue
        seen.add(segment)
        try:
            ast.parse(segment, mode='eval')
        except (SyntaxError, ValueError):
            continue
        yield segment


def segment_lines(step, *roots):
    """The new segments of every STEP-th file of the standard library below
    each root (installed packages left out), as hex; a segment that several
    files hold is written once."""
    seen = set()
    for root in roots:
        files = [path for path in python_files(root) if INSTALLED_PACKAGES.search(path) is None]
        for path in files[::step]:
            for segment in segments_of(path, seen):
                yield segment.hex()


def dump(text):
    tree = ast.parse(text, mode='eval')
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None
    return ast.dump(tree)


def comments(text):
    out = []
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type == tokenize.COMMENT:
            body = token.string[1:] if token.string.startswith('#') else token.string
            out.append(body.strip())
    return out


def verdict(source, formatted):
    try:
        got = dump(formatted)
    except (SyntaxError, ValueError) as e:
        return '!\tSyntaxError: %s' % e
    if got != dump(source):
        return '!\ttree differs'
    try:
        if comments(source) != comments(formatted):
            return '!\tcomments differ'
    except (tokenize.TokenError, SyntaxError) as e:
        return '!\ttokenize: %s' % e
    return '='


def compare_lines(path):
    with open(path, encoding='ascii') as f:
        for line in f:
            source_hex, formatted_hex = line.rstrip('\n').split('\t')
            yield verdict(bytes.fromhex(source_hex).decode('utf-8'), bytes.fromhex(formatted_hex).decode('utf-8'))


def main():
    write_mode_lines({
        'segments': lambda step, *roots: segment_lines(int(step), *roots),
        'compare': compare_lines,
    }, __doc__)


if __name__ == '__main__':
    main()
