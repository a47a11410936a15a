r"""CPython's side of the expression parser oracle tests.

Usage:
  expression_oracle.py random SEED COUNT   random expressions from a small grammar
  expression_oracle.py corpus ROOT STEP    expressions cut from every STEP-th .py
                                           file below ROOT (sorted paths)
  expression_oracle.py strings ROOT STEP   the string and bytes tokens (not
                                           f-strings) of every STEP-th file
  expression_oracle.py names STEP          the literal "\N{name}" of every
                                           STEP-th named character

Each writes one line per expression: the source as hex, a tab, and then
CPython's tree in the normalised form of dump() below, or "!" when CPython's
eval mode rejects the source. The C++ side writes its own tree in the same
form and compares. `names` writes a line for the name as the Unicode
database spells it and, where CPython accepts it, one for it in lower case.

Normalised form: Kind[start:end](children...), byte offsets into the source.
Ranges of generator expressions are left out (a generator that is the sole
argument of a call shares the call's parentheses, which CPython counts into
its range), and so are all ranges inside f-strings (CPython 3.11 does not
keep them exactly). String and bytes values are written in double quotes
(quoted() below), a surrogate in a string as U+FFFD, the character the C++
side decodes an escaped surrogate to. An f-string is
FString[start:end](values...) with the values of CPython's JoinedStr:
Lit("text") and Fmt(expression,conversion,spec), conversion - or its letter,
spec - or Spec(values...).
"""

import ast
import random
import re
import struct
import tokenize
import unicodedata

from tokenize_oracle import python_files, write_mode_lines

# ---------------------------------------------------------------- dumping

SURROGATE = re.compile('[\ud800-\udfff]')
CONTROL = re.compile('[\x00-\x1f\x7f]')
CONTROL_OR_HIGH = re.compile('[\x00-\x1f\x7f-\xff]')


def quoted(text, escaped):
    """`text` in double quotes: backslash and quote escaped, the characters
    that `escaped` matches as \\xHH."""
    text = text.replace('\\', '\\\\').replace('"', '\\"')
    return '"' + escaped.sub(lambda m: '\\x%02x' % ord(m.group()), text) + '"'


def quoted_str(value):
    return quoted(SURROGATE.sub('\ufffd', value), CONTROL)


def quoted_bytes(value):
    return quoted(value.decode('latin-1'), CONTROL_OR_HIGH)



def line_starts(source_bytes):
    starts = [0]
    for i, b in enumerate(source_bytes):
        if b == 0x0A:
            starts.append(i + 1)
    return starts


