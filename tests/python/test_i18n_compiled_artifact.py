"""The compiled artifact that CatalogCompiler.compile writes: exact bytes,
revisions and source maps recomputed in Python, linking, ordering, the
format gate, lowering errors through compile, and the Fluent corpus."""

import hashlib
import json
import os

import pytest
from fluent.syntax import FluentParser, ast as fast

from i18n_catalogs import CORPUS, lowerable_pack_project
from tolvo_core import i18n

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"


def catalog(source, path="main.ftl", package="pkg", locale="en", layer="base", precedence=0, **extra):
    return {"path": path, "package": package, "layer": layer, "precedence": precedence, "locale": locale,
            "source": source, **extra}


def request(catalogs, active=("en",), packages=None, fallbacks=None, formats=None):
    body = {"schema_version": 1, "active_locales": list(active),
            "packages": packages or [{"name": "pkg", "source_locale": "en"}], "catalogs": catalogs}
    if fallbacks is not None:
        body["fallbacks"] = fallbacks
    if formats is not None:
        body["formats"] = formats
    return json.dumps(body)


def line_column(text, offset):
    """1-based line and column (characters) of a byte offset of `text`."""
    before = text.encode("utf-8")[:offset].decode("utf-8")
    return before.count("\n") + 1, len(before) - (before.rfind("\n") + 1) + 1


def output_id(locale, output, package, layer, path):
    digest = hashlib.sha256("\0".join(("v1", locale, output, package, layer, path)).encode("utf-8")).hexdigest()
    return "tolvo-" + digest[:20]


def checked(text, sources, definers=None):
    """The artifact `text` read back after the Python checks: the semantic
    revision, the formats revision, and every source-map entry against the
    artifact texts and the authored `sources` (path -> text). With
    `definers` (path -> (package, layer)), an entry in an output's message
    names the output whose message it is (its id is that output's in that
    bundle and catalog), and one in a term's names an output of the
    manifest."""
    artifact = json.loads(text)
    semantic = json.dumps([artifact[k] for k in ("compiler_version", "artifacts", "manifest", "source_maps",
                                                 "diagnostics", "formats", "formats_revision")],
                          ensure_ascii=False, separators=(",", ":"))
    assert artifact["revision"] == hashlib.sha256(semantic.encode("utf-8")).hexdigest()
    formats = json.dumps(artifact["formats"], ensure_ascii=False, separators=(",", ":"))
    assert artifact["formats_revision"] == hashlib.sha256(formats.encode("utf-8")).hexdigest()
    for entry in artifact["source_maps"]:
        bundle = artifact["artifacts"][entry["generated_locale"]].encode("utf-8")
        construct = bundle[entry["generated_start"]:entry["generated_end"]].decode("utf-8")
        kind, detail = entry["kind"], entry["detail"]
        if kind == "scalar":
            assert construct == f"TOLVO_TEXT(${detail})"
        elif kind == "slot":
            assert construct == f"SLOT(${detail})"
        elif kind in ("public-reference", "private-term"):
            assert construct.startswith("tolvo-term-" if kind == "private-term" else "tolvo-")
        elif kind == "number":
            assert construct.startswith("NUMBER(") and construct.endswith(f', profile: "{detail}")')
        else:
            assert construct.startswith("TOLVO_PLURAL(")
        assert (entry["generated_line"], entry["generated_column"]) == line_column(
            artifact["artifacts"][entry["generated_locale"]], entry["generated_start"])
        assert (entry["authored_line"], entry["authored_column"]) == line_column(
            sources[entry["authored_path"]], entry["authored_start"])
        if definers is None:
            continue
        if entry["internal_id"].startswith("tolvo-term-"):
            assert any(entry["output"] in outputs for outputs in artifact["manifest"].values()), entry
        else:
            assert entry["internal_id"] == output_id(entry["generated_locale"], entry["output"],
                                                     *definers[entry["authored_path"]], entry["authored_path"]), entry
    return artifact


def compiled(hooks, request_json, compiler=None):
    catalogs = json.loads(request_json)["catalogs"]
    sources = {c["path"]: c["source"] for c in catalogs}
    definers = {c["path"]: (c["package"], c["layer"]) for c in catalogs}
    # A path given to catalogs of two packages or layers names no one definer.
    definers = definers if len(definers) == len({(c["path"], c["package"], c["layer"]) for c in catalogs}) else None
    return checked(hooks.compile_artifact_json(compiler or i18n.CatalogCompiler(), request_json), sources, definers)


