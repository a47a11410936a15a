"""The script analyses against acorn and eslint-scope on real JavaScript: the
installed files of /usr/lib/node_modules and /usr/share/javascript.

Browser: call arguments of at most 200 bytes (expression mode) and the
statements directly inside function bodies (statement mode), their ranges
from esprima-fork (code-point offsets), taken from every 5th file to keep
the run short (TOLVO_ORACLE_STEP=1 takes every file). Our `ok` equals
acorn's acceptance of the wrapped text; when both accept, the free
identifiers equal eslint-scope's `through` references inside the snippet.

Component: every CommonJS file wrapped as a `$component` arrow with the
parameters `scope` and `options`. Our `ok` equals acorn's; when both accept,
the free identifiers equal eslint-scope's `through` references inside the
arrow, and each fact's references equal eslint-scope's references of that
parameter. Offsets are converted from UTF-16 to UTF-8 bytes throughout.
"""

import os
import pathlib
import re
import shutil
import sys

import pytest

import tolvo_core._tolvo_core as native

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'oracles'))
import js_oracle  # noqa: E402
from js_oracle import commonjs_components, corpus, esprima_nodes, read  # noqa: E402

tp = native.template_parser
esprima = pytest.importorskip('esprima')
pytestmark = [
    pytest.mark.skipif(shutil.which('node') is None or not corpus(), reason='needs node and the JavaScript files'),
    pytest.mark.skipif(shutil.which('node') is not None and not js_oracle.available(),
                       reason='node-acorn, node-espree and node-eslint-scope are installed by scripts/setup --test'),
]

STEP = int(os.environ.get('TOLVO_ORACLE_STEP', '5'))
PREFIX = {'expression': 'async function __tolvo_browser_expression__() { return (\n',
          'statement': 'async function __tolvo_browser_expression__() {\n'}
SUFFIX = {'expression': '\n); }', 'statement': '\n}'}
# What we accept and acorn 8.8 refuses: syntax newer than acorn (the `v`
# flag, import attributes), and regular-expression patterns we do not check.
NEWER_THAN_ACORN = ('Invalid regular expression flag', 'Invalid regular expression:', 'Unexpected token')


def snippets():
    """(mode, text) pairs from every STEP-th file that esprima-fork parses."""
    found = []
    for path in corpus()[::STEP]:
        text = read(path)
        try:
            tree = esprima.parseModule(text, {'range': True, 'positionEncoding': 'scalar'}).toDict()
        except esprima.Error:
            continue
        for node in esprima_nodes(tree):
            kind = node['type']
            if kind in ('CallExpression', 'NewExpression'):
                for argument in node.get('arguments') or []:
                    start, end = argument['range']
                    snippet = text[start:end]
                    if len(snippet.encode()) <= 200:
                        found.append(('expression', snippet))
            if kind in ('FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression'):
                body = node.get('body')
                if isinstance(body, dict) and body.get('type') == 'BlockStatement':
                    for statement in body['body']:
                        start, end = statement['range']
                        if end - start <= 2000:
                            found.append(('statement', text[start:end]))
    return found


def test_browser_snippets_match_acorn_and_eslint_scope():
    cases = snippets()
    assert len(cases) > 1000
    wrapped = [PREFIX[mode] + text + SUFFIX[mode] for mode, text in cases]
    answers = js_oracle.run_scope_oracle(wrapped)
    problems, compared = [], 0
    for (mode, text), source, answer in zip(cases, wrapped, answers):
        ok, identifiers = tp.analyze_browser_source(text, mode)
        acorn_ok = answer['acorn'] is True
        if ok != acorn_ok:
            # Allowed: syntax newer than acorn 8.8, regex patterns we do not check.
            if ok and re.search(r'/[dgimsuy]*v[dgimsuy]*\b|\bwith\s*\{|/.*[(\[{]', text):
                continue
            problems.append(f'{mode} {text!r}: ours ok={ok}, acorn {answer["acorn"]}')
            continue
        if not ok or answer['espree'] is not True:
            continue
        compared += 1
        table = js_oracle.utf16_to_utf8(source)
        low = len(PREFIX[mode])
        high = low + len(text.encode())
        theirs = sorted(((name, table[s] - low, table[e] - low) for name, s, e in answer['through']
                         if table[s] >= low and table[e] <= high and table[s] < table[e]),
                        key=lambda r: (r[1], r[2], r[0].encode()))
        if theirs != identifiers:
            problems.append(f'{mode} {text!r}: ours {identifiers}, eslint-scope {theirs}')
    assert compared > 1000
    assert not problems, f'{len(problems)} differences, first: ' + '\n'.join(problems[:10])


def test_component_files_match_acorn_and_eslint_scope():
    files = commonjs_components()
    assert len(files) > 500
    items = [{'source': text, 'variables': ['scope', 'options'], 'scope_start': 11} for _, text in files]
    answers = js_oracle.run_scope_oracle(items)
    problems, compared, non_ascii = [], 0, 0
    for (path, _), item, answer in zip(files, items, answers):
        source = item['source']
        ok, identifiers, facts, writes = tp.analyze_component_source(source)
        if ok != (answer['acorn'] is True):
            problems.append(f'{path}: ours ok={ok}, acorn {answer["acorn"]}')
            continue
        if not ok or answer['espree'] is not True:
            continue
        compared += 1
        non_ascii += not source.isascii()
        table = js_oracle.utf16_to_utf8(source)
        arrow_start, arrow_end = 11, len(source.encode()) - 1
        theirs = sorted({(name, table[s], table[e]) for name, s, e in answer['through']
                         if arrow_start <= table[s] and table[e] <= arrow_end},
                        key=lambda r: (r[1], r[2], r[0].encode()))
        if theirs != identifiers:
            only_theirs = [r for r in theirs if r not in identifiers][:5]
            only_ours = [r for r in identifiers if r not in theirs][:5]
            problems.append(f'{path}: free identifiers: eslint-scope only {only_theirs}, ours only {only_ours}')
        for key, local, start, end, references in facts:
            expected = sorted({(table[s], table[e]) for s, e in answer['variables'][key]})
            if references != expected:
                problems.append(f'{path}: references of {key}: ours {references[:5]}, eslint-scope {expected[:5]}')
    assert not problems, f'{len(problems)} differences, first: ' + '\n'.join(problems[:10])
    assert compared > 400 and non_ascii > 0
