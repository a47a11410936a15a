"""CatalogCompiler from Python: the class surface, the request reader, the
driver's request checks in their order, link-unit nesting and poisoning,
and the reader against Python's json on generated requests."""

import json
import random

import pytest

from tolvo_core import i18n

CatalogCompiler = i18n.CatalogCompiler


def failure(call):
    """(code, message) of the I18nCompileError that `call` raises."""
    with pytest.raises(i18n.I18nCompileError) as info:
        call()
    return info.value.code, str(info.value)


def request(**members):
    """A request object with every required key; `members` add or replace."""
    base = {"schema_version": 1, "active_locales": ["en"], "packages": [], "catalogs": []}
    base.update(members)
    return base


def catalog(path="main.ftl", locale="en", **members):
    spec = {"path": path, "package": "pkg", "layer": "app", "precedence": 0, "locale": locale, "source": "a = b\n"}
    spec.update(members)
    return spec


def test_class_surface():
    assert CatalogCompiler.__doc__ == "Stateful parser cache for one complete project catalog graph."
    assert CatalogCompiler.__text_signature__ == "()"
    assert CatalogCompiler.compile.__text_signature__ == "($self, request_json)"
    assert CatalogCompiler.compile_link_unit.__text_signature__ == "($self, request_json)"
    assert CatalogCompiler.analyze_source.__text_signature__ == "($self, path, source)"
    assert CatalogCompiler.clear.__text_signature__ == "($self)"
    compiler = CatalogCompiler()
    assert compiler.clear() is None
    with pytest.raises(TypeError) as info:
        compiler.compile(5)
    assert str(info.value) == "argument 'request_json': 'int' object cannot be cast as 'str'"
    with pytest.raises(TypeError) as info:
        compiler.compile_link_unit(request_json=None)
    assert str(info.value) == "argument 'request_json': 'NoneType' object cannot be cast as 'str'"
    with pytest.raises(TypeError, match="CatalogCompiler"):
        CatalogCompiler.compile(5, "{}")
    with pytest.raises(TypeError):
        CatalogCompiler(1)
    with pytest.raises(TypeError):
        compiler.clear(1)
    with pytest.raises(TypeError):
        type("Sub", (CatalogCompiler,), {})
    with pytest.raises(TypeError) as info:
        compiler.analyze_source("a.ftl", 5)
    assert str(info.value) == "argument 'source': 'int' object cannot be cast as 'str'"
    assert compiler.analyze_source(path="a.ftl", source="a = b").startswith('{"schema_version":1,')


def test_keyword_call_matches_positional():
    text = json.dumps(request(schema_version=3))
    assert failure(lambda: CatalogCompiler().compile(request_json=text)) == \
        failure(lambda: CatalogCompiler().compile(text)) == ("I18N_SCHEMA_VERSION", "expected schema_version 1, got 3")


EVERY_BUT_CATALOGS = '{"schema_version":1,"active_locales":["en"],"packages":[]}'


# (text, the reader's description, the text up to where reading stopped):
# the column is the length of that marker's end in the one-line text.
@pytest.mark.parametrize("text,description,marker", [
    ("{}", "missing field `schema_version`", "{}"),
    ('{"schema_version":1}', "missing field `active_locales`", '{"schema_version":1}'),
    (EVERY_BUT_CATALOGS, "missing field `catalogs`", EVERY_BUT_CATALOGS),
    (json.dumps(request(x=1)), "unknown field `x`, expected one of `schema_version`, `active_locales`, "
                               "`fallbacks`, `packages`, `catalogs`, `link_units`, `formats`", '"x"'),
    (json.dumps([1, ["en"]]), "invalid length 2, expected struct CompileRequest with 7 elements", '[1, ["en"]]'),
    (json.dumps(request(catalogs=[catalog(missing_param_type="Warning")])),
     "unknown variant `Warning`, expected one of `ignore`, `warning`, `error`", '"Warning"'),
    (json.dumps(request(schema_version=-1)), "invalid value: integer `-1`, expected u32", '"schema_version": -1'),
    (json.dumps(request(schema_version=1.0)), "invalid type: floating point `1.0`, expected u32",
     '"schema_version": 1.0'),
    (json.dumps(request(schema_version=4294967296)), "invalid value: integer `4294967296`, expected u32",
     '"schema_version": 4294967296'),
    (json.dumps(request(catalogs=[catalog(precedence=2147483648)])),
     "invalid value: integer `2147483648`, expected i32", "2147483648"),
    ('{"schema_version":1,"active_locales":[],"packages":[],"catalogs":[{"path":"a","path":"b"}]}',
     "duplicate field `path`", '"path":"a","path"'),
    (json.dumps(request(catalogs=[catalog(source=None)])), "invalid type: null, expected a string",
     '"source": null'),
    (json.dumps(request(fallbacks=None)), "invalid type: null, expected a map", '"fallbacks": null'),
    (json.dumps(request(packages=[{"name": "p"}])), "missing field `source_locale`", '{"name": "p"}'),
    (json.dumps(request(link_units=[{"artifact_json": "", "layer": "a"}])), "missing field `precedence`",
     '"layer": "a"}'),
    (json.dumps(request()) + " x", "trailing characters", json.dumps(request()) + " x"),
])
def test_reader_errors(text, description, marker):
    column = text.index(marker) + len(marker)
    expected = ("I18N_REQUEST_JSON", f"{description} at line 1 column {column}")
    assert failure(lambda: CatalogCompiler().compile(text)) == expected
    assert failure(lambda: CatalogCompiler().compile_link_unit(text)) == expected


