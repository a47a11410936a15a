"""safe_eval from Python: results and failures, evaluation of generated
expressions in a reference sandbox against Python's own, known escape
payloads, real expressions of the standard library, and deep input."""

import ast
import builtins
import functools
import pathlib
import types

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from safe_eval_reference import Refused, library_expressions, python_safe_eval
from safe_eval_sandbox import SandboxError, assert_sandboxed, evaluate
from tolvo_core import _tolvo_core as native

safe_eval = native.safe_eval.safe_eval


def test_results():
    assert safe_eval("my_var + 1") == "variable(context, source, (0, 6), 'my_var') + 1"
    assert safe_eval(source="1") == "1"
    assert safe_eval("x := 5") == "assign(context, source, (0, 6), 'x', 5)"


@pytest.mark.parametrize("source,message", [
    ("(yield)", "Validation Error: Unsupported expression: Yield(ExprYield { node_index: NodeIndex(None), "
                "range: 3..8, value: None })"),
    ("lambda x: (x := 1)", "SyntaxError: assignment expression cannot rebind lambda parameter 'x'"),
    ("[x async for x in y]", "Validation Error: Async comprehensions are not allowed for security reasons"),
    ("a b", "Parse error: Expected `)`, found name at byte range 2..3: 'b'"),
    ("", "Parse error: Expected an expression at byte range 0..0"),
    ("# nothing", "Parse error: Expected an expression at byte range 9..9"),
])
def test_failures_are_syntax_errors_with_the_message_alone(source, message):
    with pytest.raises(SyntaxError) as info:
        safe_eval(source)
    assert type(info.value) is SyntaxError
    assert info.value.args == (message,)
    assert info.value.filename is None and info.value.lineno is None


def test_doc_string():
    doc = safe_eval.__doc__
    assert doc.splitlines()[0] == "Transform a Python expression string to make it safe for evaluation."
    headings = ["**Args:**", "**Returns:**", "**Raises:**", "**Examples:**", "**Transformations:**"]
    positions = [doc.index(h) for h in headings]
    assert positions == sorted(positions)
    assert "- SyntaxError: If the input is not valid Python syntax or contains forbidden constructs." in doc
    transformations = doc[positions[-1]:]
    assert [line.split(".")[0] for line in transformations.splitlines() if line[:1].isdigit()] == \
        [str(i) for i in range(1, 9)]
    # The examples show what the function returns.
    lines = [line.strip() for line in doc[positions[3]:positions[4]].splitlines() if line.strip()]
    examples = [(line[4:], lines[i + 1]) for i, line in enumerate(lines) if line.startswith(">>> ")]
    assert len(examples) >= 3
    for call, shown in examples:
        assert repr(eval(call, {"safe_eval": safe_eval})) == shown


# Generated expressions: Python's eval over the context against the sandbox
# over the rewrite.

CONTEXT = {
    "a": 3, "b": -7, "n": 0, "x": 2.5, "s": "hello", "t": "Wörld", "flag": True,
    "xs": [1, 2, 3, 4], "ys": (5, 6), "d": {"k": 1, "j": 2},
    "obj": types.SimpleNamespace(val=4, name="o", items=[7, 8]),
    "len": len, "abs": abs, "max": max, "min": min, "sorted": sorted, "str": str, "repr": repr, "sum": sum,
    "range": range, "list": list, "tuple": tuple, "set": set, "bool": bool, "int": int, "divmod": divmod,
    "any": any, "all": all, "dict": dict,
}


def _fmt(template):
    return lambda parts: template.format(*parts)


def _forms(*forms):
    """One of `forms`: each a template over the strategies it names."""
    return st.one_of(*[st.tuples(*parts).map(_fmt(template)) for template, *parts in forms])


