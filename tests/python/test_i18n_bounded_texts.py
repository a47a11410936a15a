"""The i18n compiler quotes at most 200 characters of an id, name, key,
number, origin or path in its error texts, in `diagnostic_json` and in its
warnings: a 5 MB argument that fails gives a message and a diagnostic under
1 KB, and short inputs keep their exact texts."""

import json

import pytest

from test_i18n_artifact_loading import rehashed
from test_i18n_link_unit_compile import request as unit_request
from test_i18n_link_unit_compile import tampered_unit, unit_input
from tolvo_core import i18n

BIG = "a" * 5_000_000
CUT = "a" * 200 + "\u2026"


def request(catalogs, packages=None, **extra):
    body = {"schema_version": 1, "active_locales": ["en"],
            "packages": packages or [{"name": "app", "source_locale": "en", "exports": []}], "catalogs": catalogs}
    body.update(extra)
    return json.dumps(body)


def catalog(source, path="app/en/main.ftl", missing_param_type=None, locale="en"):
    spec = {"path": path, "package": "app", "layer": "base", "precedence": 0, "locale": locale, "source": source}
    if missing_param_type is not None:
        spec["missing_param_type"] = missing_param_type
    return spec


def compile_of(*args, **kwargs):
    return lambda: i18n.CatalogCompiler().compile(request(*args, **kwargs))


def import_unit_with_text_type(tag):
    """Compiles a link unit whose first text element's record type is `tag`
    (its revision recomputed)."""
    def change(unit):
        unit["catalogs"][0]["parsed"]["messages"]["m"]["value"]["elements"][0]["type"] = tag

    i18n.CatalogCompiler().compile(unit_request([], [], [unit_input(tampered_unit(change))]))


def translation_adding_a_variable(variable, reference):
    """Compiles a `de` translation of greeting that reaches `reference`,
    whose `de` text uses `variable`, which greeting's source does not."""
    badge = f'{reference} = {{ NUMBER(${variable}, profile: "p") }}\n'
    en = catalog(f"greeting = Hello\n# @param {{int}} ${variable}\n" + badge)
    de = catalog(f"greeting = Hallo {{ {reference} }}\n" + badge, path="app/de/main.ftl", locale="de")
    compile_of([en, de], active_locales=["en", "de"])()


def raised(call):
    with pytest.raises((i18n.I18nCompileError, ValueError)) as info:
        call()
    return info.value


