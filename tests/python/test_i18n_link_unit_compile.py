"""CatalogCompiler.compile_link_unit and link units imported into a compile:
exact unit text, catalog order, layouts, revisions recomputed in Python,
round trips that give the authored compile's revision, and forged units."""

import hashlib
import json
import os
import re

import pytest

from i18n_catalogs import CORPUS, lowerable_pack_project
from tolvo_core import i18n

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def python_revision(unit):
    return hashlib.sha256(compact(["0.1.0", unit["packages"], unit["catalogs"]]).encode()).hexdigest()


def catalog(source, path="main.ftl", package="pkg", layer="app", precedence=0, locale="en", **extra):
    return {"path": path, "package": package, "layer": layer, "precedence": precedence, "locale": locale,
            "source": source, **extra}


def request(catalogs, packages=None, link_units=(), active=("en",), formats=None):
    body = {"schema_version": 1, "active_locales": list(active),
            "packages": [{"name": "pkg", "source_locale": "en"}] if packages is None else packages,
            "catalogs": catalogs, "link_units": list(link_units)}
    if formats is not None:
        body["formats"] = formats
    return json.dumps(body)


def unit_input(text, layer="app", precedence=0):
    return {"artifact_json": text, "layer": layer, "precedence": precedence}


def raised(call):
    """(code, diagnostic record) of the I18nCompileError that `call` raises."""
    with pytest.raises(i18n.I18nCompileError) as info:
        call()
    return info.value.code, json.loads(info.value.diagnostic_json)


HELLO = request([catalog("hello = Hello\n")])


def test_exact_unit_repeatable_and_cached(hooks):
    compiler = i18n.CatalogCompiler()
    text = compiler.compile_link_unit(HELLO)
    assert isinstance(text, str)
    # The unit text that the record writers give for the same request.
    assert text == hooks.link_unit_json(HELLO)
    unit = json.loads(text)
    assert unit["revision"] == "2a55711a0c1e6f18b6ad33724a831632b0b64ea9b050507507179cde3fd22cc1"
    assert python_revision(unit) == unit["revision"]
    assert compiler.compile_link_unit(HELLO) == text
    compiler.clear()
    assert compiler.compile_link_unit(request_json=HELLO) == text
    stats = json.loads(hooks.compile_artifact_json(compiler, HELLO))["stats"]
    assert (stats["parsed_catalogs"], stats["reused_catalogs"]) == (0, 1)


def test_catalog_order_layout_and_digests():
    sources = {"b.ftl": "b = B\r\ncrlf = x\r\n", "a.ftl": "a = Ä€😀 { $x }", "neg.ftl": "n = N\n",
               "zero.ftl": "z = Z\n", "other.ftl": "o = O\n"}
    catalogs = [catalog(sources["other.ftl"], "other.ftl", package="b"),
                catalog(sources["a.ftl"], "a.ftl", package="a", precedence=9),
                catalog(sources["b.ftl"], "b.ftl", package="a", precedence=10),
                catalog(sources["zero.ftl"], "zero.ftl", package="a", layer="z", precedence=0),
                catalog(sources["neg.ftl"], "neg.ftl", package="a", layer="z", precedence=-1)]
    packages = [{"name": "b", "source_locale": "en"}, {"name": "a", "source_locale": "en", "exports": ["a"]}]
    unit = json.loads(i18n.CatalogCompiler().compile_link_unit(request(catalogs, packages)))
    # Keys compare the layer before the precedence, and the precedence as text.
    assert [c["path"] for c in unit["catalogs"]] == ["b.ftl", "a.ftl", "neg.ftl", "zero.ftl", "other.ftl"]
    assert unit["packages"] == [{"name": "b", "source_locale": "en", "exports": []},
                                {"name": "a", "source_locale": "en", "exports": ["a"]}]
    assert python_revision(unit) == unit["revision"]
    for linked in unit["catalogs"]:
        source = sources[linked["path"]]
        assert linked["source_digest"] == linked["parsed"]["digest"] == hashlib.sha256(source.encode()).hexdigest()
        layout = linked["diagnostic_layout"]
        assert len(layout.encode()) == len(source.encode())
        assert [c for c in layout if c in "\r\n"] == [c for c in source if c in "\r\n"]
        assert set(layout) <= set(" \r\néé€\U00010000")
    assert unit["catalogs"][0]["diagnostic_layout"] == "     \r\n        \r\n"
    assert unit["catalogs"][1]["diagnostic_layout"] == "    é€\U00010000 " + " " * 6