class Dumper:
    def __init__(self, source):
        self.source = source
        self.starts = line_starts(source.encode('utf-8'))
        self.positions = True

    def offset(self, lineno, col):
        return self.starts[lineno - 1] + col

    def rng(self, node):
        if not self.positions:
            return ''
        return '[%d:%d]' % (self.offset(node.lineno, node.col_offset),
                            self.offset(node.end_lineno, node.end_col_offset))

    def opt(self, node):
        return '-' if node is None else self.expr(node)

    def param(self, arg, default=None):
        text = '%s%s' % (arg.arg, self.rng(arg))
        if default is not None:
            text += '=' + self.expr(default)
        return text

    def params(self, a):
        n_positional = len(a.posonlyargs) + len(a.args)
        defaults = [None] * (n_positional - len(a.defaults)) + list(a.defaults)
        posonly = [self.param(p, d) for p, d in zip(a.posonlyargs, defaults)]
        args = [self.param(p, d) for p, d in zip(a.args, defaults[len(a.posonlyargs):])]
        kwonly = [self.param(p, d) for p, d in zip(a.kwonlyargs, a.kw_defaults)]
        vararg = '-' if a.vararg is None else self.param(a.vararg)
        kwarg = '-' if a.kwarg is None else self.param(a.kwarg)
        return 'Params(%s;%s;%s;%s;%s)' % (','.join(posonly), ','.join(args), vararg, ','.join(kwonly), kwarg)

    def comp(self, c):
        return 'Comp(%s,%s,[%s],%d)' % (self.expr(c.target), self.expr(c.iter),
                                        ','.join(self.expr(i) for i in c.ifs), c.is_async)

    def constant(self, node):
        v = node.value
        if v is None or v is True or v is False or v is Ellipsis:
            return 'Const(%r)' % (v,)
        if isinstance(v, bool):
            return 'Const(%r)' % v
        if isinstance(v, int):
            if v >= 2 ** 64:
                text = ast.get_source_segment(self.source, node)
                if not text[:2].lower() in ('0x', '0o', '0b'):
                    text = text.replace('_', '')
                return 'Int(%s)' % text
            return 'Int(%d)' % v
        if isinstance(v, float):
            return 'Float(%016x)' % struct.unpack('<Q', struct.pack('<d', v))[0]
        if isinstance(v, complex):
            return 'Complex(%016x)' % struct.unpack('<Q', struct.pack('<d', v.imag))[0]
        if isinstance(v, str):
            return 'Str(%s)' % quoted_str(v)
        if isinstance(v, bytes):
            return 'Bytes(%s)' % quoted_bytes(v)
        raise ValueError('constant %r' % (v,))

    def joined(self, values):
        saved, self.positions = self.positions, False
        parts = []
        for v in values:
            if isinstance(v, ast.Constant):
                parts.append('Lit(%s)' % quoted_str(v.value))
                continue
            conversion = '-' if v.conversion == -1 else chr(v.conversion)
            spec = '-' if v.format_spec is None else 'Spec(%s)' % self.joined(v.format_spec.values)
            parts.append('Fmt(%s,%s,%s)' % (self.expr(v.value), conversion, spec))
        self.positions = saved
        return ','.join(parts)

    def expr(self, node):
        name = type(node).__name__
        r = self.rng(node)
        e = self.expr
        if isinstance(node, ast.BoolOp):
            return 'BoolOp%s(%s,%s)' % (r, type(node.op).__name__, ','.join(e(v) for v in node.values))
        if isinstance(node, ast.NamedExpr):
            return 'Named%s(%s,%s)' % (r, e(node.target), e(node.value))
        if isinstance(node, ast.BinOp):
            return 'BinOp%s(%s,%s,%s)' % (r, e(node.left), type(node.op).__name__, e(node.right))
        if isinstance(node, ast.UnaryOp):
            return 'UnaryOp%s(%s,%s)' % (r, type(node.op).__name__, e(node.operand))
        if isinstance(node, ast.Lambda):
            return 'Lambda%s(%s,%s)' % (r, self.params(node.args), e(node.body))
        if isinstance(node, ast.IfExp):
            return 'If%s(%s,%s,%s)' % (r, e(node.test), e(node.body), e(node.orelse))
        if isinstance(node, ast.Dict):
            items = ['Item(%s,%s)' % (self.opt(k), e(v)) for k, v in zip(node.keys, node.values)]
            return 'Dict%s(%s)' % (r, ','.join(items))
        if isinstance(node, ast.Set):
            return 'Set%s(%s)' % (r, ','.join(e(x) for x in node.elts))
        if isinstance(node, (ast.ListComp, ast.SetComp)):
            return '%s%s(%s,%s)' % (name, r, e(node.elt), ','.join(self.comp(c) for c in node.generators))
        if isinstance(node, ast.GeneratorExp):
            return 'Generator(%s,%s)' % (e(node.elt), ','.join(self.comp(c) for c in node.generators))
        if isinstance(node, ast.DictComp):
            return 'DictComp%s(%s,%s,%s)' % (r, e(node.key), e(node.value),
                                             ','.join(self.comp(c) for c in node.generators))
        if isinstance(node, ast.Await):
            return 'Await%s(%s)' % (r, e(node.value))
        if isinstance(node, ast.Yield):
            return 'Yield%s(%s)' % (r, self.opt(node.value))
        if isinstance(node, ast.YieldFrom):
            return 'YieldFrom%s(%s)' % (r, e(node.value))
        if isinstance(node, ast.Compare):
            parts = [e(node.left)]
            for op, c in zip(node.ops, node.comparators):
                parts.append(type(op).__name__)
                parts.append(e(c))
            return 'Compare%s(%s)' % (r, ','.join(parts))
        if isinstance(node, ast.Call):
            parts = [e(node.func)] + [e(a) for a in node.args]
            for k in node.keywords:
                arg = '**' if k.arg is None else k.arg
                parts.append('Kw%s(%s,%s)' % (self.rng(k), arg, e(k.value)))
            return 'Call%s(%s)' % (r, ','.join(parts))
        if isinstance(node, ast.Constant):
            return self.constant(node) + r
        if isinstance(node, ast.Attribute):
            return 'Attribute%s(%s,%s,%s)' % (r, e(node.value), node.attr, type(node.ctx).__name__)
        if isinstance(node, ast.Subscript):
            return 'Subscript%s(%s,%s,%s)' % (r, e(node.value), e(node.slice), type(node.ctx).__name__)
        if isinstance(node, ast.Starred):
            return 'Starred%s(%s,%s)' % (r, e(node.value), type(node.ctx).__name__)
        if isinstance(node, ast.Name):
            return 'Name%s(%s,%s)' % (r, node.id, type(node.ctx).__name__)
        if isinstance(node, (ast.List, ast.Tuple)):
            return '%s%s(%s,%s)' % (name, r, type(node.ctx).__name__, ','.join(e(x) for x in node.elts))
        if isinstance(node, ast.JoinedStr):
            return 'FString%s(%s)' % (r, self.joined(node.values))
        if isinstance(node, ast.Slice):
            return 'Slice%s(%s,%s,%s)' % (r, self.opt(node.lower), self.opt(node.upper), self.opt(node.step))
        raise ValueError('unexpected node ' + name)


