"""parse_time_json, parse_time_segments_json, parse_datetime_json and
parse_datetime_segments_json on catalogs with input profiles (test hooks)."""

import itertools
import json

import pytest

from tolvo_core import i18n

from i18n_catalogs import check_parse_result, raised

NNBSP = "\u202f"

FORMATS = {
    "time": {
        "s": {"length": "short", "input": {"mode": "strict_text"}},
        "m": {"length": "medium", "input": {"mode": "strict_text"}},
        "seg_s": {"length": "short", "input": {"mode": "segments"}},
        "seg_m": {"length": "medium", "input": {"mode": "segments"}},
    },
    "datetime": {
        "s": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text", "two_digit_year_start": 1950}},
        "s_no_start": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}},
        "m": {"length": "medium", "time_zone_name": "none", "input": {"mode": "strict_text"}},
        "seg_s": {"length": "short", "time_zone_name": "none",
                  "input": {"mode": "segments", "two_digit_year_start": 1950}},
        "seg_m": {"length": "medium", "time_zone_name": "none", "input": {"mode": "segments"}},
    },
    # The date profile's start is not the date-time's.
    "date": {"s": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}}},
}


def make_catalog(hooks, formats):
    return hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps(formats))


@pytest.fixture(scope="module")
def catalog(hooks):
    return make_catalog(hooks, FORMATS)


def time(hour, minute, second=0):
    return {"state": "valid", "value": {"hour": hour, "minute": minute, "second": second, "nanosecond": 0},
            "error": None}


def moment(year, month, day, hour, minute, second=0):
    return {"state": "valid", "value": {"year": year, "month": month, "day": day, "hour": hour, "minute": minute,
                                        "second": second, "nanosecond": 0}, "error": None}


def issue(state, code):
    return {"state": state, "value": None, "error": code}


@pytest.mark.parametrize(
    "locale, profile, text, expected",
    [
        # English short "h:mm", U+202F, "a".
        ("en", "s", f"1:05{NNBSP}PM", time(13, 5)),
        ("en", "s", f"12:00{NNBSP}AM", time(0, 0)),
        ("en", "s", f"12:00{NNBSP}PM", time(12, 0)),
        ("en", "s", f"11:59{NNBSP}PM", time(23, 59)),
        ("en", "s", f"1:5{NNBSP}PM", time(13, 5)),
        ("en", "s", "1:05 PM", time(13, 5)),
        ("en", "s", f"13:00{NNBSP}PM", issue("invalid", "hour_out_of_range")),
        ("en", "s", f"0:30{NNBSP}AM", issue("invalid", "hour_out_of_range")),
        ("en", "s", f"1:60{NNBSP}AM", issue("invalid", "time_field_out_of_range")),
        ("en", "s", "1:05", issue("incomplete", "unfinished_date_separator")),
        ("en", "s", f"1:05{NNBSP}", issue("incomplete", "missing_day_period")),
        ("en", "s", f"1:05{NNBSP}pm", issue("invalid", "unknown_day_period")),
        ("en", "s", f"1:05{NNBSP}P", issue("invalid", "unknown_day_period")),
        ("en", "s", f"123:05{NNBSP}PM", issue("invalid", "date_field_too_long")),
        ("en", "s", f"1:05{NNBSP}PM ", issue("invalid", "trailing_temporal_input")),
        ("en", "s", f"1:0\u20665{NNBSP}PM", issue("invalid", "bidi_control")),
        ("en", "s", "", issue("incomplete", "missing_date_field")),
        ("en", "m", f"1:05:09{NNBSP}PM", time(13, 5, 9)),
        ("en", "m", f"1:05:60{NNBSP}PM", issue("invalid", "time_field_out_of_range")),
        ("en-u-hc-h23", "s", "13:05", time(13, 5)),
        # The day period before the hour.
        ("ko", "s", "오후 1:05", time(13, 5)),
        ("ko", "s", "오전 12:05", time(0, 5)),
        ("ko", "s", "1:05", issue("invalid", "unknown_day_period")),
        # Without a day period the hour runs to 23.
        ("de", "m", "13:05:09", time(13, 5, 9)),
        ("de", "m", "24:00:00", issue("invalid", "time_field_out_of_range")),
        ("de", "m", "12:60:00", issue("invalid", "time_field_out_of_range")),
        ("ar", "s", f"١:٠٥{NNBSP}م", time(13, 5)),
    ],
)
def test_time_text(catalog, locale, profile, text, expected):
    assert json.loads(catalog.parse_time_json(locale, profile, text)) == expected


