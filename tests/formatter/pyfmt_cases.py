"""Whole-module cases of pyfmt: each source formatted with its options must
print exactly the expected text, and that text must format to itself.

Usage: pyfmt_cases.py (the binary named by PYFMT, default build/dev/tools/pyfmt)
"""

import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYFMT = os.environ.get('PYFMT', str(ROOT / 'build/dev/tools/pyfmt'))

LONG = 'a' * 30
G = ', '.join(n * 25 for n in 'abcd')
ANNOTATION = '"Muy", "Long", "Annotation", "Very", "Very", "Long"'

# (source, suffix, extra arguments, expected output)
CASES = [
    # Simple statements.
    ('import a,b\n', '.py', [], 'import a, b\n'),
    ('lazy import a\n', '.py', [], 'lazy import a\n'),
    ('from . import x\nfrom .. m import x\nfrom a . b import c\n', '.py', [],
     'from . import x\nfrom ..m import x\nfrom a.b import c\n'),
    ('from %s import *\n' % ('m' * 100), '.py', [], 'from %s import *\n' % ('m' * 100)),
    ('from m import (a, b)\n', '.py', [], 'from m import a, b\n'),
    ('from m import (%s, %s, %s)\n' % (LONG, LONG, LONG), '.py', [],
     'from m import (\n    %s,\n    %s,\n    %s,\n)\n' % (LONG, LONG, LONG)),
    ('from m import (  # c\n    a, b)\n', '.py', [], 'from m import (  # c\n    a,\n    b,\n)\n'),
    ('from %s import %s\n' % ('m' * 50, 'a' * 40), '.py', [],
     'from %s import (\n    %s,\n)\n' % ('m' * 50, 'a' * 40)),
    ('from m import (a\n# c\n, b)\n', '.py', [], 'from m import (\n    a\n    # c\n    ,\n    b,\n)\n'),
    ('global %s\n' % G, '.py', [],
     'global \\\n    %s\n' % ', \\\n    '.join(n * 25 for n in 'abcd')),
    ('global %s  # c\n' % G, '.py', [], 'global %s  # c\n' % G),
    ('f%s(%s, %s, %s)\n' % (LONG, LONG, LONG, LONG), '.py', [],
     'f%s(\n    %s,\n    %s,\n    %s,\n)\n' % (LONG, LONG, LONG, LONG)),
    ('x;\n', '.ipynb', ['--source-kind', 'ipynb'], 'x;\n'),
    ('x;\n', '.py', [], 'x\n'),
    ('assert  x ,  y\n', '.py', [], 'assert x, y\n'),
    ('raise  E  from  (c)\n', '.py', [], 'raise E from (c)\n'),
    # Operator chains break at their loosest operators first, each break
    # putting the operator at the start of the line; tighter sub-chains stay
    # together while they fit.
    ('(aaaa + bbbb * cccc)\n', '.py', ['--line-width', '18'], '(\n    aaaa\n    + bbbb * cccc\n)\n'),
    ('(a and b or c)\n', '.py', ['--line-width', '8'], '(\n    a\n    and b\n    or c\n)\n'),
    ('(a < b < c)\n', '.py', ['--line-width', '6'], '(\n    a\n    < b\n    < c\n)\n'),
    ('(aaa + b < c)\n', '.py', ['--line-width', '12'], '(\n    aaa + b\n    < c\n)\n'),
    ('(aaaaaaaaaa + bbbbbbbbbb * cccccccccc - dddddddd ** eeeeeeee)\n', '.py', ['--line-width', '30'],
     '(\n    aaaaaaaaaa\n    + bbbbbbbbbb * cccccccccc\n    - dddddddd**eeeeeeee\n)\n'),
    # At statement level only the operators the expression-statement rule
    # names get parentheses that let the chain break.
    ('aaaa * bbbb * cccc * dddd * eeee\n', '.py', ['--line-width', '20'], 'aaaa * bbbb * cccc * dddd * eeee\n'),
    ('aaaa + bbbb + cccc + dddd + eeee\n', '.py', ['--line-width', '20'],
     '(\n    aaaa\n    + bbbb\n    + cccc\n    + dddd\n    + eeee\n)\n'),
    # Simple powers print without spaces.
    ('x ** 2\nx**-y\na.b ** c.d\nx**2.5\nx**y**z\n-a.b**c\nx**f(y)\n(x)**2\nx**(-y)\nx[1]**2\n', '.py', [],
     'x**2\nx**-y\na.b**c.d\nx**2.5\nx**y**z\n-(a.b**c)\nx ** f(y)\n(x) ** 2\nx ** (-y)\nx[1] ** 2\n'),
    # Concatenated strings break into their parts before the operators break.
    ('("aaaa" "bbbb" + x)\n', '.py', ['--line-width', '14'], '(\n    "aaaa"\n    "bbbb" + x\n)\n'),
    ('("aaaa" "bbbb" + x)\n', '.py', ['--line-width', '15'], '(\n    "aaaa"\n    "bbbb" + x\n)\n'),
    ('(x + "aaaa" "bbbb" + "cc" "dd")\n', '.py', ['--line-width', '12'],
     '(\n    x\n    + "aaaa"\n    "bbbb"\n    + "cc"\n    "dd"\n)\n'),
    # Comments around operators and parenthesized operands.
    ('(a\n+  # c\nb)\n', '.py', [], '(\n    a\n    +  # c\n    b\n)\n'),
    ('(a +  # c\nb)\n', '.py', [], '(\n    a  # c\n    + b\n)\n'),
    ('(a +\n# before\n(  # inside\nb)  # after\n)\n', '.py', [],
     '(\n    a\n    +\n    # before\n    (  # inside\n        b\n    )  # after\n)\n'),
    ('(a\nand\n# c\nb)\n', '.py', [], '(\n    a\n    and\n    # c\n    b\n)\n'),
    # Empty lines between module statements.
    ('a\n\n\n\n\nb\n', '.py', [], 'a\n\n\nb\n'),
    ('a\n\n\n\n\nb\n', '.pyi', [], 'a\n\nb\n'),
    ('x = 1\ndef f(): pass\n', '.py', [], 'x = 1\n\n\ndef f():\n    pass\n'),
    ('def f(): ...\ndef g(): ...\n', '.py', [], 'def f(): ...\ndef g(): ...\n'),
    ('def f(): ...\n\ndef g(): ...\n', '.py', [], 'def f(): ...\n\n\ndef g(): ...\n'),
    ('class A: ...\nclass B: ...\n@d\nclass C: ...\n', '.pyi', [], 'class A: ...\nclass B: ...\n\n@d\nclass C: ...\n'),
    ('import a\nx\n', '.py', [], 'import a\n\nx\n'),
    ('import a\n\n\n\nx\n', '.py', [], 'import a\n\n\nx\n'),
    ('import a\n\n\n\nx\n', '.pyi', [], 'import a\n\nx\n'),
    ('import a\n\n\nimport b\nimport c\n', '.py', [], 'import a\n\n\nimport b\nimport c\n'),
    ('"""doc"""\nx\n', '.py', [], '"""doc"""\n\nx\n'),
    ('"s"\nx\n', '.ipynb', ['--source-kind', 'ipynb'], '"s"\nx\n'),
    # Literals.
    ('x\n0XAB\n0xde_ad\n1.E+5\n.5\n1.E2j\nU\'a\' "b"\nF\'{d["k"]}\'\n', '.py', [],
     'x\n0xAB\n0xDE_AD\n1.0e5\n0.5\n1.0e2j\n"ab"\nf"{d[\'k\']}"\n'),
    ('x\n"a" \'b\'\n', '.py', ['--quote-style', 'single'], "x\n'ab'\n"),
    # Suppression comments.
    ('x  =  1\n# fmt: off\ny  =  [1,\n      2]\nif  x :\n\n   pass\n# fmt: on\nraise  E\n', '.py', [],
     'x = 1\n# fmt: off\ny  =  [1,\n      2]\nif  x :\n\n   pass\n# fmt: on\nraise E\n'),
    ('x  =  1\r\n# fmt: off\r\ny  =  [1,\r\n      2]\r\n# fmt: on\r\nraise  E\r\n', '.py', [],
     'x = 1\n# fmt: off\ny  =  [1,\n      2]\n# fmt: on\nraise E\n'),
    ('raise  A\n# fmt: off\nraise  B;\n', '.py', [], 'raise A\n# fmt: off\nraise  B;\n'),
    ('raise  A\n# fmt: off\nraise  B\n# fmt: on\n# fmt: off\nraise   C\n', '.py', [],
     'raise A\n# fmt: off\nraise  B\n# fmt: on\n# fmt: off\nraise   C\n'),
    ('raise  A  # fmt: off\nraise  B\n', '.py', [], 'raise  A  # fmt: off\nraise B\n'),
    ('a ;  b  # fmt: skip\nraise  C\n', '.py', [], 'a ;  b  # fmt: skip\nraise C\n'),
    ('if x:\n    pass\n    # fmt: off\n    raise  A\n', '.py', [], 'if x:\n    pass\n    # fmt: off\n    raise  A\n'),
    # Assignment-like statements: which part breaks, and where comments go.
    ('a  =  1\nx[i]=v\na,b = 1,2\n(a,b) = 1,2\nx //= 3\ny **= 2\nx :int\nx:List[int]=[]\n', '.py', [],
     'a = 1\nx[i] = v\na, b = 1, 2\n(a, b) = 1, 2\nx //= 3\ny **= 2\nx: int\nx: List[int] = []\n'),
    ('%s = some_function(%s, %s)\n' % (LONG, LONG, LONG), '.py', [],
     '%s = some_function(\n    %s, %s\n)\n' % (LONG, LONG, LONG)),
    ('%s = %s\n' % (LONG, LONG * 2), '.py', [], '%s = (\n    %s\n)\n' % (LONG, LONG * 2)),
    ('%s = %s\n' % (LONG, LONG * 3), '.py', [], '%s = %s\n' % (LONG, LONG * 3)),
    ('%s = %s  # c\n' % (LONG, LONG * 2), '.py', [], '%s = (\n    %s  # c\n)\n' % (LONG, LONG * 2)),
    ('x = y  # c\n', '.py', [], 'x = y  # c\n'),
    ('x = (\n    # c\n    y\n)\nx = (\n    y\n    # c\n)\n', '.py', [],
     'x = (\n    # c\n    y\n)\nx = (\n    y\n    # c\n)\n'),
    ('a = b = c = %s\n' % (LONG * 3), '.py', [], 'a = b = c = (\n    %s\n)\n' % (LONG * 3)),
    ('a = %s = c = 1\n' % (LONG * 3), '.py', [], 'a = (\n    %s\n) = c = 1\n' % (LONG * 3)),
    ('del a, b\ndel (a), b\ndel (\n  # c\n)\ndel ()\n', '.py', [],
     'del a, b\ndel (a), b\ndel (\n    # c\n)\ndel ()\n'),
    ('del %s, %s, %s\n' % (LONG, LONG, LONG), '.py', [], 'del (\n    %s,\n    %s,\n    %s,\n)\n' % (LONG, LONG, LONG)),
    ('return\nreturn 1, 2\nreturn (1, 2)\nreturn  x\n', '.py', [], 'return\nreturn 1, 2\nreturn (1, 2)\nreturn x\n'),
    ('return %s, %s, %s\n' % (LONG, LONG, LONG), '.py', [], 'return (\n    %s,\n    %s,\n    %s,\n)\n' % (LONG, LONG, LONG)),
    ('f = lambda x: x\n', '.py', [], 'f = lambda x: x\n'),
    # Type aliases: the type parameters are the part that may break first;
    # values that need their parentheses keep them.
    ('type  X = int\ntype X[T] = list[T]\ntype X = (yield)\ntype X[T: int = str, *Ts, **P] = T\n', '.py', [],
     'type X = int\ntype X[T] = list[T]\ntype X = (yield)\ntype X[T: int = str, *Ts, **P] = T\n'),
    ('type X[%s, %s] = int\n' % (LONG, LONG), '.py', ['--line-width', '40'],
     'type X[\n    %s,\n    %s,\n] = int\n' % (LONG, LONG)),
    ('type X[T] = %s\n' % (LONG + 'b' * 20), '.py', ['--line-width', '60'],
     'type X[T] = (\n    %s\n)\n' % (LONG + 'b' * 20)),
    # An implicit concatenation that can be joined: joined on the line, then
    # joined inside parentheses, then one part per line.
    ('x = "%s" "%s"\n' % (LONG, LONG), '.py', [], 'x = "%s%s"\n' % (LONG, LONG)),
    ('xxxxxxxx = "%s" "%s"  # c\n' % (LONG, LONG), '.py', ['--line-width', '72'],
     'xxxxxxxx = (\n    "%s%s"  # c\n)\n' % (LONG, LONG)),
    ('x = "%s" "%s"\n' % (LONG, LONG), '.py', ['--line-width', '40'], 'x = (\n    "%s"\n    "%s"\n)\n' % (LONG, LONG)),
    ('x[i] = "%s" "%s"\n' % (LONG, LONG), '.py', ['--line-width', '40'],
     'x[i] = (\n    "%s"\n    "%s"\n)\n' % (LONG, LONG)),
    # An f-string whose replacement field spans lines: joined onto one line
    # where it fits, its own layout where it does not.
    ('x = f"{\n    y\n} %s"\n' % LONG, '.py', [], 'x = f"{y} %s"\n' % LONG),
    ('x = f"{\n    y\n} %s"\n' % (LONG * 3), '.py', [], 'x = f"{\n    y\n} %s"\n' % (LONG * 3)),
    # A notebook keeps the ";" of its last statement when the target is a name.
    ('x = 1;\n', '.ipynb', ['--source-kind', 'ipynb'], 'x = 1;\n'),
    ('x: int = 1;\n', '.ipynb', ['--source-kind', 'ipynb'], 'x: int = 1;\n'),
    ('x += 1;\n', '.ipynb', ['--source-kind', 'ipynb'], 'x += 1;\n'),
    ('x, y = 1, 2;\n', '.ipynb', ['--source-kind', 'ipynb'], 'x, y = 1, 2\n'),
    ('x = 1;\ny = 2\n', '.ipynb', ['--source-kind', 'ipynb'], 'x = 1\ny = 2\n'),
    ('x = 1  # c\n;\n', '.ipynb', ['--source-kind', 'ipynb'], 'x = 1  # c\n;\n'),
    ('x = 1;\n', '.py', [], 'x = 1\n'),
    # Clauses: a header or a whole one-line clause kept by "fmt: skip".
    ('if  x :  pass  # fmt: skip\n', '.py', [], 'if  x :  pass  # fmt: skip\n'),
    ('if  x :  # fmt: skip\n    y  =  1\n', '.py', [], 'if  x :  # fmt: skip\n    y = 1\n'),
    ('while  x :  # fmt: off\n    y  =  1\n', '.py', [], 'while  x :  # fmt: off\n    y = 1\n'),
    ('if  x :\n    y  =  1  # fmt: skip\n', '.py', [], 'if x:\n    y  =  1  # fmt: skip\n'),
    # A body of "..." stays on the header line in stubs only.
    ('if x: ...\n', '.pyi', [], 'if x: ...\n'),
    ('if x: ...\n', '.py', [], 'if x:\n    ...\n'),
    # Empty lines in front of alternate clauses: those between the body (and
    # the comments trailing it) and the keyword, or those above the clause's
    # own comment; as many as the statement's level allows (two at the top,
    # one in a body).
    ('if x:\n    a\n\nelse:\n    b\n', '.py', [], 'if x:\n    a\n\nelse:\n    b\n'),
    ('if x:\n    a\n    # c\n\nelse:\n    b\n', '.py', [], 'if x:\n    a\n    # c\n\nelse:\n    b\n'),
    ('if x:\n    a\n\n    # c\nelse:\n    b\n', '.py', [], 'if x:\n    a\n\n    # c\nelse:\n    b\n'),
    ('if x:\n    a\n\n\n\n# c\nelif y:\n    b\n', '.py', [], 'if x:\n    a\n\n\n# c\nelif y:\n    b\n'),
    ('if x:\n    if y:\n        a\n\n\n    # c\n    else:\n        b\n', '.py', [],
     'if x:\n    if y:\n        a\n\n    # c\n    else:\n        b\n'),
    # Loops: comments around `else`, the colon comment, the target.
    ('while x:\n    a\n# c\nelse:  # d\n    b\n', '.py', [], 'while x:\n    a\n# c\nelse:  # d\n    b\n'),
    ('while x:  # c\n    a\n', '.py', [], 'while x:  # c\n    a\n'),
    ('for (a, b) in x:\n    pass\nelse:\n    pass\n', '.py', [], 'for a, b in x:\n    pass\nelse:\n    pass\n'),
    ('async  for x in y:\n    pass\n', '.py', [], 'async for x in y:\n    pass\n'),
    ('if %s and %s:\n    pass\n' % (LONG, LONG), '.py', ['--line-width', '40'],
     'if (\n    %s\n    and %s\n):\n    pass\n' % (LONG, LONG)),
    # with: the items' parentheses by target version, source and comments.
    ('with %s as a, %s as b:\n    pass\n' % (LONG, LONG), '.py', ['--target', '3.8', '--line-width', '40'],
     'with %s as a, %s as b:\n    pass\n' % (LONG, LONG)),
    ('with (%s as a, %s as b):\n    pass\n' % (LONG, LONG), '.py', ['--target', '3.8', '--line-width', '40'],
     'with (\n    %s as a,\n    %s as b,\n):\n    pass\n' % (LONG, LONG)),
    ('with %s as a, %s as b:\n    pass\n' % (LONG, LONG), '.py', ['--target', '3.9', '--line-width', '40'],
     'with (\n    %s as a,\n    %s as b,\n):\n    pass\n' % (LONG, LONG)),
    ('with a as b, c as d:\n    pass\n', '.py', ['--target', '3.9'], 'with a as b, c as d:\n    pass\n'),
    ('with (a,):\n    pass\n', '.py', ['--target', '3.8'], 'with (\n    a,\n):\n    pass\n'),
    ('with (a,):\n    pass\n', '.py', ['--target', '3.8', '--magic-trailing-comma', 'ignore'], 'with a:\n    pass\n'),
    ('with (  # c\n    a, b\n):\n    pass\n', '.py', ['--target', '3.9'], 'with (  # c\n    a,\n    b,\n):\n    pass\n'),
    ('with a as (  # c\n    b\n):\n    pass\n', '.py', [],
     'with (\n    a as (  # c\n        b\n    )\n):\n    pass\n'),
    # try: handlers, the comments before `finally`.
    ('try:\n    a\nexcept*  E:\n    b\n', '.py', [], 'try:\n    a\nexcept* E:\n    b\n'),
    ('try:\n    a\nexcept (A, B):\n    b\nexcept (A, B) as e:\n    b\nexcept (A, *B):\n    b\n', '.py',
     ['--target', '3.14'],
     'try:\n    a\nexcept A, B:\n    b\nexcept (A, B) as e:\n    b\nexcept (A, *B):\n    b\n'),
    ('try:\n    a\nexcept (A, B):\n    b\n', '.py', ['--target', '3.13'], 'try:\n    a\nexcept (A, B):\n    b\n'),
    ('try:\n    a\n# c\nfinally:  # d\n    b\n', '.py', [], 'try:\n    a\n# c\nfinally:  # d\n    b\n'),
    ('try:\n    a\nexcept E:\n    b\n\n\n\nelse:\n    c\n', '.py', [], 'try:\n    a\nexcept E:\n    b\n\n\nelse:\n    c\n'),
    ('if x:\n    try:\n        a\n    except E:\n        b\n\n\n\n    finally:\n        c\n', '.py', [],
     'if x:\n    try:\n        a\n    except E:\n        b\n\n    finally:\n        c\n'),
    # Match statements: what each pattern kind needs in the case header, and
    # where comments between and inside cases go.
    ('match  x :\n    case x,:\n        pass\n    case [x]:\n        pass\n    case (a, b):\n        pass\n'
     '    case a, b:\n        pass\n    case [*_]:\n        pass\n    case C((a)):\n        pass\n'
     '    case {"k": v,  **rest}:\n        pass\n    case 1 | -1+2j as y:\n        pass\n', '.py', [],
     'match x:\n    case (x,):\n        pass\n    case [x]:\n        pass\n    case (a, b):\n        pass\n'
     '    case a, b:\n        pass\n    case [*_]:\n        pass\n    case C((a)):\n        pass\n'
     '    case {"k": v, **rest}:\n        pass\n    case 1 | -1 + 2j as y:\n        pass\n'),
    ('match x:\n    case 1:\n        a\n\n\n\n    # c\n    case 2:\n        b\n', '.py', [],
     'match x:\n    case 1:\n        a\n\n    # c\n    case 2:\n        b\n'),
    ('match x:\n    case %s | %s | %s:\n        pass\n' % (LONG, LONG, LONG), '.py', [],
     'match x:\n    case (\n        %s\n        | %s\n        | %s\n    ):\n        pass\n' % (LONG, LONG, LONG)),
    ('match x:\n    case %s | [%s, %s]:\n        pass\n' % (LONG, LONG, LONG), '.py', [],
     'match x:\n    case %s | [\n        %s,\n        %s,\n    ]:\n        pass\n' % (LONG, LONG, LONG)),
    ('match x:\n    case %s, %s, %s:\n        pass\n' % (LONG, LONG, LONG), '.py', [],
     'match x:\n    case (\n        %s,\n        %s,\n        %s,\n    ):\n        pass\n' % (LONG, LONG, LONG)),
    ('match x:\n    case _ if %s and %s and %s:\n        pass\n' % (LONG, LONG, LONG), '.py', [],
     'match x:\n    case _ if (\n        %s\n        and %s\n        and %s\n    ):\n        pass\n' % (LONG, LONG, LONG)),
    # A name guard that fits nowhere still gets the parentheses.
    ('match x:\n    case _ if %s:\n        pass\n' % ('b' * 90), '.py', [],
     'match x:\n    case _ if (\n        %s\n    ):\n        pass\n' % ('b' * 90)),
    ('match x:\n    case _ if a and b:\n        pass\n', '.py', [], 'match x:\n    case _ if a and b:\n        pass\n'),
    # Comments in patterns: a trailing one parenthesizes a wildcard or a
    # singleton, one after a class name the whole class pattern.
    ('match x:\n    case (_  # c\n    ):\n        pass\n    case (None  # c\n    ):\n        pass\n'
     '    case (C  # c\n    ()):\n        pass\n', '.py', [],
     'match x:\n    case (\n        _  # c\n    ):\n        pass\n    case (\n        None  # c\n    ):\n        pass\n'
     '    case (\n        C  # c\n        ()\n    ):\n        pass\n'),
    ('match x:\n    case (  # c\n    ):\n        pass\n    case C(  # c\n    ):\n        pass\n', '.py', [],
     'match x:\n    case (  # c\n    ):\n        pass\n    case C(  # c\n    ):\n        pass\n'),
    ('match x:\n    case ([a]  # c\n          as y):\n        pass\n    case (a\n          # c\n          | b):\n        pass\n',
     '.py', [],
     'match x:\n    case (\n        [a]  # c\n        as y\n    ):\n        pass\n'
     '    case (\n        a\n        # c\n        | b\n    ):\n        pass\n'),
    ('match x:\n    case {"k": v, ** # c\n          rest}:\n        pass\n', '.py', [],
     'match x:\n    case {\n        "k": v,\n        # c\n        **rest,\n    }:\n        pass\n'),
    # Definitions: the empty lines around their comments, decorators, and
    # the header's parentheses.
    ('# c\n\ndef f():\n    pass\n', '.py', [], '# c\n\n\ndef f():\n    pass\n'),
    ('class A:\n    x\n    # c\n\n    def f():\n        pass\n', '.py', [],
     'class A:\n    x\n    # c\n\n    def f():\n        pass\n'),
    ('# c\n\ndef f(): ...\n', '.pyi', [], '# c\n\ndef f(): ...\n'),
    ('class A():\n    pass\nclass B(  # c\n):\n    pass\nclass C(\n    # c\n):\n    pass\n', '.py', [],
     'class A:\n    pass\n\n\nclass B:  # c\n    pass\n\n\nclass C(\n    # c\n):\n    pass\n'),
    ('@a\n@b( 1 )  # fmt: skip\n@c( 2 )\ndef f():\n    pass\n', '.py', [],
     '@a\n@b( 1 )  # fmt: skip\n@c(2)\ndef f():\n    pass\n'),
    ('@a\n\n# c\ndef f():\n    pass\n', '.py', [], '@a\n\n# c\ndef f():\n    pass\n'),
    ('def f():\n    pass\n# c\n', '.py', [], 'def f():\n    pass\n\n\n# c\n'),
    ('class A:\n    class B:\n        pass\n    # c\n', '.py', [], 'class A:\n    class B:\n        pass\n\n    # c\n'),
    ('def f(): ...\n', '.py', [], 'def f(): ...\n'),
    ('def f():  # c\n    ...\n', '.py', [], 'def f():  # c\n    ...\n'),
    ('async  def f():\n    async  for x in y: pass\n', '.py', [],
     'async def f():\n    async for x in y:\n        pass\n'),
    ('def f(a,):\n    pass\n', '.py', [], 'def f(\n    a,\n):\n    pass\n'),
    ('def f(a,):\n    pass\n', '.py', ['--magic-trailing-comma', 'ignore'], 'def f(a):\n    pass\n'),
    ('def f() -> (%s, %s, %s):\n    pass\n' % (LONG, LONG, LONG), '.py', [],
     'def f() -> (\n    %s,\n    %s,\n    %s,\n):\n    pass\n' % (LONG, LONG, LONG)),
    # A long return annotation: parenthesized whole when the function has no
    # parameters, while with parameters the parameter list breaks first.
    ('def %s() -> Set[%s]:\n    pass\n' % (LONG, ANNOTATION), '.py', [],
     'def %s() -> (\n    Set[%s]\n):\n    pass\n' % (LONG, ANNOTATION)),
    ('def %s(a) -> Set[%s]:\n    pass\n' % (LONG, ANNOTATION), '.py', [],
     'def %s(\n    a,\n) -> Set[%s]:\n    pass\n' % (LONG, ANNOTATION)),
    # A power under a unary operator gets its parentheses from the unary
    # rule; the statement adds none around the whole, on the first run as on
    # the second.
    ('class A:\n    def g(self):\n        if a:\n            return -(-1)**self._sign_of_the_number\n', '.py',
     ['--line-width', '40'],
     'class A:\n    def g(self):\n        if a:\n            return -(\n                (-1)\n'
     '                ** self._sign_of_the_number\n            )\n'),
    ('x = -a**b\n', '.py', [], 'x = -(a**b)\n'),
    # A simple power stays without spaces while the parentheses around it
    # break; a power under a unary operator ends a comparison in brackets.
    ('return factor ** exp_factor, dim ** (exp_factor * exp_dim)\n', '.py', ['--line-width', '30'],
     'return (\n    factor**exp_factor,\n    dim\n    ** (exp_factor * exp_dim),\n)\n'),
    ('assert powsimp(-0.1**x) == -0.1**xyz\n', '.py', ['--line-width', '36'],
     'assert powsimp(-(0.1**x)) == -(\n    0.1**xyz\n)\n'),
    # In a stub's nested body, the blank lines after the comments that trail
    # a definition decide whether the next one starts after an empty line.
    ('if x:\n    def f(): ...\n    # a\n\n    # b\n\n    def g(): ...\n', '.pyi', [],
     'if x:\n    def f(): ...\n    # a\n\n    # b\n\n    def g(): ...\n'),
    ('if x:\n    def f(): ...\n    # a\n    def g(): ...\n', '.pyi', [],
     'if x:\n    def f(): ...\n    # a\n    def g(): ...\n'),
    # Docstrings: the first line trimmed, a docstring that fits collapsed
    # onto it, the guard space before the closing quotes.
    ('def f():\n    """   Text.   """\n', '.py', [], 'def f():\n    """Text."""\n'),
    ('def f():\n    """Text.\n    """\n', '.py', [], 'def f():\n    """Text."""\n'),
    ('def f():\n    """"""\n', '.py', [], 'def f():\n    """"""\n'),
    ('def f():\n    """  """\n', '.py', [], 'def f():\n    """ """\n'),
    ('def f():\n    """ "quoted" word"""\n', '.py', [], 'def f():\n    """ "quoted" word"""\n'),
    ("def f():\n    '''Say \"hi\" '''\n", '.py', [], 'def f():\n    """Say "hi" """\n'),
    ('def f():\n    """odd\\\\\\   """\n', '.py', [], 'def f():\n    """odd\\\\\\ """\n'),
    ('def f():\n    """even\\\\   """\n', '.py', [], 'def f():\n    """even\\\\"""\n'),
    ('def f():\n    """escaped \\""""\n', '.py', [], 'def f():\n    """escaped \\""""\n'),
    ('def f():\n    """Continued \\\n  as  written."""\n', '.py', [], 'def f():\n    """Continued \\\n  as  written."""\n'),
    ('def f():\n    "Doc" "   "\n', '.py', [], 'def f():\n    "Doc"\n'),
    # Later lines are indented relative to the least indented one; tabs
    # count to 8-column stops; trailing whitespace and a blank last line go.
    ('def f():\n    """Doc.\n  two\n     five\n  """\n', '.py', [],
     'def f():\n    """Doc.\n    two\n       five\n    """\n'),
    ('def f():\n    """Doc.\n    four\n\tx\n      six  \n\n    """\n', '.py', [],
     'def f():\n    """Doc.\n    four\n        x\n      six\n\n    """\n'),
    # Code examples, with --docstring-code: doctests and their continuation
    # lines, reStructuredText blocks and directives, Markdown fences; what
    # does not parse, or would not survive inside the quotes, stays.
    ('def f():\n    """Doc.\n\n    >>> x=[1,\n    ...  2]\n    >>> f(\n    >>> a=1\n      ... b\n    >>> c=1\n    ...x\n'
     '    >>> d  =  \'a\\"\\"\\"b\'\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n    >>> x = [1, 2]\n    >>> f(\n    >>> a = 1\n      ... b\n    >>> c = 1\n    ...x\n'
     '    >>> d  =  \'a\\"\\"\\"b\'\n    """\n'),
    ('def f():\n    """Doc.\n\n    >>> x=1\n    """\n', '.py', [], 'def f():\n    """Doc.\n\n    >>> x=1\n    """\n'),
    ('def f():\n    """Doc.\n\n    Example::\n\n        x=1\n\n        y=2\n\n    After.\n\n    .. code-block:: python\n        :linenos:\n\n'
     '        z=3\n\n    .. code-block::\n\n        w=4\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n    Example::\n\n        x = 1\n\n        y = 2\n\n    After.\n\n    .. code-block:: python\n        :linenos:\n\n'
     '        z = 3\n\n    .. code-block::\n\n        w=4\n    """\n'),
    ('def f():\n    """Doc.\n\n    ````python\n    q=1\n    ```\n    r=2\n    ````\n\n    ````python\n    q=1\n    ````\n'
     '    ~~~py\n    s=1\n    ~~~\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n    ````python\n    q=1\n    ```\n    r=2\n    ````\n\n    ````python\n    q = 1\n    ````\n'
     '    ~~~py\n    s = 1\n    ~~~\n    """\n'),
    ('def f():\n    """Doc.\n\n    >>> %time x=1\n    ... y=2\n    """\n', '.py', ['--docstring-code', '--source-kind', 'ipynb'],
     'def f():\n    """Doc.\n\n    >>> %time x=1\n    ... y = 2\n    """\n'),
    ('def f():\n    """Doc.\n\n    >>> %time x=1\n    ... y=2\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n    >>> %time x=1\n    ... y=2\n    """\n'),
    # Lines are the docstring's lines as written: an escaped line feed stays
    # inside its line, and code keeps its escapes.
    ('def f():\n    """Doc.\n\n      a\\n b\n    Example::\n\n        w=  "\\r\\n"\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n      a\\n b\n    Example::\n\n        w = "\\r\\n"\n    """\n'),
    # An example that only an older Python reads stays as written.
    ('def f():\n    """Doc.\n\n    >>> f((x)=2)\n    >>> f( x=2 )\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n    >>> f((x)=2)\n    >>> f(x=2)\n    """\n'),
    # An example's own docstrings keep their examples as written.
    ('def f():\n    """Doc.\n\n    >>> def g():\n    ...     \'\'\'Inner.\n    ...\n    ...     >>> y=2\n    ...     \'\'\'\n'
     '    ...     return  1\n    """\n', '.py', ['--docstring-code'],
     'def f():\n    """Doc.\n\n    >>> def g():\n    ...     \'\'\'Inner.\n    ...\n    ...     >>> y=2\n    ...     \'\'\'\n'
     '    ...     return 1\n    """\n'),
    # Comments inside kept text are part of it.
    ('x  =  {\n    # a\n}  # fmt: skip\n', '.py', [], 'x  =  {\n    # a\n}  # fmt: skip\n'),
    ('x\n# fmt: off\ny  =  {\n    # a\n    1: 2,\n}\n', '.py', [], 'x\n# fmt: off\ny  =  {\n    # a\n    1: 2,\n}\n'),
]


def pyfmt(source, suffix, args):
    with tempfile.NamedTemporaryFile('wb', suffix=suffix, delete=False) as f:
        f.write(source.encode('utf-8'))
        name = f.name
    try:
        return subprocess.run([PYFMT, name] + args, capture_output=True)
    finally:
        os.unlink(name)


def main():
    failures = 0
    for source, suffix, args, expected in CASES:
        result = pyfmt(source, suffix, args)
        out = result.stdout.decode('utf-8')
        if result.returncode != 0 or out != expected:
            failures += 1
            print('FAILED %r %s: exit %d\n  got      %r\n  expected %r\n  %s' % (
                source, ' '.join(args), result.returncode, out, expected, result.stderr.decode().strip()))
            continue
        again = pyfmt(out, suffix, args)
        if again.stdout.decode('utf-8') != out:
            failures += 1
            print('FAILED %r: not stable: %r' % (out, again.stdout.decode('utf-8')))
    print('%d cases, %d failed' % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
