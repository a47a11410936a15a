"""Compiled catalogs from CatalogCompiler.compile: the artifact loaded and
verified (also when edited by hand), the cache counters through the loaded
artifact, and browser artifacts."""

import hashlib
import json
import os

import pytest

from i18n_catalogs import CORPUS, lowerable_pack_project, raised, request
from tolvo_core import i18n

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"

HELLO = ('{"schema_version":1,"active_locales":["en"],"packages":[{"name":"pkg","source_locale":"en"}],'
         '"catalogs":[{"path":"main.ftl","package":"pkg","layer":"base","precedence":0,"locale":"en",'
         '"source":"hello = Hello\\n"}]}')
REVISION = "3c219cfa692a0608425c1c627e0fc57314c92375ddb235aa7f918e49365af1fd"
FORMATS_REVISION = "76fea0a6e5ec9b50e86e2442808194247ae49094aaefa7e3233336b1e69ee57b"
HELLO_ID = "tolvo-fb126f7f500f67d3753f"


def sha(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def rehashed(artifact, formats=False):
    """The artifact as text, its semantic revision (and with `formats` its
    formats revision) recomputed."""
    # Maps are written in key order.
    artifact["artifacts"] = dict(sorted(artifact["artifacts"].items()))
    artifact["manifest"] = {locale: {name: {**entry, "contract": dict(sorted(entry["contract"].items()))}
                                     for name, entry in sorted(outputs.items())}
                            for locale, outputs in sorted(artifact["manifest"].items())}
    if formats:
        artifact["formats_revision"] = sha(compact(artifact["formats"]))
    artifact["revision"] = sha(compact([artifact[k] for k in (
        "compiler_version", "artifacts", "manifest", "source_maps", "diagnostics", "formats", "formats_revision")]))
    return compact(artifact)


def test_compile_returns_the_loaded_catalog():
    catalog = i18n.CatalogCompiler().compile(HELLO)
    assert type(catalog) is i18n.CompiledCatalog
    artifact = json.loads(catalog.artifact_json())
    assert (catalog.revision, catalog.formats_revision, catalog.schema_version) == (REVISION, FORMATS_REVISION, 1)
    assert artifact["revision"] == REVISION and artifact["artifacts"] == {"en": f"{HELLO_ID} = Hello\n"}
    assert catalog.format("en", "hello") == "Hello"
    assert catalog.resolve_json("en", "hello") == (
        '{"text":"Hello","requested_locale":"en","selected_locale":"en","owner":"pkg","owner_source_locale":"en",'
        '"selected_layer":"base","selected_path":"main.ftl","used_fallback":false}')
    with pytest.raises(TypeError):
        i18n.CompiledCatalog()


def test_compiled_messages_format_with_the_system_functions():
    sources = {
        "en": '# @param {str} $name - who\n# @param {int} $count - how many\n# @param {Decimal} $cost - price\n'
              'greeting = Hello { $name }, { $count ->\n    [one] one item\n   *[other] { NUMBER($count, profile: \"plain\") } items\n  }\n'
              '    .title = { $count ->\n        [0] none\n       *[other] { NUMBER($cost, profile: "money") }\n    }\n'
              '-brand = Tolvo\nabout = About { -brand }\n',
            "de": "greeting = Hallo { $name }\n",
    }
    catalog = i18n.CatalogCompiler().compile(request(
        sources, active_locales=["en", "de"], fallbacks={"de": ["en"]},
        formats={"number": {"money": {}, "plain": {}}}))
    values = {"name": ["str", "Ann"], "cost": ["decimal", "1234.5"]}
    args = lambda count, other: json.dumps({"count": ["int", str(count)], other: values[other]})
    # TOLVO_TEXT and NUMBER isolate what they write.
    iso = lambda text: f"\u2068{text}\u2069"
    assert catalog.format("en", "greeting", args(1, "name")) == f"Hello {iso('Ann')}, one item"
    assert catalog.format("en", "greeting", args(3, "name")) == f"Hello {iso('Ann')}, {iso('3')} items"
    assert catalog.format("en", "greeting", args(0, "cost"), attribute="title") == "none"
    assert catalog.format("en", "greeting", args(2, "cost"), attribute="title") == iso("1,234.5")
    assert catalog.format("en", "about") == "About Tolvo"
    assert catalog.format("de", "greeting", args(2, "name")) == f"Hallo {iso('Ann')}"
    resolved = json.loads(catalog.resolve_json("de", "about"))
    assert (resolved["text"], resolved["selected_locale"], resolved["used_fallback"]) == ("About Tolvo", "en", True)


def stats(catalog):
    s = json.loads(catalog.artifact_json())["stats"]
    return s["parsed_catalogs"], s["reused_catalogs"], s["invalidated_catalogs"], s["evicted_catalogs"]


def test_cache_counters_through_the_loaded_catalog():
    def three(b="b = B\n", drop=None, path_c="c.ftl"):
        files = {"a.ftl": "a = A\n", "b.ftl": b, path_c: "c = C\n"}
        files.pop(drop, None)
        return json.dumps({"schema_version": 1, "active_locales": ["en"],
                           "packages": [{"name": "pkg", "source_locale": "en"}],
                           "catalogs": [{"path": p, "package": "pkg", "layer": "base", "precedence": 0,
                                         "locale": "en", "source": s} for p, s in files.items()]})

    compiler = i18n.CatalogCompiler()
    first = compiler.compile(three())
    assert stats(first) == (3, 0, 0, 0)
    again = compiler.compile(three())
    assert stats(again) == (0, 3, 0, 0) and again.revision == first.revision
    assert stats(compiler.compile(three(b="b = Bee\n"))) == (1, 2, 1, 0)
    assert stats(compiler.compile(three(b="b = Bee\n", drop="c.ftl"))) == (0, 2, 0, 1)
    compiler.clear()
    assert stats(compiler.compile(three())) == (3, 0, 0, 0)
    # A new path is a new key: parsed, and the old entry evicted.
    assert stats(compiler.compile(three(path_c="d.ftl"))) == (1, 2, 0, 1)


# The artifact the loader table edits: output m with a parameter (so a
# contract, an interface and a source map) and a warning (w uses an
# undeclared variable).
BASE = request({"en": "# @param {str} $name - who\nm = Hi { $name }\nw = { $x }\n"})


@pytest.fixture(scope="module")
def base():
    catalog = i18n.CatalogCompiler().compile(BASE)
    artifact = json.loads(catalog.artifact_json())
    assert artifact["source_maps"] and artifact["diagnostics"] and artifact["manifest"]["en"]["m"]["contract"]
    return catalog.artifact_json()


def load(hooks, text):
    return hooks.load_artifact(i18n.CompiledCatalog, text)


def load_error(hooks, text):
    """(code, message) of a failed load, after checking that the error
    carries nothing else."""
    with pytest.raises(Exception) as info:
        load(hooks, text)
    assert type(info.value).__name__ == "I18nCompileError"
    diagnostic = json.loads(info.value.diagnostic_json)
    assert diagnostic == {"code": diagnostic["code"], "message": diagnostic["message"], "path": None, "start": None,
                          "end": None, "line": None, "column": None, "message_id": None, "related": []}
    return diagnostic["code"], diagnostic["message"]


def edited(base, edit, formats=False, rehash=True):
    artifact = json.loads(base)
    edit(artifact)
    return rehashed(artifact, formats) if rehash else compact(artifact)


def entry(artifact):
    return artifact["manifest"]["en"]["m"]


def m_id(base):
    return entry(json.loads(base))["internal_id"]


def test_loader_reads_what_compile_wrote(hooks, base):
    catalog = load(hooks, base)
    assert catalog.artifact_json() == base
    assert catalog.format("en", "m", '{"name":["str","Ann"]}') == "Hi \u2068Ann\u2069"
    # Stats are not part of the semantic revision; the array form reads too.
    assert load(hooks, edited(base, lambda a: a["stats"].update(parsed_catalogs=7), rehash=False)).revision == \
        json.loads(base)["revision"]
    artifact = json.loads(base)
    load(hooks, compact(list(artifact.values())))
    assert load(hooks, "\n " + base + " \t").revision == artifact["revision"]


def test_loader_json_and_version_errors(hooks, base):
    assert load_error(hooks, "")[1].startswith("invalid compiled artifact: EOF while parsing a value at line 1 column")
    assert load_error(hooks, "  ")[0] == "I18N_ARTIFACT_JSON"
    assert load_error(hooks, base + "x")[1].startswith("invalid compiled artifact: trailing characters")
    schema = lambda value, compiler: edited(base, lambda a: a.update(schema_version=value, compiler_version=compiler))
    assert load_error(hooks, schema(2, "9")) == ("I18N_ARTIFACT_VERSION", "expected compiled schema 1, got 2")
    assert load_error(hooks, schema(4294967296, "0.1.0"))[0] == "I18N_ARTIFACT_JSON"
    assert load_error(hooks, schema(-1, "0.1.0"))[0] == "I18N_ARTIFACT_JSON"
    assert load_error(hooks, schema(1, "0.1.0 ")) == (
        "I18N_COMPILER_VERSION", "artifact compiler version 0.1.0  does not match runtime version 0.1.0")


def test_loader_revisions(hooks, base):
    add_profile = lambda a: a["formats"]["number"].update(p={"input": {"notation": "decimal"}})
    assert load_error(hooks, edited(base, add_profile)) == (
        "I18N_FORMAT_REVISION", "compiled format registry revision does not match its contents")
    # With both revisions recomputed the new profile loads.
    load(hooks, edited(base, add_profile, formats=True))
    assert load_error(hooks, edited(base, lambda a: a["formats"]["number"].update({"a b": {}}), formats=True))[0] == \
        "I18N_FORMAT_PROFILE_NAME"
    stale = ("I18N_ARTIFACT_REVISION", "compiled artifact revision does not match its semantic contents")
    edits = [
        lambda a: a["artifacts"].update(en=a["artifacts"]["en"].replace("Hi", "Ho")),
        lambda a: entry(a).update(selected_layer="other"),
        lambda a: a["source_maps"][0].update(generated_column=a["source_maps"][0]["generated_column"] + 1),
        lambda a: a["diagnostics"][0].update(message=a["diagnostics"][0]["message"] + "!"),
        lambda a: a.update(revision=a["revision"][:-1] + ("0" if a["revision"][-1] != "0" else "1")),
    ]
    for edit in edits:
        assert load_error(hooks, edited(base, edit, rehash=False)) == stale


def test_loader_manifest_checks(hooks, base):
    def manifest_locale(name):
        return lambda a: a.update(manifest={name: a["manifest"]["en"]})

    cases = [
        (manifest_locale("EN"), "I18N_LOCALE_NONCANONICAL", "artifact manifest locale must use canonical locale en, got EN"),
        (manifest_locale("en_US"), "I18N_LOCALE_INVALID",
         "artifact manifest locale contains invalid locale en_US: The given language subtag is invalid"),
        (lambda a: entry(a).update(contract={}), "I18N_ARTIFACT_INTERFACE",
         "manifest output m has conflicting contract metadata"),
        (lambda a: entry(a).update(contract={"name": "int"}), "I18N_ARTIFACT_INTERFACE",
         "manifest output m has conflicting contract metadata"),
        (lambda a: entry(a).update(contract={"name": "str", "z": "str"}), "I18N_ARTIFACT_INTERFACE",
         "manifest output m has conflicting contract metadata"),
        (lambda a: entry(a).update(selected_path=""), "I18N_ARTIFACT_MANIFEST",
         "manifest output m has incomplete ownership metadata"),
        (lambda a: entry(a).update(owner=""), "I18N_ARTIFACT_MANIFEST",
         "manifest output m has incomplete ownership metadata"),
        (lambda a: entry(a).update(definition_end=entry(a)["definition_start"]), "I18N_ARTIFACT_MANIFEST",
         "manifest output m has incomplete ownership metadata"),
        (lambda a: entry(a).update(bundle_locale="fr"), "I18N_ARTIFACT_MANIFEST",
         "manifest output m selects missing bundle fr"),
    ]
    for edit, code, message in cases:
        assert load_error(hooks, edited(base, edit)) == (code, message), message


def test_loader_bundles(hooks, base):
    internal = m_id(base)
    add_bundle = lambda locale, text: (lambda a: a["artifacts"].update({locale: text}))
    # An unused bundle locale still gets a bundle; it need not be canonical.
    load(hooks, edited(base, add_bundle("EN", "x = y\n")))
    assert load_error(hooks, edited(base, add_bundle("EN", "x = {\n")))[0] == "I18N_ARTIFACT_SOURCE"
    assert load_error(hooks, edited(base, add_bundle("e", "x = y\n"))) == (
        "I18N_ARTIFACT_LOCALE", "invalid artifact locale e: The given language subtag is invalid")
    # The bundle's language is the locale without its extensions.
    load(hooks, edited(base, add_bundle("en-u-ca-gregory", "x = y\n")))
    text = json.loads(base)["artifacts"]["en"]
    first_line = text.split("\n")[0] + "\n"
    with_en = lambda new: (lambda a: a["artifacts"].update(en=new))
    assert load_error(hooks, edited(base, with_en(text + first_line))) == (
        "I18N_ARTIFACT_CONFLICT", f"artifact resource conflict: duplicate message {first_line.split(' ')[0]}")
    end = len(text.encode()) + len("broken = {\n")
    assert load_error(hooks, edited(base, with_en(text + "broken = {\n"))) == (
        "I18N_ARTIFACT_SOURCE", f"invalid linked artifact: Expected an inline expression at {end}..{end}")
    attributes_only = "".join(line + "\n" for line in text.split("\n")[:-1] if not line.startswith(internal)) + \
        f"{internal} =\n    .a = b\n"
    assert load_error(hooks, edited(base, with_en(attributes_only))) == (
        "I18N_ARTIFACT_MANIFEST", f"manifest output m for en selects missing internal message {internal}")
    # The manifest is checked before any bundle.
    both = lambda a: (with_en(text + "broken = {\n")(a), entry(a).update(contract={}))
    assert load_error(hooks, edited(base, both))[0] == "I18N_ARTIFACT_INTERFACE"
    empty = load(hooks, edited(base, lambda a: a.update(artifacts={}, manifest={}, source_maps=[], diagnostics=[])))
    with pytest.raises(i18n.I18nCompileError, match="no compiled output"):
        empty.format("en", "m")


def w_id(base):
    return json.loads(base)["manifest"]["en"]["w"]["internal_id"]


def with_m_line(base, line):
    """The artifact with m's compiled message replaced by `line` (after its
    id and " = "), both revisions kept right."""
    internal = m_id(base)

    def edit(artifact):
        lines = artifact["artifacts"]["en"].split("\n")
        artifact["artifacts"]["en"] = "\n".join(f"{internal} = {line}" if l.startswith(internal + " ") else l
                                                for l in lines)
    return edited(base, edit)


def test_loader_refuses_messages_that_cannot_format(hooks, base):
    m, w = m_id(base), w_id(base)
    cases = [
        ("{ " + m + " }", f"compiled message {m} of bundle en is part of a reference cycle"),
        ("x { " + w + " }", f"manifest output m for en reads $x outside its contract in compiled message {m}"),
        ("{ $secret }", f"manifest output m for en reads $secret outside its contract in compiled message {m}"),
        ("{ EVIL() }", f"compiled message {m} of bundle en calls unknown function EVIL"),
        ("{ nothere }", f"compiled message {m} of bundle en references missing message nothere"),
        ("{ " + w + ".a }", f"compiled message {m} of bundle en references missing message {w}.a"),
        ("{ -nothere }", f"compiled message {m} of bundle en references missing term -nothere"),
    ]
    for line, message in cases:
        assert load_error(hooks, with_m_line(base, line)) == ("I18N_ARTIFACT_INTERFACE", message), line
    # A cycle through two messages names the one met again, whichever the
    # walk starts from.
    both = with_m_line(base, "{ " + w + " }")
    both = edited(both, lambda a: a["artifacts"].update(en=a["artifacts"]["en"].replace(
        f"{w} = {{ TOLVO_TEXT($x) }}", f"{w} = {{ {m} }}")))
    assert load_error(hooks, both) in [
        ("I18N_ARTIFACT_INTERFACE", f"compiled message {first} of bundle en is part of a reference cycle")
        for first in (m, w)]
    # What the contract holds may be read, directly or through a reference;
    # a term's variables are its own parameters.
    for line in ["{ TOLVO_TEXT($name) } and { TOLVO_TEXT($name) }", "Hi", f"{{ -t(x: 1) }}\n-t = {{ $x }}"]:
        load(hooks, with_m_line(base, line))


def test_a_function_refusal_fails_the_format(hooks, base):
    catalog = load(hooks, with_m_line(base, "{ NUMBER(1) }"))
    with pytest.raises(i18n.I18nCompileError) as info:
        catalog.format("en", "m", '{"name":["str","Ann"]}')
    assert info.value.code == "I18N_FORMAT"
    assert str(info.value) == "message format failed: [Function refused its arguments: NUMBER()]"


def test_compiler_works_after_a_failure():
    compiler = i18n.CatalogCompiler()
    assert raised(lambda: compiler.compile(request({"en": "m = { $x\n"})))[0] == "I18N_FTL_SYNTAX"
    assert compiler.compile(HELLO).format("en", "hello") == "Hello"


def test_large_and_deep_catalogs_compile_and_load():
    # A fifth of the size under AddressSanitizer, whose build is many times slower.
    count = 20_000 if "libasan" in os.environ.get("LD_PRELOAD", "") else 100_000
    many = i18n.CatalogCompiler().compile(request({"en": "".join(f"m{i} = Value {i}\n" for i in range(count))}))
    assert many.format("en", f"m{count - 1}") == f"Value {count - 1}"
    # The deepest nesting an authored catalog may have, around a variable in
    # every message: the compiled text wraps the variable in one call more.
    deep = "".join(f"m{i} = {'{ ' * 16}$x{' }' * 16}\n" for i in range(300))
    catalog = i18n.CatalogCompiler().compile(request({"en": deep}))
    assert "TOLVO_TEXT($x)" in json.loads(catalog.artifact_json())["artifacts"]["en"]
    assert catalog.format("en", "m299", '{"x":["str","v"]}') == "\u2068v\u2069"
    assert raised(lambda: i18n.CatalogCompiler().compile(request({"en": f"m = {'{ ' * 17}$x{' }' * 17}\n"})))[0] \
        == "I18N_FTL_SYNTAX"


# Browser artifacts.

def browser(catalog, locale, request_value):
    text = catalog.browser_artifact_json(locale, request_value if isinstance(request_value, str) else
                                         json.dumps(request_value))
    artifact = json.loads(text)
    assert compact(artifact) == text
    assert artifact["revision"] == sha(compact([1, "@fluent/bundle@0.19.1", artifact["catalog_revision"],
                                                artifact["formats_revision"], artifact["requested_locale"],
                                                artifact["messages"], artifact["bundles"]]))
    return text, artifact


def test_browser_artifact_exact():
    catalog = i18n.CatalogCompiler().compile(HELLO)
    assert browser(catalog, "en", "{}")[0] == (
        '{"schema_version":1,"runtime":"@fluent/bundle@0.19.1",'
        f'"catalog_revision":"{REVISION}","formats_revision":"{FORMATS_REVISION}",'
        '"requested_locale":"en","messages":{},"bundles":{},'
        '"revision":"708ea2e3dadb82660173543f8ccb7397e8e54c28ca694e7e18e0b3014d82b9fc"}')
    text, artifact = browser(catalog, "en", {"outputs": ["hello"]})
    assert f',"messages":{{"hello":{{"bundle_locale":"en","internal_id":"{HELLO_ID}","contract":{{}}}}}},' \
           f'"bundles":{{"en":"{HELLO_ID} = Hello\\n"}},' in text
    assert artifact["revision"] == "49280047e815ede780bb6bb9b5196679026eb21d933af02c967beffc7156842b"
    assert browser(catalog, "en", [[], []])[0] == browser(catalog, "en", {"outputs": [], "messages": []})[0]
    assert browser(catalog, "en", {"messages": ["hello"], "outputs": ["hello"]})[0] == text


def test_browser_artifact_errors():
    catalog = i18n.CatalogCompiler().compile(HELLO)
    cases = [
        ("en_US", {}, "I18N_BROWSER_LOCALE", "browser artifact locale en_US is not compiled"),
        ("en", {"outputs": [""]}, "I18N_BROWSER_OUTPUT", "browser output  is empty or repeated"),
        ("en", {"outputs": ["hello", "hello"]}, "I18N_BROWSER_OUTPUT", "browser output hello is empty or repeated"),
        ("en", {"messages": ["hello", "hello"]}, "I18N_BROWSER_MESSAGE", "browser message hello is empty or repeated"),
        ("en", {"messages": [""]}, "I18N_BROWSER_MESSAGE", "browser message  is empty or repeated"),
        ("en", {"messages": ["x"]}, "I18N_BROWSER_MESSAGE", "unknown browser message x for locale en"),
        ("en", {"outputs": ["x"]}, "I18N_BROWSER_OUTPUT", "unknown browser output x for locale en"),
        ("en", {"outputs": ["z", "y"]}, "I18N_BROWSER_OUTPUT", "unknown browser output y for locale en"),
        # Every output is examined before any message, and all requested
        # names before any lookup.
        ("en", {"outputs": ["x", "hello", "hello"], "messages": ["zz"]}, "I18N_BROWSER_OUTPUT",
         "browser output hello is empty or repeated"),
        ("en", {"outputs": ["x"], "messages": ["zz"]}, "I18N_BROWSER_MESSAGE", "unknown browser message zz for locale en"),
        ("en", '{"x":[]}', "I18N_BROWSER_REQUEST_JSON",
         "invalid browser artifact request: unknown field `x`, expected `outputs` or `messages` at line 1 column 4"),
        ("en", '{"outputs":[],"outputs":[]}', "I18N_BROWSER_REQUEST_JSON", None),
        ("en", '{"outputs":null}', "I18N_BROWSER_REQUEST_JSON", None),
        ("en", '{} x', "I18N_BROWSER_REQUEST_JSON", None),
        ("en", "[" * 100_000, "I18N_BROWSER_REQUEST_JSON", None),
    ]
    for locale, request_value, code, message in cases:
        text = request_value if isinstance(request_value, str) else json.dumps(request_value)
        got = raised(lambda: catalog.browser_artifact_json(locale, text))
        assert got[0] == code and (message is None or got[1] == message), (request_value, got)


def test_browser_artifact_selection_and_closure():
    sources = {
        "en": "a = A { b }\n    .x = AX\nab = AB\nb = B { -t }\nc = C\n-t = T { d }\nd = D\n",
        "en-US": "c = Sea\n",
    }
    catalog = i18n.CatalogCompiler().compile(request(sources, active_locales=["en-US"], fallbacks={"en-US": ["en"]}))
    _, only_a = browser(catalog, "en-US", {"messages": ["a"]})
    assert list(only_a["messages"]) == ["a", "a.x"]
    assert {m["bundle_locale"] for m in only_a["messages"].values()} == {"en"}
    bundle = only_a["bundles"]["en"]
    # a references b, which references the compiled private term, which
    # references d: all are pulled in, though only a's outputs are listed.
    ids = [line.split(" = ")[0] for line in bundle.split("\n") if line and not line.startswith(" ")]
    manifest = json.loads(catalog.artifact_json())["manifest"]["en-US"]
    assert manifest["a"]["internal_id"] in ids and manifest["b"]["internal_id"] in ids
    assert manifest["d"]["internal_id"] in ids and manifest["ab"]["internal_id"] not in ids
    assert manifest["c"]["internal_id"] not in ids
    assert len(ids) == 5 and sum(i.startswith("tolvo-term-") for i in ids) == 1  # a, a.x, b, the term, d
    # Outputs served by two bundle locales give two bundles; order is no matter.
    text, two = browser(catalog, "en-US", {"outputs": ["c", "ab"]})
    assert sorted(two["bundles"]) == ["en", "en-US"] and two["bundles"]["en-US"].endswith(" = Sea\n")
    assert browser(catalog, "en-US", {"outputs": ["ab", "c"]})[0] == text


# The Fluent corpus: the lowerable part of each language pack compiled as one
# project; fluent.runtime formats the compiled messages like the authored
# ones, and a browser artifact's bundle works on its own. Every 10th file in
# CI; TOLVO_ORACLE_STEP=1 takes every file.

PACKS = ("ar", "de", "fr", "ja")


def runtime_bundle(locale, source):
    from fluent.runtime import FluentBundle, FluentResource

    bundle = FluentBundle([locale], use_isolating=False, functions={"TOLVO_TEXT": lambda value: value})
    bundle.add_resource(FluentResource(source))
    return bundle


@pytest.mark.skipif(not CORPUS.is_dir(), reason="scripts/setup --test unpacks the Fluent corpus")
@pytest.mark.parametrize("pack", PACKS)
def test_corpus_compiled_messages_format_like_authored(hooks, pack):
    from fluent.syntax import FluentParser, ast as fast

    sources, request_json = lowerable_pack_project(pack, step=1 if FULL else 10)
    catalog = i18n.CatalogCompiler().compile(request_json)
    # compile loads from the records it wrote; the loader reading the text
    # back gives a catalog that formats every output the same.
    reread = hooks.load_artifact(i18n.CompiledCatalog, catalog.artifact_json())
    assert reread.revision == catalog.revision
    texts = 0
    for output, entry in json.loads(catalog.artifact_json())["manifest"][pack].items():
        message_id, _, attribute = output.partition(".")
        arguments = json.dumps({name: ["str", f"v:{name}"] for name in entry["contract"]})
        formatted = [c.format(pack, message_id, arguments, attribute=attribute or None) for c in (catalog, reread)]
        assert formatted[0] == formatted[1], output
        texts += bool(formatted[0])
    assert texts > (5000 if FULL else 300)
    artifact = json.loads(catalog.artifact_json())
    compiled = runtime_bundle(pack, artifact["artifacts"][pack])
    authored = {path: runtime_bundle(pack, source) for path, source in sources.items()}
    outputs = artifact["manifest"][pack]
    assert len(outputs) > (5000 if FULL else 300)
    with_arguments = 0
    for output, entry in outputs.items():
        arguments = {name: f"v:{name}" for name in entry["contract"]}
        with_arguments += bool(arguments)
        message_id, _, attribute = output.partition(".")
        source_message = authored[entry["selected_path"]].get_message(message_id)
        pattern = source_message.attributes[attribute] if attribute else source_message.value
        expected = authored[entry["selected_path"]].format_pattern(pattern, arguments)
        got = compiled.format_pattern(compiled.get_message(entry["internal_id"]).value, arguments)
        assert got == expected and not got[1], output
    assert with_arguments > (300 if FULL else 30)

    browser = json.loads(catalog.browser_artifact_json(pack, json.dumps({"outputs": list(outputs)})))
    assert list(browser["bundles"]) == [pack]
    text = browser["bundles"][pack]
    assert not [e for e in FluentParser().parse(text).body if isinstance(e, fast.Junk)]
    alone = runtime_bundle(pack, text)
    for output, message in browser["messages"].items():
        arguments = {name: "v" for name in message["contract"]}
        assert not alone.format_pattern(alone.get_message(message["internal_id"]).value, arguments)[1], output