def failure(request_json):
    with pytest.raises(i18n.I18nCompileError) as info:
        i18n.CatalogCompiler().compile(request_json)
    diagnostic = json.loads(info.value.diagnostic_json)
    return diagnostic["code"], diagnostic["message"], diagnostic["start"], diagnostic["end"], diagnostic["message_id"]


HELLO = ('{"schema_version":1,"active_locales":["en"],"packages":[{"name":"pkg","source_locale":"en"}],'
         '"catalogs":[{"path":"main.ftl","package":"pkg","layer":"base","precedence":0,"locale":"en",'
         '"source":"hello = Hello\\n"}]}')

HELLO_ARTIFACT = (
    '{"schema_version":1,"compiler_version":"0.1.0",'
    '"revision":"3c219cfa692a0608425c1c627e0fc57314c92375ddb235aa7f918e49365af1fd",'
    '"artifacts":{"en":"tolvo-fb126f7f500f67d3753f = Hello\\n"},'
    '"manifest":{"en":{"hello":{"owner":"pkg","owner_source_locale":"en","definition_path":"main.ftl",'
    '"definition_start":0,"definition_end":5,"definition_line":1,"definition_column":1,"bundle_locale":"en",'
    '"internal_id":"tolvo-fb126f7f500f67d3753f","contract":{},"interface":{},"selected_layer":"base",'
    '"selected_path":"main.ftl"}}},"source_maps":[],'
    '"stats":{"parsed_catalogs":1,"reused_catalogs":0,"invalidated_catalogs":0,"evicted_catalogs":0,'
    '"linked_outputs":1},'
    '"formats":{"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},"relative_time":{},'
    '"list":{},"unit":{}},'
    '"formats_revision":"76fea0a6e5ec9b50e86e2442808194247ae49094aaefa7e3233336b1e69ee57b","diagnostics":[]}')


def test_exact_artifact_and_reuse(hooks):
    compiler = i18n.CatalogCompiler()
    first = hooks.compile_artifact_json(compiler, HELLO)
    assert first == HELLO_ARTIFACT
    checked(first, {"main.ftl": "hello = Hello\n"})
    again = json.loads(hooks.compile_artifact_json(compiler, HELLO))
    expected = json.loads(HELLO_ARTIFACT)
    assert again["stats"] == {**expected["stats"], "parsed_catalogs": 0, "reused_catalogs": 1}
    assert {**again, "stats": None} == {**expected, "stats": None}
    # compile holds the artifact it wrote and loaded.
    catalog = compiler.compile(HELLO)
    assert json.loads(catalog.artifact_json())["stats"]["reused_catalogs"] == 1
    assert {**json.loads(catalog.artifact_json()), "stats": None} == {**expected, "stats": None}


def test_linking_table(hooks):
    # A value with one attribute: two outputs, two definitions, two entries.
    art = compiled(hooks, request([catalog("m = Value\n    .title = Title { $x }\n")]))
    assert sorted(art["manifest"]["en"]) == ["m", "m.title"]
    assert art["artifacts"]["en"].count(" = ") == 2
    assert art["diagnostics"][0]["message"] == "Message m uses $x without an @param type declaration."

    # Two active locales served by one bundle: each definition once, entries
    # under both locales with the same bundle and id.
    art = compiled(hooks, request([catalog("a = A\nb = B { a }\n")], active=("en", "de"), fallbacks={"de": ["en"]}))
    assert list(art["artifacts"]) == ["en"] and art["artifacts"]["en"].count(" = ") == 2
    for name in ("a", "b"):
        de, en = art["manifest"]["de"][name], art["manifest"]["en"][name]
        assert (de["bundle_locale"], de["internal_id"]) == (en["bundle_locale"], en["internal_id"]) == (
            "en", en["internal_id"])
    assert art["stats"]["linked_outputs"] == 4
    # b's reference to a is one record per (locale, output): the same record
    # reached from de and en appears once.
    assert [(e["output"], e["kind"], e["detail"]) for e in art["source_maps"]] == [("b", "public-reference", "a")]

    # A term used by two outputs: records under each output's name; terms
    # after messages.
    art = compiled(hooks, request([catalog("x = { -t }\ny = { -t }\n-t = T\n")]))
    assert sorted(e["output"] for e in art["source_maps"] if e["kind"] == "private-term") == ["x", "y"]
    ids = [line.split(" = ")[0] for line in art["artifacts"]["en"].splitlines()]
    assert [i.startswith("tolvo-term-") for i in ids] == [False, False, True]

    # No public outputs.
    art = compiled(hooks, request([catalog("-t = T\n")]))
    assert (art["artifacts"], art["manifest"], art["source_maps"], art["stats"]["linked_outputs"]) == (
        {}, {"en": {}}, [], 0)

    # Output names out of output order ("-" sorts before "."): the manifest
    # is still in name order, and each entry is found by its name.
    art = compiled(hooks, request([catalog("a = A\n    .x = X\na-b = B\n")]))
    assert list(art["manifest"]["en"]) == ["a", "a-b", "a.x"]
    catalog_ = i18n.CatalogCompiler().compile(request([catalog("a = A\n    .x = X\na-b = B\n")]))
    assert [catalog_.format("en", name) for name in ("a", "a-b")] == ["A", "B"]

    # Five outputs in two locales.
    art = compiled(hooks, request([catalog("".join(f"m{i} = {i}\n" for i in range(5))),
                                   catalog("".join(f"m{i} = d{i}\n" for i in range(5)), path="de.ftl", locale="de")],
                                  active=("en", "de")))
    assert art["stats"]["linked_outputs"] == 10 and sorted(art["artifacts"]) == ["de", "en"]


