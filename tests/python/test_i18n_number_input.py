"""parse_number_json, parse_percent_json and browser_parser_artifact_json on
a catalog with number and percent input profiles (test hooks)."""

import hashlib
import itertools
import json

import pytest

from tolvo_core import i18n

from i18n_catalogs import check_parse_result, raised

FORMATS = {
    "number": {"a": {"input": {"notation": "decimal"}}, "b": {"input": {"notation": "decimal_or_scientific"}}},
    "percent": {"p": {"input": {"affix": "required"}}, "q": {"input": {"affix": "omit"}}},
}


@pytest.fixture(scope="module")
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps(FORMATS))


def valid(value):
    return {"state": "valid", "value": value, "error": None}


def issue(state, code):
    return {"state": state, "value": None, "error": code}


@pytest.mark.parametrize(
    "locale, profile, text, expected",
    [
        ("en", "a", "1,234.50", valid("1234.50")),
        ("en", "a", "-0012", valid("-0012")),
        ("en", "a", "+12", valid("12")),
        ("en", "a", "-0", valid("-0")),
        ("en", "a", "1234567", valid("1234567")),
        ("en", "a", "", issue("incomplete", "empty")),
        ("en", "a", " 12", issue("invalid", "whitespace")),
        ("en", "a", "12 ", issue("invalid", "whitespace")),
        ("en", "a", "12\u3000", issue("invalid", "whitespace")),
        ("en", "a", "-", issue("incomplete", "sign_without_digits")),
        ("en", "a", "+", issue("incomplete", "sign_without_digits")),
        ("en", "a", "1,23", issue("incomplete", "unfinished_group")),
        ("en", "a", "1,234,", issue("incomplete", "unfinished_group")),
        ("en", "a", "1,,234", issue("invalid", "empty_group")),
        ("en", "a", ",234", issue("invalid", "empty_group")),
        ("en", "a", "1,2345", issue("invalid", "wrong_primary_group")),
        ("en", "a", "1234,567", issue("invalid", "wrong_leading_group")),
        ("en", "a", "1,23,456", issue("invalid", "wrong_secondary_group")),
        ("en", "a", "12,345,678.9", valid("12345678.9")),
        ("en", "a", "12.", issue("incomplete", "missing_fraction_digits")),
        ("en", "a", ".5", issue("incomplete", "missing_integer_digits")),
        ("en", "a", "-.5", issue("incomplete", "missing_integer_digits")),
        ("en", "a", "1.2.3", issue("invalid", "multiple_decimal_separators")),
        ("en", "a", "1.2,3", issue("invalid", "grouping_in_fraction")),
        ("en", "a", "12a", issue("invalid", "foreign_or_invalid_digit")),
        ("en", "a", "1\u20662", issue("invalid", "foreign_or_invalid_digit")),
        ("en", "a", "1e5", issue("invalid", "foreign_or_invalid_digit")),
        ("en", "a", "1" * 32768, valid("1" * 32768)),
        ("en", "a", "1" * 32769, issue("invalid", "number_out_of_range")),
        ("en", "a", "0." + "1" * 32769, issue("invalid", "number_out_of_range")),
        ("hi-IN", "a", "12,34,567", valid("1234567")),
        ("hi-IN", "a", "1,234,567", issue("invalid", "wrong_secondary_group")),
        ("ar", "a", "\u061c-١٢", valid("-12")),
        ("ar", "a", "١٬٢٣٤٫٥", valid("1234.5")),
        ("ar", "a", "12", issue("invalid", "foreign_or_invalid_digit")),
        # French groups with U+202F; a typed space matches it.
        ("fr", "a", "1\u202f234,5", valid("1234.5")),
        ("fr", "a", "1 234,5", valid("1234.5")),
        ("fr", "a", "1\u00a0234", valid("1234")),
        ("de-CH", "a", "1’234.5", valid("1234.5")),
        # Scientific notation.
        ("en", "b", "1.5e3", valid("1500")),
        ("en", "b", "-1.5E-2", valid("-0.015")),
        ("en", "b", "12.50e-1", valid("1.250")),
        ("en", "b", "00.5e1", valid("005")),
        ("en", "b", "1e+2", valid("100")),
        ("en", "b", "0e-32768", issue("invalid", "exponent_out_of_range")),
        ("en", "b", "00e32767", valid("0")),
        ("en", "b", "1e", issue("incomplete", "missing_exponent_digits")),
        ("en", "b", "1e-", issue("incomplete", "missing_exponent_digits")),
        ("en", "b", "1e5e2", issue("invalid", "multiple_exponents")),
        ("en", "b", "1x5e2e", issue("invalid", "multiple_exponents")),
        ("en", "b", "1e 5", issue("invalid", "foreign_or_invalid_exponent_digit")),
        ("en", "b", "1e5 ", issue("invalid", "foreign_or_invalid_exponent_digit")),
        ("en", "b", "1e40000", issue("invalid", "exponent_out_of_range")),
        ("en", "b", "1e32767", valid("1" + "0" * 32767)),
        ("en", "b", "10e32767", issue("invalid", "number_out_of_range")),
        ("en", "b", "e5", issue("incomplete", "empty")),
        ("en", "b", " 1e5", issue("invalid", "whitespace")),
        ("en", "b", "007", valid("007")),
        ("en", "b", "1,234e1", valid("12340")),
    ],
)
def test_numbers(catalog, locale, profile, text, expected):
    assert json.loads(catalog.parse_number_json(locale, profile, text)) == expected


