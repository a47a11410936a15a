"""The catalog graph through CatalogCompiler.compile: fallback cycles,
located project errors, and the public outputs of the language packs
against fluent.syntax."""

import json
import os

import pytest

from i18n_catalogs import CORPUS, language_pack_project
from tolvo_core import i18n

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"


def request(active, fallbacks=None, packages=(), catalogs=()):
    return json.dumps({"schema_version": 1, "active_locales": active, "fallbacks": fallbacks or {},
                       "packages": list(packages), "catalogs": list(catalogs)})


def failure(text):
    with pytest.raises(i18n.I18nCompileError) as info:
        i18n.CatalogCompiler().compile(text)
    return json.loads(info.value.diagnostic_json)


@pytest.mark.parametrize("fallbacks, through", [
    ({"fr": ["fr"]}, "fr"),
    ({"fr": ["de"], "de": ["fr"]}, "de"),
    ({"de": ["fr"], "fr": ["de"]}, "de"),
    ({"de": ["fr"], "fr": ["it"], "it": ["fr"]}, "fr"),
    ({"en": ["de", "fr"], "de": ["it"], "fr": ["it"]}, None),
    ({}, None),
])
def test_fallback_cycles(fallbacks, through):
    text = request(["de", "en", "fr", "it"], fallbacks)
    if through is None:
        assert isinstance(i18n.CatalogCompiler().compile(text), i18n.CompiledCatalog)
    else:
        assert failure(text) == {
            "code": "I18N_FALLBACK_CYCLE", "message": f"fallback graph contains a cycle through {through}",
            "path": None, "start": None, "end": None, "line": None, "column": None, "message_id": None, "related": []}


def test_long_fallback_chain():
    # The walk follows the whole chain before it meets the first locale
    # again; the chain without its last link passes (checked in C++).
    locales = [f"en-x-a{i}" for i in range(1, 100_001)]
    chain = {a: [b] for a, b in zip(locales, locales[1:])}
    chain[locales[-1]] = [locales[0]]
    assert failure(request(locales, chain))["message"] == "fallback graph contains a cycle through en-x-a1"


def catalog(path, package, locale, source, layer="base", precedence=0):
    return {"path": path, "package": package, "layer": layer, "precedence": precedence, "locale": locale,
            "source": source}


def test_located_errors():
    duplicate = failure(request(["en"], packages=[{"name": "p", "source_locale": "en"}], catalogs=[
        catalog("b.ftl", "p", "en", "x = é\nm = N\n"), catalog("a.ftl", "p", "en", "m = M\n")]))
    assert duplicate == {
        "code": "I18N_DUPLICATE_LAYER_OUTPUT",
        "message": "message m is defined more than once in locale en, layer base, precedence 0",
        "path": "b.ftl", "start": 7, "end": 8, "line": 2, "column": 1, "message_id": None,
        "related": [{"message": "previous definition is here", "path": "a.ftl", "start": 0, "end": 1, "line": 1,
                     "column": 1}]}
    translated = failure(request(["en"], packages=[{"name": "p", "source_locale": "en"}], catalogs=[
        catalog("en.ftl", "p", "en", "# @param {str} $x\nm = { $x }\n"),
        catalog("de.ftl", "p", "de", "# @param {str} $x\nm = { $x }\n")]))
    assert (translated["code"], translated["path"], translated["start"], translated["line"]) == (
        "I18N_TRANSLATION_PARAM_DECLARATION", "de.ftl", 18, 2)
    syntax = failure(request(["en"], packages=[{"name": "p", "source_locale": "en"}], catalogs=[
        catalog("en.ftl", "p", "en", "# @param {str} x\nm = { $x }\n")]))
    assert (syntax["code"], syntax["message_id"]) == ("I18N_PARAM_SYNTAX", "m")


def pack_outputs(files):
    """The public outputs of one pack compiled as one project (one implicit
    package per file), derived from fluent.syntax's tree: each message's
    value and attributes, from the first file that defines it."""
    from fluent.syntax import ast, parse

    owned = {}
    for path, source in files:
        for entry in parse(source).body:
            if isinstance(entry, ast.Message) and entry.id.name not in owned:
                owned[entry.id.name] = entry
    keys = []
    for name, message in owned.items():
        if message.value is not None:
            keys.append((name.encode(), 0, b""))
        keys.extend((name.encode(), 1, attribute.id.name.encode()) for attribute in message.attributes)
    return [key[0].decode() + (f".{key[2].decode()}" if key[1] else "") for key in sorted(set(keys))]


def test_language_pack_outputs(hooks):
    if not CORPUS.is_dir():
        pytest.skip("the Fluent corpus is unpacked by scripts/setup --test")
    for pack in (["ar", "de", "fr", "ja"] if FULL else ["fr"]):
        files, text = language_pack_project(pack)
        outputs = hooks.public_outputs(text)
        assert outputs == pack_outputs(files), pack
        assert len(outputs) > 1000