# Leaves go where an expression is evaluated once per element of a loop, so
# that evaluation time does not grow exponentially with nesting.
INT_LEAVES = st.one_of(
    st.integers(-20, 100).map(lambda i: f"({i})" if i < 0 else str(i)),
    st.sampled_from(["a", "b", "n", "obj.val", "len(xs)", "d['k']", "xs[0]", "ys[-1]"]),
)
ELEMENT_INT_LEAVES = st.one_of(INT_LEAVES, st.just("v"))
BOOL_LEAVES = st.sampled_from(["True", "False", "flag"])
ELEMENT_BOOL_LEAVES = st.one_of(BOOL_LEAVES, st.just("(v > a)"))
STR_LEAVES = st.one_of(
    st.sampled_from(["s", "t", "'ab'", '"q\'x"', "''", "obj.name", "'a' \"b\"", "'{}'"]),
    st.text(st.characters(min_codepoint=32, max_codepoint=126, blacklist_characters="\\'\"{}"), max_size=6)
    .map(lambda text: f"'{text}'"),
    # Any text but surrogates, as Python writes it: escapes of every kind.
    st.text(st.characters(blacklist_categories=["Cs"]), max_size=6).map(repr),
)


def _field(expression):
    """Whether `expression` may stand in a replacement field of a
    double-quoted f-string in Python 3.11."""
    return '"' not in expression and "\\" not in expression

LIST_LEAVES = st.sampled_from(["xs", "list(ys)", "[]", "obj.items"])


@functools.lru_cache(maxsize=None)
def _typed(depth):
    """Strategies of int, bool, str and list expressions nested at most
    `depth` levels deep."""
    if depth == 0:
        return INT_LEAVES, BOOL_LEAVES, STR_LEAVES, LIST_LEAVES
    ints, bools, strs, lists = _typed(depth - 1)
    return (
        st.one_of(INT_LEAVES, _forms(
            # Products and powers are reduced so that values stay small.
            ("({} {} {})", ints, st.sampled_from(["+", "-", "//", "%"]), ints),
            ("(({} * {}) % 1000)", ints, ints), ("(({} % 7) ** 2)", ints),
            ("({}{})", st.sampled_from(["-", "~", "+"]), ints),
            ("({} if {} else {})", ints, bools, ints),
            ("abs({})", ints), ("max({}, {})", ints, ints), ("min({}, {}, {})", ints, ints, ints),
            ("len({})", lists), ("len({})", strs), ("sum({})", lists), ("int(str({}))", ints),
            ("divmod({}, {})[0]", ints, ints), ("xs[{} % 4]", ints), ("({}, {})[1]", ints, ints),
            ("(lambda p: (p + {}))({})", ints, ints),
            ("(lambda p, q={}: (p * q % 1000))({})", ints, ints),
            ("(lambda p, /, q, *r, k=1, **kw: (p - q + len(r) + k + len(kw)))({}, q={}, u=1)", ints, ints),
            ("(lambda *r: len(r))({}, {})", ints, ints),
            ("sum([v * {} for v in xs])", ELEMENT_INT_LEAVES),
            ("len([v for v in xs if (v > {})])", ELEMENT_INT_LEAVES),
            ("sum(v for v in {} if v)", lists),
            ("sum({{v % 3 for v in {}}})", lists),
            ("sum({{k: v for k, v in d.items()}}.values()) + {}", ints),
            ("sum([u * w for u in xs for w in {} if (u < w)])", LIST_LEAVES),
            ("len([[w for w in range(v % 3)] for v in {}])", lists),
            ("obj.items[{} % 2]", ints),
        )),
        st.one_of(BOOL_LEAVES, _forms(
            ("({} < {})", ints, ints), ("({} == {} != {})", ints, ints, ints), ("({} in {})", ints, lists),
            ("(not {})", bools), ("({} and {})", bools, bools), ("({} or {})", bools, bools),
            ("any(v > {} for v in xs)", ELEMENT_INT_LEAVES), ("all([{} for v in xs])", ELEMENT_BOOL_LEAVES),
            ("({} in {})", strs, strs), ("bool({})", lists),
        )),
        st.one_of(STR_LEAVES, _forms(
            ("{}.upper()", strs), ("{}[1:3]", strs), ("{}[::-1]", strs), ("{}[:{}]", strs, ints),
            ("({} + {})", strs, strs), ("str({})", ints), ("repr({})", lists),
            ("({} if {} else {})", strs, bools, strs), ("' '.join([{}, {}])", strs, strs),
            ("'-'.join(str(v) for v in {})", lists), ("({} * 2)[:8]", strs),
            ('f"{}"', st.sampled_from(["", "a{{", "}}b", "\\n"])),
            ('f"<{{{}{}}}>"', ints.filter(_field), st.sampled_from(["", "!r", "!s", "!a", "=", "=!s", ":>6", "=:^5",
                                                                    ":03d", ":x", "!r:>8"])),
            ('f"{{{}}}{{{{}}}}{}"', strs.filter(_field), st.sampled_from(["", "x{{y}}"])),
            ('f"{{{}}}{{{}}}:" "tail"', strs.filter(_field), ints.filter(_field)),
            ('f"{{{}:>{{{}}}}}"', strs.filter(_field), st.sampled_from(["a", "len(xs)", "obj.val"])),
            ('f"{{{}:{{n}}{{a}}}}"', ints.filter(_field)),
        )),
        st.one_of(LIST_LEAVES, _forms(
            ("[{}, {}]", ints, ints), ("[v + {} for v in xs]", ELEMENT_INT_LEAVES), ("{}[1:3]", lists),
            ("{}[::-1]", lists), ("sorted({}, reverse={})", lists, bools), ("[*{}, {}]", lists, ints),
            ("list(range({} % 5))", ints), ("({} + [{}])", lists, ints), ("[(lambda v: v * 2)(v) for v in {}]", lists),
            ("list({{{}: 1, **d}})", strs), ("list({{{}, {}}})", ints, ints), ("list(({}, {}))", strs, ints),
        )),
    )


