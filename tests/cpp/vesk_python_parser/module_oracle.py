"""CPython's side of the module parser oracle tests.

Usage:
  module_oracle.py corpus ROOT STEP    every STEP-th .py file below ROOT
                                       (sorted paths) that CPython parses
  module_oracle.py sources FILE        the sources of a fixture file
  module_oracle.py unparse ROOT STEP   expressions and their ast.unparse text

corpus writes one line per file: its path, a tab and CPython's module in the
normalised form below. sources reads sources separated by lines "#---" and
writes one line per source: its text as hex, a tab, and CPython's module, or
"!" when CPython's parser (ast.parse) rejects the source. unparse writes, for every expression segment of
every STEP-th file (as expression_oracle.py cuts them), the segment as hex,
a tab and the text of ast.unparse(ast.parse(segment)) as hex; left out are
segments whose unparse changes what they mean to the comparable form:
f-strings with `=` or empty parts, and integers of 2**64 or more (written
back in decimal).

Normalised form: the expression form of expression_oracle.py, and for
statements and patterns
Kind[start:end](fields...), bodies as [stmt;stmt]. Two places follow this
parser's anchors rather than CPython's: a decorated def or class starts at
its first `@`, and a parameter's range is that of its name.
"""

import ast
import io
import tokenize

from expression_oracle import Dumper, line_starts, segments_of
from tokenize_oracle import python_files, write_mode_lines


class ModuleDumper(Dumper):
    def span(self, start, end):
        return '[%d:%d]' % (start, end)

    def start_of(self, node):
        return self.offset(node.lineno, node.col_offset)

    def end_of(self, node):
        return self.offset(node.end_lineno, node.end_col_offset)

    def param(self, arg, default=None):
        start = self.start_of(arg)
        text = '%s%s' % (arg.arg, self.span(start, start + len(arg.arg.encode('utf-8'))))
        if arg.annotation is not None:
            text += ':' + self.expr(arg.annotation)
        if default is not None:
            text += '=' + self.expr(default)
        return text

    def body(self, stmts):
        return '[%s]' % ';'.join(self.stmt(s) for s in stmts)

    def exprs(self, nodes):
        return ','.join(self.expr(n) for n in nodes)

    def keyword(self, k):
        return 'Kw%s(%s,%s)' % (self.rng(k), '**' if k.arg is None else k.arg, self.expr(k.value))

    def decorated_start(self, node):
        # The `@` before the first decorator.
        data = self.source.encode('utf-8')
        i = self.start_of(node.decorator_list[0]) - 1
        while i >= 0 and data[i] in b' \t\f':
            i -= 1
        return i

    def stmt_rng(self, node):
        start = self.start_of(node)
        if getattr(node, 'decorator_list', None):
            start = self.decorated_start(node)
        return self.span(start, self.end_of(node))

    def stmt(self, node):
        name = type(node).__name__
        r = self.stmt_rng(node)
        e = self.expr
        o = self.opt
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            return '%s%s(%s,[%s],%s,%s,%s)' % (name, r, node.name, self.exprs(node.decorator_list),
                                                self.params(node.args), o(node.returns), self.body(node.body))
        if isinstance(node, ast.ClassDef):
            keywords = ','.join(self.keyword(k) for k in node.keywords)
            return 'ClassDef%s(%s,[%s],[%s],[%s],%s)' % (r, node.name, self.exprs(node.decorator_list),
                                                        self.exprs(node.bases), keywords, self.body(node.body))
        if isinstance(node, ast.Return):
            return 'Return%s(%s)' % (r, o(node.value))
        if isinstance(node, ast.Delete):
            return 'Delete%s(%s)' % (r, self.exprs(node.targets))
        if isinstance(node, ast.Assign):
            return 'Assign%s([%s],%s)' % (r, self.exprs(node.targets), e(node.value))
        if isinstance(node, ast.AugAssign):
            return 'AugAssign%s(%s,%s,%s)' % (r, e(node.target), type(node.op).__name__, e(node.value))
        if isinstance(node, ast.AnnAssign):
            return 'AnnAssign%s(%s,%s,%s,%d)' % (r, e(node.target), e(node.annotation), o(node.value), node.simple)
        if isinstance(node, (ast.For, ast.AsyncFor)):
            return '%s%s(%s,%s,%s,%s)' % (name, r, e(node.target), e(node.iter), self.body(node.body),
                                          self.body(node.orelse))
        if isinstance(node, (ast.While, ast.If)):
            return '%s%s(%s,%s,%s)' % (name, r, e(node.test), self.body(node.body), self.body(node.orelse))
        if isinstance(node, (ast.With, ast.AsyncWith)):
            items = ','.join('Item(%s,%s)' % (e(i.context_expr), o(i.optional_vars)) for i in node.items)
            return '%s%s([%s],%s)' % (name, r, items, self.body(node.body))
        if isinstance(node, ast.Match):
            cases = ','.join('Case(%s,%s,%s)' % (self.pattern(c.pattern), o(c.guard), self.body(c.body))
                             for c in node.cases)
            return 'Match%s(%s,[%s])' % (r, e(node.subject), cases)
        if isinstance(node, ast.Raise):
            return 'Raise%s(%s,%s)' % (r, o(node.exc), o(node.cause))
        if isinstance(node, (ast.Try, ast.TryStar)):
            handlers = ','.join('Handler%s(%s,%s,%s)' % (self.rng(h), o(h.type), h.name or '-', self.body(h.body))
                                for h in node.handlers)
            return '%s%s(%s,[%s],%s,%s)' % (name, r, self.body(node.body), handlers, self.body(node.orelse),
                                            self.body(node.finalbody))
        if isinstance(node, ast.Assert):
            return 'Assert%s(%s,%s)' % (r, e(node.test), o(node.msg))
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            aliases = ','.join('Alias%s(%s,%s)' % (self.rng(a), a.name, a.asname or '-') for a in node.names)
            if isinstance(node, ast.Import):
                return 'Import%s(%s)' % (r, aliases)
            return 'ImportFrom%s(%s,%d,%s)' % (r, node.module or '-', node.level, aliases)
        if isinstance(node, (ast.Global, ast.Nonlocal)):
            return '%s%s(%s)' % (name, r, ','.join(node.names))
        if isinstance(node, ast.Expr):
            return 'Expr%s(%s)' % (r, e(node.value))
        if isinstance(node, (ast.Pass, ast.Break, ast.Continue)):
            return name + r
        raise ValueError('unexpected statement ' + name)

    def pattern(self, node):
        r = self.rng(node)
        p = self.pattern
        if isinstance(node, ast.MatchValue):
            return 'MatchValue%s(%s)' % (r, self.expr(node.value))
        if isinstance(node, ast.MatchSingleton):
            return 'MatchSingleton%s(%r)' % (r, node.value)
        if isinstance(node, ast.MatchSequence):
            return 'MatchSequence%s(%s)' % (r, ','.join(p(x) for x in node.patterns))
        if isinstance(node, ast.MatchMapping):
            return 'MatchMapping%s(%s;%s;%s)' % (r, self.exprs(node.keys), ','.join(p(x) for x in node.patterns),
                                                  node.rest or '-')
        if isinstance(node, ast.MatchClass):
            keywords = ','.join('%s=%s' % (a, p(x)) for a, x in zip(node.kwd_attrs, node.kwd_patterns))
            return 'MatchClass%s(%s;%s;%s)' % (r, self.expr(node.cls), ','.join(p(x) for x in node.patterns),
                                                keywords)
        if isinstance(node, ast.MatchStar):
            return 'MatchStar%s(%s)' % (r, node.name or '-')
        if isinstance(node, ast.MatchAs):
            return 'MatchAs%s(%s,%s)' % (r, '-' if node.pattern is None else p(node.pattern), node.name or '-')
        if isinstance(node, ast.MatchOr):
            return 'MatchOr%s(%s)' % (r, ','.join(p(x) for x in node.patterns))
        raise ValueError('unexpected pattern ' + type(node).__name__)

    def module(self, tree):
        return ';'.join(self.stmt(s) for s in tree.body)


