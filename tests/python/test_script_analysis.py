"""The JavaScript analyses of template_parser: analyze_browser_source,
analyze_component_source and analyze_component_scope_writes, exact results."""

import pytest

import tolvo_core._tolvo_core as native

tp = native.template_parser

BROWSER = [
    (('open = !open', 'expression'), (True, [('open', 0, 4), ('open', 8, 12)])),
    (('$el.focus()', 'expression'), (True, [('$el', 0, 3)])),
    (('a + b.c', 'expression'), (True, [('a', 0, 1), ('b', 4, 5)])),
    (('items.map(i => i.id)', 'expression'), (True, [('items', 0, 5)])),
    (('count // total', 'expression'), (True, [('count', 0, 5)])),
    (("'é' + x", 'expression'), (True, [('x', 7, 8)])),
    (('a); b(', 'expression'), (True, [('a', 0, 1), ('b', 4, 5)])),
    (('__tolvo_browser_expression__', 'expression'), (True, [])),
    (('await x', 'expression'), (True, [('x', 6, 7)])),
    (('', 'statement'), (True, [])),
    (('', 'expression'), (False, [])),
    (('a +', 'expression'), (False, [])),
    (('let x = 1; x + y', 'statement'), (True, [('y', 15, 16)])),
    (('x = 1; let y = x', 'statement'), (True, [('x', 0, 1), ('x', 15, 16)])),
    (('return 1', 'statement'), (True, [])),
    (('break', 'statement'), (False, [])),
    (('let x: number', 'statement'), (False, [])),
    (('arguments', 'expression'), (True, [])),
    # A name used three times is listed three times; bytes, not characters.
    (('f(a, a, a)', 'expression'), (True, [('f', 0, 1), ('a', 2, 3), ('a', 5, 6), ('a', 8, 9)])),
    (('变量 + 𝑥', 'expression'), (True, [('变量', 0, 6), ('𝑥', 9, 13)])),
    (('function g() {} g(h)', 'statement'), (True, [('h', 18, 19)])),
    (('a, b', 'expression'), (True, [('a', 0, 1), ('b', 3, 4)])),
    (('a; b', 'expression'), (False, [])),
    (('<div/>', 'expression'), (False, [])),
    (('with (a) {}', 'statement'), (False, [])),
    (('}; import x from "m"; {', 'statement'), (True, [])),
]


@pytest.mark.parametrize('args,result', BROWSER)
def test_analyze_browser_source(args, result):
    assert tp.analyze_browser_source(*args) == result


@pytest.mark.parametrize('mode,message', [
    ('Expression', 'unknown browser analysis mode: "Expression"'),
    ('', 'unknown browser analysis mode: ""'),
    ('statement\n', 'unknown browser analysis mode: "statement\\n"'),
    ('expression ', 'unknown browser analysis mode: "expression "'),
    ('a"b\\', 'unknown browser analysis mode: "a\\"b\\\\"'),
])
def test_unknown_modes_raise_value_error_before_parsing(mode, message):
    with pytest.raises(ValueError) as info:
        tp.analyze_browser_source('a +', mode)
    assert type(info.value) is ValueError
    assert str(info.value) == message


@pytest.mark.parametrize('call,message', [
    (lambda: tp.analyze_browser_source('a', 5), "argument 'mode': 'int' object cannot be cast as 'str'"),
    (lambda: tp.analyze_browser_source(5, 5), "argument 'input': 'int' object cannot be cast as 'str'"),
    (lambda: tp.analyze_component_source(5), "argument 'input': 'int' object cannot be cast as 'str'"),
    (lambda: tp.analyze_component_scope_writes(5), "argument 'input': 'int' object cannot be cast as 'str'"),
])
def test_argument_type_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


NOTHING = (True, [], [], [])
FAILED = (False, [], [], [])
SCOPE_FACT = ('scope', 'scope', 14, 19)