def test_nested_and_cache_failures():
    nested = request([], link_units=[unit_input("{}")])
    code, record = raised(lambda: i18n.CatalogCompiler().compile_link_unit(nested))
    assert (code, record["message"]) == (
        "I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs")
    # A failing compile gives no unit, and the compiler stays usable.
    compiler = i18n.CatalogCompiler()
    assert raised(lambda: compiler.compile_link_unit(request([catalog("a = {")])))[0] == "I18N_FTL_SYNTAX"
    assert json.loads(compiler.compile_link_unit(HELLO))["catalogs"][0]["path"] == "main.ftl"


# Projects whose authored compile and whose compile through a unit must
# agree: every construct that spans, source maps and checks look at.
ROUND_TRIP_PROJECTS = {
    "attributes and references": "# @param {str} $who - a name\nhello = Hello { $who }\n    .title = Ti { hello }\n"
                                 "ref = { hello.title } and { -brand }\n-brand = Bränd\n    .short = B\n",
    "string select": "# @param {str} $kind\nm = { $kind ->\n    [a] Alpha\n   *[other] { $kind } ünd\n}\n",
    "plural and ordinal": "# @param {int} $n\nm = { $n ->\n    [one] one { NUMBER($n, profile: \"p\") }\n"
                          "   *[other] { NUMBER($n, profile: \"p\") } ≥\n}\n"
                          "# @param {int} $k\nord = { NUMBER($k, type: \"ordinal\") ->\n    [two] 2nd\n"
                          "   *[other] { NUMBER($k, profile: \"p\") }th\n}\n",
    "multi-line values": "long =\n    First line ✓\n    second 😀 line\n\n    after a blank { -t }\n"
                         "-t = Term\n    text\n",
    "crlf without final break": "a = A\r\nb = { a } 💡\r\n    .x = X",
}
FORMATS = {"number": {"p": {}}}


@pytest.mark.parametrize("name", sorted(ROUND_TRIP_PROJECTS))
def test_round_trip_gives_authored_revision(hooks, name):
    authored = [catalog(ROUND_TRIP_PROJECTS[name], layer="vendor", precedence=-3),
                catalog("x = { hello }\n" if "hello" in ROUND_TRIP_PROJECTS[name] else "x = X\n", "app.ftl",
                        package="app", layer="app")]
    packages = [{"name": "pkg", "source_locale": "en"}, {"name": "app", "source_locale": "en"}]
    direct = json.loads(hooks.compile_artifact_json(
        i18n.CatalogCompiler(), request(authored, packages, formats=FORMATS)))
    unit = i18n.CatalogCompiler().compile_link_unit(request(authored[:1], packages[:1], formats=FORMATS))
    compiler = i18n.CatalogCompiler()
    imported = json.loads(hooks.compile_artifact_json(compiler, request(
        authored[1:], packages[1:], [unit_input(unit, "vendor", -3)], formats=FORMATS)))
    assert imported["revision"] == direct["revision"]
    assert imported["source_maps"] == direct["source_maps"]
    # The imported catalog is neither cached nor counted.
    assert imported["stats"] == {**direct["stats"], "parsed_catalogs": 1}
    again = json.loads(hooks.compile_artifact_json(compiler, request(
        authored[1:], packages[1:], [unit_input(unit, "vendor", -3)], formats=FORMATS)))["stats"]
    assert (again["parsed_catalogs"], again["reused_catalogs"], again["evicted_catalogs"]) == (0, 1, 0)


def test_imported_catalogs_take_the_input_layer(hooks):
    unit = i18n.CatalogCompiler().compile_link_unit(HELLO)
    for layer, precedence in (("vendor", 0), ("vendor", 7), ("override", 0)):
        art = json.loads(hooks.compile_artifact_json(
            i18n.CatalogCompiler(), request([], [], [unit_input(unit, layer, precedence)])))
        direct = json.loads(hooks.compile_artifact_json(
            i18n.CatalogCompiler(), request([catalog("hello = Hello\n", layer=layer, precedence=precedence)])))
        assert art["manifest"]["en"]["hello"]["selected_layer"] == layer
        assert art["artifacts"] == direct["artifacts"] and art["revision"] == direct["revision"]
        assert art["stats"] == {**direct["stats"], "parsed_catalogs": 0}


PACKS = ("ar", "de", "fr", "ja")


