"""parse_date_json and parse_date_segments_json on a catalog with date input
profiles (test hooks)."""

import itertools
import json

import pytest

from tolvo_core import i18n

from i18n_catalogs import check_parse_result, raised

NNBSP = "\u202f"

FORMATS = {
    "date": {
        "s": {"length": "short", "input": {"mode": "strict_text"}},
        "s50": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "s90": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1990}},
        "m": {"length": "medium", "input": {"mode": "strict_text"}},
        "seg_s": {"length": "short", "input": {"mode": "segments"}},
        "seg_m": {"length": "medium", "input": {"mode": "segments"}},
        "d": {"length": "short"},
    }
}


@pytest.fixture(scope="module")
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps(FORMATS))


def valid(year, month, day):
    return {"state": "valid", "value": {"year": year, "month": month, "day": day}, "error": None}


def issue(state, code):
    return {"state": state, "value": None, "error": code}


@pytest.mark.parametrize(
    "locale, profile, text, expected",
    [
        # English short "M/d/yy".
        ("en", "s", "", issue("incomplete", "missing_date_field")),
        ("en", "s", "11/23", issue("incomplete", "unfinished_date_separator")),
        ("en", "s", "11/23/", issue("incomplete", "missing_date_field")),
        ("en", "s", "11-23-87", issue("invalid", "wrong_date_separator")),
        ("en", "s", "11/23/1987 ", issue("invalid", "trailing_temporal_input")),
        ("en", "s", "11/23/1987", valid(1987, 11, 23)),
        ("en", "s", "11/23/87", issue("incomplete", "year_requires_four_digits")),
        ("en", "s50", "11/23/87", valid(1987, 11, 23)),
        ("en", "s50", "1/1/49", valid(2049, 1, 1)),
        ("en", "s50", "1/1/50", valid(1950, 1, 1)),
        ("en", "s90", "11/23/87", valid(2087, 11, 23)),
        ("en", "s50", "11/23/198", issue("incomplete", "year_requires_four_digits")),
        ("en", "s", "11/23/198700", issue("invalid", "date_field_too_long")),
        ("en", "s", "111/23/1987", issue("invalid", "date_field_too_long")),
        ("en", "s", "2/30/2024", issue("invalid", "invalid_date")),
        ("en", "s", "2/29/2023", issue("invalid", "invalid_date")),
        ("en", "s", "2/29/2024", valid(2024, 2, 29)),
        ("en", "s", "13/1/2024", issue("invalid", "invalid_date")),
        ("en", "s", "0/1/2024", issue("invalid", "invalid_date")),
        ("en", "s", "1/1/0000", issue("invalid", "date_out_of_range")),
        ("en", "s", "12/31/99999", issue("invalid", "invalid_date")),
        ("en", "s", "11/23/19\u20667", issue("invalid", "bidi_control")),
        ("en", "s", "\u202a11/23/1987", issue("invalid", "bidi_control")),
        ("en", "s", "\u200e11/23/1987\u200f", valid(1987, 11, 23)),
        ("en", "s", "1\u061c1/2\u200e3/1987", valid(1987, 11, 23)),
        ("en", "s", "x1/23/1987", issue("invalid", "foreign_or_invalid_digit")),
        ("en", "s", "١١/23/1987", issue("invalid", "foreign_or_invalid_digit")),
        # English medium "MMM d, y".
        ("en", "m", "", issue("incomplete", "missing_month_name")),
        ("en", "m", "Nov 23, 1987", valid(1987, 11, 23)),
        ("en", "m", "Nov\u00a023,\u202f1987", valid(1987, 11, 23)),
        ("en", "m", "nov 23, 1987", issue("invalid", "unknown_month_name")),
        ("en", "m", "No 23, 1987", issue("invalid", "unknown_month_name")),
        ("en", "m", "Novx 23, 1987", issue("invalid", "wrong_date_separator")),
        ("en", "m", "Nov 23", issue("incomplete", "unfinished_date_separator")),
        ("en", "m", "Nov 23,", issue("incomplete", "unfinished_date_separator")),
        ("en", "m", "Nov 23, ", issue("incomplete", "missing_date_field")),
        ("en", "m", "Sep 30, 2024", valid(2024, 9, 30)),
        # Arabic-Indic digits; the separators carry U+200F.
        ("ar", "s", "٢٣\u200f/١١\u200f/١٩٨٧", valid(1987, 11, 23)),
        ("ar", "s", "٢٣/١١/١٩٨٧", valid(1987, 11, 23)),
        ("ar", "s", "23/11/1987", issue("invalid", "foreign_or_invalid_digit")),
        # Read in the Buddhist calendar, answered in ISO.
        ("th-u-ca-buddhist", "m", "23 พ.ย. 2530", valid(1987, 11, 23)),
        ("fa", "s", "۱۳۶۶/۹/۲", valid(1987, 11, 23)),
        ("en-u-ca-islamic-civil", "s", "4/1/1408 AH", valid(1987, 11, 23)),
        ("en-u-ca-islamic-civil", "s", "4/30/1408 AH", issue("invalid", "invalid_date")),
        ("en-u-ca-coptic", "s", "3/13/1704 ERA1", valid(1987, 11, 23)),
        # Bulgarian "d.MM.yy", U+202F, "г.": the trailing literal is due.
        ("bg", "s50", "23.11.87", issue("incomplete", "unfinished_date_separator")),
        ("bg", "s50", "23.11.87" + NNBSP, issue("incomplete", "unfinished_date_separator")),
        ("bg", "s50", "23.11.87" + NNBSP + "г.", valid(1987, 11, 23)),
        ("bg", "s50", "23.11.87 г.", valid(1987, 11, 23)),
        ("bg", "s50", "23.11.87\u00a0г.", valid(1987, 11, 23)),
        ("bg", "s50", "23.11.87\tг.", issue("invalid", "wrong_date_separator")),
    ],
)
def test_strict_text(catalog, locale, profile, text, expected):
    assert json.loads(catalog.parse_date_json(locale, profile, text)) == expected


