"""Compile refuses an output that no format could finish: the runtime stops a
format after 100 placeables expanded through message and term references, so
an output whose every format would expand more is refused when it is
compiled. For each shape the largest count compiles and formats through the
runtime, and one more is refused; a select whose dearer variant is over the
limit shows the runtime's own refusal of that count. A plural or ordinal
select counts only the variants its bundle locale's rules let a value of
the selector's type take: one whose every selectable variant is over the
limit is refused, and every select that compiles formats with some
argument."""

import json

import pytest

from i18n_catalogs import compile_catalog, raised, request
from tolvo_core import i18n

LIMIT = 100


def chain(depth):
    """m0 references m1 ... m<depth>, which is text."""
    return "".join(f"m{i} = {{ m{i + 1} }}\n" for i in range(depth)) + f"m{depth} = end\n"


def literals(count):
    return "m0 = " + '{ "a" }' * count + "\n"


def terms(count):
    """m0 uses -t count // 2 times; -t expands one placeable of its own."""
    return "m0 = " + "{ -t }" * (count // 2) + '{ "x" }' * (count % 2) + '\n-t = { "a" }\n'


def select(count):
    """One placeable holds the select; the variant that expands least has
    count - 1 placeables (its references included), the other twice
    count."""
    cheap = '{ "a" }' * (count - 3) + "{ m1 }"
    dear = "{ m1 }" * count
    return ("# @param {int} $n - how many\n"
            f"m0 = {{ $n ->\n    [one] {dear}\n   *[other] {cheap}\n}}\n"
            'm1 = { "b" }\n')


def attribute(count):
    """The value is small; the attribute expands `count` through m1."""
    return 'm0 = { "v" }\n    .title = { m1 }\n' + "m1 = " + '{ "a" }' * (count - 1) + "\n"


# (name, source of a count, the output, its arguments).
SHAPES = [
    ("message chain", chain, ("m0", None)),
    ("placeables of one pattern", literals, ("m0", None)),
    ("term references", terms, ("m0", None)),
    ("select, least variant", select, ("m0", None)),
    ("attribute", attribute, ("m0", "title")),
]


def count_args(n):
    return json.dumps({"n": ["int", str(n)]})


def format_output(compiled, output, source):
    message_id, attribute = output
    return compiled.format("en", message_id, count_args(5) if "$n" in source else "{}", attribute=attribute)


@pytest.mark.parametrize("name,make,output", SHAPES, ids=[shape[0] for shape in SHAPES])
def test_the_largest_count_that_formats_compiles_and_one_more_is_refused(name, make, output):
    at_limit = make(LIMIT)
    compiled = compile_catalog(request({"en": at_limit}))
    assert isinstance(format_output(compiled, output, at_limit), str)

    over = make(LIMIT + 1)
    code, message = raised(lambda: compile_catalog(request({"en": over})))
    assert code == "I18N_REFERENCE_EXPANSION"
    name_shown = output[0] if output[1] is None else f"{output[0]}.{output[1]}"
    assert message == (f"message {name_shown} in catalog app/en/main.ftl expands {LIMIT + 1} placeables in one "
                       f"format; at most {LIMIT} can be formatted")


def test_what_compile_refuses_is_what_the_runtime_refuses():
    # The runtime's own refusal, reached past the compile check: a select
    # whose least variant is at the limit compiles, and its dearer variant
    # (one placeable for the select and 200 in the variant) is what the
    # runtime stops on.
    source = select(LIMIT)
    compiled = compile_catalog(request({"en": source}))
    assert compiled.format("en", "m0", count_args(5)).count("a") == LIMIT - 3
    with pytest.raises(i18n.I18nCompileError) as info:
        compiled.format("en", "m0", count_args(1))
    assert info.value.code == "I18N_FORMAT"
    assert "Too many placeables expanded in one pattern (at most 100)" in str(info.value)


def test_the_error_points_at_the_definition_and_names_the_message():
    source = chain(150)
    with pytest.raises(i18n.I18nCompileError) as info:
        compile_catalog(request({"en": source}))
    error = info.value
    assert error.code == "I18N_REFERENCE_EXPANSION"
    assert str(error) == ("message m0 in catalog app/en/main.ftl expands 150 placeables in one format; "
                          "at most 100 can be formatted")
    diagnostic = json.loads(error.diagnostic_json)
    assert (diagnostic["path"], diagnostic["start"], diagnostic["end"], diagnostic["line"], diagnostic["column"],
            diagnostic["message_id"]) == ("app/en/main.ftl", 0, 2, 1, 1, "m0")


def test_chains_of_depth_90_format_and_256_stays_a_depth_error():
    compiled = compile_catalog(request({"en": chain(90)}))
    assert compiled.format("en", "m0", "{}") == "end"
    code, message = raised(lambda: compile_catalog(request({"en": chain(256)})))
    assert (code, message) == ("I18N_REFERENCE_DEPTH", "reference chain through m256 is deeper than 256")


def test_counts_are_those_of_the_bundle_locale_each_output_resolves_in():
    # The translation expands more than the source: de is refused on its
    # own count although en formats; a translation that falls back to en
    # is counted in en.
    en = chain(60)
    de = "m0 = { m1 }{ m1 }\n" + "".join(f"m{i} = {{ m{i + 1} }}\n" for i in range(1, 60)) + "m60 = Ende\n"
    code, message = raised(lambda: compile_catalog(request({"en": en, "de": de})))
    assert code == "I18N_REFERENCE_EXPANSION"
    assert message.startswith("message m0 in catalog app/de/main.ftl expands 120 placeables")
    compiled = compile_catalog(request({"en": en, "de": "m60 = Ende\n"}))
    assert compiled.format("de", "m0", "{}") == "end"


def doubling(levels):
    """Each level references the next twice: m0 expands 2 ** (levels + 1) - 2."""
    return "".join(f"m{i} = {{ m{i + 1} }}{{ m{i + 1} }}\n" for i in range(levels)) + f"m{levels} = x\n"


def test_counts_that_double_at_each_level_are_exact_then_saturate():
    code, message = raised(lambda: compile_catalog(request({"en": doubling(60)})))
    assert code == "I18N_REFERENCE_EXPANSION"
    assert f"expands {2 ** 61 - 2} placeables" in message
    code, message = raised(lambda: compile_catalog(request({"en": doubling(80)})))
    assert code == "I18N_REFERENCE_EXPANSION"
    assert f"expands at least {2 ** 64 - 1} placeables" in message


def narrow_select(type_name, key, default, placeables, ordinal=False):
    """m: a select on $n of `type_name` whose variant `key` is the text F and
    whose default `default` expands `placeables` literals."""
    selector = 'NUMBER($n, type: "ordinal")' if ordinal else "$n"
    return (f"# @param {{{type_name}}} $n - n\n"
            f"m = {{ {selector} ->\n    [{key}] F\n   *[{default}] " + '{ "a" }' * placeables + "\n}\n")


# (name, bundle locale, parameter type, key of the cheap variant, default
# key, ordinal, the argument that selects the cheap variant or None when no
# argument of the type can). The default expands 101 placeables, so a select
# whose cheap variant can never be taken is refused.
SELECTS = [
    ("few, int, en", "en", "int", "few", "other", False, None),
    ("zero, int, en", "en", "int", "zero", "other", False, None),
    ("two, int, en", "en", "int", "two", "other", False, None),
    ("many, int, en", "en", "int", "many", "other", False, None),
    ("few, Decimal, en", "en", "Decimal", "few", "other", False, None),
    ("1.5, int", "en", "int", "1.5", "other", False, None),
    ("many, int, en ordinal", "en", "int", "many", "other", True, None),
    ("many, Decimal, en ordinal", "en", "Decimal", "many", "other", True, None),
    ("other, int, ru", "ru", "int", "other", "one", False, None),
    ("few, str, en", "en", "str", "few", "other", False, ["str", "few"]),
    ("few, int, ar", "ar", "int", "few", "other", False, ["int", "3"]),
    ("many, int, fr", "fr", "int", "many", "other", False, ["int", "1000000"]),
    ("many, int, ru", "ru", "int", "many", "other", False, ["int", "5"]),
    ("other, Decimal, ru", "ru", "Decimal", "other", "one", False, ["decimal", "1.5"]),
    ("one, Decimal, en", "en", "Decimal", "one", "other", False, ["decimal", "1"]),
    ("few, int, en ordinal", "en", "int", "few", "other", True, ["int", "23"]),
    ("1.5, Decimal", "en", "Decimal", "1.5", "other", False, ["decimal", "1.50"]),
    ("2.0, int", "en", "int", "2.0", "other", False, ["int", "2"]),
    ("-1, int", "en", "int", "-1", "other", False, ["int", "-1"]),
]

# Arguments of each type tried against the runtime.
INTEGERS = [str(n) for n in range(-3, 131)] + ["1000", "1001", "100000", "1000000", "2000000", str(10 ** 7),
                                                str(10 ** 21)]
DECIMALS = INTEGERS + ["0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.50", "1.25", "100.1", "1000000.0", "-1.5"]


@pytest.mark.parametrize("name,locale,type_name,key,default,ordinal,selecting", SELECTS,
                         ids=[case[0] for case in SELECTS])
def test_a_select_counts_the_variants_its_bundle_locale_can_select(name, locale, type_name, key, default, ordinal,
                                                                   selecting):
    source = narrow_select(type_name, key, default, LIMIT + 1, ordinal)
    if selecting is None:
        code, message = raised(lambda: compile_catalog(request({locale: source}, source_locale=locale)))
        assert (code, message) == ("I18N_REFERENCE_EXPANSION",
                                   f"message m in catalog app/{locale}/main.ftl expands {LIMIT + 2} placeables in "
                                   f"one format; at most {LIMIT} can be formatted")
        # At the limit it compiles, and no argument of the type takes the
        # variant the count left out.
        compiled = compile_catalog(request({locale: narrow_select(type_name, key, default, LIMIT - 1, ordinal)},
                                           source_locale=locale))
        wire = "int" if type_name == "int" else "decimal"
        for value in INTEGERS if type_name == "int" else DECIMALS:
            assert compiled.format(locale, "m", json.dumps({"n": [wire, value]})) == "a" * (LIMIT - 1), value
    else:
        compiled = compile_catalog(request({locale: source}, source_locale=locale))
        assert compiled.format(locale, "m", json.dumps({"n": selecting})) == "F"


def test_each_locale_of_one_compile_counts_with_its_own_rules():
    # ar is linked before en: its rules, in which 3 is few, must not count
    # for en, in which no integer is.
    few = narrow_select("int", "few", "other", LIMIT + 1)
    translated = few.split("\n", 1)[1]  # without the declaration, which is the source's
    cheap = narrow_select("int", "one", "other", 1)
    compiled = compile_catalog(request({"en": cheap, "ar": translated}, active_locales=["ar", "en"]))
    assert compiled.format("ar", "m", count_args(3)) == "F"
    code, message = raised(lambda: compile_catalog(request({"en": few, "ar": translated},
                                                           active_locales=["ar", "en"])))
    assert code == "I18N_REFERENCE_EXPANSION"
    assert message.startswith("message m in catalog app/en/main.ftl expands 102 placeables")