def test_each_output_takes_the_winning_catalog_of_its_locale(hooks):
    # de has catalogs of two packages and three precedences: each output (a
    # value or an attribute) comes from the greatest catalog that holds it,
    # whichever package; one that no de catalog holds falls back to en.
    packages = [{"name": "p", "source_locale": "en"}, {"name": "q", "source_locale": "en"}]
    art = compiled(hooks, request([
        catalog("a = A\nb = B\n    .t = T\nc = C\nd = D\n", path="p/en.ftl", package="p"),
        catalog("e = E\n", path="q/en.ftl", package="q"),
        catalog("a = a0\nb = b0\n    .t = t0\nc = c0\n", path="p/de.ftl", package="p", locale="de"),
        catalog("a = a1\nb = b1\n", path="p/de-top.ftl", package="p", locale="de", precedence=1),
        catalog("c = c2\ne = e2\n", path="q/de.ftl", package="q", locale="de", precedence=2),
    ], active=("de", "en"), packages=packages, fallbacks={"de": ["en"]}))
    served = {name: (entry["bundle_locale"], entry["selected_path"])
              for name, entry in art["manifest"]["de"].items()}
    assert served == {"a": ("de", "p/de-top.ftl"), "b": ("de", "p/de-top.ftl"), "b.t": ("de", "p/de.ftl"),
                      "c": ("de", "q/de.ftl"), "d": ("en", "p/en.ftl"), "e": ("de", "q/de.ftl")}
    de = dict(line.split(" = ", 1) for line in art["artifacts"]["de"].splitlines())
    assert sorted(de.values()) == ["a1", "b1", "c2", "e2", "t0"]


@pytest.mark.parametrize("de_source, served_in_de", [
    # de lacks a: b and c, which reach a or a.t, fall back to en as a whole.
    ("b = Bd { a }\nc = Cd { a.t }\nd = Dd { b }\n",
     {"a": "en", "a.t": "en", "b": "en", "c": "en", "d": "en"}),
    # de lacks the attribute only: c falls back, b and d stay.
    ("a = Ad\nb = Bd { a }\nc = Cd { a.t }\nd = Dd { b }\n",
     {"a": "de", "a.t": "en", "b": "de", "c": "en", "d": "de"}),
])
def test_outputs_reaching_a_missing_output_fall_back_whole(hooks, de_source, served_in_de):
    en = "a = A\n    .t = T\nb = B { a }\nc = C { a.t }\nd = D { b }\n"
    art = compiled(hooks, request([catalog(en), catalog(de_source, path="de.ftl", locale="de")],
                                  active=("en", "de"), fallbacks={"de": ["en"]}))
    de, en_entries = art["manifest"]["de"], art["manifest"]["en"]
    assert {name: entry["bundle_locale"] for name, entry in de.items()} == served_in_de
    for name, locale in served_in_de.items():
        if locale == "en":
            assert de[name]["internal_id"] == en_entries[name]["internal_id"], name
    # Each en definition written once, whichever locales reach it.
    ids = [line.split(" = ")[0] for line in art["artifacts"]["en"].splitlines()]
    assert sorted(ids) == sorted(entry["internal_id"] for entry in en_entries.values())
    # A record per construct, under the output whose message holds it, though
    # de reaches some of them too: d's graph holds b, whose reference to a
    # is recorded under b alone.
    en_refs = [(e["output"], e["detail"]) for e in art["source_maps"] if e["generated_locale"] == "en"]
    assert sorted(en_refs) == [("b", "a"), ("c", "a.t"), ("d", "b")]