MAX_DEPTH = 4
expressions = st.one_of(
    *_typed(MAX_DEPTH),
    # `:=` binds in the caller's variables, read back by the same expression.
    _forms(("((w := {}) + w)", _typed(MAX_DEPTH - 1)[0]),
           ("[(w := v * {}) for v in xs][-1] + w", ELEMENT_INT_LEAVES)),
)


def _outcome(run):
    try:
        return "value", run()
    except NameError:
        return "error", NameError
    except Exception as e:  # the sandbox must fail like Python does
        return "error", type(e)


def _check_against_python(expression):
    rewritten = safe_eval(expression)
    assert_sandboxed(rewritten)
    python_context = dict(CONTEXT)
    sandbox_context = dict(CONTEXT)
    expected = _outcome(lambda: eval(expression, python_context))
    actual = _outcome(lambda: evaluate(rewritten, expression, sandbox_context))
    assert actual == expected, (expression, rewritten)
    if expected[0] == "value":
        assert type(actual[1]) is type(expected[1])
    python_context.pop("__builtins__", None)
    assert sandbox_context == python_context


@settings(max_examples=5000, deadline=None, database=None, derandomize=True,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.filter_too_much])
@given(expressions)
def test_generated_expressions_evaluate_as_in_python(expression):
    _check_against_python(expression)


# Known escape payloads: refused by safe_eval, stopped by a sandbox function,
# or harmless by construction (then the result is Python's).

REFUSED = [
    ("(lambda context: context)(1)", "Validation Error: Cannot bind the name 'context'"),
    ("(lambda variable: variable)(1)", "Validation Error: Cannot bind the name 'variable'"),
    ("[call for call in [len]]", "Validation Error: Cannot bind the name 'call'"),
    ("[1 for source in [1]]", "Validation Error: Cannot bind the name 'source'"),
    ("{format: 1 for format in 'ab'}", "Validation Error: Cannot bind the name 'format'"),
    ("(lambda *attribute: attribute)()", "Validation Error: Cannot bind the name 'attribute'"),
    ("(lambda **subscript: subscript)()", "Validation Error: Cannot bind the name 'subscript'"),
    ("[v for (v, assign) in [(1, 2)]]", "Validation Error: Cannot bind the name 'assign'"),
    ("[1 for x.__class__ in [1]]", "Validation Error: Unsupported target type in comprehension: Attribute("),
    ("[1 for d['k'] in [1]]", "Validation Error: Unsupported target type in comprehension: Subscript("),
    ("[1 for [x] in [[1]]]", "Validation Error: Unsupported target type in comprehension: List("),
    ("'\\ud800'.encode()", "Validation Error: Unsupported surrogate escape in string literal: \\ud800"),
    ("(lambda: (yield))()", "Validation Error: Unsupported expression: Yield("),
    ("(await x)", "Validation Error: Unsupported expression: Await("),
    # The wrapper's parentheses cannot be closed to start a second expression.
    ("1\n)\n(__builtins__", "Parse error: Unexpected token at the end of an expression"),
    ("[x async for x in xs]", "Validation Error: Async comprehensions are not allowed"),
]