# (name, call given the long text, the text the message shows of it, the
# diagnostic member that carries it whole when unbounded). The same call
# with a short text gives the exact message in SHORT.
CASES = [
    ("missing message reference", lambda t: compile_of([catalog(f"m = {{ {t} }}\n")])(), "message"),
    ("missing term reference", lambda t: compile_of([catalog(f"m = {{ -{t} }}\n")])(), "message"),
    ("undeclared variable", lambda t: compile_of([catalog(f"m = {{ ${t} }}\n", missing_param_type="error")])(),
     "message"),
    ("function name", lambda t: compile_of([catalog(f"m = {{ {t.upper()}($x) }}\n")])(), "message"),
    ("unknown export id",
     lambda t: compile_of([catalog("m = x\n")], packages=[{"name": "app", "source_locale": "en", "exports": [t]}])(),
     "message"),
    ("unknown formats kind", lambda t: compile_of([catalog("m = x\n")], formats={t: {}})(), "message"),
    ("unknown request key", lambda t: compile_of([catalog("m = x\n")], **{t: 1})(), "message"),
    ("TextCatalog origin", lambda t: i18n.TextCatalog("en", "a = {", t), "message"),
    ("compile path", lambda t: compile_of([catalog("m = {\n", path=t)])(), "path"),
    ("compile_link_unit path",
     lambda t: i18n.CatalogCompiler().compile_link_unit(request([catalog("m = {\n", path=t)])), "path"),
    ("analyze_source path", lambda t: i18n.CatalogCompiler().analyze_source(t, "m = {\n"), "path"),
    ("compile duplicate message id",
     lambda t: compile_of([catalog(f"{t} = x\n"), catalog(f"{t} = y\n", path="app/en/b.ftl")])(), "message"),
    ("catalog path in a locale label", lambda t: compile_of([catalog("m = x\n", path=t, locale="EN")])(), "message"),
    ("fallback key in a locale label", lambda t: compile_of([catalog("m = x\n")], fallbacks={t: []})(), "message"),
    ("unused parameter", lambda t: compile_of([catalog(f"# @param {{str}} ${t} - x\nm = x\n")])(), "message"),
    ("analyze_source unused parameter",
     lambda t: i18n.CatalogCompiler().analyze_source("p.ftl", f"# @param {{str}} ${t} - x\nm = x\n"), "message"),
    ("link unit record type", import_unit_with_text_type, "message"),
    ("analyze_source duplicate message id",
     lambda t: i18n.CatalogCompiler().analyze_source("p.ftl", f"{t} = x\n{t} = y\n"), "message_id"),
    # Names that lowering and the parameter checks quote.
    ("repeated variant key",
     lambda t: compile_of([catalog(f"# @param {{str}} $s\nm = {{ $s ->\n    [{t}] x\n    [{t}] y\n   *[o] z\n}}\n")])(),
     "message"),
    ("variable that must be formatted",
     lambda t: compile_of([catalog(f"# @param {{datetime}} ${t}\nm = {{ ${t} }}\n")])(), "message"),
    ("NUMBER of a str",
     lambda t: compile_of([catalog(f'# @param {{str}} ${t}\nm = {{ NUMBER(${t}, profile: "plain") }}\n')])(),
     "message"),
    ("selector of a str in an ordinal select",
     lambda t: compile_of([catalog(
         f'# @param {{str}} ${t}\nm = {{ NUMBER(${t}, type: "ordinal") ->\n   *[other] z\n}}\n')])(),
     "message"),
    ("numeric variant of a string selector",
     lambda t: compile_of([catalog(f"# @param {{str}} ${t}\nm = {{ ${t} ->\n    [1] y\n   *[o] z\n}}\n")])(),
     "message"),
    ("repeated @param",
     lambda t: compile_of([catalog(f"# @param {{str}} ${t}\n# @param {{str}} ${t}\nm = {{ ${t} }}\n")])(),
     "message"),
    ("repeated term", lambda t: compile_of([catalog(f"-{t} = x\n-{t} = y\nm = x\n")])(), "message"),
    ("term with variables", lambda t: compile_of([catalog(f"-{t} = {{ $x }}\nm = {{ -{t} }}\n")])(), "message"),
    ("variable a translation adds through a reference",
     lambda t: translation_adding_a_variable(t, "badge"), "message"),
    ("reference through which a translation adds a variable",
     lambda t: translation_adding_a_variable("count", t), "message"),
    ("argument of the wrong wire type",
     lambda t: compile_of([catalog(f"# @param {{str}} ${t}\nm = {{ ${t} }}\n")])().format(
         "en", "m", json.dumps({t: {"type": "int", "value": "1"}})), "message"),
    ("parameter inherited with two types",
     lambda t: compile_of([catalog(f"# @param {{str}} ${t}\na = {{ ${t} }}\n# @param {{int}} ${t}\n"
                                   f'b = {{ NUMBER(${t}, profile: "plain") }}\nm = {{ a }}{{ b }}\n')])(),
     "message"),
]

SHORT = {
    "missing message reference": "message gone has no defining package",
    "missing term reference": "source message references missing private term -gone",
    "undeclared variable": "message m uses $gone without an @param declaration",
    "function name": "authored function GONE is not supported",
    "unknown export id": "owner app does not define exported message gone in source locale en",
    "unknown formats kind": "unknown field `gone`, expected one of `number`, `percent`, `currency`, `date`, `time`, "
                            "`datetime`, `relative_time`, `list`, `unit` at line 1 column",
    "unknown request key": "unknown field `gone`, expected one of `schema_version`, `active_locales`, `fallbacks`, "
                           "`packages`, `catalogs`, `link_units`, `formats` at line 1 column",
    "TextCatalog origin": "invalid Fluent source in gone: [",
    "compile duplicate message id": "message gone is defined more than once in locale en, layer base, precedence 0",
    "catalog path in a locale label": "catalog gone locale must use canonical locale en, got EN",
    "unused parameter": 'source message "m" declares unused $gone',
    "analyze_source unused parameter": 'source message "m" declares unused $gone',
    "link unit record type": "invalid compiled link unit of package pkg: catalog main.ftl message m: unknown variant "
                             "`gone`, expected `TextElement` or `Placeable` at line 1 column",
    "repeated variant key": "selector variant gone is declared more than once",
    "variable that must be formatted": "$gone has type datetime and must use NUMBER or DATETIME",
    "NUMBER of a str": 'NUMBER cannot format $gone with type Some("str")',
    "selector of a str in an ordinal select": "selector $gone must have type int or Decimal",
    "numeric variant of a string selector": "string selector $gone cannot use numeric variants",
    "repeated @param": "duplicate @param for $gone",
    "repeated term": "term -gone is defined twice",
    "term with variables": "private term -gone uses variables; parameterized private terms are not supported yet",
    "parameter inherited with two types": "$gone is inherited as both str and int",
    "variable a translation adds through a reference":
        "translation graph for greeting introduces $gone through public reference badge",
    "reference through which a translation adds a variable":
        "translation graph for greeting introduces $count through public reference gone",
    "argument of the wrong wire type": '$gone expects wire type "str", got "int"',
}


