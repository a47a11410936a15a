"""CPython's ast.parse result as JSON, in the form `pyast --json` writes ours.

Usage: cpython_ast_json.py FILE

Every node is {"_type": class name, field: value, ...} with CPython's field
names and, for nodes that have them, lineno, col_offset, end_lineno and
end_col_offset. Constants JSON cannot hold exactly are tagged:
{"_bytes": hex}, {"_complex": [real, imag]}, {"_ellipsis": true} and
{"_int": decimal} for integers of 2**53 or more.
"""

import ast
import json
import sys

EXACT_JSON_INTEGER = 2 ** 53
POSITIONS = ('lineno', 'col_offset', 'end_lineno', 'end_col_offset')


def constant(value):
    if value is Ellipsis:
        return {'_ellipsis': True}
    if isinstance(value, bytes):
        return {'_bytes': value.hex()}
    if isinstance(value, complex):
        return {'_complex': [value.real, value.imag]}
    if isinstance(value, int) and not isinstance(value, bool) and abs(value) >= EXACT_JSON_INTEGER:
        return {'_int': str(value)}
    return value


def to_json(node):
    """The JSON value of an ast node, list or field value."""
    if isinstance(node, list):
        return [to_json(item) for item in node]
    if not isinstance(node, ast.AST):
        return node
    out = {'_type': type(node).__name__}
    for field in node._fields:
        value = getattr(node, field, None)
        out[field] = constant(value) if isinstance(node, ast.Constant) and field == 'value' else to_json(value)
    for attribute in POSITIONS:
        if attribute in node._attributes:
            out[attribute] = getattr(node, attribute, None)
    return out


def parse_file(path):
    """CPython's module of the file at `path` (bytes in, as the import system
    reads them), as JSON values; raises SyntaxError or ValueError when CPython
    rejects it."""
    with open(path, 'rb') as f:
        source = f.read()
    return to_json(ast.parse(source, filename=path))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        tree = parse_file(sys.argv[1])
    except (SyntaxError, ValueError) as error:
        print('%s: %s' % (sys.argv[1], error), file=sys.stderr)
        return 1
    json.dump(tree, sys.stdout)
    sys.stdout.write('\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