def oracle_line(source):
    try:
        tree = ast.parse(source, mode='eval')
    except (SyntaxError, ValueError):
        return source.encode('utf-8').hex() + '\t!'
    return source.encode('utf-8').hex() + '\t' + Dumper(source).expr(tree.body)


# ------------------------------------------------------- random expressions

NAMES = ['a', 'b', 'x', 'y', 'f', 'g', 'obj', '_x1', 'match', 'case', 'type', 'lazy', 'print']
NUMBERS = ['0', '1', '42', '7', '3.5', '1e3', '.5', '1.', '2j', '1_0j', '0x1F', '0o17', '0b101', '1_000',
           '18446744073709551615', '18446744073709551616', '0xFFFF_FFFF_FFFF_FFFF_F', '1_8446744073709551616',
           '1e309', '1_0.5']
CONSTANTS = ['True', 'False', 'None', '...', "'s'", 'b"b"', "'a' 'b'",
             # Strings with escapes of every kind, concatenations and
             # f-strings; the last few are refused.
             r"'\x41\101\u00e9\q'", r"b'\xff\777\u'", r"r'\n' '\N{BULLET}'", "u'\\\n'", "'''a\nb'''",
             "f'{a}'", "f'x{a!r:>{b}}y'", "f'{a=}' 'z'", r'f"{a:{b}.{a}}" rf"\d{{"', "f'{ a = !s}'",
             "f'{{}}{a,b}'", "'c' b'd'", "f'{'", "f'{a!x}'", r"'\N{no such name}'"]
COMPARE_OPS = [['<'], ['>'], ['=='], ['!='], ['<='], ['>='], ['in'], ['not', 'in'], ['is'], ['is', 'not']]
BINARY_LEVELS = [['|'], ['^'], ['&'], ['<<', '>>'], ['+', '-'], ['*', '/', '//', '%', '@']]
# Tokens inserted by the mutations that make most inputs invalid.
MUTATION_TOKENS = ['not', 'lambda', '*', '**', ':=', ',', ')', '(', ']', '=', 'for', 'if', 'else', 'yield',
                   'await', ':', 'in', '.', 'class', '+', 'and', '[', '{', '}']