def through_units(hooks, authored):
    """The artifact of the request `authored` with each package compiled
    into a unit of its own and imported under its catalog's layer and
    precedence, and the number of units."""
    compiler = i18n.CatalogCompiler()
    units = []
    for package, spec in zip(authored["packages"], authored["catalogs"]):
        one = {**authored, "packages": [package], "catalogs": [spec]}
        units.append(unit_input(compiler.compile_link_unit(json.dumps(one)), spec["layer"], spec["precedence"]))
    imported = json.loads(hooks.compile_artifact_json(
        i18n.CatalogCompiler(), json.dumps({**authored, "packages": [], "catalogs": [], "link_units": units})))
    return imported, len(units)


@pytest.mark.skipif(not CORPUS.is_dir(), reason="scripts/setup --test unpacks the Fluent corpus")
@pytest.mark.parametrize("pack", PACKS)
def test_corpus_packs_through_units(hooks, pack):
    """Each package of the lowerable pack compiled into its own unit and
    imported under its own layer gives the authored project's artifact."""
    _, request_json = lowerable_pack_project(pack, step=1 if FULL else 10)
    direct = json.loads(hooks.compile_artifact_json(i18n.CatalogCompiler(), request_json))
    imported, _ = through_units(hooks, json.loads(request_json))
    assert imported["revision"] == direct["revision"]
    assert imported["stats"]["linked_outputs"] == direct["stats"]["linked_outputs"] > (1000 if FULL else 50)


TAMPER_SOURCE = 'm = Preis € { "\\u0041" }\n    .title = Kosten €\n-t = Term\n    .a = T €\n'


def tampered_unit(change, recompute=True):
    """The unit of TAMPER_SOURCE after `change(unit)` edits it in place, its
    revision recomputed unless told otherwise."""
    unit = json.loads(i18n.CatalogCompiler().compile_link_unit(request([catalog(TAMPER_SOURCE)])))
    change(unit)
    if recompute:
        unit["revision"] = python_revision(unit)
    return compact(unit)


def parsed(unit):
    return unit["catalogs"][0]["parsed"]


def attribute_text(unit, kind="messages", entry="m"):
    return parsed(unit)[kind][entry]["attributes"][0]["value"]["elements"][0]["value"]


def import_failure(text, **members):
    compiler = i18n.CatalogCompiler()
    return raised(lambda: compiler.compile(request([], [], [unit_input(text)], **members))), compiler


def line_column(text, offset):
    before = text.encode()[:offset].decode()
    return before.count("\n") + 1, len(before) - (before.rfind("\n") + 1) + 1


def flip_revision(unit):
    unit["revision"] = ("0" if unit["revision"][0] != "0" else "1") + unit["revision"][1:]


def rename(kind, old, new):
    def change(unit):
        entries = parsed(unit)[kind]
        entries[new] = entries.pop(old)
    return change


def set_at(path, value):
    def change(unit):
        target = unit
        for key in path[:-1]:
            target = target[key]
        target[path[-1]] = value
    return change


def edit_text(change_text):
    def change(unit):
        attribute_text(unit)[0] = change_text(attribute_text(unit)[0])
    return change


REVISION = ("I18N_LINK_UNIT_REVISION", "link-unit semantic revision does not match its contents")
TAMPERED = [
    (lambda: tampered_unit(flip_revision, recompute=False), REVISION),
    (lambda: tampered_unit(edit_text(lambda t: t.replace("Kosten", "Kasten")), recompute=False), REVISION),
    (lambda: tampered_unit(set_at(["compiler_version"], "0.1.1")),
     ("I18N_LINK_UNIT_COMPILER", "link unit uses compiler 0.1.1, expected 0.1.0")),
    (lambda: tampered_unit(lambda u: u.update(schema_version=2, compiler_version="0.1.1")),
     ("I18N_LINK_UNIT_SCHEMA", "expected link-unit schema 1, got 2")),
    (lambda: tampered_unit(set_at(["catalogs", 0, "source_digest"], "0" * 64)),
     ("I18N_LINK_UNIT_SOURCE_DIGEST", "link catalog main.ftl has inconsistent source digests")),
    (lambda: tampered_unit(rename("messages", "m", "n")),
     ("I18N_LINK_UNIT_MESSAGE_ID", "link catalog main.ftl has inconsistent message metadata")),
    (lambda: tampered_unit(rename("terms", "t", "u")),
     ("I18N_LINK_UNIT_TERM_ID", "link catalog main.ftl has inconsistent term metadata")),
    (lambda: tampered_unit(set_at(["catalogs", 0, "locale"], "EN")),
     ("I18N_LOCALE_NONCANONICAL", "catalog main.ftl locale must use canonical locale en, got EN")),
]