def corpus_lines(root, step):
    for path in python_files(root)[::step]:
        try:
            with open(path, 'rb') as f:
                source = f.read().decode('utf-8')
            tree = ast.parse(source)
        except (SyntaxError, UnicodeDecodeError, ValueError):
            continue
        yield path + '\t' + ModuleDumper(source).module(tree)


def fixture_sources(path):
    with open(path, encoding='utf-8') as f:
        text = f.read()
    sources = []
    current = []
    for line in text.splitlines(keepends=True):
        if line.rstrip('\n') == '#---':
            sources.append(''.join(current))
            current = []
        else:
            current.append(line)
    sources.append(''.join(current))
    return [s for s in sources if s.strip()]


def source_lines(path):
    for source in fixture_sources(path):
        try:
            dump = ModuleDumper(source).module(ast.parse(source))
        except (SyntaxError, ValueError):
            dump = '!'
        yield source.encode('utf-8').hex() + '\t' + dump


def has_empty_string_part(text):
    """Whether a string token of `text` has nothing between its quotes."""
    try:
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, SyntaxError):
        return True
    for token in tokens:
        if token.type == tokenize.STRING:
            body = token.string.lstrip('rRbBuUfF')
            quotes = 3 if body[:3] in ('"""', "'''") else 1
            if len(body) == 2 * quotes:
                return True
    return False


def unparse_changes_meaning(text, tree):
    """Whether ast.unparse writes `tree` back as something the comparable
    form tells apart: an integer of 2**64 or more (respelled in decimal), an
    f-string with a `=` field (unparse writes the text before the field and
    a !r conversion instead) or with an empty part or format spec."""
    has_fstring = False
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and type(node.value) is int and node.value >= 2 ** 64:
            return True
        if isinstance(node, ast.JoinedStr):
            has_fstring = True
            if not node.values:
                return True
            for before, field in zip(node.values, node.values[1:]):
                if (isinstance(before, ast.Constant) and isinstance(field, ast.FormattedValue)
                        and before.value.rstrip().endswith('=')):
                    return True
    return has_fstring and has_empty_string_part(text)


def unparse_lines(root, step):
    for path in python_files(root)[::step]:
        for text in segments_of(path):
            tree = ast.parse(text, mode='eval')
            if unparse_changes_meaning(text, tree):
                continue
            unparsed = ast.unparse(tree)
            yield text.encode('utf-8').hex() + '\t' + unparsed.encode('utf-8').hex()


def main():
    write_mode_lines({
        'corpus': lambda root, step: corpus_lines(root, int(step)),
        'sources': source_lines,
        'unparse': lambda root, step: unparse_lines(root, int(step)),
    }, __doc__)


if __name__ == '__main__':
    main()
