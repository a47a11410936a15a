"""Python side of the JavaScript oracles: runs js_scope_oracle.cjs and
converts its UTF-16 offsets to UTF-8 byte offsets.

Needs node and Debian's node-acorn, node-espree and node-eslint-scope
(scripts/setup installs them).
"""

import json
import os
import pathlib
import shutil
import subprocess

HERE = pathlib.Path(__file__).resolve().parent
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