def test_chain_maps_each_construct_once_under_the_output_that_holds_it(hooks):
    # m0 -> m1 -> ... -> m5, each reference and the variable at the end
    # mapped once, under the output whose pattern holds it, however many
    # outputs reach it; the term's own reference, in its value, under each
    # output that reaches the term (m2 directly, m0 and m1 through m2, and n).
    source = ("m0 = 0 { m1 }\nm1 = 1 { m2 }\nm2 = 2 { m3 } { -t }\nm3 = 3 { m4 }\nm4 = 4 { m5 }\n"
              "# @param {str} $x\nm5 = { $x }\nn = { -t }\n-t = T { -u }\n-u = U\n")
    art = compiled(hooks, request([catalog(source)]))
    entries = sorted((e["output"], e["kind"], e["detail"]) for e in art["source_maps"])
    assert entries == sorted([*((f"m{i}", "public-reference", f"m{i + 1}") for i in range(5)),
                              ("m5", "scalar", "x"), ("m2", "private-term", "-t"), ("n", "private-term", "-t"),
                              *((name, "private-term", "-u") for name in ("m0", "m1", "m2", "n"))])
    ids = {name: entry["internal_id"] for name, entry in art["manifest"]["en"].items()}
    for e in art["source_maps"]:
        if e["detail"] != "-u":
            assert e["internal_id"] == ids[e["output"]], e
    catalog_ = i18n.CatalogCompiler().compile(request([catalog(source)]))
    formatted = catalog_.format("en", "m0", '{"x":["str","X"]}')
    assert formatted.replace("\u2068", "").replace("\u2069", "") == "0 1 2 3 4 X T U"


def test_bundle_orders_ids_that_share_their_first_digits_by_the_rest(hooks):
    # The two ids agree on their first eight hexadecimal digits; the one
    # filed second sorts first.
    art = compiled(hooks, request([catalog("m42113 = A\nm51284 = B\n")]))
    assert art["artifacts"]["en"] == "tolvo-7e107f52a617ede054fe = B\ntolvo-7e107f52be5774e65eff = A\n"
    assert {name: entry["internal_id"] for name, entry in art["manifest"]["en"].items()} == {
        "m42113": "tolvo-7e107f52be5774e65eff", "m51284": "tolvo-7e107f52a617ede054fe"}


# Two en catalogs that differ only in precedence give a private term one
# internal id. The same value under it is written once; another value is a
# collision, which stops the link where it is met: an error of a later
# output gives way to it, an error of an earlier output does not.
TERM_ID = "tolvo-term-cf8f76b10f9679f409fc"


@pytest.mark.parametrize("low, high, expected", [
    ("a = { -t }\n-t = T1\n", "b = { -t }\n-t = T2\n",
     ("I18N_INTERNAL_ID_COLLISION", f"internal term ID {TERM_ID} identifies different terms")),
    ("a = { -t }\n-t = T1\n", "b = { -t }\nc = { FOO() }\n-t = T2\n",
     ("I18N_INTERNAL_ID_COLLISION", f"internal term ID {TERM_ID} identifies different terms")),
    ("a = { FOO() }\nb = { -t }\n-t = T1\n", "c = { -t }\n-t = T2\n",
     ("I18N_FUNCTION_UNSUPPORTED", "authored function FOO is not supported")),
])
def test_private_term_id_collisions(low, high, expected):
    code, message, *_ = failure(request([catalog(low), catalog(high, precedence=1)]))
    assert (code, message) == expected


def test_private_term_filed_twice_is_written_once(hooks):
    art = compiled(hooks, request([catalog("a = { -t }\n-t = T\n"), catalog("b = { -t }\n-t = T\n", precedence=1)]))
    lines = art["artifacts"]["en"].splitlines()
    assert lines[-1] == f"{TERM_ID} = T" and sum(line.startswith(TERM_ID) for line in lines) == 1
    assert [(e["output"], e["kind"], e["detail"]) for e in art["source_maps"]] == [
        ("a", "private-term", "-t"), ("b", "private-term", "-t")]


