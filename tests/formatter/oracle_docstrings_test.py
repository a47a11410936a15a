"""The docstring comparison of oracle.py: it judges docstrings by the lines of
their literals as written, so escapes neither hide a change nor make a right
result look wrong.

Usage: oracle_docstrings_test.py
"""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import oracle  # noqa: E402


def problem(before, after, docstring_code):
    """The first docstring disagreement between two module texts, or None."""
    oracle.OPTIONS[:] = ['--docstring-code'] if docstring_code else []
    _, docstrings_before = oracle.program_dump(before)
    _, docstrings_after = oracle.program_dump(after)
    assert len(docstrings_before) == len(docstrings_after)
    for a, b in zip(docstrings_before, docstrings_after):
        found = oracle.docstrings_agree(a, b)
        if found:
            return found
    return None


BEFORE = 'def f():\n    """Doc.\n\n      a\\n b\n     c\n    """\n'
LATER = 'def f():\n    """Doc.\n\n    >>> try:\n    ... %spass\n    ... except A, B: # c\n    ...   pass\n    """\n'
CODE = 'def f():\n    """Doc.\n\n    Example::\n\n        w=  "\\r" %% x\n\n    %s\n    """\n'

# (name, before, after, docstring code, expected problem or None)
CASES = [
    # Re-indented by its lines as written: the value's margin (0, after the
    # escaped line feed) plays no part.
    ('escaped line feed, re-indented', BEFORE, 'def f():\n    """Doc.\n\n     a\\n b\n    c\n    """\n', False, None),
    ('escaped line feed, one line moved', BEFORE, 'def f():\n    """Doc.\n\n    a\\n b\n    c\n    """\n', False,
     'the docstring differs'),
    ('escape changed', BEFORE, 'def f():\n    """Doc.\n\n     a\\\\n b\n    c\n    """\n', False,
     'the docstring differs'),
    ('escape spelt otherwise', 'def f():\n    """\\x41\\N{bullet}"""\n', 'def f():\n    """\\x41\\N{BULLET}"""\n',
     False, None),
    ('quote escape dropped', "def f():\n    'don\\'t'\n", 'def f():\n    "don\'t"\n', False, None),
    ('raw docstring', 'def f():\n    r"""C:\\Users\n      x"""\n', 'def f():\n    r"""C:\\Users\n    x"""\n', False, None),
    ('joined docstring', 'def f():\n    "Doc" "   "\n', 'def f():\n    "Doc"\n', False, None),
    # Code is read as written, escapes and all.
    ('code with an escape', CODE % 'Text \\t.', CODE.replace('w=  ', 'w = ') % 'Text \\t.', True, None),
    ('prose escape changed', CODE % 'Text \\t.', CODE.replace('w=  ', 'w = ') % 'Text \\n.', True,
     'the lines outside code differ'),
    ('code no longer parses', CODE % 'Text.', CODE.replace('w=  "\\r"', 'w = "\\r') % 'Text.', True,
     'a reformatted code block does not parse'),
    ('doctest changed', 'def f():\n    """>>> x\\n"""\n', 'def f():\n    """>>> y\\n"""\n', True,
     'a doctest example changed'),
    # Syntax of a later Python than any at hand: judged by its tokens.
    ('later syntax re-indented', LATER % '  ', LATER % '    ', True, None),
    ('later syntax changed', LATER % '  ', (LATER % '    ').replace('A, B', 'A, C'), True,
     'a doctest example changed'),
]


def main():
    failures = 0
    for name, before, after, docstring_code, expected in CASES:
        found = problem(before, after, docstring_code)
        if (found is None) != (expected is None) or (expected and not found.startswith(expected)):
            failures += 1
            print('FAILED %s: expected %r, found %r' % (name, expected, found))
    print('%d cases, %d failed' % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