class Generator:
    def __init__(self, rng):
        self.r = rng

    def chance(self, p):
        return self.r.random() < p

    def name(self):
        return [self.r.choice(NAMES)]

    # expression: lambda | conditional | disjunction
    def expression(self, d):
        if d > 0 and self.chance(0.05):
            return self.lambda_(d - 1)
        body = self.disjunction(d)
        if d > 0 and self.chance(0.08):
            return body + ['if'] + self.disjunction(d - 1) + ['else'] + self.expression(d - 1)
        return body

    def lambda_(self, d):
        params = []
        used = set()

        def fresh():
            for _ in range(20):
                n = self.r.choice(['p', 'q', 'r', 's', 'u', 'v'])
                if n not in used:
                    used.add(n)
                    return n
            return None

        kind = self.r.randrange(6)
        if kind >= 1:
            n = fresh()
            params.append([n])
        if kind >= 2:
            n = fresh()
            if n:
                params.append([n, '=', *self.expression(d)])
        if kind >= 3:
            params.append(['/'])
        if kind >= 4:
            n = fresh()
            if n:
                params.append(['*', n])
            n = fresh()
            if n:
                params.append([n] + (['='] + self.expression(d) if self.chance(0.5) else []))
        if kind >= 5:
            n = fresh()
            if n:
                params.append(['**', n])
        if params == [['/']]:
            params = []
        toks = ['lambda']
        for i, p in enumerate(params):
            if i:
                toks.append(',')
            toks += p
        return toks + [':'] + self.expression(d)

    def disjunction(self, d):
        return self.chain(d, 'or', self.conjunction)

    def conjunction(self, d):
        return self.chain(d, 'and', self.inversion)

    def chain(self, d, op, sub):
        toks = sub(d)
        if d > 0:
            while self.chance(0.15):
                toks = toks + [op] + sub(d - 1)
        return toks

    def inversion(self, d):
        if d > 0 and self.chance(0.06):
            return ['not'] + self.inversion(d - 1)
        return self.comparison(d)

    def comparison(self, d):
        toks = self.binary(d, 0)
        if d > 0:
            while self.chance(0.12):
                toks = toks + self.r.choice(COMPARE_OPS) + self.binary(d - 1, 0)
        return toks

    def binary(self, d, level=0):
        # Operators of every level in one flat run; the parsers decide the
        # precedence.
        toks = self.factor(d)
        if d > 0:
            while self.chance(0.25):
                toks = toks + [self.r.choice(self.r.choice(BINARY_LEVELS))] + self.factor(d - 1)
        return toks

    def factor(self, d):
        if d > 0 and self.chance(0.08):
            return [self.r.choice(['+', '-', '~'])] + self.factor(d - 1)
        return self.power(d)

    def power(self, d):
        toks = self.await_primary(d)
        if d > 0 and self.chance(0.07):
            toks = toks + ['**'] + self.factor(d - 1)
        return toks

    def await_primary(self, d):
        if d > 0 and self.chance(0.03):
            return ['await'] + self.primary(d - 1)
        return self.primary(d)

    def primary(self, d):
        toks = self.atom(d)
        while d > 0 and self.chance(0.25):
            k = self.r.randrange(3)
            if k == 0:
                toks = toks + ['.'] + self.name()
            elif k == 1:
                toks = toks + ['('] + self.arguments(d - 1) + [')']
            else:
                toks = toks + ['['] + self.slices(d - 1) + [']']
        return toks

    def arguments(self, d):
        n = self.r.randrange(4)
        if n == 1 and self.chance(0.15):
            return self.expression(d) + self.comprehension(d)
        parts = []
        seen_keyword = False
        keyword_names = set()
        for _ in range(n):
            k = self.r.randrange(8)
            if k == 0:
                parts.append(['*'] + self.expression(d))
            elif k == 1:
                parts.append(['**'] + self.expression(d))
                seen_keyword = True
            elif k in (2, 3):
                name = self.r.choice(['k', 'kw', 'key', 'match'])
                if name in keyword_names:
                    continue
                keyword_names.add(name)
                parts.append([name, '='] + self.expression(d))
                seen_keyword = True
            else:
                if seen_keyword:
                    continue
                parts.append(self.named_or_expression(d))
        toks = []
        for i, p in enumerate(parts):
            if i:
                toks.append(',')
            toks += p
        if parts and self.chance(0.1):
            toks.append(',')
        return toks

    def slices(self, d):
        def one():
            if self.chance(0.3):
                toks = []
                if self.chance(0.6):
                    toks += self.expression(d)
                toks.append(':')
                if self.chance(0.6):
                    toks += self.expression(d)
                if self.chance(0.3):
                    toks.append(':')
                    if self.chance(0.6):
                        toks += self.expression(d)
                return toks
            if self.chance(0.05):
                return ['*'] + self.binary(d, 0)
            return self.named_or_expression(d)
        toks = one()
        while self.chance(0.15):
            toks = toks + [','] + one()
        if self.chance(0.05):
            toks.append(',')
        return toks

    def named_or_expression(self, d):
        if d > 0 and self.chance(0.05):
            return self.name() + [':='] + self.expression(d - 1)
        return self.expression(d)

    def star_operand(self, d):
        # Mostly what Python admits after `*` in a display; sometimes a
        # boolean or comparison chain, which it refuses unless parenthesized.
        return self.disjunction(d) if self.chance(0.3) else self.binary(d, 0)

    def star_element(self, d):
        if self.chance(0.08):
            return ['*'] + self.star_operand(d)
        return self.named_or_expression(d)

    def comprehension(self, d):
        toks = []
        for _ in range(1 + (self.r.random() < 0.2)):
            toks.append('for') if self.chance(0.9) else toks.extend(['async', 'for'])
            target = self.name()
            if self.chance(0.2):
                target = target + [','] + self.name()
            elif self.chance(0.1):
                target = self.name() + ['.'] + self.name()
            toks += target + ['in'] + self.disjunction(d)
            while self.chance(0.2):
                toks += ['if'] + self.disjunction(d)
        return toks

    def sequence(self, d, element):
        n = self.r.randrange(4)
        toks = []
        for i in range(n):
            if i:
                toks.append(',')
            toks += element(d)
        if n and self.chance(0.15):
            toks.append(',')
        return toks

    def atom(self, d):
        if d <= 0 or self.chance(0.55):
            k = self.r.randrange(10)
            if k < 6:
                return self.name()
            if k < 9:
                return [self.r.choice(NUMBERS)]
            return [self.r.choice(CONSTANTS)]
        k = self.r.randrange(11)
        d -= 1
        if k == 0:
            return ['('] + self.expression(d) + [')']
        if k == 1:
            inner = self.sequence(d, self.star_element)
            if len([t for t in inner if t == ',']) == 0 and inner:
                inner.append(',')
            return ['('] + inner + [')']
        if k == 2:
            return ['['] + self.sequence(d, self.star_element) + [']']
        if k == 3:
            elts = self.sequence(d, self.star_element)
            return ['{'] + (elts if elts else self.expression(d)) + ['}']
        if k == 4:
            items = []
            for i in range(self.r.randrange(4)):
                if i:
                    items.append(',')
                if self.chance(0.2):
                    items += ['**'] + self.star_operand(d)
                else:
                    items += self.expression(d) + [':'] + self.expression(d)
            return ['{'] + items + ['}']
        if k == 5:
            return ['['] + self.named_or_expression(d) + self.comprehension(d) + [']']
        if k == 6:
            return ['{'] + self.named_or_expression(d) + self.comprehension(d) + ['}']
        if k == 7:
            return ['{'] + self.expression(d) + [':'] + self.expression(d) + self.comprehension(d) + ['}']
        if k == 8:
            return ['('] + self.named_or_expression(d) + self.comprehension(d) + [')']
        if k == 9:
            return ['('] + self.name() + [':='] + self.expression(d) + [')']
        return ['('] + (['yield'] + self.expression(d) if self.chance(0.7) else ['yield']) + [')']

    def mutate(self, toks):
        toks = list(toks)
        for _ in range(1 + self.r.randrange(2)):
            k = self.r.randrange(3)
            i = self.r.randrange(len(toks) + 1)
            if k == 0 and toks:
                del toks[min(i, len(toks) - 1)]
            elif k == 1:
                toks.insert(i, self.r.choice(MUTATION_TOKENS))
            elif toks:
                j = min(i, len(toks) - 1)
                toks.insert(j, toks[j])
        return toks or ['(']

    def join(self, toks):
        out = ''
        previous = None
        for t in toks:
            if previous is not None:
                tight = {'(', ')', '[', ']', ','}
                wordy = lambda s: s[0].isalnum() or s[0] in '_.\'"'
                if (previous in tight or t in tight) and not (wordy(previous) and wordy(t)) and self.chance(0.6):
                    pass
                else:
                    out += ' '
            out += t
            previous = t
        return out

    def expression_text(self):
        toks = self.expression(self.r.randrange(1, 5))
        if self.chance(0.2):
            toks = self.mutate(toks)
        return self.join(toks)


