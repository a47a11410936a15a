"""Parses each line of a file as one Python expression and prints its tree.

  ast_dump_oracle.py PATH

For every line of PATH (UTF-8, lines split at line feeds only) one output
line: `ast.dump` of the parsed expression, or "ERROR " and the message when
the line does not parse in "eval" mode.
"""

import ast
import sys


def main():
    with open(sys.argv[1], encoding='utf-8', newline='') as f:
        lines = f.read().split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    out = []
    for line in lines:
        try:
            out.append(ast.dump(ast.parse(line, mode='eval').body))
        except SyntaxError as e:
            out.append(f'ERROR {e.msg}')
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
