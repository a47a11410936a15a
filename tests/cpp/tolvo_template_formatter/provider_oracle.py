"""CPython's side of the Python expression provider's library oracle.

Usage:
  provider_oracle.py segments ROOT STEP   the expression segments of every
                                          STEP-th .py file below ROOT
  provider_oracle.py compare FILE         checks formatted texts

segments writes one line per distinct expression segment of a file
(ast.get_source_segment of every ast.expr node) of 300 bytes or less that
parses alone with ast.parse(..., mode="eval"), as hex.

compare reads lines "source-hex TAB formatted-hex" from FILE and writes one
line for each: "=" when the formatted text parses to the source's tree (every
Constant.kind set to None: the string rules drop a `u` prefix) and has the
same comments (one leading "#" and surrounding white space dropped), else
"!", a tab and the reason.
"""

import ast
import io
import os
import sys
import tokenize

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vesk_python_parser'))
from tokenize_oracle import python_files, write_mode_lines  # noqa: E402


def segments_of(path):
    try:
        with open(path, 'rb') as f:
            source = f.read().decode('utf-8')
        tree = ast.parse(source)
    except (SyntaxError, UnicodeDecodeError, ValueError):
        return
    seen = set()
    for node in ast.walk(tree):
        if not isinstance(node, ast.expr):
            continue
        text = ast.get_source_segment(source, node)
        if not text or text in seen or len(text.encode('utf-8')) > 300:
            continue
        seen.add(text)
        try:
            ast.parse(text, mode='eval')
        except (SyntaxError, ValueError):
            continue
        yield text


def segment_lines(root, step):
    for path in python_files(root)[::step]:
        for text in segments_of(path):
            yield text.encode('utf-8').hex()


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
        'segments': lambda root, step: segment_lines(root, int(step)),
        'compare': compare_lines,
    }, __doc__)


if __name__ == '__main__':
    main()