def test_source_map_order_and_gate(hooks):
    de = "m = { $b } { $a }\n"
    en = "n = x\n# @param {str} $a\n# @param {str} $b\n" + de
    art = compiled(hooks, request([catalog(en, path="en.ftl"), catalog(de, path="de.ftl", locale="de")],
                                  active=("en", "de")))
    keys = [(e["generated_locale"], e["internal_id"], e["authored_path"], e["authored_start"], e["generated_start"])
            for e in art["source_maps"]]
    assert keys == sorted(keys) and keys[0][0] == "de" and keys[-1][0] == "en"
    assert [e["detail"] for e in art["source_maps"]] == ["b", "a", "b", "a"]

    datetime = "# @param {datetime} $d\nm = { DATETIME($d, profile: \"short\") }\n"
    assert failure(request([catalog(datetime)]))[:2] == (
        "I18N_FORMAT_UNRATIFIED",
        "DATETIME in Fluent messages is not available until time-zone conversion and browser parity are checked")
    # The gate runs after every locale is linked: a later translation error wins.
    translated = request([catalog(datetime + "z = Z\n", path="en.ftl"),
                          catalog("z = { $added }\n", path="de.ftl", locale="de")], active=("en", "de"))
    assert failure(translated)[0] == "I18N_TRANSLATION_VARIABLE_ADDED"
    money = "# @param {int} $n\nm = { NUMBER($n, profile: \"money\") }\n"
    assert failure(request([catalog(money)]))[:2] == (
        "I18N_FORMAT_PROFILE_UNKNOWN", "unknown number format profile money")
    art = compiled(hooks, request([catalog(money)], formats={"number": {"money": {}}}))
    assert [(e["kind"], e["detail"]) for e in art["source_maps"]] == [("number", "money")]


@pytest.mark.parametrize("source, code, message, start, end", [
    ("# @param {int} $x\nm = { FORMAT($x) }\n", "I18N_FUNCTION_UNSUPPORTED",
     "authored function FORMAT is not supported", 24, 34),
    ("m = { NUMBER(5, profile: \"p\") }\n", "I18N_FORMAT_OPERAND", "NUMBER requires exactly one variable operand", 6, 29),
    ("# @param {str} $s\nm = { NUMBER($s, profile: \"p\") }\n", "I18N_FORMAT_TYPE",
     "NUMBER cannot format $s with type Some(\"str\")", 24, 48),
    ("# @param {int} $n\nm = { NUMBER($n) }\n", "I18N_FORMAT_PROFILE",
     "NUMBER requires one literal profile and no other options", 24, 34),
    ("# @param {int} $n\nm = { NUMBER($n, profile: \"\") }\n", "I18N_FORMAT_PROFILE", "invalid formatter profile ",
     24, 47),
    ("# @param {int} $n\nm = { $n }\n", "I18N_FORMAT_REQUIRED", "$n has type int and must use NUMBER or DATETIME",
     24, 26),
    ("m = { -t() }\n-t = T\n", "I18N_PHASE0_SUBSET_EXPRESSION",
     "term attributes and term arguments are outside this compiler slice", 6, 10),
    ("# @param {int} $c\nm = { $c ->\n    [1] a\n    [1.0] b\n   *[other] c\n}\n", "I18N_EXACT_SELECTOR_DUPLICATE",
     "exact selector value 1 is declared more than once", 45, 48),
    ("# @param {int} $c\nm = { $c ->\n    [few2] a\n   *[other] c\n}\n", "I18N_SELECTOR_VARIANT",
     "unsupported plural category few2", 35, 39),
    ("# @param {str} $s\nm = { $s ->\n    [1] a\n   *[other] c\n}\n", "I18N_STRING_SELECTOR_NUMBER_VARIANT",
     "string selector $s cannot use numeric variants", 24, 26),
    ("m = { $u ->\n   *[other] c\n}\n", "I18N_SELECTOR_TYPE", "selector $u must have type int or Decimal", 6, 8),
    ("# @param {Slot} $l\nm = { { $l } }\n", "I18N_SLOT_NESTED", "Slot values must be direct standalone placeables",
     27, 29),
    ("# @param {str} $x\nm = { TOLVO_TEXT($x) }\n", "I18N_FUNCTION_UNSUPPORTED",
     "authored function TOLVO_TEXT is not supported", 24, 38),
    ("# @param {int} $a\n# @param {int} $b\nm = { NUMBER($a, $b, profile: \"p\") }\n", "I18N_FORMAT_OPERAND",
     "NUMBER requires exactly one variable operand", 42, 70),
    ("# @param {int} $n\nm = { NUMBER($n, style: \"x\") }\n", "I18N_FORMAT_PROFILE",
     "NUMBER requires a literal profile", 24, 46),
    ("# @param {int} $n\nm = { NUMBER($n, profile: 5) }\n", "I18N_FORMAT_PROFILE",
     "NUMBER profile must be a string literal", 24, 46),
    ("# @param {int} $n\nm = { NUMBER($n, profile: \"a b\") }\n", "I18N_FORMAT_PROFILE",
     "invalid formatter profile a b", 24, 50),
    ("m = { \"\\u2068\" }\n", "I18N_BIDI_CONTROL_CATALOG",
     "decoded Fluent string contains a prohibited bidi-control character", 6, 14),
    ("# @param {int} $c\nm = { $c ->\n    [one] a\n    [one] b\n   *[other] c\n}\n",
     "I18N_SELECTOR_VARIANT_DUPLICATE", "selector variant one is declared more than once", 47, 50),
    ("# @param {int} $c\nm = { $c ->\n    [few2] a\n    [01] b\n   *[other] c\n}\n", "I18N_EXACT_SELECTOR_VALUE",
     "exact selector value 01 is not canonical numeric input", 48, 50),
    ("# @param {int} $c\nm = { NUMBER($c, type: \"cardinal\") ->\n   *[other] c\n}\n", "I18N_SELECTOR_UNSUPPORTED",
     "NUMBER selector must use the literal option type: \"ordinal\"", 24, 52),
    ("m = { NUMBER(5, type: \"ordinal\") ->\n   *[other] c\n}\n", "I18N_ORDINAL_SELECTOR",
     "ordinal selector requires exactly one variable", 6, 32),
    ("# @param {str} $s\nm = { NUMBER($s, type: \"ordinal\") ->\n   *[other] c\n}\n", "I18N_SELECTOR_TYPE",
     "selector $s must have type int or Decimal", 24, 51),
    ("m = { 5 ->\n   *[other] c\n}\n", "I18N_SELECTOR_UNSUPPORTED",
     "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", 6, 7),
    ("m = { -t.a ->\n   *[other] c\n}\n-t = T\n    .a = A\n", "I18N_SELECTOR_UNSUPPORTED",
     "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", 6, 10),
])
def test_errors_through_compile(source, code, message, start, end):
    assert failure(request([catalog(source)])) == (code, message, start, end, "m")