COMPONENT = [
    ('', NOTHING),
    ('console.log(x)', NOTHING),
    ('const $component = f; $component(() => { y })', NOTHING),
    ('$component()', NOTHING),
    ('$component(...args)', NOTHING),
    ('$component(factory)', NOTHING),
    ('$component(({ scope }) => { scope.count = 1 })',
     (True, [], [SCOPE_FACT + ([(28, 33)],)], [('count', 34, 39, 42, 43)])),
    ('$component(({ scope }) => { scope["x"] = v })',
     (True, [('v', 41, 42)], [SCOPE_FACT + ([(28, 33)],)], [('x', 34, 37, 41, 42)])),
    ('$component(({ scope }) => { scope.a = 1; scope = {}; scope.b = 2 })',
     (True, [], [SCOPE_FACT + ([(28, 33), (41, 46), (53, 58)],)], [('a', 34, 35, 38, 39)])),
    ('$component(({ scope }) => { Object.assign(scope, { a: 1, ...more, [k]: 2, "b": 3 }) })',
     (True, [('Object', 28, 34), ('more', 60, 64), ('k', 67, 68)], [SCOPE_FACT + ([(42, 47)],)],
      [('a', 51, 52, 54, 55), ('b', 74, 77, 79, 80)])),
    ('$component(({ items = defaults }) => items)',
     (True, [('defaults', 22, 30)], [('items', 'items', 14, 19, [(37, 42)])], [])),
    ('$component(({ scope }) => { setTimeout(() => { scope.x = 1 }) })',
     (True, [('setTimeout', 28, 38)], [SCOPE_FACT + ([(47, 52)],)], [])),
    ('$component(({ scope }) => { { let scope = {}; scope.x = 1 } })', (True, [], [SCOPE_FACT + ([],)], [])),
    ('$component({ init() { scope.x = 1 } })', (True, [('scope', 22, 27)], [], [])),
    ('$component(() => { $component(() => { w }) })', (True, [('$component', 19, 29), ('w', 38, 39)], [], [])),
    ('console.log(x); $component(() => window)', (True, [('window', 33, 39)], [], [])),
    ('let x: number', FAILED),
    ('<div/>', FAILED),
    ('not javascript (', FAILED),
    # The rest of the edge list.
    ('$component(({ scope: s, items = [], nested: { a }, ...rest }) => {})',
     (True, [], [('scope', 's', 21, 22, []), ('items', 'items', 24, 29, [])], [])),
    ('$component({ init: ({ a }) => a, init: ({ b }) => b })',
     (True, [], [('a', 'a', 22, 23, [(30, 31)]), ('b', 'b', 42, 43, [(50, 51)])], [])),
    ('$component(({ b }) => b); $component(({ a }) => a)',
     (True, [], [('b', 'b', 14, 15, [(22, 23)]), ('a', 'a', 40, 41, [(48, 49)])], [])),
    ('$component(function ({ scope }) { scope.x = y })',
     (True, [('y', 44, 45)], [('scope', 'scope', 23, 28, [(34, 39)])], [('x', 40, 41, 44, 45)])),
    ('$component(({ scope } = {}) => { scope.x = 1 })',
     (True, [], [SCOPE_FACT + ([(33, 38)],)], [('x', 39, 40, 43, 44)])),
    ('import { $component } from "m"; $component(({ a }) => a)', NOTHING),
    ('$component(async ({ scope }) => { scope.x = await f() })',
     (True, [('f', 50, 51)], [('scope', 'scope', 20, 25, [(34, 39)])], [('x', 40, 41, 44, 53)])),
]


@pytest.mark.parametrize('script,result', COMPONENT)
def test_analyze_component_source(script, result):
    assert tp.analyze_component_source(script) == result
    assert tp.analyze_component_scope_writes(script) == result[3]


WRITES = [
    ('$component(({ scope }) => { scope[k] = 1 })', []),
    ('$component(({ scope }) => { scope.a.b = 1 })', []),
    ('$component(({ scope }) => { scope.count += 1 })', []),
    ('$component(({ scope }) => { scope.count ??= 1 })', []),
    ('$component(({ scope }) => { other.count = 1 })', []),
    ('$component(({ scope }) => { scope += x; scope.a = 1 })', [('a', 46, 47, 50, 51)]),
    ('$component(({ scope }) => { scope++; scope.a = 1 })', [('a', 43, 44, 47, 48)]),
    ('$component(({ scope }) => { if (c) { scope.a = 1 } })', [('a', 43, 44, 47, 48)]),
    ('$component(({ scope }) => { for (;;) { scope.b = 2 } })', [('b', 45, 46, 49, 50)]),
    ('$component(({ scope }) => { try { scope.c = 3 } catch {} })', [('c', 40, 41, 44, 45)]),
    ('$component(({ scope }) => { Object.assign(scope, ({ a: 1 })) })', []),
    ('$component(({ scope }) => { Object.assign(scope) })', []),
    ('$component(({ scope }) => { Object.assign(...scope, { a: 1 }) })', []),
    ('$component(({ scope }) => { Object["assign"](scope, { a }) })', [('a', 54, 55, 54, 55)]),
    ('$component(({ scope }) => { scope[`t`] = 1; scope[`${t}`] = 2; scope["u"] = 3 })',
     [('t', 34, 37, 41, 42), ('u', 69, 72, 76, 77)]),
    ('$component(({ scope }) => { class K { f = scope.q = 1; m() { scope.r = 2 } } })', [('q', 48, 49, 52, 53)]),
    ('$component(({ scope }) => { ({ m() { scope.s = 1 } }); scope.b = 1; scope.a = 2 })',
     [('b', 61, 62, 65, 66), ('a', 74, 75, 78, 79)]),
    ('$component(({ scope }) => scope.e = 1)', [('e', 32, 33, 36, 37)]),
]


@pytest.mark.parametrize('script,writes', WRITES)
def test_scope_writes(script, writes):
    assert tp.analyze_component_scope_writes(script) == writes


def test_deep_and_huge_input():
    assert tp.analyze_browser_source('(' * 100000 + 'a' + ')' * 100000, 'expression') == (False, [])
    chain = 'a+' * 500000 + 'a'
    ok, identifiers = tp.analyze_browser_source(chain, 'expression')
    assert ok and len(identifiers) == 500001
    assert identifiers[:2] == [('a', 0, 1), ('a', 2, 3)] and identifiers[-1] == ('a', 1000000, 1000001)
    body = '{' * 100000 + '}' * 100000
    assert tp.analyze_component_source('$component(() => ' + body + ')') == (False, [], [], [])
    assert tp.analyze_component_scope_writes('$component(() => ' + body + ')') == []
