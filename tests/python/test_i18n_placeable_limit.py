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
import random
import re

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


# Selects on one variable constrain each other: the count takes, over the
# classes of values that resolve them all alike, the least a value expands.


def dear(placeables):
    return '{ "a" }' * placeables


def with_dear(body, placeables):
    """`body`, a pattern whose selects are written on one line, with a
    variant on each line and D the dear variant of `placeables`."""
    lines = body.replace(" *[", "\n   *[").replace(" [", "\n    [").replace(" }", "\n}")
    return lines.replace("D", dear(placeables))


def one_int(body, placeables, locale="en"):
    return request({locale: f"# @param {{int}} $n - n\nm = {with_dear(body, placeables)}\n"}, source_locale=locale)


def int_args(value):
    return json.dumps({"n": ["int", str(value)]})


# (name, body of m with D standing for the dear variant, top-level selects,
# an argument that formats it once D is cut to fit).
CONSTRAINED = [
    ("agreeing selects disagree", "{ $n -> [one] x *[other] D }{ $n -> [one] D *[other] y }", 2, 1),
    ("one nested in one", "{ $n -> [one] { $n -> [one] D *[other] x } *[other] D }", 1, 5),
    ("2 nested in 1", "{ $n -> [1] { $n -> [2] F *[other] D } *[other] D }", 1, 5),
    ("cardinal one, ordinal two",
     '{ $n -> [one] x *[other] D }{ NUMBER($n, type: "ordinal") -> [two] y *[other] D }', 2, 1),
    ("1 and -1 leave one no value", "{ $n -> [1] D [-1] D [one] x *[other] D }", 1, 5),
    ("three selects, cheap keys no value takes together",
     '{ NUMBER($n, type: "ordinal") -> [two] x [0] x *[other] D }'
     "{ $n -> [one] y [many] y *[other] { $n -> [1] D [2] D *[other] D } }", 2, -1),
]


@pytest.mark.parametrize("name,body,selects,formatting", CONSTRAINED, ids=[case[0] for case in CONSTRAINED])
def test_selects_on_one_variable_are_counted_together(name, body, selects, formatting):
    code, message = raised(lambda: compile_catalog(one_int(body, LIMIT + 1)))
    assert (code, message) == ("I18N_REFERENCE_EXPANSION",
                               f"message m in catalog app/en/main.ftl expands {LIMIT + 1 + selects} placeables in "
                               f"one format; at most {LIMIT} can be formatted")
    # Cut to fit: the least a value expands is the limit.
    fitting = LIMIT - selects
    compiled = compile_catalog(one_int(body, fitting))
    assert compiled.format("en", "m", int_args(formatting)).count("a") == fitting
    # One more is refused.
    code, message = raised(lambda: compile_catalog(one_int(body, fitting + 1)))
    assert code == "I18N_REFERENCE_EXPANSION"
    assert f"expands {LIMIT + 1} placeables" in message


# (name, bundle locale, body, argument, its text): cheap variants some value
# takes together compile with dear siblings over the limit.
TOGETHER = [
    ("dear siblings agree", "en", "{ $n -> [one] x *[other] D }{ $n -> [one] y *[other] D }", 1, "xy"),
    ("ordinal two beside cardinal other", "en",
     '{ NUMBER($n, type: "ordinal") -> [two] x *[other] D }{ $n -> [one] D *[other] y }', 2, "xy"),
    ("few nested in few", "ru", "{ $n -> [few] { $n -> [few] x *[other] D } *[other] D }", 3, "x"),
    ("-1 takes one beside 1", "en", "{ $n -> [1] D [one] x *[other] D }", -1, "x"),
]


@pytest.mark.parametrize("name,locale,body,argument,text", TOGETHER, ids=[case[0] for case in TOGETHER])
def test_cheap_variants_some_value_takes_together_compile(name, locale, body, argument, text):
    compiled = compile_catalog(one_int(body, LIMIT + 1, locale))
    assert compiled.format(locale, "m", int_args(argument)) == text


