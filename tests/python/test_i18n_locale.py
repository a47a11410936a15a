"""canonicalize_locale and locale_direction through the module: canonical
forms, aliases, refusals, directions, and agreement with node's Intl on
generated identifiers."""

import itertools
import json
import random
import shutil
import subprocess

import pytest

from tolvo_core import _tolvo_core as native

i18n = native.i18n


@pytest.mark.parametrize("value,expected", [
    ("EN-us", "en-US"), ("en-latn-us", "en-Latn-US"),
    # Language, sign-language, script, region and variant aliases.
    ("iw", "he"), ("in", "id"), ("mo", "ro"), ("sh", "sr-Latn"),
    ("sgn-BR", "bzs"), ("sgn-DE", "gsg"), ("sgn-US", "ase"), ("sgn-ZA", "sfs"),
    ("und-Qaai", "und-Zinh"),
    ("de-DD", "de-DE"), ("en-BU", "en-MM"), ("en-UK", "en-GB"), ("en-ZR", "en-CD"), ("ar-YD", "ar-YE"),
    ("en-004", "en-AF"),
    ("ru-172", "ru-RU"), ("hy-172", "hy-AM"),
    ("en-heploc", "en-alalc97"), ("el-polytoni", "el-polyton"),
    # Aliases apply in the identifier only, never inside extensions.
    ("iw-IL-u-rg-no23-ca-islamicc-t-iw", "he-IL-t-iw-u-ca-islamicc-rg-no23"),
    ("en-US-posix", "en-US-posix"),
    ("en-u-ca-buddhist", "en-u-ca-buddhist"),
    ("en-u-ca-buddhist-a-foo", "en-a-foo-u-ca-buddhist"),
    ("EN-x-ABC", "en-x-abc"),
    ("und", "und"),
])
def test_canonicalize_locale(value, expected):
    assert i18n.canonicalize_locale(value) == expected
    assert i18n.canonicalize_locale(value=expected) == expected


@pytest.mark.parametrize("value,message", [
    ("", "locale must not be empty"),
    ("en_US", 'invalid Unicode locale identifier "en_US": The given language subtag is invalid'),
    (" ", 'invalid Unicode locale identifier " ": The given language subtag is invalid'),
    ("en\tUS", 'invalid Unicode locale identifier "en\\tUS": The given language subtag is invalid'),
    ("en-\n", 'invalid Unicode locale identifier "en-\\n": Invalid subtag'),
    ("en-\u200f", 'invalid Unicode locale identifier "en-\\u{200f}": Invalid subtag'),
    ("é", 'invalid Unicode locale identifier "é": The given language subtag is invalid'),
    ('"\\', 'invalid Unicode locale identifier "\\"\\\\": The given language subtag is invalid'),
    ("en-u-ca-buddhist-u-nu-thai", 'invalid Unicode locale identifier "en-u-ca-buddhist-u-nu-thai": '
                                   "Duplicated extension"),
    ("en-u", 'invalid Unicode locale identifier "en-u": Invalid extension'),
    ("en--US", 'invalid Unicode locale identifier "en--US": Invalid subtag'),
    ("en-Latn-US-Latn", 'invalid Unicode locale identifier "en-Latn-US-Latn": Invalid subtag'),
])
def test_refusals(value, message):
    for function in (i18n.canonicalize_locale, i18n.locale_direction):
        with pytest.raises(ValueError) as info:
            function(value)
        assert type(info.value) is ValueError
        assert str(info.value) == message


@pytest.mark.parametrize("value,direction", [
    ("ar", "rtl"), ("fa", "rtl"), ("he", "rtl"), ("iw", "rtl"), ("ur", "rtl"), ("az-Arab", "rtl"),
    ("und-EG", "rtl"), ("pa-PK", "rtl"), ("sgn-US", "ltr"),
    ("en", "ltr"), ("ru", "ltr"), ("zh", "ltr"), ("ja", "ltr"), ("ar-Latn", "ltr"), ("sh", "ltr"),
    ("und", None), ("und-Zyyy", None), ("und-Brai", None), ("und-Qaai", None), ("qaa", None),
    # A language without likely subtags.
    ("sgn-BR", None),
])
def test_locale_direction(value, direction):
    assert i18n.locale_direction(value) == direction


def test_arguments():
    for function in (i18n.canonicalize_locale, i18n.locale_direction):
        for bad in (5, None, b"en"):
            with pytest.raises(TypeError) as info:
                function(bad)
            assert str(info.value).startswith("argument 'value': ")
        with pytest.raises(TypeError):
            function()


def test_no_input_crashes():
    alphabet = "a1-_xu"
    inputs = ["a-" * 500_000, "-" * 100_000, "en-" + "-" * 100_000]
    inputs += ["".join(p) for n in range(5) for p in itertools.product(alphabet, repeat=n)]
    accepted = 0
    for value in inputs:
        for function in (i18n.canonicalize_locale, i18n.locale_direction):
            try:
                result = function(value)
            except ValueError:
                continue
            assert result is None or isinstance(result, str)
            accepted += function is i18n.canonicalize_locale
    # Those with a two- or three-letter language: "aa", "aaa", "ax", "xu-a1"…
    assert accepted > 20


# Subtags that make up generated identifiers: every kind of place, a few that
# fit nowhere, and the singletons.
POOL = ["en", "DE", "und", "abcde", "Latn", "hant", "US", "419", "1901", "fonipa", "POSIX", "u", "t", "a", "x",
        "ca", "buddhist", "nu", "thai", "kn", "true", "h0", "hybrid", "1a", "a1", "bb", "", "_", "e", "abcd",
        "toolongtag", "zh"]


def generated_identifiers(count):
    rng = random.Random(53)
    return ["-".join(rng.choice(POOL) for _ in range(rng.randint(1, 7))) for _ in range(count)]


@pytest.mark.skipif(shutil.which("node") is None, reason="node is not installed")
def test_acceptance_agrees_with_node_intl():
    # node's Intl (its own ICU and CLDR) follows the same grammar. Its text
    # differs where it keeps a repeated transformed-field key (we keep the
    # first), writes the posix variant as a keyword, and drops a "true"
    # subtag outside the Unicode extension.
    values = sorted(set(generated_identifiers(20_000)))
    script = ("const vs = JSON.parse(require('fs').readFileSync(0, 'utf8'));"
              "console.log(JSON.stringify(vs.map(v => { try { return Intl.getCanonicalLocales(v)[0]; }"
              " catch (e) { return null; } })));")
    node = subprocess.run(["node", "-e", script], input=json.dumps(values), capture_output=True, text=True,
                          check=True, timeout=60)
    theirs = json.loads(node.stdout)
    accepted = 0
    for value, their in zip(values, theirs):
        try:
            ours = i18n.canonicalize_locale(value)
        except ValueError:
            ours = None
        assert (ours is None) == (their is None), (value, ours, their)
        if ours is None:
            continue
        accepted += 1
        if "posix" not in ours and "-t-" not in ours and "-true" not in ours:
            assert ours == their, value
    assert accepted > 1000
