"""The JSON reader and writer, SHA-256 and the localisation error record,
against Python's json and hashlib on generated and real data."""

import hashlib
import json
import os
import random
import sysconfig

import pytest

from tolvo_core import _tolvo_core



def raised(hooks, description):
    """The exception that raise_i18n_error raises. The hooks module links its
    own copy of the boundary, so its I18nCompileError is a twin of the
    package's type: same qualified name, same base."""
    with pytest.raises(ValueError) as info:
        hooks.raise_i18n_error(description)
    error = info.value
    assert type(error).__module__ + "." + type(error).__qualname__ == "tolvo_core.i18n.I18nCompileError"
    return error


def random_text(rng, length):
    pools = [
        [chr(c) for c in range(0x20)] + ['"', "\\", "\x7f", "/"],
        [chr(c) for c in range(0x20, 0x7F)],
        ["é", "ß", "中", "\u2028", "\u2029", "\u200f", "\ufeff", "\u0300"],
        ["😀", "\U0001d11e", "\U0010ffff", "\U00010000"],
    ]
    return "".join(rng.choice(rng.choice(pools)) for _ in range(length))


def test_writer_matches_json_dumps(hooks):
    rng = random.Random(52)
    for _ in range(10000):
        text = random_text(rng, rng.randrange(0, 24))
        assert hooks.json_write_string(text) == json.dumps(text, ensure_ascii=False, separators=(",", ":"))


def test_sha256_matches_hashlib(hooks):
    rng = random.Random(1)
    sizes = [0, 1, 55, 56, 63, 64, 65, 1000, 4096, 100003, 1 << 20]
    for size in sizes:
        data = rng.randbytes(size)
        expected = hashlib.sha256(data).hexdigest()
        for chunk in (1, 63, 4096, 1 << 21) if size < 5000 else (4096, 65537):
            assert hooks.sha256_hex(data, chunk) == (expected, expected)


def python_strings(value, out):
    """Every key and string of a value read with object_pairs_hook=list, in text order."""
    stack = [value]
    while stack:
        item = stack.pop()
        if isinstance(item, str):
            out.append(item)
        elif isinstance(item, Pairs):
            for key, child in reversed(item):
                stack.append(child)
                stack.append(key)
        elif isinstance(item, list):
            stack.extend(reversed(item))
    return out


class Pairs(list):
    pass


def python_read(text):
    """(accepted, value, reason our reader may refuse what Python takes)."""
    try:
        value = json.loads(text, object_pairs_hook=Pairs)
    except (ValueError, RecursionError):
        return False, None
    return True, value


def beyond_our_reader(value):
    """Whether Python accepted something the reader refuses on purpose: lone
    surrogate escapes, NaN and Infinity, nesting past the limit."""
    stack = [(value, 1)]
    while stack:
        item, depth = stack.pop()
        if isinstance(item, str):
            if any(0xD800 <= ord(c) <= 0xDFFF for c in item):
                return True
        elif isinstance(item, float):
            if item != item or item in (float("inf"), float("-inf")):
                return True
        elif isinstance(item, (list, Pairs)):
            if depth > 128:
                return True
            for child in item:
                if isinstance(child, tuple):
                    stack.extend((part, depth + 1) for part in child)
                else:
                    stack.append((child, depth + 1))
    return False


def check_agreement(hooks, text):
    error, strings = hooks.json_walk(text)
    accepted, value = python_read(text)
    if accepted and error is not None:
        assert beyond_our_reader(value), (text[:200], error)
        return
    assert accepted == (error is None), (text[:200], error)
    if accepted:
        expected = [json.dumps(s, ensure_ascii=False) for s in python_strings(value, [])]
        assert strings == expected


def random_value(rng, depth=0):
    kind = rng.randrange(8 if depth < 6 else 5)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind == 2:
        return rng.choice([0, -1, 7, 2**31, -(2**63), 2**64 + 5, 1.5, -0.25, 1e300])
    if kind in (3, 4):
        return random_text(rng, rng.randrange(0, 8))
    if kind in (5, 6):
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(0, 4))]
    return {random_text(rng, rng.randrange(0, 4)): random_value(rng, depth + 1) for _ in range(rng.randrange(0, 4))}


MUTATION_CHARS = list(',:[]{}"\\ \t\n\x01x.e-+0/u') + ["\\u", "\\ud83d", "\\udc00", "tru", "nul", "1e", "é"]