@pytest.mark.parametrize("make, expected", TAMPERED)
def test_tampered_units_refused(make, expected):
    (code, record), _ = import_failure(make())
    assert (code, record["message"]) == expected
    # Unit-level failures carry no location.
    assert (record["path"], record["message_id"], record["line"]) == (None, None, None)


def test_unit_json_shapes(hooks):
    text = tampered_unit(lambda unit: None)
    with_extra = text[:-1] + ',"x":1}'
    (code, record), _ = import_failure(with_extra)
    assert code == "I18N_LINK_UNIT_JSON"
    assert record["message"].startswith(
        "invalid compiled link unit of package pkg: unknown field `x`, expected one of `schema_version`, "
        "`compiler_version`, "
        "`revision`, `packages`, `catalogs` at line 1 column ")
    unit = json.loads(text)
    as_array = compact([unit[k] for k in ("schema_version", "compiler_version", "revision", "packages", "catalogs")])
    art = json.loads(hooks.compile_artifact_json(i18n.CatalogCompiler(), request([], [], [unit_input(as_array)])))
    assert sorted(art["manifest"]["en"]) == ["m", "m.title"]
    # Nested arrays in `catalogs` are refused at the first string they stand
    # for; nesting deep enough where the tree nests hits the depth limit.
    arrays = text.replace(compact(unit["catalogs"]), "[" * 130 + "]" * 130)
    (code, record), _ = import_failure(arrays)
    assert (code, record["message"]) == ("I18N_LINK_UNIT_JSON", "invalid compiled link unit of package pkg: invalid "
                                         "type: sequence, expected a string at line 1 column "
                                         f"{arrays.index('[' * 130) + 3}")
    value = parsed(unit)["messages"]["m"]["value"]
    literal = value["elements"][1]["expression"]
    for _ in range(130):
        literal = {"type": "Placeable", "expression": literal}
    value["elements"][1]["expression"] = literal
    (code, record), _ = import_failure(compact(unit))
    assert code == "I18N_LINK_UNIT_JSON"
    assert record["message"].startswith("invalid compiled link unit of package pkg: catalog main.ftl message m: "
                                        "recursion limit exceeded at line 1 column ")
    twice = request([], [], [unit_input(text, "a"), unit_input(text, "b")])
    assert raised(lambda: i18n.CatalogCompiler().compile(twice))[1]["message"] == \
        "package pkg is declared more than once"
    assert raised(lambda: i18n.CatalogCompiler().compile(twice))[0] == "I18N_DUPLICATE_PACKAGE"


@pytest.mark.parametrize("kind, entry, reported", [("messages", "m", "m"), ("terms", "t", "-t")])
def test_bidi_control_in_imported_text(kind, entry, reported):
    def change(unit):
        attribute_text(unit, kind, entry)[0] = attribute_text(unit, kind, entry)[0].replace("€", "\u202e")
    text = tampered_unit(change)
    (code, record), _ = import_failure(text)
    slice_ = attribute_text(json.loads(text), kind, entry)
    layout = json.loads(text)["catalogs"][0]["diagnostic_layout"]
    assert (code, record["message"]) == (
        "I18N_BIDI_CONTROL_CATALOG", "compiled Fluent text contains a prohibited bidi-control character")
    assert (record["path"], record["start"], record["end"], record["message_id"]) == (
        "main.ftl", slice_[1], slice_[2], reported)
    assert (record["line"], record["column"]) == line_column(layout, slice_[1])


def test_escaped_bidi_control_in_imported_literal():
    def change(unit):
        literal = parsed(unit)["messages"]["m"]["value"]["elements"][1]["expression"]["value"]
        assert literal[0] == "\\u0041"
        literal[0] = "\\u202E"
    (code, record), _ = import_failure(tampered_unit(change))
    assert (code, record["message"], record["message_id"]) == (
        "I18N_BIDI_CONTROL_CATALOG", "decoded Fluent string contains a prohibited bidi-control character", "m")
    assert TAMPER_SOURCE.encode()[record["start"]:record["end"]] == b'"\\u0041"'


