"""A pure-Python rewrite of the same shape as safe_eval, for the tests and
the benchmark: `ast.parse` of the wrapped text, an `ast.NodeTransformer` that
makes the same sandbox calls with the same ranges, and `ast.unparse`.

It refuses less than safe_eval (only `await`, `yield` and asynchronous
comprehensions) and handles no t-strings, which Python 3.11 does not parse.
"""

import ast
import pathlib


class Refused(Exception):
    pass


class SandboxRewrite(ast.NodeTransformer):
    """The rewrite in Python: the same sandbox calls with the same ranges."""

    def __init__(self, line_starts, offset):
        self.line_starts = line_starts
        self.offset = offset
        self.bound = [set()]

    def _range(self, node):
        start = self.line_starts[node.lineno - 1] + node.col_offset - self.offset
        end = self.line_starts[node.end_lineno - 1] + node.end_col_offset - self.offset
        return ast.Tuple([ast.Constant(max(start, 0)), ast.Constant(max(end, 0))], ast.Load())

    def _call(self, name, node, args, keywords=()):
        return ast.Call(ast.Name(name, ast.Load()),
                        [ast.Name("context", ast.Load()), ast.Name("source", ast.Load()), self._range(node), *args],
                        list(keywords))

    def visit_Name(self, node):
        if any(node.id in scope for scope in self.bound):
            return node
        return self._call("variable", node, [ast.Constant(node.id)])

    def visit_Call(self, node):
        self.generic_visit(node)
        return self._call("call", node, [node.func, *node.args], node.keywords)

    def visit_Attribute(self, node):
        self.generic_visit(node)
        return self._call("attribute", node, [node.value, ast.Constant(node.attr)])

    def visit_Subscript(self, node):
        self.generic_visit(node)
        return self._call("subscript", node, [node.value, node.slice])

    def visit_Slice(self, node):
        self.generic_visit(node)
        parts = [part if part is not None else ast.Constant(None) for part in (node.lower, node.upper, node.step)]
        return self._call("slice", node, parts)

    def visit_NamedExpr(self, node):
        node.value = self.visit(node.value)
        return self._call("assign", node, [ast.Constant(node.target.id), node.value])

    @staticmethod
    def _text(values):
        """The literal text of f-string `values` with braces doubled and "{}"
        for each field, and the fields."""
        text, fields = [], []
        for value in values:
            if isinstance(value, ast.Constant):
                text.append(value.value.replace("{", "{{").replace("}", "}}"))
            else:
                text.append("{}")
                fields.append(value)
        return "".join(text), fields

    def _spec(self, spec):
        if spec is None:
            return ast.Constant("")
        text, fields = self._text(spec.values)
        if not fields:
            return ast.Constant("".join(value.value for value in spec.values))
        return ast.Tuple([ast.Constant(text), *[self.visit(field.value) for field in fields]], ast.Load())

    def visit_JoinedStr(self, node):
        text, fields = self._text(node.values)
        tuples = []
        for field in fields:
            conversion = ast.Constant(chr(field.conversion) if field.conversion != -1 else None)
            value = self.visit(field.value)
            tuples.append(ast.Tuple([value, conversion, self._spec(field.format_spec)], ast.Load()))
        return self._call("format", node, [ast.Constant(text), *tuples])

    def visit_Lambda(self, node):
        args = node.args
        args.defaults = [self.visit(d) for d in args.defaults]
        args.kw_defaults = [self.visit(d) if d is not None else None for d in args.kw_defaults]
        names = {a.arg for a in args.posonlyargs + args.args + args.kwonlyargs}
        names |= {a.arg for a in (args.vararg, args.kwarg) if a is not None}
        self.bound.append(names)
        node.body = self.visit(node.body)
        self.bound.pop()
        return node

    def _comprehension(self, node, elements):
        if any(g.is_async for g in node.generators):
            raise Refused("async")
        names = {n.id for g in node.generators for n in ast.walk(g.target) if isinstance(n, ast.Name)}
        node.generators[0].iter = self.visit(node.generators[0].iter)
        self.bound.append(names)
        for i, generator in enumerate(node.generators):
            if i:
                generator.iter = self.visit(generator.iter)
            generator.ifs = [self.visit(condition) for condition in generator.ifs]
        for element in elements:
            setattr(node, element, self.visit(getattr(node, element)))
        self.bound.pop()
        return node

    def visit_ListComp(self, node):
        return self._comprehension(node, ["elt"])

    visit_SetComp = visit_GeneratorExp = visit_ListComp

    def visit_DictComp(self, node):
        return self._comprehension(node, ["key", "value"])

    def _refuse(self, node):
        raise Refused(type(node).__name__)

    visit_Await = visit_Yield = visit_YieldFrom = _refuse


def python_safe_eval(source):
    wrapped = "(\n" + source + "\n)"
    tree = ast.parse(wrapped, mode="eval")
    line_starts = [0]
    for line in wrapped.encode().splitlines(keepends=True):
        line_starts.append(line_starts[-1] + len(line))
    body = SandboxRewrite(line_starts, 2).visit(tree.body)
    return ast.unparse(ast.fix_missing_locations(ast.Expression(body)))


def library_expressions(directory, limit):
    """The source text of the expression statements, assigned values and
    returned values of the modules below `directory`, up to `limit` of them."""
    found = []
    for path in sorted(pathlib.Path(directory).rglob("*.py")):
        data = path.read_bytes()
        try:
            tree = ast.parse(data)
        except (SyntaxError, ValueError):
            continue
        line_starts = [0]
        for line in data.splitlines(keepends=True):
            line_starts.append(line_starts[-1] + len(line))
        for node in ast.walk(tree):
            if isinstance(node, (ast.Expr, ast.Assign, ast.Return)) and node.value is not None:
                value = node.value
                start = line_starts[value.lineno - 1] + value.col_offset
                end = line_starts[value.end_lineno - 1] + value.end_col_offset
                found.append(data[start:end].decode("utf-8"))
                if len(found) == limit:
                    return found
    return found