def test_reader_error_on_empty_text():
    assert failure(lambda: CatalogCompiler().compile("")) == (
        "I18N_REQUEST_JSON", "EOF while parsing a value at line 1 column 0")


def test_reader_accepts():
    # Read successfully, so the driver's own checks answer: 2 is read, and so
    # are precedence -1, the short array form and "missing_param_type" as an
    # enum object.
    assert failure(lambda: CatalogCompiler().compile(json.dumps(request(schema_version=2))))[0] == "I18N_SCHEMA_VERSION"
    accepted = [
        json.dumps([1, ["en"], {}, [], []]),
        json.dumps(request(catalogs=[catalog(precedence=-1, missing_param_type={"error": None})],
                           packages=[{"name": "pkg", "source_locale": "en"}])),
        json.dumps(request(packages=[{"name": "pkg", "source_locale": "en"}], formats={})),
        json.dumps([1, ["en"], {"en": []}, [["pkg", "en", ["a"]]], [["a.ftl", "pkg", "app", -5, "en", "a = A", "ignore"]],
                    [], [{}, {}]]),
    ]
    for text in accepted:
        assert isinstance(CatalogCompiler().compile(text), i18n.CompiledCatalog)


@pytest.mark.parametrize("members,code,message", [
    ({"schema_version": 2, "active_locales": []}, "I18N_SCHEMA_VERSION", "expected schema_version 1, got 2"),
    ({"active_locales": [], "link_units": [{"artifact_json": "x", "layer": "a", "precedence": 0}]},
     "I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty"),
    ({"active_locales": ["en", "en"]}, "I18N_ACTIVE_LOCALE_DUPLICATE", "active locale en is declared more than once"),
    ({"active_locales": ["EN", "EN"]}, "I18N_LOCALE_NONCANONICAL", "active_locales must use canonical locale en, got EN"),
    ({"packages": [{"name": "pkg", "source_locale": "EN"}]}, "I18N_LOCALE_NONCANONICAL",
     "package pkg source_locale must use canonical locale en, got EN"),
    ({"catalogs": [catalog(locale="e")]}, "I18N_LOCALE_INVALID",
     "catalog main.ftl locale contains invalid locale e: The given language subtag is invalid"),
    ({"fallbacks": {"xx": []}}, "I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale xx"),
    ({"fallbacks": {"EN": []}}, "I18N_LOCALE_NONCANONICAL", "fallback locale must use canonical locale en, got EN"),
    ({"active_locales": ["en", "de"], "fallbacks": {"en": ["DE"]}}, "I18N_LOCALE_NONCANONICAL",
     "fallbacks[en] must use canonical locale de, got DE"),
    ({"active_locales": ["en", "de"], "fallbacks": {"en": ["de", "de"]}}, "I18N_FALLBACK_DUPLICATE",
     "fallback de is repeated for en"),
    ({"formats": {"number": {"a b": {}}}}, "I18N_FORMAT_PROFILE_NAME", None),
])
def test_driver_checks_in_order(members, code, message):
    got = failure(lambda: CatalogCompiler().compile(json.dumps(request(**members))))
    assert got[0] == code
    if message is not None:
        assert got[1] == message


def test_driver_errors_carry_only_code_and_message():
    with pytest.raises(i18n.I18nCompileError) as info:
        CatalogCompiler().compile(json.dumps(request(active_locales=[])))
    assert json.loads(info.value.diagnostic_json) == {
        "code": "I18N_NO_ACTIVE_LOCALES", "message": "active_locales must not be empty", "path": None, "start": None,
        "end": None, "line": None, "column": None, "message_id": None, "related": []}


def test_fallbacks():
    # A key given twice keeps its later list.
    text = '{"schema_version":1,"active_locales":["en","de"],"packages":[],"catalogs":[],' \
           '"fallbacks":{"en":["de"],"en":["fr"]}}'
    assert failure(lambda: CatalogCompiler().compile(text)) == (
        "I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale fr")
    # A key known only as a catalog's locale, and one target under two keys,
    # pass the checks.
    passing = request(active_locales=["en", "de"], catalogs=[catalog(locale="fr")],
                      packages=[{"name": "pkg", "source_locale": "it"}],
                      fallbacks={"fr": ["en"], "de": ["en"], "it": ["en", "fr"]})
    assert isinstance(CatalogCompiler().compile(json.dumps(passing)), i18n.CompiledCatalog)