BADGE = "# @param {int} $count\nbadge = { NUMBER($count, profile: \"p\") }\n"
SLOTS = ("# @param {Slot} $link\n# @param {str} $kind\nm = { $kind ->\n   *[a] { $link }\n}\n"
         "# @param {Slot} $link\ninner = { $link }\n")


@pytest.mark.parametrize("en, de, strict, expected", [
    ("m = { $b } { $a }\n", None, True,
     ("I18N_PARAM_MISSING", "message m uses $a without an @param declaration", 0, 1, "m")),
    ("# @param {int} $n\na = { $n } { b }\n# @param {Decimal} $n\nb = { $n }\n", None, False,
     ("I18N_TRANSITIVE_TYPE_CONFLICT", "$n is inherited as both int and Decimal", 18, 19, "a")),
    ("# @param {str} $x\nm = { $x } { -t }\n-t = { $x }\n", None, False,
     ("I18N_UNSUPPORTED_TERM_VARIABLE",
      "private term -t uses variables; parameterized private terms are not supported yet", 18, 19, "m")),
    ("m = { -t }\n", None, False,
     ("I18N_OWNER_SOURCE_OUTPUT_MISSING", "source message references missing private term -t", 0, 1, "m")),
    ("m = { greeting.title }\ngreeting = G\n", None, False,
     ("I18N_OWNER_SOURCE_OUTPUT_MISSING", "owner source is missing output greeting.title", None, None, None)),
    ("a = { a }\n", None, False, ("I18N_REFERENCE_CYCLE", "public reference cycle reaches a", None, None, None)),
    ("m = M\n", "m = Hallo { $x }\n", False,
     ("I18N_TRANSLATION_VARIABLE_ADDED", "translation of m introduces undeclared variable $x", 13, 14, "m")),
    ("greeting = Hello\n" + BADGE, "greeting = Hallo { badge }\nbadge = { NUMBER($count, profile: \"p\") }\n", False,
     ("I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED",
      "translation graph for greeting introduces $count through public reference badge", 27, 32, "badge")),
    ("# @param {str} $count\ngreeting = Hello { $count }\n" + BADGE, "greeting = Hallo { badge }\nbadge = { NUMBER($count, profile: \"p\") }\n",
     False, ("I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT",
             "translation graph for greeting needs $count as int, but its source interface declares str", 27, 32,
             "badge")),
    (SLOTS, "m = { $kind ->\n    [a] { $link }\n   *[b] B\n}\ninner = { $link }\n", False,
     ("I18N_REQUIRED_SLOT_MISSING", "translation of m omits required Slot $link on a reachable path", 0, 1, "m")),
    (SLOTS, "m = { { $link } }\ninner = { $link }\n", False,
     ("I18N_SLOT_NESTED", "Slot values must be direct standalone placeables", 8, 13, "m")),
    (SLOTS, "m = { NUMBER($link, profile: \"x\") } { $link }\ninner = { $link }\n", False,
     ("I18N_SLOT_FUNCTION", "Slot values cannot be passed to authored Fluent functions", 13, 18, "m")),
    (SLOTS, "m = { $link ->\n   *[a] { { $link } }\n}\ninner = { $link }\n", False,
     ("I18N_SLOT_SELECTOR", "Slot values cannot be selectors", 6, 11, "m")),
])
def test_interface_and_translation_errors_through_compile(en, de, strict, expected):
    catalogs = [catalog(en, path="en.ftl", **({"missing_param_type": "error"} if strict else {}))]
    if de is not None:
        catalogs.append(catalog(de, path="de.ftl", locale="de"))
    assert failure(request(catalogs, active=("en", "de") if de else ("en",))) == expected


