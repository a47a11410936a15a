"""Compiled catalogs for the Python tests, made through CatalogCompiler.compile
from small compile requests. While compile is not built, `compile_catalog`
skips the calling test with the reason."""

import json
import pathlib

import pytest

from tolvo_core import i18n


def request(sources, source_locale="en", active_locales=None, fallbacks=None, formats=None, package="app"):
    """A compile request of one package whose catalogs are `sources`:
    locale -> Fluent text, one catalog per locale at "<package>/<locale>/main.ftl"."""
    body = {
        "schema_version": 1,
        "active_locales": list(active_locales or sources),
        "fallbacks": fallbacks or {},
        "packages": [{"name": package, "source_locale": source_locale, "exports": []}],
        "catalogs": [
            {"path": f"{package}/{locale}/main.ftl", "package": package, "layer": "base", "precedence": 0,
             "locale": locale, "source": source}
            for locale, source in sources.items()
        ],
    }
    if formats is not None:
        body["formats"] = formats
    return json.dumps(body)


def compile_catalog(request_json):
    """The CompiledCatalog of `request_json`; skips while compile is not built."""
    try:
        return i18n.CatalogCompiler().compile(request_json)
    except NotImplementedError:
        pytest.skip("CatalogCompiler.compile does not make catalogs yet")


# The greeting catalog of the resolution table: en-US falls back to en.
GREETING = request(
    {
        "en": "# @param {int} $count - how many\n# @param {str} $name - who\ngreeting = Hello { $name }\n"
        "    .title = Welcome{ $count ->\n        [one] !\n       *[other] ...\n    }\n",
    },
    active_locales=["en", "en-US"],
    fallbacks={"en-US": ["en"]},
)


def raised(call):
    """(code, message) of the I18nCompileError that `call` raises."""
    with pytest.raises(i18n.I18nCompileError) as info:
        call()
    return info.value.code, str(info.value)


CORPUS = pathlib.Path(__file__).resolve().parents[2] / "build" / "corpus" / "fluent"


def language_pack_project(pack):
    """One language pack of the Fluent corpus as one project: each file that
    passes intake is a package (source locale `pack`, exports empty) with one
    catalog in a layer of its own, both named after the file. Returns the
    (name, source) pairs in file order and the request."""
    files = []
    compiler = i18n.CatalogCompiler()
    for path in sorted((CORPUS / pack).rglob("*.ftl")):
        name = str(path.relative_to(CORPUS / pack))
        source = path.read_text(encoding="utf-8")
        try:
            compiler.analyze_source(name, source)
        except i18n.I18nCompileError:
            continue  # the files with bidi controls
        files.append((name, source))
    request_json = json.dumps({
        "schema_version": 1, "active_locales": [pack],
        "packages": [{"name": name, "source_locale": pack} for name, _ in files],
        "catalogs": [{"path": name, "package": name, "layer": name, "precedence": 0, "locale": pack,
                      "source": source} for name, source in files]})
    return files, request_json


def check_parse_result(text, states=("valid", "incomplete", "invalid", "ambiguous")):
    """The ParseResult `text` read back, after checking its shape: the members
    state, value and error in that order, a value exactly when valid and an
    error exactly when not."""
    result = json.loads(text)
    assert list(result) == ["state", "value", "error"]
    assert result["state"] in states
    assert (result["value"] is None) == (result["state"] != "valid")
    assert (result["error"] is None) == (result["state"] == "valid")
    return result