def test_time_result_text(catalog):
    assert catalog.parse_time_json("en", "s", "1:05 PM") == \
        '{"state":"valid","value":{"hour":13,"minute":5,"second":0,"nanosecond":0},"error":null}'


@pytest.mark.parametrize(
    "locale, profile, segments, expected",
    [
        ("en", "seg_m", ("1", "05", "09", "PM"), time(13, 5, 9)),
        ("en", "seg_m", ("1", "05", None, "PM"), issue("incomplete", "missing_second")),
        ("en", "seg_m", ("1", "05", "", "PM"), issue("incomplete", "missing_date_field")),
        ("en", "seg_m", ("1", "05", "09", None), issue("incomplete", "missing_day_period")),
        ("en", "seg_m", ("1", "05", "09", ""), issue("incomplete", "missing_day_period")),
        ("en", "seg_m", ("1", "05", "09", "PM x"), issue("invalid", "trailing_day_period_input")),
        ("en", "seg_m", ("1", "05", "09", "\u2066PM"), issue("invalid", "bidi_control")),
        ("en", "seg_m", ("1", "05", "09", "\u200ePM"), time(13, 5, 9)),
        ("en", "seg_m", ("1", "05", "09", "pm"), issue("invalid", "unknown_day_period")),
        ("en", "seg_m", ("13", "05", "09", "PM"), issue("invalid", "hour_out_of_range")),
        ("en", "seg_m", ("1x", "05", "09", "PM"), issue("invalid", "foreign_or_invalid_digit")),
        ("en", "seg_s", ("1", "05", "5", "PM"), issue("invalid", "unexpected_second")),
        ("en", "seg_s", ("1", "05", "", "PM"), time(13, 5)),
        ("en", "seg_s", ("1", "05", None, "PM"), time(13, 5)),
        ("de", "seg_s", ("13", "05", None, "PM"), issue("invalid", "unexpected_day_period")),
        ("de", "seg_s", ("13", "05", None, ""), time(13, 5)),
        ("de", "seg_s", ("13", "05", None, None), time(13, 5)),
        ("de", "seg_s", ("24", "05", None, None), issue("invalid", "time_field_out_of_range")),
    ],
)
def test_time_segments(catalog, locale, profile, segments, expected):
    assert json.loads(catalog.parse_time_segments_json(locale, profile, *segments)) == expected


@pytest.mark.parametrize(
    "profile, text, expected",
    [
        # English short "M/d/yy, h:mm a".
        ("s", "11/23/87", issue("incomplete", "unfinished_date_separator")),
        ("s", "11/23/87, ", issue("incomplete", "missing_date_field")),
        ("s", f"11/23/87, 1:00{NNBSP}PM", moment(1987, 11, 23, 13, 0)),
        ("s", "11/23/87, 1:00 PM", moment(1987, 11, 23, 13, 0)),
        ("s", f"11/23/87, 13:00{NNBSP}PM", issue("invalid", "hour_out_of_range")),
        ("s", f"2/30/24, 1:00{NNBSP}PM", issue("invalid", "invalid_date")),
        ("s", f"11/23/87, 1:75{NNBSP}PM", issue("invalid", "time_field_out_of_range")),
        ("s", f"2/30/24, 1:75{NNBSP}PM", issue("invalid", "invalid_date")),
        ("s", f"11/23/87, 1:00{NNBSP}pm", issue("invalid", "unknown_day_period")),
        ("s_no_start", f"11/23/87, 1:00{NNBSP}PM", issue("incomplete", "year_requires_four_digits")),
        ("s_no_start", f"11/23/1987, 1:00{NNBSP}PM", moment(1987, 11, 23, 13, 0)),
        ("m", f"Nov 23, 1987, 1:47:59{NNBSP}PM", moment(1987, 11, 23, 13, 47, 59)),
        ("m", f"Nop 23, 1987, 1:47:59{NNBSP}PM", issue("invalid", "unknown_month_name")),
    ],
)
def test_datetime_text(catalog, profile, text, expected):
    assert json.loads(catalog.parse_datetime_json("en", profile, text)) == expected