def test_no_value_stands_for_the_defaults_no_category_reaches():
    # A value too long for the rules to read fails the selectors, and the
    # format with them: the defaults no category reaches count for nothing.
    body = '{ $n -> [one] D [other] D *[few] x }{ NUMBER($n, type: "ordinal") -> [one] D [two] D [few] D [other] D *[many] y }'
    code, _ = raised(lambda: compile_catalog(one_int(body, LIMIT + 1)))
    assert code == "I18N_REFERENCE_EXPANSION"
    compiled = compile_catalog(one_int(body, 1))
    code, _ = raised(lambda: compiled.format("en", "m", int_args("1" * 40000)))
    assert code == "I18N_FORMAT"


def test_string_selects_on_one_variable_are_counted_together():
    def source(placeables):
        body = "{ $k -> [a] x *[b] D }{ $k -> [a] D *[b] y }{ $k -> [c] z *[other] D }"
        return request({"en": f"# @param {{str}} $k - k\nm = {with_dear(body, placeables)}\n"})
    code, message = raised(lambda: compile_catalog(source(LIMIT)))
    assert (code, "expands 103 placeables" in message) == ("I18N_REFERENCE_EXPANSION", True)
    # Only "c" takes a single dear variant: y and z beside the first select's
    # default; "a", "b" and any other text take two.
    compiled = compile_catalog(source(LIMIT - 3))
    assert compiled.format("en", "m", json.dumps({"k": ["str", "c"]})) == "a" * (LIMIT - 3) + "yz"
    code, _ = raised(lambda: compiled.format("en", "m", json.dumps({"k": ["str", "zz"]})))
    assert code == "I18N_FORMAT"


# m's select and the one of r, which m reaches, agree on no cheap value:
# (name, declared type, variable, how m reaches r, the term, m's cheap key,
# an argument of that key, the placeables m expands, its text at that key).
REACHED_SELECTS = [
    # Beside r, a term changes nothing.
    ("beside a term", "int", "n", "{ -t }{ r }", '-t = { "t" }', "one", "1", 105, "xt"),
    # The runtime formats a message a term references with the caller's
    # arguments: r's select, reached through -t, is on m's $k.
    ("through a term", "str", "k", "{ -t }", "-t = { r }", "a", "a", 104, "x"),
]


@pytest.mark.parametrize("name,type_name,variable,reach,term,key,argument,expands,text", REACHED_SELECTS,
                         ids=[case[0] for case in REACHED_SELECTS])
def test_selects_reached_through_references_are_counted_together(name, type_name, variable, reach, term, key,
                                                                 argument, expands, text):
    def source(placeables):
        declaration = f"# @param {{{type_name}}} ${variable} - {variable}\n"
        return request({"en": f"{declaration}m = "
                              f"{with_dear(f'{{ ${variable} -> [{key}] x *[other] D }}', placeables)}{reach}\n"
                              f"{term}\n{declaration}"
                              f"r = {with_dear(f'{{ ${variable} -> [{key}] D *[other] y }}', placeables)}\n"})
    code, message = raised(lambda: compile_catalog(source(LIMIT)))
    assert code == "I18N_REFERENCE_EXPANSION"
    assert message.startswith(f"message m in catalog app/en/main.ftl expands {expands} placeables")
    fewer = LIMIT - (expands - LIMIT)
    compiled = compile_catalog(source(fewer))
    assert compiled.format("en", "m", json.dumps({variable: [type_name, argument]})) == text + "a" * fewer


CATEGORIES = ("zero", "one", "two", "few", "many", "other")
EXACT_KEYS = ("0", "1", "2", "3", "5", "11", "-1", "-2", "100", "1000000")
# The exact keys, -3 to 300 and larger values.
GENERATED_ARGUMENTS = list(dict.fromkeys(
    list(EXACT_KEYS) + [str(n) for n in range(-3, 301)] + ["1001", "10000001", str(10 ** 15), str(10 ** 21)]))