@pytest.mark.parametrize("name,call,member", CASES, ids=[case[0] for case in CASES])
def test_a_5_mb_argument_gives_texts_under_1_kb(name, call, member):
    error = raised(lambda: call(BIG))
    message = str(error)
    diagnostic = getattr(error, "diagnostic_json", "")
    assert len(message.encode()) < 1024, message[:300]
    assert len(diagnostic.encode()) < 1024, diagnostic[:300]
    shown = json.loads(diagnostic)[member] if diagnostic else message
    assert CUT in shown or CUT.upper() in shown, shown[:300]


@pytest.mark.parametrize("name,call,member", CASES, ids=[case[0] for case in CASES])
def test_short_arguments_keep_their_exact_texts(name, call, member):
    error = raised(lambda: call("gone"))
    if name in SHORT:
        assert str(error).startswith(SHORT[name]), str(error)
    if getattr(error, "diagnostic_json", ""):
        diagnostic = json.loads(error.diagnostic_json)
        if member != "message":
            assert "gone" in diagnostic[member] and "\u2026" not in diagnostic[member]


def test_a_name_of_exactly_200_characters_is_quoted_whole():
    at_limit = "a" * 200
    error = raised(lambda: compile_of([catalog(f"m = {{ {at_limit} }}\n")])())
    assert str(error) == f"message {at_limit} has no defining package"
    error = raised(lambda: compile_of([catalog("m = {\n", path=at_limit)])())
    assert json.loads(error.diagnostic_json)["path"] == at_limit


def with_number(body, number):
    """The JSON text of `body` with `number` written where it holds NUMBER."""
    return json.dumps(body).replace('"NUMBER"', number)


def compile_with_precedence(number):
    return i18n.CatalogCompiler().compile(with_number(
        {"schema_version": 1, "active_locales": ["en"], "packages": [{"name": "app", "source_locale": "en"}],
         "catalogs": [{**catalog("m = x\n"), "precedence": "NUMBER"}]}, number))


def exact_keys_of(*keys):
    variants = "".join(f"    [{key}] x\n" for key in keys)
    return compile_of([catalog(f"# @param {{int}} $n\nm = {{ $n ->\n{variants}   *[other] z\n}}\n")])


# (name, call given a number as written, a 5 MB number, a short one, the
# message the short one gives). The JSON reader names a number it refuses,
# and lowering an exact variant key, as written.
NUMBERS = [
    ("schema_version out of range",
     lambda n: i18n.CatalogCompiler().compile(with_number({"schema_version": "NUMBER"}, n)), "9" * 5_000_000,
     "4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 29"),
    ("precedence out of range", compile_with_precedence, "-" + "9" * 5_000_000, "-2147483649",
     "invalid value: integer `-2147483649`, expected i32 at line 1 column"),
    ("precedence with a fraction", compile_with_precedence, "1." + "5" * 5_000_000, "1.5",
     "invalid type: floating point `1.5`, expected i32 at line 1 column"),
    ("link unit schema_version out of range",
     lambda n: i18n.CatalogCompiler().compile(
         unit_request([], [], [unit_input(with_number({"schema_version": "NUMBER"}, n))])), "9" * 5_000_000,
     "4294967296", "invalid compiled link unit: invalid value: integer `4294967296`, expected u32 at line 1 column 29"),
    ("exact key not canonical", lambda n: exact_keys_of(n)(), "0" + "9" * 5_000_000, "01",
     "exact selector value 01 is not canonical numeric input"),
    ("exact key repeated", lambda n: exact_keys_of(n, n + ".0")(), "9" * 5_000_000, "5",
     "exact selector value 5 is declared more than once"),
]