def test_accepts_and_refuses_like_json_loads(hooks):
    rng = random.Random(7)
    fixed = ["", " ", "[", "]", "{}", "[1,]", "{,}", '{"a"}', '{"a":}', '{"a":1,}', "01", "-", "1.", ".1", "1e", "+1",
             "[1 2]", '"\\x"', '"\\u12"', '"\\ud800"', '"\\ud83d\\ude00"', '"a\tb"', "nul", "true false", "[]]",
             "\ufeff[]", "[\"\\u0000\"]", "-0", "1E-7", '{"a":1,"a":2}', "[" * 128 + "]" * 128]
    for text in fixed:
        check_agreement(hooks, text)
    for _ in range(1500):
        dumped = json.dumps(random_value(rng), ensure_ascii=rng.random() < 0.5,
                            indent=rng.choice([None, 1, "\t"]))
        check_agreement(hooks, dumped)
        for _ in range(4):
            position = rng.randrange(len(dumped) + 1)
            mutation = rng.randrange(3)
            if mutation == 0:
                text = dumped[:position]
            elif mutation == 1:
                text = dumped[:position] + rng.choice(MUTATION_CHARS) + dumped[position:]
            else:
                text = dumped[:position] + dumped[position + 1:]
            check_agreement(hooks, text)


def real_json_files():
    # Debian's own python3 brings few: the packages of the test environment
    # and node's modules add theirs.
    roots = ["/usr/share", "/usr/lib/python3.11", sysconfig.get_path("stdlib"), sysconfig.get_path("purelib"),
             "/usr/lib/node_modules"]
    seen = set()
    for root in roots:
        for directory, _, names in os.walk(root):
            for name in names:
                if name.endswith(".json"):
                    path = os.path.realpath(os.path.join(directory, name))
                    if path not in seen and os.path.isfile(path):
                        seen.add(path)
    return sorted(seen)


def test_real_json_files_read_like_json_loads(hooks):
    files = real_json_files()
    if len(files) < 100:
        pytest.skip("too few .json files on this machine")
    read = 0
    for path in files:
        with open(path, "rb") as f:
            data = f.read()
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            continue
        check_agreement(hooks, text)
        read += 1
    assert read > len(files) // 2


def test_i18n_error_raised_through_the_converter(hooks):
    error = raised(hooks, '{"code":"I18N_X","message":"say \\"hi\\"\\nnext"}')
    assert isinstance(error, ValueError)
    assert _tolvo_core.i18n.I18nCompileError.__qualname__ == "I18nCompileError"
    assert issubclass(_tolvo_core.i18n.I18nCompileError, ValueError)
    assert str(error) == 'say "hi"\nnext'
    assert error.args == ('say "hi"\nnext',)
    assert error.code == "I18N_X"
    assert error.diagnostic_json == (
        '{"code":"I18N_X","message":"say \\"hi\\"\\nnext","path":null,"start":null,"end":null,'
        '"line":null,"column":null,"message_id":null,"related":[]}'
    )
    diagnostic = json.loads(error.diagnostic_json)
    assert diagnostic["message"] == str(error) and diagnostic["code"] == error.code


def test_i18n_error_with_location_and_related_places(hooks):
    description = {
        "code": "I18N_DUPLICATE_MESSAGE", "message": "message \"a\" is defined twice", "path": "app/é.ftl",
        "start": 12, "end": 13, "line": 2, "column": 1, "message_id": "a",
        "related": [
            {"message": "previous definition is here", "path": "app/é.ftl", "start": 0, "end": 1, "line": 1,
             "column": 1},
            ["second", "b.ftl", 5, 6, 1, 6],
        ],
    }
    error = raised(hooks, json.dumps(description))
    expected = dict(description)
    expected["related"] = [description["related"][0],
                           dict(zip(["message", "path", "start", "end", "line", "column"], description["related"][1]))]
    assert error.diagnostic_json == json.dumps(expected, ensure_ascii=False, separators=(",", ":"))


def test_bad_error_description_is_a_value_error(hooks):
    with pytest.raises(ValueError, match=r"^missing field `message` at line 1 column 12$") as info:
        hooks.raise_i18n_error('{"code":"X"}')
    assert type(info.value) is ValueError
