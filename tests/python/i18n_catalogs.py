"""Compiled catalogs for the Python tests, made through CatalogCompiler.compile
from small compile requests."""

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
    """The CompiledCatalog of `request_json`."""
    return i18n.CatalogCompiler().compile(request_json)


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


def _lowerable_pattern(pattern, terms_only_text=False):
    """Whether a fluent.syntax pattern holds only text, literals, variables,
    message references and plain term references (no selects, no calls);
    with `terms_only_text`, no variables either. Returns the (message id,
    attribute) pairs and the term ids it references, or None."""
    from fluent.syntax import ast as fast

    messages, terms = set(), set()
    stack = list(pattern.elements)
    while stack:
        element = stack.pop()
        if isinstance(element, fast.TextElement):
            continue
        expression = element.expression if isinstance(element, fast.Placeable) else element
        if isinstance(expression, fast.Placeable):
            stack.append(expression)
        elif isinstance(expression, (fast.StringLiteral, fast.NumberLiteral)):
            continue
        elif isinstance(expression, fast.VariableReference):
            if terms_only_text:
                return None
        elif isinstance(expression, fast.MessageReference):
            messages.add((expression.id.name, expression.attribute.name if expression.attribute else None))
        elif isinstance(expression, fast.TermReference) and expression.attribute is None and \
                expression.arguments is None:
            terms.add(expression.id.name)
        else:
            return None
    return messages, terms


def lowerable_pack_project(pack, step=1):
    """The lowerable part of one language pack as one project: active locale
    `pack`, one package (source locale `pack`) and one layer per file that
    passes intake, `missing_param_type` ignore. Kept per file: messages and
    terms without selects or calls whose references name messages (and
    attributes) and terms kept in the same file, terms without variables;
    message ids that several files define are left out. `step` > 1 takes
    every step-th file only. Returns {path: source} and the request."""
    from fluent.syntax import FluentParser, ast as fast

    compiler = i18n.CatalogCompiler()
    parsed = {}
    for path in sorted((CORPUS / pack).rglob("*.ftl"))[::step]:
        name = str(path.relative_to(CORPUS / pack))
        source = path.read_text(encoding="utf-8")
        try:
            compiler.analyze_source(name, source)
        except i18n.I18nCompileError:
            continue
        parsed[name] = (source, FluentParser(with_spans=True).parse(source))
    defined = {}
    for name, (_, resource) in parsed.items():
        for entry in resource.body:
            if isinstance(entry, fast.Message):
                defined[entry.id.name] = defined.get(entry.id.name, 0) + 1
    sources = {}
    for name, (source, resource) in parsed.items():
        entries = {}
        for entry in resource.body:
            if isinstance(entry, fast.Message) and defined[entry.id.name] == 1:
                entries[("m", entry.id.name)] = entry
            elif isinstance(entry, fast.Term):
                entries[("t", entry.id.name)] = entry
        needs = {}
        for key, entry in entries.items():
            patterns = ([entry.value] if entry.value is not None else []) + [a.value for a in entry.attributes]
            found = [_lowerable_pattern(p, terms_only_text=key[0] == "t") for p in patterns]
            if all(f is not None for f in found):
                needs[key] = (set().union(*(f[0] for f in found)), set().union(*(f[1] for f in found)))
        while True:
            def kept(ref):
                message, attribute = ref
                if ("m", message) not in needs:
                    return False
                return attribute is None or any(a.id.name == attribute for a in entries[("m", message)].attributes)
            dropped = [key for key, (messages, terms) in needs.items()
                       if not all(kept(r) for r in messages) or not all(("t", t) in needs for t in terms)]
            if not dropped:
                break
            for key in dropped:
                del needs[key]
        if not any(kind == "m" for kind, _ in needs):
            continue
        text = ""
        for key in sorted(needs, key=lambda k: entries[k].span.start):
            entry = entries[key]
            start = entry.id.span.start - (1 if key[0] == "t" else 0)
            text += source[start:entry.span.end] + "\n"
        sources[name] = text
    request_json = json.dumps({
        "schema_version": 1, "active_locales": [pack],
        "packages": [{"name": name, "source_locale": pack} for name in sources],
        "catalogs": [{"path": name, "package": name, "layer": name, "precedence": 0, "locale": pack,
                      "source": text, "missing_param_type": "ignore"} for name, text in sources.items()]})
    return sources, request_json
