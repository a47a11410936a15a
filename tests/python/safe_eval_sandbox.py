"""A reference sandbox for the output of safe_eval, and a checker of its shape.

The sandbox functions do what Python does for the operation they replace,
except that they refuse what the README's sandbox contract says a host must
refuse (names starting with "_", frame, code and globals attributes, string
formatting methods, calls of the functions that reach the interpreter) and
check the byte range every call receives against the source text. `evaluate` runs a
rewritten expression with nothing but these functions in scope: the
evaluation has no builtins at all.

`assert_sandboxed` checks the rewritten text itself: no attribute access,
subscript, `:=`, f-string or slice is left, every call is a sandbox call, and
every plain name is bound by a lambda or comprehension of the output.
"""

import ast
import builtins
import string
import unicodedata
from typing import NamedTuple

SANDBOX_FUNCTIONS = frozenset(
    ["variable", "call", "attribute", "subscript", "assign", "slice", "format", "template", "interpolation"])

# Attributes that reach frames, code, globals or the formatting machinery
# without an underscore; every `co_*` attribute is refused too.
BLOCKED_ATTRIBUTES = frozenset([
    "gi_frame", "gi_code", "gi_yieldfrom", "cr_frame", "cr_code", "cr_await", "ag_frame", "ag_code",
    "f_globals", "f_locals", "f_builtins", "f_back", "f_code", "tb_frame", "tb_next", "func_globals", "mro",
    "format", "format_map",
])

# Functions that reach the interpreter, its namespaces or the outside world,
# refused by `call` wherever the expression found them.
BLOCKED_CALLS = frozenset(
    id(f) for f in (getattr(builtins, name, None) for name in (
        "getattr", "setattr", "delattr", "eval", "exec", "compile", "open", "__import__", "globals", "locals",
        "vars", "type", "breakpoint", "input", "help")) if f is not None)
_FORMAT_METHODS = (str.format, str.format_map)


class SandboxError(Exception):
    """An operation the sandbox refuses."""


class SandboxNameError(SandboxError, NameError):
    """A variable the context does not hold."""


class Interpolation(NamedTuple):
    value: object
    expression: str
    conversion: object
    format_spec: object


class Template(NamedTuple):
    args: tuple


def _check_range(source, rng):
    start, end = rng
    assert type(start) is int and type(end) is int, rng
    assert 0 <= start <= end <= len(source.encode()), (rng, source)


def _source_text(source, rng):
    return source.encode()[rng[0]:rng[1]].decode()


def _refuse_name(name):
    if name.startswith("_"):
        raise SandboxError(f"name {name!r} is not allowed")


def variable(context, source, rng, name, /):
    _check_range(source, rng)
    # The range covers the name as written; the name is its normal form.
    assert unicodedata.normalize("NFKC", _source_text(source, rng)) == name, (rng, name, source)
    _refuse_name(name)
    try:
        return context[name]
    except KeyError:
        raise SandboxNameError(f"name {name!r} is not defined") from None


def call(context, source, rng, func, /, *args, **kwargs):
    _check_range(source, rng)
    if id(func) in BLOCKED_CALLS or any(func is method for method in _FORMAT_METHODS):
        raise SandboxError(f"calling {getattr(func, '__name__', func)!r} is not allowed")
    # A format method bound to a string reads attributes in its format text.
    if isinstance(getattr(func, "__self__", None), str) and getattr(func, "__name__", "") in ("format", "format_map"):
        raise SandboxError("string formatting methods are not allowed")
    return func(*args, **kwargs)


def attribute(context, source, rng, obj, name, /):
    _check_range(source, rng)
    # The range covers `value.name`, so it ends with the name as written.
    assert _source_text(source, rng).endswith(name) or not name.isascii(), (rng, name, source)
    _refuse_name(name)
    if name in BLOCKED_ATTRIBUTES or name.startswith("co_"):
        raise SandboxError(f"attribute {name!r} is not allowed")
    return getattr(obj, name)


def subscript(context, source, rng, obj, key, /):
    _check_range(source, rng)
    return obj[key]


def assign(context, source, rng, name, value, /):
    _check_range(source, rng)
    _refuse_name(name)
    context[name] = value
    return value


def slice_(context, source, rng, lower, upper, step, /):
    _check_range(source, rng)
    return builtins.slice(lower, upper, step)


def _fill(text, values):
    """`text` with each "{}" replaced by the next of `values`; anything else
    that looks like a replacement field is refused."""
    pieces = []
    values = iter(values)
    for literal, field, spec, conversion in string.Formatter().parse(text):
        pieces.append(literal)
        if field is None:
            continue
        if field != "" or spec or conversion is not None:
            raise SandboxError(f"replacement field {field!r} is not allowed")
        pieces.append(next(values))
    if next(values, None) is not None:
        raise SandboxError("more values than fields")
    return "".join(pieces)


def _spec_text(spec):
    if isinstance(spec, str):
        return spec
    text, *nested = spec
    return _fill(text, [builtins.format(value, "") for value in nested])


_CONVERSIONS = {None: lambda value: value, "s": str, "r": repr, "a": ascii}


def format_(context, source, rng, text, /, *fields):
    _check_range(source, rng)
    return _fill(text, [builtins.format(_CONVERSIONS[conversion](value), _spec_text(spec))
                        for value, conversion, spec in fields])


def template(context, source, rng, /, *args):
    _check_range(source, rng)
    return Template(args)


def interpolation(context, source, rng, value, expression, conversion, spec, /):
    _check_range(source, rng)
    return Interpolation(value, expression, conversion, _spec_text(spec))


def sandbox_globals(context, source):
    return {
        "__builtins__": {},
        "context": context,
        "source": source,
        "variable": variable,
        "call": call,
        "attribute": attribute,
        "subscript": subscript,
        "assign": assign,
        "slice": slice_,
        "format": format_,
        "template": template,
        "interpolation": interpolation,
    }


def evaluate(rewritten, source, context):
    """Evaluates the rewrite of `source` with `context` as the variables."""
    return eval(rewritten, sandbox_globals(context, source))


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