@pytest.mark.parametrize("shift", ["past the layout", "inside a character"])
def test_ranges_outside_the_layout(hooks, shift):
    euro = TAMPER_SOURCE.encode().index("€".encode())

    def change(unit):
        id_name = parsed(unit)["messages"]["m"]["id"]["name"]
        start = len(TAMPER_SOURCE.encode()) if shift == "past the layout" else euro + 1
        id_name[1:] = [start, start + 1]
    (code, record), compiler = import_failure(tampered_unit(change))
    assert (code, record["message"]) == (
        "I18N_LINK_UNIT_JSON", "invalid compiled link unit: catalog main.ftl has a source range outside its layout")
    # Nothing was poisoned: the same compiler goes on compiling.
    art = json.loads(hooks.compile_artifact_json(compiler, HELLO))
    assert art["stats"]["parsed_catalogs"] == 1


@pytest.mark.skipif(not CORPUS.is_dir(), reason="scripts/setup --test unpacks the Fluent corpus")
def test_two_hundred_corpus_units_import_unchanged(hooks):
    """50 files of each pack, each compiled into a unit of its own: every
    unit passes the import checks and the project compiles as authored."""
    units = 0
    for pack in PACKS:
        _, request_json = lowerable_pack_project(pack)
        authored = json.loads(request_json)
        authored["packages"], authored["catalogs"] = authored["packages"][:50], authored["catalogs"][:50]
        direct = json.loads(hooks.compile_artifact_json(i18n.CatalogCompiler(), json.dumps(authored)))
        imported, count = through_units(hooks, authored)
        assert imported["artifacts"] == direct["artifacts"] and imported["revision"] == direct["revision"]
        units += count
    assert units == 200


# Same-length edits of an imported unit's texts, its revision recomputed. The
# unit's package "pack" has a message with a 60-byte text, one with a string
# literal and one with a number literal; the importing project has a private
# term whose compiled id the edits aim at.
INJECT_TEXT = "Welcome to the shop, we are glad to see you here again today"
INJECT_LITERAL = "a string literal of fifty bytes, or thereabouts..."
INJECT_NUMBER = "1" * 50
INJECT_SOURCE = (f"greet = {INJECT_TEXT}\nlit = {{ \"{INJECT_LITERAL}\" }}\nnum = {{ {INJECT_NUMBER} }}\n"
                 "-t = term text\n")
PROJECT = catalog("-secret = Top secret\nuse = { -secret }\n", path="app.ftl", package="app")


def inject_request(unit_text):
    return request([PROJECT], [{"name": "app", "source_locale": "en"}], [unit_input(unit_text)])


def secret_id():
    art = json.loads(i18n.CatalogCompiler().compile(inject_request(injected_unit(None, None))).artifact_json())
    return next(line.split(" = ")[0] for line in art["artifacts"]["en"].split("\n") if line.startswith("tolvo-term-"))


def injected_unit(kind, value):
    """The unit of INJECT_SOURCE with the text of `kind` ("text", "string",
    "number") replaced by `value` padded to the same byte length."""
    unit = json.loads(i18n.CatalogCompiler().compile_link_unit(request(
        [catalog(INJECT_SOURCE, path="pack.ftl", package="pack")], [{"name": "pack", "source_locale": "en"}])))
    messages = parsed(unit)["messages"]
    slices = {"text": messages["greet"]["value"]["elements"][0]["value"],
              "string": messages["lit"]["value"]["elements"][0]["expression"]["value"],
              "number": messages["num"]["value"]["elements"][0]["expression"]["value"]}
    if kind is not None:
        old = slices[kind][0]
        padded = value + " " * (len(old.encode()) - len(value.encode()))
        assert len(padded.encode()) == len(old.encode())
        slices[kind][0] = padded
    unit["revision"] = python_revision(unit)
    return compact(unit)


@pytest.fixture(scope="module")
def secret():
    return secret_id()