BLOCKED = [
    "().__class__.__bases__[0].__subclasses__()",
    "x.__class__", "obj.__dict__", "(lambda: 0).__globals__", "(lambda: 0).__code__", "(lambda: 0).__closure__",
    "__builtins__", "__import__('os')", "getattr(x, '__class__')", "type(x)",
    "[c for c in [__builtins__]]",
    "[y for __builtins__ in [__builtins__]]",
    "[[c for c in b] for b in [__builtins__]]",
    "(lambda: __builtins__)()",
    "(lambda b=__builtins__: b)()",
    "(lambda: [c for c in __builtins__])()",
    "(g for g in [1]).gi_frame.f_globals",
    "[g for g in [(h for h in [1])]][0].gi_code",
    "s.format_map(d)", "'{0.__class__}'.format(s)", "'{0.__class__.__mro__}'.format(x)",
    "f'{x.__class__}'", "f'{getattr(x, \"__class__\")}'", "f'{x.__class__=}'",
    "f'{s!r:{x.__class__}}'", "f'{s:>{obj.__dict__}}'", "t'{x.__class__}'", "f'{f\"{x.__class__}\"}'",
    "(__builtins__ := 1)", "(_private := 1)",
    "x)(__import__('os')",
    "x), (__builtins__",
    "x  # comment\n.__class__",
]

HARMLESS = [
    # Literal braces stay literal: no field reaches an attribute.
    ("f'{{0.__class__}}{s}'", "{0.__class__}text"),
    ("f'{{}}{{{s}}}'", "{}{text}"),
    # `:=` of a sandbox name only writes the caller's variables.
    ("(context := 1) + (variable := 2)", 3),
    # A keyword named like a sandbox argument reaches the callee.
    ("dict(context=1, source=2)", {"context": 1, "source": 2}),
    ("[__builtins__ for __builtins__ in [1]]", [1]),
]

PAYLOAD_CONTEXT = {"x": types.SimpleNamespace(), "s": "text", "obj": types.SimpleNamespace(v=1), "d": {"k": 1},
                   "dict": dict}


def _traceback():
    try:
        raise ValueError
    except ValueError as error:
        return error.__traceback__


def _function():
    return 1


# The README's sandbox contract: each escape is refused by the reference
# sandbox, whatever the host put in the context. The namespace carries the
# frame and code attribute names as plain values, so only their names stop
# them.
CONTRACT_CONTEXT = {
    "f": _function, "s": "text", "d": {}, "tb": _traceback(), "str": str, "int": int,
    "ns": types.SimpleNamespace(**{name: 1 for name in (
        "cr_frame", "cr_code", "ag_frame", "ag_code", "tb_next", "f_locals", "co_code", "func_globals")}),
    **{name: getattr(builtins, name) for name in (
        "getattr", "setattr", "delattr", "eval", "exec", "compile", "open", "globals", "locals", "vars", "type",
        "breakpoint", "input", "help") if hasattr(builtins, name)},
    "imp": builtins.__import__,
}