class GeneratedMessage:
    """Two or three selects on one int $n, cardinal or ordinal, some nested
    in a variant of an earlier one; each variant cheap (text) or dear
    (`placeables` placeables)."""

    def __init__(self, rng, extended=False, locale=None):
        """`extended`: in more locales, and a select may key every category
        integers take with a default they never take, or have exact keys
        on every scanned integer of a category. `locale`: the bundle locale,
        else one drawn."""
        self.locale = locale or rng.choice(EXTENDED_LOCALES if extended else ("en", "ru", "ar", "cy"))
        self.placeables = rng.choice((49, 98))
        self.selects = []  # (ordinal, [(key, default, dear)], parent (select, variant) or None)
        self.covers = False  # some select keys every scanned integer of a category
        for index in range(rng.choice((2, 3))):
            cheap = dear_keys = ()
            if extended:
                ordinal = rng.random() < 0.4
                categories, exact, default, cheap, dear_keys = self.extended_keys(rng, ordinal)
            else:
                categories = rng.sample(CATEGORIES, rng.randint(1, 3))
                exact = rng.sample(EXACT_KEYS, rng.randint(0, 2))
                default = rng.choice(categories)
            keys = categories + exact
            rng.shuffle(keys)
            variants = [(key, key == default, key not in cheap and (key in dear_keys or rng.random() < 0.8))
                        for key in keys]
            parent = None
            if index > 0 and rng.random() < 0.35:
                at = rng.randrange(index)
                parent = (at, rng.randrange(len(self.selects[at][1])))
            self.selects.append((ordinal if extended else rng.random() < 0.4, variants, parent))

    def extended_keys(self, rng, ordinal):
        """(category keys, exact keys, default key, keys made cheap, keys
        made dear) of one extended select: a covered category is its only
        cheap key."""
        shape = rng.choice(("sampled", "unreached default", "covering"))
        taken = integer_categories(self.locale, ordinal)
        untaken = [name for name in CATEGORIES if name not in taken]
        exact = rng.sample(EXACT_KEYS, rng.randint(0, 2))
        if shape == "unreached default" and untaken:
            default = rng.choice(untaken)
            return taken + [default], exact, default, (), ()
        categories = rng.sample(CATEGORIES, rng.randint(1, 3))
        # A category of at most 200 scanned integers (sl one: 11).
        coverable = [name for name in taken if len(scanned_of(self.locale, ordinal, name)) <= 200]
        if shape == "covering" and coverable:
            covered = rng.choice(coverable)
            keyed = signed(scanned_of(self.locale, ordinal, covered))
            self.covers = True
            categories = list(dict.fromkeys(categories + [covered]))
            return (categories, list(dict.fromkeys(exact + keyed)), rng.choice(categories), (covered,),
                    keyed + exact + categories)
        return categories, exact, rng.choice(categories), (), ()

    def body(self, probe, variable="n"):
        """The pattern, its selects on `variable`: a probe's variants write
        their own names."""
        def select(index, indent):
            ordinal, variants, _ = self.selects[index]
            selector = f'NUMBER(${variable}, type: "ordinal")' if ordinal else f"${variable}"
            lines = [f"{{ {selector} ->"]
            for v, (key, default, is_dear) in enumerate(variants):
                own = f"s{index}v{v}." if probe else (dear(self.placeables) if is_dear else "c")
                nested = "".join(select(child, indent + 4) for child, (_, _, parent) in enumerate(self.selects)
                                 if parent == (index, v))
                lines.append(" " * (indent + 4) + ("*" if default else " ") + f"[{key}] {own}{nested}")
            return "\n".join(lines) + "\n" + " " * indent + "}"
        return "".join(select(index, 0) for index, (_, _, parent) in enumerate(self.selects) if parent is None)

    def cost(self, probe_text):
        """(selects expanded, placeables of the dear variants taken) for the
        value the probe formatted with."""
        taken = {(int(s), int(v)) for s, v in re.findall(r"s(\d+)v(\d+)\.", probe_text)}
        expanded = sum(1 for _, _, parent in self.selects if parent is None or parent in taken)
        return expanded, sum(self.placeables for s, v in taken if self.selects[s][1][v][2])


EXTENDED_LOCALES = ("en", "ru", "pl", "sl", "fr", "ar", "cy")
# Past the scan: 10**6 beside each residue the rules read, and 11 * 10**6.
BEYOND_ARGUMENTS = [str(10 ** 6 + n) for n in range(100, 1100)] + [str(11 * 10 ** 6)]