def test_result_text_is_compact_in_member_order(catalog):
    assert catalog.parse_date_json("en", "s", "11/23/1987") == \
        '{"state":"valid","value":{"year":1987,"month":11,"day":23},"error":null}'
    assert catalog.parse_date_json("en", "s", "") == '{"state":"incomplete","value":null,"error":"missing_date_field"}'


@pytest.mark.parametrize(
    "profile, year, month, day, expected",
    [
        ("seg_m", "1987", "11", "23", valid(1987, 11, 23)),
        ("seg_m", "1987", "Nov", "23", valid(1987, 11, 23)),
        ("seg_m", "1987", "Nov x", "23", issue("invalid", "trailing_month_input")),
        ("seg_m", "1987", "nov", "23", issue("invalid", "unknown_month_name")),
        ("seg_m", "1987", "", "23", issue("incomplete", "missing_month_name")),
        ("seg_m", "1987", "\u2066Nov", "23", issue("invalid", "bidi_control")),
        ("seg_m", "1987", "\u200eNov", "23", valid(1987, 11, 23)),
        ("seg_s", "1987", "Nov", "23", issue("invalid", "foreign_or_invalid_digit")),
        ("seg_s", "1987", "", "23", issue("incomplete", "missing_date_field")),
        ("seg_s", "1987x", "11", "23", issue("invalid", "foreign_or_invalid_digit")),
        ("seg_s", " 1987", "11", "23", issue("invalid", "foreign_or_invalid_digit")),
        ("seg_s", "1987", "11", "", issue("incomplete", "missing_date_field")),
        ("seg_s", "1987", "11", "\u202e23", issue("invalid", "bidi_control")),
        ("seg_s", "87", "11", "23", issue("incomplete", "year_requires_four_digits")),
        ("seg_s", "198765", "11", "23", issue("invalid", "date_field_too_long")),
        ("seg_s", "1987", "111", "23", issue("invalid", "date_field_too_long")),
        ("seg_s", "2023", "2", "29", issue("invalid", "invalid_date")),
    ],
)
def test_segments(catalog, profile, year, month, day, expected):
    assert json.loads(catalog.parse_date_segments_json("en", profile, year, month, day)) == expected


def test_segments_read_locale_digits(catalog):
    assert json.loads(catalog.parse_date_segments_json("ar", "seg_s", "١٩٨٧", "١١", "٢٣")) == valid(1987, 11, 23)
    assert json.loads(catalog.parse_date_segments_json("ar", "seg_s", "1987", "11", "23")) == \
        issue("invalid", "foreign_or_invalid_digit")