def random_lines(seed, count):
    g = Generator(random.Random(seed))
    for _ in range(count):
        yield oracle_line(g.expression_text())


# ---------------------------------------------------------- real expressions


# Expressions that only a statement or parentheses let stand on their own.
NEEDS_PARENTHESES = (ast.NamedExpr, ast.Yield, ast.YieldFrom)


def segments_of(path, wrap_bare=False):
    """Every distinct expression segment of a file that CPython's eval mode
    accepts on its own; with `wrap_bare`, also a named expression, `yield`
    or `yield from` that it accepts in parentheses, written with them."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
        source = data.decode('utf-8')
        tree = ast.parse(source)
    except (SyntaxError, UnicodeDecodeError, ValueError):
        return []
    starts = line_starts(data)
    found = []
    seen = set()
    stack = [tree]
    while stack:
        node = stack.pop()
        stack.extend(ast.iter_child_nodes(node))
        if not isinstance(node, ast.expr) or node.end_lineno is None:
            continue
        start = starts[node.lineno - 1] + node.col_offset
        end = starts[node.end_lineno - 1] + node.end_col_offset
        try:
            text = data[start:end].decode('utf-8')
        except UnicodeDecodeError:
            continue
        if not text or text in seen or '\r' in text:
            continue
        seen.add(text)
        if wrap_bare and isinstance(node, NEEDS_PARENTHESES):
            text = '(' + text + ')'
        try:
            ast.parse(text, mode='eval')
        except (SyntaxError, ValueError):
            continue
        found.append(text)
    return found


def library_lines(root, step, texts_of):
    """The oracle lines of the texts that `texts_of` cuts from every
    STEP-th file below `root`."""
    for path in python_files(root)[::step]:
        for text in texts_of(path):
            yield oracle_line(text)


def string_tokens_of(path):
    """The text of every string and bytes token of a file (f-strings left
    out), without those holding a carriage return: CPython reads source text
    with its line endings translated, the C++ side keeps them."""
    try:
        with open(path, 'rb') as f:
            tokens = list(tokenize.tokenize(f.readline))
    except (SyntaxError, UnicodeDecodeError, ValueError, tokenize.TokenError):
        return []
    found = []
    for token in tokens:
        text = token.string
        if token.type != tokenize.STRING or '\r' in text:
            continue
        if 'f' not in text[:text.index(text[-1])].lower():
            found.append(text)
    return found


def name_lines(step):
    named = [c for c in map(chr, range(0x110000)) if unicodedata.name(c, None)]
    for c in named[::step]:
        name = unicodedata.name(c)
        yield oracle_line('"\\N{%s}"' % name)
        # CPython ignores the case of most names, but not of the names of
        # CJK ideographs, which it computes.
        line = oracle_line('"\\N{%s}"' % name.lower())
        if not line.endswith('!'):
            yield line


def main():
    write_mode_lines({
        'random': lambda seed, count: random_lines(int(seed), int(count)),
        'corpus': lambda root, step: library_lines(root, int(step), segments_of),
        'strings': lambda root, step: library_lines(root, int(step), string_tokens_of),
        'names': lambda step: name_lines(int(step)),
    }, __doc__)


if __name__ == '__main__':
    main()