def integer_categories(locale, ordinal):
    """The categories integers take (those of the scanned integers)."""
    return sorted(set(categories(locale, ordinal, SCANNED)), key=CATEGORIES.index)


def scanned_of(locale, ordinal, category):
    return [n for n, name in zip(SCANNED, categories(locale, ordinal, SCANNED)) if name == category]


def test_generated_selects_compile_exactly_when_some_argument_formats_them():
    rng = random.Random(20261216)
    messages = [GeneratedMessage(rng) for _ in range(300)]
    extended = [GeneratedMessage(rng, extended=True) for _ in range(150)]
    messages += extended
    # The probes of each locale in one catalog.
    probes = {}
    for locale in EXTENDED_LOCALES:
        source = "".join(f"# @param {{int}} $n - n\np{i} = {message.body(True)}\n"
                         for i, message in enumerate(messages) if message.locale == locale)
        probes[locale] = compile_catalog(request({locale: source}, source_locale=locale))
    compiled_count = extended_count = 0
    for i, message in enumerate(messages):
        arguments = GENERATED_ARGUMENTS + (BEYOND_ARGUMENTS if message.covers else [])
        parts = {argument: message.cost(probes[message.locale].format(message.locale, f"p{i}", int_args(argument)))
                 for argument in arguments}
        costs = {argument: sum(part) for argument, part in parts.items()}
        formats = [argument for argument, cost in costs.items() if cost <= LIMIT]
        real = request({message.locale: f"# @param {{int}} $n - n\nm = {message.body(False)}\n"},
                       source_locale=message.locale)
        if not formats:
            code, _ = raised(lambda: compile_catalog(real))
            assert code == "I18N_REFERENCE_EXPANSION", message.body(True)
            continue
        compiled = compile_catalog(real)  # raises when refused though an argument formats it
        compiled_count += 1
        extended_count += i >= 300
        # The runtime agrees: the cheapest argument formats with the dear
        # variants the probe showed, and one over the limit fails.
        cheapest = min(formats, key=costs.get)
        text = compiled.format(message.locale, "m", int_args(cheapest))
        assert text.count("a") == parts[cheapest][1], message.body(True)
        too_dear = [argument for argument, cost in costs.items() if cost > LIMIT]
        if too_dear:
            code, _ = raised(lambda: compiled.format(message.locale, "m", int_args(too_dear[0])))
            assert code == "I18N_FORMAT"
    # Both answers are well represented.
    print(f"{compiled_count} of {len(messages)} compile, {extended_count} of {len(extended)} extended")
    assert 60 <= compiled_count - extended_count <= 240, compiled_count
    assert 30 <= extended_count <= 120, extended_count


def select_chain(depth, keys=8):
    """c0 ... c<depth - 1>: a select on $a whose keyed variants reference
    the next level twice and whose default references it once; c<depth> is
    text. A text equal to no key takes the defaults: c<k> expands
    2 * (depth - k); a key doubles at every level."""
    def level(k):
        following = f"c{k + 1}"
        variants = "".join(f"    [k{j}] {{ {following} }}{{ {following} }}\n" for j in range(keys))
        return f"# @param {{str}} $a - a\nc{k} = {{ $a ->\n{variants}   *[other] {{ {following} }}\n}}\n"
    return "".join(level(k) for k in range(depth)) + f"c{depth} = end\n"