@pytest.mark.parametrize(
    "locale, calendar",
    [
        ("ja-u-ca-japanese", "Japanese"),
        ("ja-u-ca-japanext", "Japanese"),
        ("he-u-ca-hebrew", "Hebrew"),
        ("zh-u-ca-chinese", "Chinese"),
        ("ko-u-ca-dangi", "Dangi"),
        ("ar-u-ca-islamic", "HijriSimulatedMecca"),
        ("ar-u-ca-islamic-rgsa", "HijriSimulatedMecca"),
        ("zh-Hant-u-ca-roc", "Roc"),
    ],
)
def test_calendars_that_need_eras_or_leap_months_are_refused(catalog, locale, calendar):
    expected = ("I18N_DATE_INPUT_CALENDAR",
                f'date profile "s" needs explicit era or leap-month fields for calendar {calendar}')
    assert raised(lambda: catalog.parse_date_json(locale, "s", "1/1/2024")) == expected
    assert raised(lambda: catalog.parse_date_segments_json(locale, "seg_s", "2024", "1", "1"))[0] == expected[0]


@pytest.mark.parametrize("locale", ["ar-u-ca-islamic-civil", "fa-u-ca-persian", "en-u-ca-ethiopic-amete-alem",
                                    "en-u-ca-iso8601", "hi-u-ca-indian"])
def test_calendars_without_eras_are_accepted(catalog, locale):
    assert json.loads(catalog.parse_date_json(locale, "s", ""))["state"] == "incomplete"


@pytest.mark.parametrize(
    "call, code, message",
    [
        (lambda c: c.parse_date_json("en", "seg_s", "1/1/2024"), "I18N_DATE_INPUT_MODE",
         'date format profile "seg_s" does not declare strict_text input'),
        (lambda c: c.parse_date_segments_json("en", "s", "2024", "1", "1"), "I18N_DATE_INPUT_MODE",
         'date format profile "s" does not declare segments input'),
        (lambda c: c.parse_date_json("en", "d", "1/1/2024"), "I18N_DATE_INPUT_MODE",
         'date format profile "d" does not declare an input mode'),
        (lambda c: c.parse_date_segments_json("en", "d", "2024", "1", "1"), "I18N_DATE_INPUT_MODE",
         'date format profile "d" does not declare an input mode'),
        (lambda c: c.parse_date_json("en", "x", "1/1/2024"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown date format profile "x"'),
        (lambda c: c.parse_date_json("en_US", "s", "1/1/2024"), "I18N_FORMAT_LOCALE",
         'invalid format locale "en_US": The given language subtag is invalid'),
        # The profile is checked before the locale.
        (lambda c: c.parse_date_json("en_US", "x", ""), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown date format profile "x"'),
    ],
)
def test_configuration_errors(catalog, call, code, message):
    assert raised(lambda: call(catalog)) == (code, message)


def test_argument_types(catalog):
    with pytest.raises(TypeError):
        catalog.parse_date_json("en", "s", None)
    with pytest.raises(TypeError):
        catalog.parse_date_segments_json("en", "seg_s", "2024", 1, "1")


def test_no_input_crashes(catalog):
    big = [catalog.parse_date_json("en", p, "1" * 1_000_000) for p in ("s", "m")]
    assert [json.loads(r)["error"] for r in big] == ["date_field_too_long", "unknown_month_name"]
    marks = catalog.parse_date_json("en", "s", "\u200e" * 1_000_000)
    assert json.loads(marks)["error"] == "missing_date_field"
    assert json.loads(catalog.parse_date_segments_json("en", "seg_m", "\u200e" * 1_000_000, "1", "1"))["error"] == \
        "missing_date_field"
    alphabet = ["1", "/", ",", "N", "o", "v", "\u2066", "\u200e", " "]
    states = set()
    for n in range(4):
        for chars in itertools.product(alphabet, repeat=n):
            text = "".join(chars)
            for profile in ("s", "m"):
                states.add(check_parse_result(catalog.parse_date_json("en", profile, text))["state"])
            check_parse_result(catalog.parse_date_segments_json("en", "seg_m", text, text, text))
    assert states == {"incomplete", "invalid"}