def test_datetime_result_text(catalog):
    assert catalog.parse_datetime_json("en", "s", "11/23/87, 1:00 PM") == (
        '{"state":"valid","value":{"year":1987,"month":11,"day":23,"hour":13,"minute":0,"second":0,'
        '"nanosecond":0},"error":null}')


def test_datetime_reads_its_calendar(catalog):
    text = catalog.format_datetime("th-u-ca-buddhist", "m", 1987, 11, 23, 13, 47, 59, 0, "", 0, 0)
    assert json.loads(catalog.parse_datetime_json("th-u-ca-buddhist", "m", text)) == \
        moment(1987, 11, 23, 13, 47, 59)


@pytest.mark.parametrize(
    "segments, expected",
    [
        (("1987", "11", "23", "1", "00", None, "PM"), moment(1987, 11, 23, 13, 0)),
        (("87", "11", "23", "1", "00", None, "PM"), moment(1987, 11, 23, 13, 0)),
        (("1987", "11", "", "1", "00", None, "PM"), issue("incomplete", "missing_date_field")),
        (("1987", "1x", "23", "1x", "00", None, "PM"), issue("invalid", "foreign_or_invalid_digit")),
        (("1987", "11", "23", "1", "00", "5", "PM"), issue("invalid", "unexpected_second")),
        (("1987", "11", "23", "1", "00", None, None), issue("incomplete", "missing_day_period")),
        (("1987", "2", "30", "1", "75", None, "PM"), issue("invalid", "invalid_date")),
        (("1987", "11", "23", "1", "75", None, "PM"), issue("invalid", "time_field_out_of_range")),
        # The date's issue wins even when the time's is found first.
        (("1987", "11", "", "", "00", None, "PM"), issue("incomplete", "missing_date_field")),
    ],
)
def test_datetime_segments(catalog, segments, expected):
    assert json.loads(catalog.parse_datetime_segments_json("en", "seg_s", *segments)) == expected


def test_datetime_segments_with_seconds_and_month_names(catalog):
    assert json.loads(catalog.parse_datetime_segments_json("en", "seg_m", "1987", "Nov", "23", "1", "2", "3", "AM")) \
        == moment(1987, 11, 23, 1, 2, 3)
    assert json.loads(catalog.parse_datetime_segments_json("en", "seg_m", "1987", "Nov", "23", "1", "2", None, "AM")) \
        == issue("incomplete", "missing_second")