def test_number_result_text(catalog):
    assert catalog.parse_number_json("en", "a", "1,234.50") == '{"state":"valid","value":"1234.50","error":null}'
    assert catalog.parse_number_json("en", "a", "") == '{"state":"incomplete","value":null,"error":"empty"}'


@pytest.mark.parametrize(
    "locale, profile, text, expected",
    [
        ("en", "p", "12.5%", valid("0.125")),
        ("en", "p", "-5%", valid("-0.05")),
        ("en", "p", "+5%", valid("0.05")),
        ("en", "p", "--5%", valid("-0.05")),
        ("en", "p", "50%", valid("0.50")),
        ("en", "p", "100%", valid("1.00")),
        ("en", "p", "0%", valid("0.00")),
        ("en", "p", "1,234%", valid("12.34")),
        ("en", "p", "%", issue("incomplete", "empty")),
        ("en", "p", "-%", issue("incomplete", "empty")),
        ("en", "p", "12.5", issue("incomplete", "missing_percent_affix")),
        ("en", "p", "", issue("incomplete", "missing_percent_affix")),
        ("en", "p", "12.5 %", issue("invalid", "whitespace")),
        ("en", "p", "5٪", issue("invalid", "wrong_percent_affix")),
        ("en", "p", "%5", issue("invalid", "wrong_percent_affix")),
        ("en", "p", "\u20665%", issue("invalid", "bidi_control")),
        ("en", "p", "5%\u2069", issue("invalid", "bidi_control")),
        ("en", "p", "\u200e5\u200e%", valid("0.05")),
        ("en", "p", "1.2.3%", issue("invalid", "multiple_decimal_separators")),
        ("en", "q", "12.5", valid("0.125")),
        ("en", "q", "-7", valid("-0.07")),
        ("en", "q", "12.5%", issue("invalid", "foreign_or_invalid_digit")),
        ("en", "q", "\u200e12", issue("invalid", "foreign_or_invalid_digit")),
        ("en", "q", "0." + "1" * 32767, issue("invalid", "number_out_of_range")),
        ("tr", "p", "%12,5", valid("0.125")),
        ("tr", "p", "-%12,5", valid("-0.125")),
        ("fr", "p", "12,5\u00a0%", valid("0.125")),
        ("fr", "p", "12,5 %", valid("0.125")),
        ("ar", "p", "١٢٫٥٪", valid("0.125")),
        ("ar", "p", "١٢٫٥%", issue("invalid", "wrong_percent_affix")),
        # Percentages grouped by threes where plain numbers group 3 and 2.
        ("bn", "p", "১,২৩৪,৫৬৭.৮৯%", valid("12345.6789")),
        ("bn", "p", "-১,২৩৪%", valid("-12.34")),
        ("bn", "p", "১২,৩৪,৫৬৭%", issue("invalid", "wrong_secondary_group")),
        ("ml", "p", "1,234,567%", valid("12345.67")),
        ("te", "q", "1,234,567", valid("12345.67")),
    ],
)
def test_percentages(catalog, locale, profile, text, expected):
    assert json.loads(catalog.parse_percent_json(locale, profile, text)) == expected