def test_selects_and_slots_link(hooks):
    source = ("# @param {int} $count\n# @param {Slot} $link\nm = { $count ->\n    [0] none { $link }\n"
              "    [one] one { $link }\n   *[other] { NUMBER($count, profile: \"compact\") } { $link }\n}\n")
    art = compiled(hooks, request([catalog(source)], formats={"number": {"compact": {}}}))
    assert [(e["kind"], e["detail"]) for e in art["source_maps"]] == [
        ("plural-selector", "0"), ("slot", "link"), ("slot", "link"), ("number", "compact"), ("slot", "link")]
    entry = art["manifest"]["en"]["m"]
    assert entry["contract"] == {"count": "int", "link": "Slot"}
    assert entry["interface"]["count"]["declarations"][0]["description"] is None


def test_source_map_positions_after_line_breaks_and_wide_characters(hooks):
    # Constructs after continuation lines and non-ASCII text, in a short
    # pattern and in one longer than a page of compiled text (with as many
    # placeables as a format can expand); `compiled` checks every entry's
    # generated line and column against the text.
    short = "# @param {str} $a\nm = Grüße { $a }\n    zweite Zeile { $a } ✓ { -t }\n-t = T\n"
    lines = "".join(f"    Zeile {i} ÄÖÜ {'ä' * 40} {{ $a }}\n" for i in range(99))
    art = compiled(hooks, request([catalog(short + "# @param {str} $a\nn = Anfang { $a }\n" + lines)]))
    assert len(art["artifacts"]["en"].encode()) > 8192
    entries = art["source_maps"]
    assert [e["output"] for e in entries].count("n") == 100 and [e["output"] for e in entries].count("m") == 3
    assert max(e["generated_line"] for e in entries) > 99
    assert {e["generated_column"] for e in entries if e["output"] == "m"} != {1}


def test_many_outputs_in_two_locales(hooks):
    # A fifth of the size under AddressSanitizer, whose build is many times slower.
    count = 20_000 if "libasan" in os.environ.get("LD_PRELOAD", "") else 100_000
    en = "".join(f"m{i} = Value {i}\n" for i in range(count))
    de = "".join(f"m{i} = Wert {i}\n" for i in range(count))
    art = compiled(hooks, request([catalog(en), catalog(de, path="de.ftl", locale="de")], active=("en", "de")))
    assert art["stats"]["linked_outputs"] == 2 * count
    assert len(art["manifest"]["de"]) == count and art["artifacts"]["de"].count("\n") == count


# The Fluent corpus. Compiled patterns read back, with fluent.syntax and
# with our parser, to the authored text with placeables (and select
# variants) in the same places.

def shape(elements, text_of, placeable_of):
    """Text runs merged, inline placeables as None, selects as a list of
    (default, shape of the variant) pairs."""
    out = []
    for element in elements:
        text = text_of(element)
        if text is not None:
            if out and isinstance(out[-1], str):
                out[-1] += text
            else:
                out.append(text)
            continue
        variants = placeable_of(element)
        out.append(None if variants is None else [(default, shape(value, text_of, placeable_of))
                                                  for default, value in variants])
    return out


def syntax_shape(pattern):
    def text_of(element):
        return element.value if isinstance(element, fast.TextElement) else None

    def placeable_of(element):
        expression = element.expression
        if isinstance(expression, fast.SelectExpression):
            return [(v.default, v.value.elements) for v in expression.variants]
        return None
    return shape(pattern.elements, text_of, placeable_of)