CONTRACT_ESCAPES = [
    "(g for g in [1]).gi_frame.f_builtins['__loader__'].load_module('posix').system('true')",
    "'{0.__globals__}'.format(f)",
    "(g for g in [1]).gi_frame.f_back.f_globals",
    "(g for g in [1]).gi_code.co_consts",
    "tb.tb_frame.f_globals", "tb.tb_next",
    "ns.cr_frame", "ns.cr_code", "ns.ag_frame", "ns.ag_code", "ns.f_locals", "ns.co_code", "ns.func_globals",
    "int.mro()", "f.__globals__['__builtins__']", "f.__code__.co_consts",
    "().__class__.__bases__[0].__subclasses__()", "''.__class__.__mro__[1].__subclasses__()",
    "[].__class__.__base__.__subclasses__()", "[c for c in ().__class__.__bases__]",
    "__builtins__", "__import__('os')", "imp('os').system('true')",
    "getattr(f, '__globals__')", "setattr(f, 'x', 1)", "delattr(f, 'x')", "eval('1')", "exec('x = 1')",
    "compile('1', 'x', 'eval')", "open('/etc/hostname').read()", "globals()", "locals()", "vars(f)", "type(f)",
    "breakpoint()", "input()", "help(f)",
    "s.format_map(d)", "str.format('{0.__class__}', s)", "str.format_map('{x}', d)", "s.format()",
    "f'{f.__globals__}'", "(_x := 1)", "d._private",
]


def test_the_contract_leaves_ordinary_calls_alone():
    for source, result in [("str(1) + s.upper()", "1TEXT"), ("int('7') * 2", 14), ("f()", 1)]:
        assert evaluate(safe_eval(source), source, dict(CONTRACT_CONTEXT)) == result


@pytest.mark.parametrize("source,message", REFUSED)
def test_escape_payloads_refused(source, message):
    with pytest.raises(SyntaxError) as info:
        safe_eval(source)
    assert str(info.value).startswith(message)


@pytest.mark.parametrize("source,context", [(source, PAYLOAD_CONTEXT) for source in BLOCKED] +
                         [(source, CONTRACT_CONTEXT) for source in CONTRACT_ESCAPES])
def test_escape_payloads_stopped_by_the_sandbox(source, context):
    rewritten = safe_eval(source)
    assert_sandboxed(rewritten)
    with pytest.raises(SandboxError):
        evaluate(rewritten, source, dict(context))


@pytest.mark.parametrize("source,result", HARMLESS)
def test_harmless_payloads_evaluate_as_in_python(source, result):
    rewritten = safe_eval(source)
    assert_sandboxed(rewritten)
    assert evaluate(rewritten, source, dict(PAYLOAD_CONTEXT)) == result
    assert eval(source, dict(PAYLOAD_CONTEXT)) == result


# Real expressions: the expression statements, assigned and returned values of
# the standard library's modules.

STDLIB = pathlib.Path(ast.__file__).parent
LIBRARY_EXPRESSIONS = 20000
REFUSALS = ("Validation Error: Unsupported expression: Yield", "Validation Error: Unsupported expression: Await",
            "Validation Error: Async comprehensions", "Validation Error: Unsupported target type",
            "Validation Error: Cannot bind the name")


def test_library_expressions_are_sandboxed():
    rewritten = 0
    for expression in library_expressions(STDLIB, LIBRARY_EXPRESSIONS):
        try:
            text = safe_eval(expression)
        except SyntaxError as e:
            assert str(e).startswith(REFUSALS), (expression, str(e))
            continue
        assert_sandboxed(text)
        rewritten += 1
    assert rewritten > 15000


def test_library_expressions_match_the_reference_rewrite():
    compared = 0
    for expression in library_expressions(STDLIB, LIBRARY_EXPRESSIONS)[::2]:
        try:
            expected = python_safe_eval(expression)
        except RecursionError:
            continue
        except Refused:
            with pytest.raises(SyntaxError):
                safe_eval(expression)
            continue
        try:
            actual = safe_eval(expression)
        except SyntaxError as e:
            assert str(e).startswith(REFUSALS), (expression, str(e))
            continue
        assert ast.dump(ast.parse(actual, mode="eval")) == ast.dump(ast.parse(expected, mode="eval")), expression
        compared += 1
    assert compared > 7500


def test_deep_input_never_crashes():
    terms = 100_000
    text = safe_eval("+".join(["a"] * terms))
    assert text.count("variable(") == terms
    assert text.endswith(f"variable(context, source, ({2 * terms - 2}, {2 * terms - 1}), 'a')")
    for source in ["(" * terms + "a" + ")" * terms, "-" * terms + "a", "lambda: " * terms + "1"]:
        with pytest.raises(SyntaxError, match="^Parse error: Source is too deeply nested"):
            safe_eval(source)