@pytest.mark.parametrize(
    "call, code, message",
    [
        (lambda c: c.parse_number_json("en", "x", "1"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown number format profile "x"'),
        (lambda c: c.parse_percent_json("en", "a", "1"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown percent format profile "a"'),
        (lambda c: c.parse_number_json("en_US", "a", "1"), "I18N_FORMAT_LOCALE",
         'invalid format locale "en_US": The given language subtag is invalid'),
        (lambda c: c.parse_percent_json("en_US", "p", "1"), "I18N_FORMAT_LOCALE",
         'invalid format locale "en_US": The given language subtag is invalid'),
        (lambda c: c.browser_parser_artifact_json("en_US"), "I18N_FORMAT_LOCALE",
         'invalid format locale "en_US": The given language subtag is invalid'),
    ],
)
def test_configuration_errors(catalog, call, code, message):
    assert raised(lambda: call(catalog)) == (code, message)


ENGLISH_SYMBOLS = {"decimal": ".", "digits": list("0123456789"), "grouping": ",", "minus_prefix": "-",
                   "minus_suffix": "", "notation": "decimal", "plus_prefix": "+", "plus_suffix": "",
                   "primary_group": 3, "secondary_group": 3}
ENGLISH_PATTERNS = [{"negative": True, "prefix": "-", "suffix": "%"}, {"negative": False, "prefix": "+", "suffix": "%"},
                    {"negative": False, "prefix": "", "suffix": "%"}]


def revision_of(artifact):
    text = json.dumps([1, artifact["locale"], artifact["formats_revision"], artifact["number"], artifact["percent"]],
                      ensure_ascii=False, separators=(",", ":"))
    return hashlib.sha256(text.encode()).hexdigest()


def test_browser_parser_artifact(catalog):
    text = catalog.browser_parser_artifact_json("en")
    artifact = json.loads(text)
    assert list(artifact) == ["formats_revision", "locale", "number", "percent", "revision", "schema_version"]
    assert artifact["formats_revision"] == catalog.formats_revision
    assert artifact["number"] == {"a": ENGLISH_SYMBOLS, "b": dict(ENGLISH_SYMBOLS, notation="decimal_or_scientific")}
    assert list(artifact["number"]["a"]) == list(ENGLISH_SYMBOLS)
    assert artifact["percent"] == {"p": {"affix": "required", "numbers": ENGLISH_SYMBOLS, "patterns": ENGLISH_PATTERNS},
                                   "q": {"affix": "omit", "numbers": ENGLISH_SYMBOLS, "patterns": ENGLISH_PATTERNS}}
    assert artifact["revision"] == revision_of(artifact)
    assert artifact["schema_version"] == 1 and '"schema_version":1}' in text
    assert text == json.dumps(artifact, ensure_ascii=False, separators=(",", ":"))
    upper = json.loads(catalog.browser_parser_artifact_json("EN"))
    assert upper["locale"] == "EN" and upper["revision"] != artifact["revision"]
    assert upper["revision"] == revision_of(upper)


def test_browser_parser_artifact_percent_grouping(catalog):
    artifact = json.loads(catalog.browser_parser_artifact_json("bn"))
    number = artifact["number"]["a"]
    assert (number["primary_group"], number["secondary_group"]) == (3, 2)
    for entry in artifact["percent"].values():
        assert (entry["numbers"]["primary_group"], entry["numbers"]["secondary_group"]) == (3, 3)
        assert entry["numbers"]["digits"] == number["digits"]
        assert entry["patterns"] == ENGLISH_PATTERNS


@pytest.mark.parametrize("locale", ["ar", "ur-IN"])
def test_browser_parser_artifact_arabic_percent_sign(catalog, locale):
    artifact = json.loads(catalog.browser_parser_artifact_json(locale))
    for entry in artifact["percent"].values():
        assert [p["suffix"] for p in entry["patterns"]] == ["\u066a"] * 3
        assert all("\u200e" not in p["prefix"] + p["suffix"] for p in entry["patterns"])
    assert artifact["revision"] == revision_of(artifact)


def test_browser_parser_artifact_without_profiles(hooks):
    catalog = hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps({}))
    text = catalog.browser_parser_artifact_json("de")
    artifact = json.loads(text)
    assert '"number":{},"percent":{}' in text
    assert artifact["revision"] == revision_of(artifact)


def check_result(text):
    return check_parse_result(text, ("valid", "incomplete", "invalid"))


def test_no_input_crashes(catalog):
    assert check_result(catalog.parse_number_json("en", "b", "9" * 1_000_000))["error"] == "number_out_of_range"
    assert check_result(catalog.parse_number_json("en", "a", "1," * 500_000))["error"] == "unfinished_group"
    assert check_result(catalog.parse_percent_json("en", "p", "\u200e" * 1_000_000))["error"] == \
        "missing_percent_affix"
    alphabet = ["1", ",", ".", "-", "+", "e", "%", " ", "\u202f"]
    for n in range(4):
        for chars in itertools.product(alphabet, repeat=n):
            text = "".join(chars)
            for profile in ("a", "b"):
                check_result(catalog.parse_number_json("en", profile, text))
            for profile in ("p", "q"):
                check_result(catalog.parse_percent_json("fr", profile, text))
