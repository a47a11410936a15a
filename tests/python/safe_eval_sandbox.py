"""The tests' sandbox for the output of safe_eval, and a checker of its shape.

The sandbox is the host example's (examples/host.py): its functions do what
Python does for the operation they replace, except that they refuse what the
README's sandbox contract says a host must refuse (names starting with "_",
frame, code and globals attributes, string formatting methods, calls of the
functions that reach the interpreter). Here each of them also checks the byte
range it receives against the source text. `evaluate` runs a rewritten
expression with nothing but these functions in scope: the evaluation has no
builtins but the host's BUILTINS, which `variable` gives for a name the
context lacks.

`assert_sandboxed` checks the rewritten text itself: no attribute access,
subscript, `:=`, f-string or slice is left, every call is a sandbox call, and
every plain name is bound by a lambda or comprehension of the output.
"""

import ast
import unicodedata

import host
from host import SandboxError, SandboxNameError  # noqa: F401 (the tests' names)

SANDBOX_FUNCTIONS = frozenset(host.SANDBOX)


def _check_range(source, rng):
    start, end = rng
    assert type(start) is int and type(end) is int, rng
    assert 0 <= start <= end <= len(source.encode()), (rng, source)


def _source_text(source, rng):
    return source.encode()[rng[0]:rng[1]].decode()


def _checked(function):
    """`function` after a check of the range it receives."""
    def checked(context, source, rng, /, *args, **kwargs):
        _check_range(source, rng)
        return function(context, source, rng, *args, **kwargs)
    return checked


def _variable(context, source, rng, name, /):
    _check_range(source, rng)
    # The range covers the name as written; the name is its normal form.
    assert unicodedata.normalize("NFKC", _source_text(source, rng)) == name, (rng, name, source)
    return host.variable(context, source, rng, name)


def _attribute(context, source, rng, value, name, /):
    _check_range(source, rng)
    # The range covers `value.name`, so it ends with the name as written.
    assert _source_text(source, rng).endswith(name) or not name.isascii(), (rng, name, source)
    return host.attribute(context, source, rng, value, name)


CHECKED = {name: _checked(function) for name, function in host.SANDBOX.items()}
CHECKED.update(variable=_variable, attribute=_attribute)


def evaluate(rewritten, source, context):
    """Evaluates the rewrite of `source` with `context` as the variables."""
    return eval(rewritten, host.sandbox_globals(context, source, CHECKED))


def _bound_names(target):
    return {node.id for node in ast.walk(target) if isinstance(node, ast.Name)}


def assert_sandboxed(rewritten):
    """Checks that `rewritten` reaches nothing except through sandbox calls."""
    tree = ast.parse(rewritten, mode="eval")
    # (node, names bound around it) on an explicit stack.
    stack = [(tree.body, frozenset())]
    while stack:
        node, bound = stack.pop()
        assert not isinstance(node, (ast.Attribute, ast.Subscript, ast.NamedExpr, ast.JoinedStr, ast.Slice,
                                     ast.Await, ast.Yield, ast.YieldFrom)), ast.dump(node)
        if isinstance(node, ast.Name):
            assert node.id in bound or node.id in ("context", "source"), (node.id, rewritten)
            continue
        if isinstance(node, ast.Call):
            func = node.func
            assert isinstance(func, ast.Name) and func.id in SANDBOX_FUNCTIONS, ast.dump(func)
            head = node.args[:3]
            assert [type(a) for a in head] == [ast.Name, ast.Name, ast.Tuple], ast.dump(node)
            assert head[0].id == "context" and head[1].id == "source"
            assert all(isinstance(e, ast.Constant) and type(e.value) is int for e in head[2].elts)
            for child in node.args[3:]:
                stack.append((child, bound))
            for keyword in node.keywords:
                stack.append((keyword.value, bound))
            continue
        if isinstance(node, ast.Lambda):
            args = node.args
            for default in args.defaults + [d for d in args.kw_defaults if d is not None]:
                stack.append((default, bound))
            params = {a.arg for a in args.posonlyargs + args.args + args.kwonlyargs}
            params |= {a.arg for a in (args.vararg, args.kwarg) if a is not None}
            assert not params & (SANDBOX_FUNCTIONS | {"context", "source"}), params
            stack.append((node.body, bound | params))
            continue
        if isinstance(node, (ast.ListComp, ast.SetComp, ast.GeneratorExp, ast.DictComp)):
            names = set()
            for generator in node.generators:
                names |= _bound_names(generator.target)
            assert not names & (SANDBOX_FUNCTIONS | {"context", "source"}), names
            inner = bound | names
            # Python evaluates the first iterable in the enclosing scope.
            stack.append((node.generators[0].iter, bound))
            for i, generator in enumerate(node.generators):
                if i:
                    stack.append((generator.iter, inner))
                stack.extend((condition, inner) for condition in generator.ifs)
            elements = [node.key, node.value] if isinstance(node, ast.DictComp) else [node.elt]
            stack.extend((element, inner) for element in elements)
            continue
        for child in ast.iter_child_nodes(node):
            if not isinstance(child, (ast.expr_context, ast.operator, ast.unaryop, ast.boolop, ast.cmpop)):
                stack.append((child, bound))
