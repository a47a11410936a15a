"""Authored catalog intake from Python: located errors in diagnostic_json,
through compile, and the Fluent corpus against Python and fluent.syntax."""

import hashlib
import json
import pathlib

import pytest

from tolvo_core import _tolvo_core

CatalogCompiler = _tolvo_core.i18n.CatalogCompiler
CORPUS = pathlib.Path(__file__).resolve().parents[2] / "build" / "corpus" / "fluent"
BIDI = {0x061C, 0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)}


def intake_error(hooks, source):
    with pytest.raises(ValueError) as info:
        hooks.parsed_catalog_json(source)
    return json.loads(info.value.diagnostic_json)


def test_intake_errors_are_located(hooks):
    assert intake_error(hooks, "a = x\na = y\n") == {
        "code": "I18N_DUPLICATE_MESSAGE", "message": 'message "a" is defined twice', "path": "main.ftl",
        "start": 6, "end": 7, "line": 2, "column": 1, "message_id": "a",
        "related": [{"message": "previous definition is here", "path": "main.ftl", "start": 0, "end": 1, "line": 1,
                     "column": 1}],
    }
    bidi = intake_error(hooks, "a = x\n# \u200f\n")
    assert (bidi["code"], bidi["start"], bidi["end"], bidi["line"], bidi["column"], bidi["message_id"]) == (
        "I18N_BIDI_CONTROL_CATALOG", 8, 11, 2, 3, None)
    literal = intake_error(hooks, '-t = { "\\u202E" }\n')
    assert (literal["message"], literal["start"], literal["end"], literal["message_id"]) == (
        "decoded Fluent string contains a prohibited bidi-control character", 7, 15, "-t")
    syntax = intake_error(hooks, "ok = fine\na =\n")
    assert (syntax["code"], syntax["message"], syntax["start"], syntax["line"], syntax["column"]) == (
        "I18N_FTL_SYNTAX", 'Expected a message field for "a"', 13, 2, 4)
    assert json.loads(hooks.parsed_catalog_json(""))["digest"] == hashlib.sha256(b"").hexdigest()


def request(catalogs):
    return json.dumps({
        "schema_version": 1, "active_locales": ["en"], "packages": [{"name": "pkg", "source_locale": "en"}],
        "catalogs": [{"path": path, "package": "pkg", "layer": "app", "precedence": 0, "locale": "en",
                      "source": source} for path, source in catalogs],
    })


def test_compile_reports_intake_errors():
    with pytest.raises(_tolvo_core.i18n.I18nCompileError) as info:
        CatalogCompiler().compile(request([("b.ftl", "b = {\n"), ("a.ftl", "x = 1\nx = 2\n")]))
    diagnostic = json.loads(info.value.diagnostic_json)
    assert (info.value.code, diagnostic["path"], diagnostic["line"], diagnostic["column"]) == (
        "I18N_DUPLICATE_MESSAGE", "a.ftl", 2, 1)
    with pytest.raises(_tolvo_core.i18n.I18nCompileError) as info:
        CatalogCompiler().compile(request([("a.ftl", "x = 1\n"), ("a.ftl", "y = 2\n")]))
    assert info.value.code == "I18N_DUPLICATE_CATALOG"
    assert isinstance(CatalogCompiler().compile(request([("a.ftl", "x = 1\n")])), _tolvo_core.i18n.CompiledCatalog)


def first_bidi(data):
    """(start, end, line, column) of the first bidi-control character, as Python finds it."""
    text = data.decode("utf-8")
    for index, char in enumerate(text):
        if ord(char) in BIDI:
            start = len(text[:index].encode())
            before = text[:index]
            line = before.count("\n") + 1
            column = len(before) - (before.rfind("\n") + 1) + 1
            return start, start + len(char.encode()), line, column
    return None




def test_language_pack_catalogs_through_intake(hooks):
    files = sorted(CORPUS.rglob("*.ftl")) if CORPUS.is_dir() else []
    if not files:
        pytest.skip("the Fluent corpus is unpacked by scripts/setup --test")
    from fluent.syntax import ast, parse

    refused = []
    for path in files:
        data = path.read_bytes()
        source = data.decode("utf-8")
        expected = first_bidi(data)
        if expected is not None:
            error = intake_error(hooks, source)
            assert error["code"] == "I18N_BIDI_CONTROL_CATALOG", path
            assert (error["start"], error["end"], error["line"], error["column"]) == expected, path
            refused.append(path)
            continue
        parsed = json.loads(hooks.parsed_catalog_json(source))
        assert parsed["digest"] == hashlib.sha256(data).hexdigest()
        resource = parse(source)
        messages = sorted((e.id.name for e in resource.body if isinstance(e, ast.Message)), key=str.encode)
        terms = sorted((e.id.name for e in resource.body if isinstance(e, ast.Term)), key=str.encode)
        assert list(parsed["messages"]) == messages and list(parsed["terms"]) == terms, path
        for id_, start, end in hooks.message_id_ranges(source):
            assert data[start:end].decode() == id_.removeprefix("-"), (path, id_)
    assert len(refused) == 35 and all(path.relative_to(CORPUS).parts[0] == "ar" for path in refused)
