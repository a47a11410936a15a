"""Python side of the JavaScript oracles: the corpus of installed JavaScript
files, walks over esprima-fork trees, js_scope_oracle.cjs and the UTF-16 to
UTF-8 offset conversion. Shared by the oracle tests and the benchmarks.

The scope oracle needs node and Debian's node-acorn, node-espree and
node-eslint-scope (scripts/setup --test installs them).
"""

import json
import os
import pathlib
import re
import shutil
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
ROOTS = ['/usr/lib/node_modules', '/usr/share/javascript']
COMPONENT_PREFIX = '$component(({ scope, options }) => {\n'
COMPONENT_SUFFIX = '\n})'


def corpus():
    """The regular .js files (symlinks left out) under ROOTS, sorted."""
    files = []
    for root in ROOTS:
        for dirpath, _, names in os.walk(root):
            for name in names:
                path = os.path.join(dirpath, name)
                if name.endswith('.js') and os.path.isfile(path) and not os.path.islink(path):
                    files.append(path)
    return sorted(files)


def read(path):
    """A file's text, line ends kept as they are."""
    with open(path, encoding='utf-8', newline='') as f:
        return f.read()


def esprima_nodes(tree, skip=()):
    """Every node (dict) of an esprima-fork tree in toDict() form, not
    entering the kinds in `skip`."""
    stack = [tree]
    while stack:
        node = stack.pop()
        if isinstance(node, list):
            stack.extend(node)
        elif isinstance(node, dict) and node.get('type') not in skip:
            if 'type' in node:
                yield node
            stack.extend(v for v in node.values() if isinstance(v, (dict, list)))


def esprima_parse_quietly(text):
    """esprima-fork's parseModule(text, {'range': True}); errors ignored."""
    import esprima
    try:
        esprima.parseModule(text, {'range': True})
    except esprima.Error:
        pass


def commonjs_components():
    """(path, text) of every corpus file without import or export
    statements, a hashbang line blanked with spaces (so offsets hold), wrapped
    as a `$component` arrow with the parameters `scope` and `options`."""
    files = []
    for path in corpus():
        text = read(path)
        if re.search(r'^\s*(import|export)\b[^(.]', text, re.M):
            continue
        if text.startswith('#!'):
            line = text.split('\n', 1)[0]
            text = ' ' * len(line) + text[len(line):]
        files.append((path, COMPONENT_PREFIX + text + COMPONENT_SUFFIX))
    return files
SCOPE_ORACLE = HERE / 'js_scope_oracle.cjs'
NODE_PATH = '/usr/share/nodejs'


def available():
    """Whether node and the three packages are here."""
    return shutil.which('node') is not None and all(
        (pathlib.Path(NODE_PATH) / name).is_dir() for name in ('acorn', 'espree', 'eslint-scope'))


def run_scope_oracle(items):
    """js_scope_oracle.cjs over `items` (texts or {"source", "variables"})."""
    env = dict(os.environ, NODE_PATH=NODE_PATH)
    out = subprocess.run(['node', str(SCOPE_ORACLE)], input=json.dumps(items), capture_output=True, text=True,
                         env=env, check=True).stdout
    return json.loads(out)


def utf16_to_utf8(text):
    """A table: table[i] is the UTF-8 byte offset of UTF-16 index i of `text`
    (an index inside a surrogate pair maps to the character's start)."""
    table = []
    offset = 0
    for ch in text:
        units = 2 if ord(ch) > 0xFFFF else 1
        table.extend([offset] * units)
        offset += len(ch.encode('utf-8', 'surrogatepass'))
    table.append(offset)
    return table


def through_in_bytes(text, result):
    """The oracle's `through` references as sorted (name, start, end) bytes."""
    table = utf16_to_utf8(text)
    return sorted(((name, table[start], table[end]) for name, start, end in result['through']),
                  key=lambda r: (r[1], r[2], r[0].encode()))
