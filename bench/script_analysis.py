"""The script analyses against esprima-fork's parse of the same texts, in one
run (esprima-fork is a benchmark peer only, in requirements-test.txt).

  PYTHONPATH=<staged module> python3 bench/script_analysis.py [--check] [--snippets N]

(a) analyze_browser_source per call on N expression snippets (default
    10,000): call arguments of at most 200 bytes from the installed
    JavaScript files, against parseModule(wrapped, {'range': True}) of the
    same wrapped texts;
(b) analyze_component_source in MB/s on the installed CommonJS files
    wrapped as `$component` arrows, against parseModule of the same texts.

Prints µs per call, MB/s and both ratios; --check exits 1 when either ratio
is below 50.
"""

import argparse
import pathlib
import sys

import esprima

import tolvo_core._tolvo_core as native

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / 'tests' / 'oracles'))
from timing import best_seconds  # noqa: E402
from js_oracle import commonjs_components, corpus, esprima_nodes, esprima_parse_quietly, read  # noqa: E402

tp = native.template_parser
PREFIX = 'async function __tolvo_browser_expression__() { return (\n'
SUFFIX = '\n); }'


def expression_snippets(limit):
    found = []
    for path in corpus():
        text = read(path)
        try:
            tree = esprima.parseModule(text, {'range': True, 'positionEncoding': 'scalar'}).toDict()
        except esprima.Error:
            continue
        for node in esprima_nodes(tree):
            if node['type'] == 'CallExpression':
                for argument in node['arguments']:
                    snippet = text[argument['range'][0]:argument['range'][1]]
                    if len(snippet.encode()) <= 200:
                        found.append(snippet)
        if len(found) >= limit:
            return found[:limit]
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--check', action='store_true')
    parser.add_argument('--snippets', type=int, default=10000)
    parser.add_argument('--rounds', type=int, default=3)
    args = parser.parse_args()

    snippets = expression_snippets(args.snippets)
    wrapped = [PREFIX + s + SUFFIX for s in snippets]
    ours = best_seconds(lambda s: tp.analyze_browser_source(s, 'expression'), snippets, max(args.rounds, 5))
    theirs = best_seconds(esprima_parse_quietly, wrapped, 1)
    per_ours, per_theirs = ours / len(snippets) * 1e6, theirs / len(snippets) * 1e6
    browser_ratio = theirs / ours
    print(f'(a) {len(snippets)} expression snippets')
    print(f'    analyze_browser_source:     {per_ours:10.2f} µs per call')
    print(f'    esprima-fork parseModule:   {per_theirs:10.2f} µs per call')
    print(f'    ratio: {browser_ratio:.0f}x')

    texts = [text for _, text in commonjs_components()]
    mb = sum(len(t.encode()) for t in texts) / 1e6
    ours = best_seconds(tp.analyze_component_source, texts, args.rounds)
    theirs = best_seconds(esprima_parse_quietly, texts, 1)
    component_ratio = theirs / ours
    print(f'(b) {len(texts)} wrapped CommonJS files, {mb:.2f} MB')
    print(f'    analyze_component_source:   {mb / ours:10.1f} MB/s')
    print(f'    esprima-fork parseModule:   {mb / theirs:10.3f} MB/s')
    print(f'    ratio: {component_ratio:.0f}x')
    if args.check and min(browser_ratio, component_ratio) < 50:
        print('below 50x')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
