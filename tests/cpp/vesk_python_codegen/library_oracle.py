"""CPython's side of the generator's library oracle.

Usage:
  library_oracle.py segments ROOT STEP   the expressions of every STEP-th .py
                                         file below ROOT (sorted paths)
  library_oracle.py compare FILE         reads generated text back

segments writes one line per distinct expression segment of a file (as
expression_oracle.py cuts them, a named expression, `yield` or `yield from`
wrapped in parentheses): the segment as hex, a tab, and "s" when one of its
string values holds a surrogate (our parser decodes an escaped surrogate to
U+FFFD, so no text printed from its tree reads back to the same value), else
"-".

compare reads lines "source-hex TAB generated-hex" from FILE and writes one
line for each: "=" when ast.dump(ast.parse(generated, mode="eval")) equals
the dump of the source, else "!", a tab and CPython's dump of the source, a
tab and its dump of the generated text or "SyntaxError: " and the message.
"""

import ast
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vesk_python_parser'))
from expression_oracle import segments_of  # noqa: E402
from tokenize_oracle import python_files, write_mode_lines  # noqa: E402

SURROGATE = re.compile('[\ud800-\udfff]')


def has_surrogate(tree):
    return any(isinstance(node, ast.Constant) and isinstance(node.value, str) and SURROGATE.search(node.value)
               for node in ast.walk(tree))


def segment_lines(root, step):
    for path in python_files(root)[::step]:
        for text in segments_of(path, wrap_bare=True):
            flag = 's' if has_surrogate(ast.parse(text, mode='eval')) else '-'
            yield text.encode('utf-8').hex() + '\t' + flag


def compare_lines(path):
    with open(path, encoding='ascii') as f:
        for line in f:
            source_hex, generated_hex = line.rstrip('\n').split('\t')
            expected = ast.dump(ast.parse(bytes.fromhex(source_hex).decode('utf-8'), mode='eval'))
            try:
                got = ast.dump(ast.parse(bytes.fromhex(generated_hex).decode('utf-8'), mode='eval'))
            except (SyntaxError, ValueError) as e:
                got = 'SyntaxError: %s' % e
            yield '=' if got == expected else '!\t%s\t%s' % (expected, got)


def main():
    write_mode_lines({
        'segments': lambda root, step: segment_lines(root, int(step)),
        'compare': compare_lines,
    }, __doc__)


if __name__ == '__main__':
    main()