@pytest.mark.parametrize("name,call,big,short,message", NUMBERS, ids=[case[0] for case in NUMBERS])
def test_a_5_mb_number_gives_texts_under_1_kb(name, call, big, short, message):
    error = raised(lambda: call(big))
    for text in (str(error), getattr(error, "diagnostic_json", "")):
        assert len(text.encode()) < 1024, text[:300]
    assert big[:200] + "\u2026" in str(error), str(error)[:300]
    assert str(raised(lambda: call(short))).startswith(message)


@pytest.mark.parametrize("source,short", [
    ("m = {{ ${name} }}\n", "Message m uses $gone without an @param type declaration."),
    ("{name} = {{ $x }}\n", "Message gone uses $x without an @param type declaration."),
], ids=["variable", "message id"])
def test_a_5_mb_name_in_a_warning_gives_a_message_under_1_kb(source, short):
    def warning(name):
        compiled = i18n.CatalogCompiler().compile(request([catalog(source.format(name=name))]))
        [diagnostic] = json.loads(compiled.artifact_json())["diagnostics"]
        assert diagnostic["code"] == "tolvo.i18n.missing-param-type"
        return diagnostic["message"]

    message = warning(BIG)
    assert len(message.encode()) < 1024 and CUT in message, message[:300]
    assert warning("gone") == short


def manifest_entry(artifact):
    return artifact["manifest"]["en"]["m"]


def with_bundle_text(added):
    return lambda a: a["artifacts"].update(en=a["artifacts"]["en"] + added)


# (name, edit of a compiled artifact given the text, the message of the
# artifact loaded with the short text).
LOADED = [
    ("compiler version", lambda a, t: a.update(compiler_version=t),
     "artifact compiler version gone does not match runtime version 0.1.0"),
    ("output with another contract",
     lambda a, t: a["manifest"].update(en={t: {**manifest_entry(a), "contract": {}}}),
     "manifest output gone has conflicting contract metadata"),
    ("output without an owner", lambda a, t: a["manifest"].update(en={t: {**manifest_entry(a), "owner": ""}}),
     "manifest output gone has incomplete ownership metadata"),
    ("missing bundle", lambda a, t: manifest_entry(a).update(bundle_locale=t),
     "manifest output m selects missing bundle gone"),
    ("missing internal message", lambda a, t: manifest_entry(a).update(internal_id=t),
     "manifest output m for en selects missing internal message gone"),
    ("repeated bundle message", lambda a, t: with_bundle_text(f"{t} = x\n{t} = y\n")(a),
     "artifact resource conflict: duplicate message gone"),
]


def loaded_artifact_error(hooks, edit):
    base = i18n.CatalogCompiler().compile(request([catalog("# @param {str} $name\nm = Hi { $name }\n")]))
    artifact = json.loads(base.artifact_json())
    edit(artifact)
    return raised(lambda: hooks.load_artifact(i18n.CompiledCatalog, rehashed(artifact)))


@pytest.mark.parametrize("name,edit,short", LOADED, ids=[case[0] for case in LOADED])
def test_a_5_mb_field_of_a_loaded_artifact_gives_texts_under_1_kb(hooks, name, edit, short):
    error = loaded_artifact_error(hooks, lambda a: edit(a, BIG))
    for text in (str(error), error.diagnostic_json):
        assert len(text.encode()) < 1024, text[:300]
    assert "a" * 150 in str(error) and str(error).endswith("\u2026" + short[short.index("gone") + 4:]), \
        str(error)[:300]
    assert str(loaded_artifact_error(hooks, lambda a: edit(a, "gone"))) == short


@pytest.mark.parametrize("added,shown", [
    ("".join(f"d{i} = x\nd{i} = y\n" for i in range(200_000)),
     "artifact resource conflict: duplicate message d0; duplicate message d1; "),
    ("x = {\n" * 200_000, "invalid linked artifact: Expected a token starting with "),
], ids=["repeated messages", "parse errors"])
def test_many_faults_of_a_loaded_bundle_give_texts_under_1_kb(hooks, added, shown):
    error = loaded_artifact_error(hooks, with_bundle_text(added))
    for text in (str(error), error.diagnostic_json):
        assert len(text.encode()) < 1024, text[:300]
    assert str(error).startswith(shown) and str(error).endswith("\u2026"), str(error)[:300]
