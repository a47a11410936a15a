"""CPython's side of the printer's token oracle.

Usage:
  token_print_oracle.py tokens ROOT STEP   the tokens of every STEP-th .py file
                                           below ROOT (sorted paths)
  token_print_oracle.py check FILE         tokenizes printed texts

tokens writes, for each file that is UTF-8 and tokenizes without an error
token, a line "F TAB path-hex" and one line per token: its type name, a tab,
"o" for a comment that stands alone on its line else "-", a tab and the
token's text as hex. ENCODING tokens are left out.

check reads lines "path-hex TAB width TAB text-hex" from FILE and writes, for
each, "R TAB path-hex TAB width" and one line per token of the text (NL and
ENCODING left out): type name, start row, start column, end row, end column
and the text as hex, tab-separated; or "E TAB path-hex TAB width TAB message"
when the text does not tokenize.
"""

import io
import os
import sys
import tokenize

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'vesk_python_parser'))
from tokenize_oracle import python_files  # noqa: E402


def file_tokens(path):
    data = open(path, 'rb').read()
    try:
        data.decode('utf-8')
        tokens = list(tokenize.tokenize(io.BytesIO(data).readline))
    except (SyntaxError, UnicodeDecodeError, tokenize.TokenError, IndentationError):
        return None
    if tokens and tokens[0].type == tokenize.ENCODING and tokens[0].string != 'utf-8':
        return None
    if any(t.type == tokenize.ERRORTOKEN for t in tokens):
        return None
    return [t for t in tokens if t.type != tokenize.ENCODING]


def write_tokens(root, step):
    out = []
    for path in python_files(root)[::step]:
        tokens = file_tokens(path)
        if tokens is None:
            continue
        out.append('F\t' + path.encode().hex())
        for t in tokens:
            own = 'o' if t.type == tokenize.COMMENT and not t.line[:t.start[1]].strip() else '-'
            out.append('%s\t%s\t%s' % (tokenize.tok_name[t.type], own, t.string.encode('utf-8', 'surrogatepass').hex()))
    sys.stdout.write('\n'.join(out) + '\n')


def check(file):
    out = []
    for line in open(file):
        path_hex, width, text_hex = line.rstrip('\n').split('\t')
        text = bytes.fromhex(text_hex)
        try:
            tokens = list(tokenize.tokenize(io.BytesIO(text).readline))
        except (SyntaxError, tokenize.TokenError, IndentationError) as error:
            out.append('E\t%s\t%s\t%s' % (path_hex, width, str(error).replace('\t', ' ').replace('\n', ' ')))
            continue
        out.append('R\t%s\t%s' % (path_hex, width))
        for t in tokens:
            if t.type in (tokenize.NL, tokenize.ENCODING):
                continue
            out.append('%s\t%d\t%d\t%d\t%d\t%s' % (tokenize.tok_name[t.type], t.start[0], t.start[1], t.end[0],
                                                 t.end[1], t.string.encode('utf-8', 'surrogatepass').hex()))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    if sys.argv[1] == 'tokens':
        write_tokens(sys.argv[2], int(sys.argv[3]))
    else:
        check(sys.argv[2])