def json_shape(elements):
    def text_of(element):
        return element["value"][0] if element["type"] == "TextElement" else None

    def placeable_of(element):
        expression = element["expression"]
        if expression["type"] == "SelectExpression":
            return [(v["default"], v["value"]) for v in expression["variants"]]
        return None
    return shape(elements, text_of, placeable_of)


def authored_shapes(sources):
    """Output name -> authored shape, over every message of `sources`."""
    shapes = {}
    for source in sources.values():
        for entry in FluentParser().parse(source).body:
            if isinstance(entry, fast.Message):
                if entry.value is not None:
                    shapes[entry.id.name] = syntax_shape(entry.value)
                for attribute in entry.attributes:
                    shapes[f"{entry.id.name}.{attribute.id.name}"] = syntax_shape(attribute.value)
    return shapes


def check_read_back(hooks, art, locale, shapes):
    """Every output of the manifest: its compiled message, parsed by
    fluent.syntax and by our parser, has the authored shape. Returns the
    number of outputs and of multi-line ones."""
    bundle = art["artifacts"][locale]
    theirs = {m.id.name: m for m in FluentParser().parse(bundle).body if isinstance(m, fast.Message)}
    ours = {e["id"][0]: e for e in json.loads(hooks.fluent_parse_json(bundle))["entries"]}
    assert not json.loads(hooks.fluent_parse_json(bundle))["errors"]
    multi_line = 0
    for name, entry in art["manifest"][locale].items():
        compiled_id = entry["internal_id"]
        assert syntax_shape(theirs[compiled_id].value) == shapes[name], name
        assert json_shape(ours[compiled_id]["value"]) == shapes[name], name
        multi_line += "\\n" in json.dumps(shapes[name])
    return len(art["manifest"][locale]), multi_line


PACKS = ("ar", "de", "fr", "ja")


@pytest.mark.skipif(not CORPUS.is_dir(), reason="scripts/setup --test unpacks the Fluent corpus")
@pytest.mark.parametrize("pack", PACKS)
def test_corpus_pack_projects(hooks, pack):
    sources, request_json = lowerable_pack_project(pack, step=1 if FULL else 10)
    art = compiled(hooks, request_json)
    outputs, multi_line = check_read_back(hooks, art, pack, authored_shapes(sources))
    assert outputs > (5000 if FULL else 300) and multi_line > 0
    assert any(e["kind"] == "scalar" for e in art["source_maps"])


def with_string_selects(source):
    """The messages of `source` whose selects all select on a variable with
    identifier keys over variants of text, variables and references, each
    selector declared {str}; the rest dropped. None when there is none."""
    resource = FluentParser(with_spans=True).parse(source)
    text = ""
    for entry in resource.body:
        if not isinstance(entry, fast.Message):
            continue
        patterns = ([entry.value] if entry.value else []) + [a.value for a in entry.attributes]
        selectors, ok, selects = set(), True, 0
        for pattern in patterns:
            for element in pattern.elements:
                if isinstance(element, fast.TextElement):
                    continue
                expression = element.expression
                if isinstance(expression, fast.SelectExpression):
                    selects += 1
                    ok &= isinstance(expression.selector, fast.VariableReference) and all(
                        isinstance(v.key, fast.Identifier) and all(
                            isinstance(e, fast.TextElement) or isinstance(e.expression, fast.VariableReference)
                            for e in v.value.elements)
                        for v in expression.variants)
                    if ok:
                        selectors.add(expression.selector.id.name)
                else:
                    ok &= isinstance(expression, fast.VariableReference)
        if ok and selects:
            text += "".join(f"# @param {{str}} ${name}\n" for name in sorted(selectors))
            text += source[entry.id.span.start:entry.span.end] + "\n"
    return text or None


@pytest.mark.skipif(not CORPUS.is_dir(), reason="scripts/setup --test unpacks the Fluent corpus")
def test_corpus_select_variants_read_back(hooks):
    outputs = multi_line = 0
    files = sorted(CORPUS.rglob("*.ftl"))
    for path in files if FULL else files[::5]:
        text = with_string_selects(path.read_text(encoding="utf-8"))
        if text is None:
            continue
        try:
            i18n.CatalogCompiler().analyze_source(path.name, text)
        except i18n.I18nCompileError:
            continue
        art = compiled(hooks, request([catalog(text, path=path.name)]))
        counted = check_read_back(hooks, art, "en", authored_shapes({path.name: text}))
        outputs += counted[0]
        multi_line += counted[1]
    assert outputs > 20 and multi_line > 0