def test_a_chain_of_selects_on_one_variable_is_counted_exactly_at_every_level():
    source = select_chain(LIMIT // 2)
    compiled = compile_catalog(request({"en": source}))
    assert compiled.format("en", "c0", json.dumps({"a": ["str", "zz"]})) == "end"
    code, _ = raised(lambda: compiled.format("en", "c0", json.dumps({"a": ["str", "k0"]})))
    assert code == "I18N_FORMAT"
    # m takes the chain under a text the chain has no key for.
    extra = ("# @param {str} $a - a\nm = { $a ->\n    [zz] { c0 }\n   *[other] x\n}{ c0 }\n")
    code, message = raised(lambda: compile_catalog(request({"en": source + extra})))
    assert (code, message.startswith(f"message m in catalog app/en/main.ftl expands {LIMIT + 2} placeables")) == (
        "I18N_REFERENCE_EXPANSION", True)
    code, message = raised(lambda: compile_catalog(request({"en": select_chain(LIMIT // 2 + 1)})))
    assert (code, message.startswith(f"message c0 in catalog app/en/main.ftl expands {LIMIT + 2} placeables")) == (
        "I18N_REFERENCE_EXPANSION", True)


# Variables no select ties together are counted group by group: the
# generated selects of several messages, each group on a variable of its
# own, beside a select of 70 exact keys on each, which gives every variable
# more than 64 classes, so that two variables together pass the budget of
# combinations one group may walk.
SPREAD_KEYS = "".join(f"\n    [{2000 + j}] c" for j in range(70))


def test_generated_independent_variables_compile_exactly_when_some_arguments_format_them():
    rng = random.Random(20261217)
    messages = []
    for _ in range(40):
        locale = rng.choice(EXTENDED_LOCALES)
        groups = [GeneratedMessage(rng, extended=rng.random() < 0.5, locale=locale)
                  for _ in range(rng.randint(2, 6))]
        for group in groups:
            group.placeables = rng.choice((12, 30, 45))
        messages.append((locale, groups))
    probes = {}
    for locale in EXTENDED_LOCALES:
        source = "".join(f"# @param {{int}} $n - n\np{i}_{g} = {group.body(True)}\n"
                         for i, (at, groups) in enumerate(messages) if at == locale for g, group in enumerate(groups))
        if source:
            probes[locale] = compile_catalog(request({locale: source}, source_locale=locale))
    outcomes = {True: 0, False: 0}
    for i, (locale, groups) in enumerate(messages):
        # Each group's cost by argument: the selects it expands (its spread
        # select included) and the placeables of the dear variants it takes.
        costs = []
        for g, group in enumerate(groups):
            arguments = GENERATED_ARGUMENTS + (BEYOND_ARGUMENTS if group.covers else [])
            parts = {}
            for argument in arguments:
                expanded, placeables = group.cost(probes[locale].format(locale, f"p{i}_{g}", int_args(argument)))
                parts[argument] = (expanded + 1 + placeables, placeables)
            costs.append(parts)
        cheapest = [min(parts, key=lambda argument, parts=parts: parts[argument][0]) for parts in costs]
        dearest = [max(parts, key=lambda argument, parts=parts: parts[argument][0]) for parts in costs]
        declarations = "".join(f"# @param {{int}} $n{g} - n\n" for g in range(len(groups)))
        body = "".join(group.body(False, f"n{g}") + f"{{ $n{g} ->{SPREAD_KEYS}\n   *[other] c\n}}"
                       for g, group in enumerate(groups))
        real = request({locale: f"{declarations}m = {body}\n"}, source_locale=locale)
        least = sum(parts[argument][0] for parts, argument in zip(costs, cheapest))
        outcomes[least <= LIMIT] += 1
        if least > LIMIT:
            code, message = raised(lambda: compile_catalog(real))
            assert (code, f"expands {least} placeables" in message) == ("I18N_REFERENCE_EXPANSION", True), body
            continue
        compiled = compile_catalog(real)  # raises when refused though some arguments format it
        arguments = json.dumps({f"n{g}": ["int", argument] for g, argument in enumerate(cheapest)})
        text = compiled.format(locale, "m", arguments)
        assert text.count("a") == sum(parts[argument][1] for parts, argument in zip(costs, cheapest)), body
        if sum(parts[argument][0] for parts, argument in zip(costs, dearest)) > LIMIT:
            arguments = json.dumps({f"n{g}": ["int", argument] for g, argument in enumerate(dearest)})
            code, _ = raised(lambda: compiled.format(locale, "m", arguments))
            assert code == "I18N_FORMAT"
    print(outcomes)
    assert outcomes[True] >= 8 and outcomes[False] >= 8, outcomes


def independent_selects(variables, keys, cheap=False):
    """m: two string selects of `keys` keys on each of `variables`
    variables, which send every value of it through -d (101 placeables)
    once: the first by its keys, the second by its default. With `cheap`,
    the first select's [k0] is x."""
    def select(variable, keyed, default, cheap_first=False):
        variants = "".join(f" [k{j}] {'x' if cheap_first and j == 0 else keyed}\n" for j in range(keys))
        return f"{{ ${variable} ->\n{variants} *[other] {default}\n}}"
    declarations = "".join(f"# @param {{str}} $v{k} - v\n" for k in range(variables))
    body = "".join(select(f"v{k}", "{ -d }", "x", cheap) + select(f"v{k}", "x", "{ -d }")
                   for k in range(variables))
    return request({"en": f"{declarations}m = {body}\n-d = {dear(LIMIT + 1)}\n"})


@pytest.mark.parametrize("keys", [16, 32, 63])
@pytest.mark.parametrize("variables", [3, 6, 20])
def test_independent_variables_are_counted_each_on_its_own_classes(variables, keys):
    # Each variable's two selects expand 104 whatever its value; the
    # classes of all together (17 ** 3 and more) pass the budget, those of
    # one do not.
    code, message = raised(lambda: compile_catalog(independent_selects(variables, keys)))
    assert (code, message) == ("I18N_REFERENCE_EXPANSION",
                               f"message m in catalog app/en/main.ftl expands {104 * variables} placeables in one "
                               f"format; at most {LIMIT} can be formatted")
    compiled = compile_catalog(independent_selects(variables, keys, cheap=True))
    at_k0 = {f"v{k}": ["str", "k0"] for k in range(variables)}
    assert compiled.format("en", "m", json.dumps(at_k0)) == "x" * (2 * variables)
    for k in range(variables):
        for other in ("k1", f"k{keys - 1}", "other", "zz"):
            code, _ = raised(lambda: compiled.format("en", "m", json.dumps({**at_k0, f"v{k}": ["str", other]})))
            assert code == "I18N_FORMAT", (k, other)


def entangled_strings(variables, placeables):
    """m: two selects on each of `variables` str variables, which no text
    lets take both cheap variants: 2 classes each."""
    declarations = "".join(f"# @param {{str}} $k{i} - k\n" for i in range(variables))
    body = "".join(with_dear(f"{{ $k{i} -> [a] x *[b] D }}{{ $k{i} -> [a] D *[b] y }}", placeables)
                   for i in range(variables))
    return request({"en": f"{declarations}m = {body}\n"})


def test_past_the_budget_of_combinations_a_group_counts_each_select_on_its_own():
    # 12 and 13 variables of 2 classes, each a group of its own: every
    # value expands its 2 selects and one dear variant of 7.
    for variables in (12, 13):
        code, message = raised(lambda: compile_catalog(entangled_strings(variables, 7)))
        assert (code, f"expands {9 * variables} placeables" in message) == ("I18N_REFERENCE_EXPANSION", True)

    # $p and $q, tied by a select on $q in the variants of one on $p, have
    # 65 x 65 classes together, past the budget: each select alone takes
    # its cheap variant, though every value of $p expands -d once.
    def tied(independent):
        keys = "".join(f" [k{j}] {{ -d }}{{ $q ->\n    [k{j}] x\n   *[other] x\n }}\n" for j in range(64))
        dear_keys = "".join(f" [k{j}] x\n" for j in range(64))
        body = (f"{{ $p ->\n{keys} *[other] x\n}}{{ $p ->\n{dear_keys} *[other] {{ -d }}\n}}"
                f"{{ $q ->\n{dear_keys} *[other] x\n}}")
        declarations = "# @param {str} $p - p\n# @param {str} $q - q\n"
        if independent:
            declarations += "# @param {str} $r - r\n"
            body += "{ $r ->\n    [a] { -d }\n   *[other] x\n}{ $r ->\n    [a] x\n   *[other] { -d }\n}"
        return request({"en": f"{declarations}m = {body}\n-d = {dear(LIMIT + 1)}\n"})
    compiled = compile_catalog(tied(False))
    for p in ("k0", "k63", "zz"):
        code, _ = raised(lambda: compiled.format("en", "m", json.dumps({"p": ["str", p], "q": ["str", "k0"]})))
        assert code == "I18N_FORMAT", p
    # Another group is still counted exactly: $r expands -d once whatever
    # its value, beside the 3 selects the tied group counts at least.
    code, message = raised(lambda: compile_catalog(tied(True)))
    assert (code, f"expands {3 + 2 + LIMIT + 2} placeables" in message) == ("I18N_REFERENCE_EXPANSION", True)


# A default variant counts only where some value matches none of the keys:
# no exact key equals it and its category has no key of its own.

ORDINAL_SELECTOR = 'NUMBER($n, type: "ordinal")'


def keyed_select(ordinal, keys, default, cheap=()):
    """A select on $n whose default `default` is the text c and whose `keys`
    are dear (D) but for those in `cheap`, which are c."""
    variants = "".join(f" [{key}] {'c' if key in cheap else 'D'}" for key in keys)
    return f"{{ {ORDINAL_SELECTOR if ordinal else '$n'} -> *[{default}] c{variants} }}"


# (name, bundle locale, ordinal, the default no integer reaches, the keys of
# every category an integer takes, one of them, and an integer of it).
UNREACHED_DEFAULTS = [
    ("en", "en", False, "zero", ("one", "other"), "one", 1),
    ("en ordinal", "en", True, "zero", ("one", "two", "few", "other"), "two", 22),
    ("ru", "ru", False, "other", ("one", "few", "many"), "few", 3),
    ("pl", "pl", False, "other", ("one", "few", "many"), "many", 5),
]

# How the select S stands in m: alone, under a guard on $n that every value
# passes, and in each variant of a select on another variable.
PLACINGS = {
    "alone": "S",
    "under a guard": "{ $n -> *[other] S }",
    "in a text select": "{ $k -> [x] S *[other] S }",
}


def placed(placing, select, placeables, locale):
    declarations = "# @param {int} $n - n\n" + ("# @param {str} $k - k\n" if "$k" in PLACINGS[placing] else "")
    body = with_dear(PLACINGS[placing].replace("S", select), placeables)
    return request({locale: f"{declarations}m = {body}\n"}, source_locale=locale)


def placed_args(placing, value):
    return json.dumps({"n": ["int", str(value)], **({"k": ["str", "z"]} if "$k" in PLACINGS[placing] else {})})


@pytest.mark.parametrize("placing", PLACINGS)
@pytest.mark.parametrize("name,locale,ordinal,default,keys,reached,argument", UNREACHED_DEFAULTS,
                         ids=[case[0] for case in UNREACHED_DEFAULTS])
def test_a_default_no_integer_reaches_counts_for_nothing(name, locale, ordinal, default, keys, reached, argument,
                                                         placing):
    select = keyed_select(ordinal, keys, default)
    code, _ = raised(lambda: compile_catalog(placed(placing, select, LIMIT + 1, locale)))
    assert code == "I18N_REFERENCE_EXPANSION"
    # Cut to fit, every integer takes a dear variant.
    compiled = compile_catalog(placed(placing, select, LIMIT - 3, locale))
    for value in INTEGERS:
        assert compiled.format(locale, "m", placed_args(placing, value)).count("a") == LIMIT - 3, value
    # One dear variant made cheap for a category integers take: it formats.
    cheap = keyed_select(ordinal, keys, default, cheap=(reached,))
    compiled = compile_catalog(placed(placing, cheap, LIMIT + 1, locale))
    assert compiled.format(locale, "m", placed_args(placing, argument)) == "c"


# Integers past the scan: where exact keys equal every scanned integer of a
# category, an integer beyond them stands for it.

SCANNED = list(range(1100)) + [k * 10 ** j for j in range(3, 15) for k in range(1, 10)]
_category_probes = {}


def categories(locale, ordinal, values):
    """The category the runtime selects for each of `values`."""
    if locale not in _category_probes:
        variants = "".join(f"    [{name}] {name}\n" for name in CATEGORIES if name != "other") + "   *[other] other\n"
        source = "".join(f"# @param {{int}} $n - n\n{name} = {{ {selector} ->\n{variants}}}\n"
                         for name, selector in (("c", "$n"), ("o", ORDINAL_SELECTOR)))
        _category_probes[locale] = compile_catalog(request({locale: source}, source_locale=locale))
    compiled = _category_probes[locale]
    return [compiled.format(locale, "o" if ordinal else "c", int_args(value)) for value in values]


def signed(values):
    return list(dict.fromkeys(str(sign * value) for value in values for sign in (1, -1)))


def covering(locale, ordinal, category, extra=(), placeables=LIMIT + 1):
    """m: exact keys for every scanned integer of `category`, its negative
    and `extra`, all dear; the other categories dear; the default
    `category` is F."""
    scanned = [n for n, name in zip(SCANNED, categories(locale, ordinal, SCANNED)) if name == category]
    keys = signed(scanned + list(extra)) + [name for name in CATEGORIES if name != category]
    body = keyed_select(ordinal, keys, category).replace("*[" + category + "] c", "*[" + category + "] F")
    return request({locale: f"# @param {{int}} $n - n\nm = {with_dear(body, placeables)}\n"}, source_locale=locale)


# (name, bundle locale, ordinal, category, an integer of it past the scan).
BEYOND_SCAN = [
    ("sl one", "sl", False, "one", 1101),
    ("fr many", "fr", False, "many", 11_000_000),
    ("en ordinal few", "en", True, "few", 1103),
    ("ru one", "ru", False, "one", 1121),
]


@pytest.mark.parametrize("name,locale,ordinal,category,beyond", BEYOND_SCAN, ids=[case[0] for case in BEYOND_SCAN])
def test_exact_keys_on_every_scanned_integer_leave_the_integers_beyond(name, locale, ordinal, category, beyond):
    compiled = compile_catalog(covering(locale, ordinal, category))
    assert compiled.format(locale, "m", int_args(beyond)) == "F"
    assert compiled.format(locale, "m", int_args(-beyond)) == "F"


@pytest.mark.parametrize("rounds", [5, 7])
def test_a_category_keyed_up_to_the_search_and_past_it_compiles(rounds):
    # sl two: each scanned integer, and x + t * 10**6 of each of the 11
    # scanned x whose x + 10**6 is two, for t up to `rounds`: 55 of the 64
    # integers the search tries, which then finds 2 + 6 * 10**6, or 77, past
    # which the pair counts as taken.
    heads = [n for n, name in zip(SCANNED, categories("sl", False, [n + 10 ** 6 for n in SCANNED])) if name == "two"]
    assert len(heads) == 11
    extra = [x + t * 10 ** 6 for t in range(1, rounds + 1) for x in heads]
    compiled = compile_catalog(covering("sl", False, "two", extra))
    assert compiled.format("sl", "m", int_args(2 + (rounds + 1) * 10 ** 6)) == "F"
    assert compiled.format("sl", "m", int_args(1102)) == "F"


# (name, bundle locale, ordinal, category whose integers are all scanned).
ALL_KEYED = [
    ("en one", "en", False, "one"),
    ("cy many", "cy", False, "many"),
    ("cy ordinal zero", "cy", True, "zero"),
]


@pytest.mark.parametrize("name,locale,ordinal,category", ALL_KEYED, ids=[case[0] for case in ALL_KEYED])
def test_a_category_whose_every_integer_is_keyed_is_refused(name, locale, ordinal, category):
    code, _ = raised(lambda: compile_catalog(covering(locale, ordinal, category)))
    assert code == "I18N_REFERENCE_EXPANSION"
    # Cut to fit, no integer takes F, past the scan either. (Integers of 19
    # digits and more are left out: the rules read them through operands
    # cut to their last 18 digits, 10**21 + 1 being one in en.)
    compiled = compile_catalog(covering(locale, ordinal, category, placeables=LIMIT - 1))
    integers = [value for value in INTEGERS if len(value.lstrip("-")) <= 18]
    for value in integers + [10 ** 6 + n for n in range(0, 1100, 7)] + [11_000_000]:
        assert compiled.format(locale, "m", int_args(value)) == "a" * (LIMIT - 1), value