@pytest.mark.parametrize(
    "formats, call, code, message",
    [
        ({"time": {"t": {"length": "short", "input": {"mode": "segments"}}}},
         lambda c: c.parse_time_json("en", "t", "1:00 PM"), "I18N_TEMPORAL_INPUT_MODE",
         'time format profile "t" does not declare strict_text input'),
        ({"time": {"t": {"length": "short", "input": {"mode": "strict_text"}}}},
         lambda c: c.parse_time_segments_json("en", "t", "1", "0", None, "PM"), "I18N_TEMPORAL_INPUT_MODE",
         'time format profile "t" does not declare segments input'),
        ({"time": {"t": {"length": "short"}}},
         lambda c: c.parse_time_json("en", "t", "1:00 PM"), "I18N_TIME_INPUT_MODE",
         'time format profile "t" does not declare an input mode'),
        ({"time": {"t": {"length": "short"}}},
         lambda c: c.parse_time_json("en", "u", "1:00 PM"), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown time format profile "u"'),
        ({"time": {"t": {"length": "short", "input": {"mode": "strict_text"}}}},
         lambda c: c.parse_time_json("en_US", "t", "1:00 PM"), "I18N_FORMAT_LOCALE",
         'invalid format locale "en_US": The given language subtag is invalid'),
        ({"datetime": {"dt": {"length": "short", "time_zone_name": "none", "input": {"mode": "segments"}}}},
         lambda c: c.parse_datetime_json("en", "dt", ""), "I18N_TEMPORAL_INPUT_MODE",
         'datetime format profile "dt" does not declare strict_text input'),
        ({"datetime": {"dt": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}}}},
         lambda c: c.parse_datetime_segments_json("en", "dt", "1", "1", "1", "1", "1", None, None),
         "I18N_TEMPORAL_INPUT_MODE", 'datetime format profile "dt" does not declare segments input'),
        ({"datetime": {"dt": {"length": "short", "time_zone_name": "none"}}},
         lambda c: c.parse_datetime_json("en", "dt", ""), "I18N_DATETIME_INPUT_MODE",
         'datetime format profile "dt" does not declare an input mode'),
        ({"datetime": {"dt": {"length": "short", "time_zone_name": "none", "input": {"mode": "strict_text"}}}},
         lambda c: c.parse_datetime_json("he-u-ca-hebrew", "dt", ""), "I18N_DATE_INPUT_CALENDAR",
         'date profile "dt" needs explicit era or leap-month fields for calendar Hebrew'),
        ({"datetime": {"dt": {"length": "short", "time_zone_name": "none", "input": {"mode": "segments"}}}},
         lambda c: c.parse_datetime_segments_json("ja-u-ca-japanese", "dt", "1", "1", "1", "1", "1", None, None),
         "I18N_DATE_INPUT_CALENDAR", 'date profile "dt" needs explicit era or leap-month fields for calendar Japanese'),
    ],
)
def test_configuration_errors(hooks, formats, call, code, message):
    assert raised(lambda: call(make_catalog(hooks, formats))) == (code, message)


def test_argument_types(catalog):
    with pytest.raises(TypeError):
        catalog.parse_time_segments_json("en", "seg_s", "1", "2", 3, None)
    with pytest.raises(TypeError):
        catalog.parse_datetime_segments_json("en", "seg_s", "1", "2", "3", "4", "5", None, b"PM")


def check_result(text):
    return check_parse_result(text, ("valid", "incomplete", "invalid"))


def test_no_input_crashes(catalog):
    assert json.loads(catalog.parse_time_json("en", "s", "1" * 1_000_000))["error"] == "date_field_too_long"
    assert json.loads(catalog.parse_time_json("en", "s", "1:05" + NNBSP * 1_000_000))["error"] == \
        "unknown_day_period"
    assert json.loads(catalog.parse_datetime_json("en", "s", "\u200e" * 1_000_000))["error"] == "missing_date_field"
    assert json.loads(catalog.parse_time_segments_json("en", "seg_m", "1", "2", "3", "P" * 1_000_000))["error"] == \
        "unknown_day_period"
    alphabet = ["1", ":", "P", "M", NNBSP, " ", "\u2066"]
    states = set()
    for n in range(4):
        for chars in itertools.product(alphabet, repeat=n):
            text = "".join(chars)
            states.add(check_result(catalog.parse_time_json("en", "s", text))["state"])
            check_result(catalog.parse_datetime_json("en", "s", text))
            check_result(catalog.parse_time_segments_json("en", "seg_m", text, text, text, text))
            check_result(catalog.parse_datetime_segments_json("en", "seg_s", text, text, text, text, text, text, text))
    assert states == {"incomplete", "invalid"}
