"""format_list, format_unit and format_relative_time through CompiledCatalog,
on the fixed catalog of the test hooks (profile "default" of each kind:
list and/wide, unit long, relative_time day) until CatalogCompiler.compile
makes catalogs. ICU is the oracle of the layer itself
(tests/cpp/tolvo_i18n/list_unit_format_test.cpp)."""

import collections.abc

import pytest

from i18n_catalogs import raised as failure
from tolvo_core import i18n


@pytest.fixture
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog)


def test_format_list(catalog):
    assert catalog.format_list("en", "default", []) == ""
    assert catalog.format_list("en", "default", ("x",)) == "x"
    assert catalog.format_list("en", "default", ["red", "green", "blue"]) == "red, green, and blue"
    assert catalog.format_list(locale="es", profile="default", values=["español", "inglés"]) == "español e inglés"
    with pytest.raises(TypeError) as info:
        catalog.format_list("en", "default", "abc")
    assert str(info.value) == "argument 'values': Can't extract `str` to `Vec`"
    with pytest.raises(TypeError, match="^argument 'values': "):
        catalog.format_list("en", "default", ["a", 1])


class Text(str):
    pass


class Fresh(collections.abc.Sequence):
    """A sequence that makes a new string for every item it gives."""

    def __len__(self):
        return 40

    def __getitem__(self, i):
        if not 0 <= i < 40:
            raise IndexError(i)
        return f"élément {i} " * (i % 3 + 1)


def test_format_list_takes_any_sequence_of_texts(catalog):
    # Items held by nothing else, more than fit inline, non-ASCII and str
    # subclasses: every kind of sequence gives the list's text.
    items = list(Fresh())
    expected = ", ".join(items[:-1]) + ", and " + items[-1]
    assert catalog.format_list("en", "default", items) == expected
    assert catalog.format_list("en", "default", tuple(items)) == expected
    assert catalog.format_list("en", "default", Fresh()) == expected
    assert catalog.format_list("en", "default", [Text(item) for item in items]) == expected
    with pytest.raises(TypeError, match="^argument 'values': "):
        catalog.format_list("en", "default", (item for item in items))


@pytest.mark.parametrize("value,unit,text", [
    ("1", "meter", "1 meter"), ("1.0", "meter", "1.0 meters"), ("-3", "meter", "-3 meters"),
    ("60", "kilometer-per-hour", "60 kilometers per hour"), ("1234567.50", "meter", "1,234,567.50 meters"),
])
def test_format_unit(catalog, value, unit, text):
    assert catalog.format_unit("en", "default", value, unit) == text


def test_unit_refusals(catalog):
    for unit in ["Meter", "meter ", ""]:
        assert failure(lambda: catalog.format_unit("en_US", "default", "1", unit)) == (
            "I18N_UNIT_ID", f"unit ID \"{unit}\" must use lowercase ASCII letters, digits, and '-'")
    for unit in ["no-such-unit", "foot-meter"]:
        code, message = failure(lambda: catalog.format_unit("en", "default", "1", unit))
        assert code == "I18N_FORMAT_DATA" and message.startswith('could not construct unit profile "default": ')


@pytest.mark.parametrize("value,text", [
    ("-1", "1 day ago"), ("1", "in 1 day"), ("+1", "in 1 day"), ("0", "in 0 days"), ("-0", "0 days ago"),
    ("2.5", "in 2.5 days"), ("1.10", "in 1.10 days"), ("-1234", "1,234 days ago"),
])
def test_format_relative_time(catalog, value, text):
    assert catalog.format_relative_time("en", "default", value, "day") == text


def test_relative_time_refusals(catalog):
    for unit in ["days", "Day"]:
        assert failure(lambda: catalog.format_relative_time("en_US", "default", "x", unit)) == (
            "I18N_RELATIVE_TIME_UNIT", f"relative-time profile \"default\" requires unit 'day'; got \"{unit}\"")
    assert failure(lambda: catalog.format_relative_time("en_US", "nope", "x", "days")) == (
        "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown relative_time format profile "nope"')


# Where the pinned Babel (CLDR 47) and ICU 72 (CLDR 42) differ on these words: the
# data agree, but Babel does not write Spanish "e" for "y" before a word
# starting with an "i" sound, which ICU does.
BABEL_LIST_DIFFERENCES = {("es", ("rojo", "inglés")): ("rojo e inglés", "rojo y inglés")}


def test_lists_agree_with_babel(catalog):
    babel_lists = pytest.importorskip("babel.lists", reason="Babel is installed by scripts/setup --test")
    words = ["rojo", "inglés", "hielo", "ocho", "11", "Äpfel", "été", "x y"]
    differences = {}
    for locale in ("en", "de", "fr", "es", "it"):
        for n in range(len(words) + 1):
            for start in range(len(words) - n + 1):
                items = words[start:start + n]
                ours = catalog.format_list(locale, "default", items)
                theirs = babel_lists.format_list(items, style="standard", locale=locale)
                if ours != theirs:
                    differences[(locale, tuple(items))] = (ours, theirs)
    assert differences == BABEL_LIST_DIFFERENCES