@pytest.mark.parametrize("kind, value, message_id, what", [
    ("text", "{ $x }", "greet", "text"),
    ("text", "{ -t }", "greet", "text"),
    ("text", "{-t}", "greet", "text"),
    ("text", "{ SECRET }", "greet", "text"),
    ("text", "x\n.a = b", "greet", "text"),
    ("text", "x\n    .a = b", "greet", "text"),
    # A lone brace, and a line starting a variant, were refused only when
    # the compiled bundle was parsed; now on import.
    ("text", "{", "greet", "text"),
    ("text", "}", "greet", "text"),
    ("text", "x\n[a]", "greet", "text"),
    ("text", "x\n  *[b] y", "greet", "text"),
    ("string", '" }{ SECRET }{ "', "lit", "string literal"),
    ("string", 'a\nb', "lit", "string literal"),
    ("string", 'a\\qb', "lit", "string literal"),
    ("string", 'a\\u12', "lit", "string literal"),
    ("number", "1 }{ SECRET }{ 2", "num", "number literal"),
    ("number", "1.", "num", "number literal"),
    ("number", "--1", "num", "number literal"),
])
def test_injected_texts_are_refused_on_import(secret, kind, value, message_id, what):
    value = value.replace("SECRET", secret)
    (code, record), _ = import_failure(injected_unit(kind, value))
    assert code == "I18N_LINK_UNIT_JSON", record
    message = record["message"]
    assert message.startswith(f"invalid compiled link unit: catalog pack.ftl message {message_id} has a {what} "
                              "the Fluent parser never gives: \""), message
    shown = value[:20].replace("\\", "\\\\").replace("\n", "\\n").replace('"', '\\"')
    assert shown in message and len(message) <= 200


def message_name(unit):
    return parsed(unit)["messages"]["m"]["id"]["name"]


def term_value(unit):
    return parsed(unit)["terms"]["t"]["value"]["elements"][0]["value"]


# Edits that leave a unit unreadable, with the place its refusal names: the
# package, then the catalog and the message or term whose record fails.
UNREADABLE = [
    # An id edited to another byte length: its slice no longer fits.
    (lambda u: message_name(u).__setitem__(0, "mm"),
     "catalog main.ftl message m: invalid compiled Fluent source range"),
    # A range edited to another length.
    (lambda u: term_value(u).__setitem__(2, term_value(u)[2] + 1),
     "catalog main.ftl term -t: invalid compiled Fluent source range"),
    # An expression that matches no form.
    (lambda u: parsed(u)["messages"]["m"]["value"]["elements"][1].__setitem__("expression", {"type": "Bogus"}),
     "catalog main.ftl message m: data matched no form of an expression"),
    # The catalog's own record, before its parse.
    (lambda u: u["catalogs"][0].__setitem__("missing_param_type", "loud"),
     "catalog main.ftl: unknown variant `loud`"),
]


@pytest.mark.parametrize("change, place", UNREADABLE)
def test_unreadable_units_name_their_place(change, place):
    (code, record), _ = import_failure(tampered_unit(change))
    assert code == "I18N_LINK_UNIT_JSON"
    assert record["message"].startswith("invalid compiled link unit of package pkg: " + place), record["message"]
    assert re.search(r" at line 1 column \d+$", record["message"]), record["message"]


def test_unreadable_unit_names_are_bounded():
    long = "p" * 5_000_000

    def change(unit):
        unit["packages"][0]["name"] = long
        unit["catalogs"][0]["package"] = long
        unit["catalogs"][0]["path"] = long
        message_name(unit)[0] = "mm"

    (code, record), _ = import_failure(tampered_unit(change))
    assert code == "I18N_LINK_UNIT_JSON"
    cut = "p" * 200 + "\u2026"
    assert record["message"].startswith(f"invalid compiled link unit of package {cut}: catalog {cut} message m: ")
    assert len(record["message"].encode()) < 1024


def test_untouched_and_harmless_texts_import():
    catalog_ = i18n.CatalogCompiler().compile(inject_request(injected_unit(None, None)))
    assert catalog_.format("en", "greet") == INJECT_TEXT
    assert catalog_.format("en", "lit") == INJECT_LITERAL
    # What the parser itself gives for a text stays text: a NUL, a lone CR,
    # brackets inside a line, an indented continuation line. (Trailing
    # spaces of the padding end the pattern and are dropped.)
    for value, shown in [("a\x00b", "a\x00b"), ("a\rb", "a\rb"), ("x [a] *[b] .c", "x [a] *[b] .c"),
                         ("x\n  y", "x\ny")]:
        got = i18n.CatalogCompiler().compile(inject_request(injected_unit("text", value)))
        assert got.format("en", "greet") == shown, value
    escaped = i18n.CatalogCompiler().compile(inject_request(injected_unit("string", 'say \\"hi\\" \\u0041')))
    assert escaped.format("en", "lit").rstrip() == 'say "hi" A'
    number = i18n.CatalogCompiler().compile(inject_request(injected_unit("number", "-1." + "0" * 47)))
    assert number.format("en", "num") == "-1"