def test_link_units():
    unit = {"artifact_json": "{}", "layer": "a", "precedence": 0}
    nested = json.dumps(request(schema_version=2, link_units=[unit]))
    assert failure(lambda: CatalogCompiler().compile_link_unit(nested)) == (
        "I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs")
    assert failure(lambda: CatalogCompiler().compile_link_unit(nested[:-1]))[0] == "I18N_REQUEST_JSON"
    assert failure(lambda: CatalogCompiler().compile(json.dumps(request(link_units=[unit])))) == (
        "I18N_LINK_UNIT_JSON", "invalid compiled link unit: missing field `schema_version` at line 1 column 2")


def test_poisoned_compiler(hooks):
    compiler = CatalogCompiler()
    with pytest.raises(BaseException) as info:
        hooks.poison_catalog_compiler(compiler)
    assert str(info.value) == "poisoned on purpose" and not isinstance(info.value, Exception)
    poisoned = ("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned")
    assert failure(lambda: compiler.compile(json.dumps(request()))) == poisoned
    assert failure(lambda: compiler.compile_link_unit(json.dumps(request()))) == poisoned
    assert failure(compiler.clear) == poisoned
    assert failure(lambda: compiler.compile("{"))[0] == "I18N_REQUEST_JSON"
    nested = json.dumps(request(link_units=[{"artifact_json": "{}", "layer": "a", "precedence": 0}]))
    assert failure(lambda: compiler.compile_link_unit(nested))[0] == "I18N_LINK_UNIT_NESTED"
    assert '"token":"a"' in compiler.analyze_source("a.ftl", "a = b")
    assert CatalogCompiler().clear() is None
    with pytest.raises(TypeError, match="CatalogCompiler"):
        hooks.poison_catalog_compiler(5)


def random_string(rng):
    return "".join(rng.choice("ab-_é\"\\\n\u2028😀") for _ in range(rng.randrange(0, 6)))


def random_request(rng):
    """A valid request as a Python value: object or array form, optional
    members left out at random, records inside in either form."""
    def record(keys, values):
        if rng.random() < 0.3:
            cut = len(values)
            while cut > 0 and keys[cut - 1] in optional and rng.random() < 0.5:
                cut -= 1
            return values[:cut]
        items = [(k, v) for k, v in zip(keys, values) if not (k in optional and rng.random() < 0.3)]
        rng.shuffle(items)
        return dict(items)

    optional = {"fallbacks", "link_units", "formats", "exports", "missing_param_type"}
    packages = [record(["name", "source_locale", "exports"],
                       [random_string(rng), random_string(rng), [random_string(rng) for _ in range(rng.randrange(3))]])
                for _ in range(rng.randrange(3))]
    catalogs = [record(["path", "package", "layer", "precedence", "locale", "source", "missing_param_type"],
                       [random_string(rng), random_string(rng), random_string(rng),
                        rng.randint(-2**31, 2**31 - 1), random_string(rng), random_string(rng) * rng.randrange(20),
                        rng.choice(["ignore", "warning", "error"])])
                for _ in range(rng.randrange(3))]
    link_units = [record(["artifact_json", "layer", "precedence"], [random_string(rng), random_string(rng), -3])
                  for _ in range(rng.randrange(2))]
    fallbacks = {random_string(rng): [random_string(rng)] for _ in range(rng.randrange(3))}
    return record(["schema_version", "active_locales", "fallbacks", "packages", "catalogs", "link_units", "formats"],
                  [rng.randrange(2**32), [random_string(rng)], fallbacks, packages, catalogs, link_units, {}])


def outcome(text):
    try:
        CatalogCompiler().compile(text)
    except i18n.I18nCompileError as error:
        return error.code
    return "compiled"


def test_reader_against_json_loads():
    rng = random.Random(58)
    for _ in range(2000):
        value = random_request(rng)
        indent = rng.choice([None, 0, 2, "\t"])
        text = json.dumps(value, indent=indent, ensure_ascii=rng.random() < 0.5)
        assert outcome(text) != "I18N_REQUEST_JSON", text
        # Every proper prefix of an object or array is broken JSON.
        cut = text[:rng.randrange(len(text))]
        with pytest.raises(ValueError):
            json.loads(cut)
        assert outcome(cut) == "I18N_REQUEST_JSON", cut


def test_large_and_deep_requests():
    many = request(active_locales=[f"en-x-{i}" for i in range(100_000)])
    assert isinstance(CatalogCompiler().compile(json.dumps(many)), i18n.CompiledCatalog)
    repeated = request(active_locales=["en"] * 100_000)
    assert failure(lambda: CatalogCompiler().compile(json.dumps(repeated)))[0] == "I18N_ACTIVE_LOCALE_DUPLICATE"
    # Nesting deeper than any request shape is refused by its type first,
    # a million levels deep included.
    for text in ("[" * 1_000_000, '{"fallbacks":{"en":' + "[" * 1_000_000, '[1,' + "[" * 1_000_000):
        assert failure(lambda: CatalogCompiler().compile(text))[0] == "I18N_REQUEST_JSON"
