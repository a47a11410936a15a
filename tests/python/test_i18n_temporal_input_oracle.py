"""Round trips over ICU's locales: what format_date writes, parse_date_json
reads back as the same ISO date, or refuses in a way the grader documents.

The same for times (format_time, parse_time_json) and date-times
(format_datetime without a zone, parse_datetime_json).

PyICU (the same ICU the module links) names the locales and gives the year a
date has in each calendar. CI checks every TOLVO_ORACLE_STEP-th locale
(default 40) and a sample of the times of day; TOLVO_ORACLE_STEP=1 checks
them all."""

import collections
import datetime
import json
import os
import random

import pytest

from tolvo_core import i18n

icu = pytest.importorskip("icu")

STEP = int(os.environ.get("TOLVO_ORACLE_STEP", "40"))
LENGTHS = ("short", "medium", "long")
CALENDARS = ("", "buddhist", "persian", "coptic", "ethiopic", "indian", "islamic-civil", "islamic-tbla",
             "islamic-umalqura")
# Every day of 2024 (every 5th when only a sample of the locales is checked)
# and the first and last days of three far years.
DATES = [datetime.date(2024, 1, 1) + datetime.timedelta(days=n) for n in range(0, 366, 1 if STEP == 1 else 5)] + [
    datetime.date(year, month, day) for year in (1000, 1582, 9999) for month, day in ((1, 1), (12, 31))]
EPOCH = datetime.date(1970, 1, 1)

# Refusals a locale's pattern may earn, by code and the end of the message.
DOCUMENTED_REFUSALS = ("has no visible separator between fields", "needs the unsupported field")


def dzongkha_december(locale, length, month, result):
    """Dzongkha writes its abbreviated months in Tibetan digits but December
    as "12": the sample's "༡༡" makes the month numeric, so December's ASCII
    digits are foreign."""
    return locale.startswith("dz") and length == "medium" and month == 12 and \
        result["error"] == "foreign_or_invalid_digit"


def icu_locales():
    return sorted({icu.Locale(name).toLanguageTag() for name in icu.Locale.getAvailableLocales()})


class CalendarYears:
    """The year a date is written with in the calendar of a locale."""

    def __init__(self):
        self.calendars = {}

    def __call__(self, locale, date):
        calendar = self.calendars.get(locale)
        if calendar is None:
            calendar = icu.Calendar.createInstance(icu.TimeZone.getGMT(), icu.Locale.forLanguageTag(locale))
            if isinstance(calendar, icu.GregorianCalendar):
                calendar.setGregorianChange(-1.0e15)
            self.calendars[locale] = calendar
        calendar.setTime((date - EPOCH).days * 86400.0)
        return calendar.get(icu.UCalendarDateFields.YEAR)


class Catalogs:
    """Catalogs whose date profiles (named after their length) read two-digit
    years from a given start."""

    def __init__(self, hooks, kind):
        self.hooks = hooks
        self.kind = kind
        self.by_start = {}

    def __call__(self, start):
        catalog = self.by_start.get(start)
        if catalog is None:
            profiles = {length: {"length": length, "input": {"mode": "strict_text", "two_digit_year_start": start}}
                        for length in LENGTHS}
            if self.kind == "datetime":
                for profile in profiles.values():
                    profile["time_zone_name"] = "none"
            catalog = self.hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps({self.kind: profiles}))
            self.by_start[start] = catalog
        return catalog


def test_dates_round_trip(hooks):
    catalogs = Catalogs(hooks, "date")
    calendar_year = CalendarYears()
    refusals = collections.Counter()
    failures = []
    checked = 0
    for base in icu_locales()[::STEP]:
        for calendar in CALENDARS:
            if calendar and "-u-" in base:
                continue
            locale = base + ("-u-ca-" + calendar if calendar else "")
            for length in LENGTHS:
                for date in DATES:
                    year = calendar_year(locale, date)
                    # A two-digit year is typed in the locale's calendar.
                    catalog = catalogs(max(1, min(9900, year - 50)))
                    text = catalog.format_date(locale, length, date.year, date.month, date.day)
                    try:
                        result = json.loads(catalog.parse_date_json(locale, length, text))
                    except i18n.I18nCompileError as error:
                        assert error.code == "I18N_TEMPORAL_INPUT_UNSUPPORTED", (locale, length, str(error))
                        assert any(refusal in str(error) for refusal in DOCUMENTED_REFUSALS), \
                            (locale, length, str(error))
                        refusals[(locale, str(error).split(" ", 3)[3])] += 1
                        break
                    checked += 1
                    if result["value"] == {"year": date.year, "month": date.month, "day": date.day}:
                        continue
                    # Years written with fewer than four digits and years
                    # beyond 9999 of a calendar are refused by design.
                    if result["error"] == "year_requires_four_digits" and year < 1000:
                        continue
                    # A year beyond 9999 cannot be typed: in full it leaves
                    # the range, in two digits the start (at most 9900)
                    # puts it in another century.
                    if year > 9999:
                        continue
                    if dzongkha_december(locale, length, date.month, result):
                        continue
                    failures.append((locale, length, date.isoformat(), text, result))
    for (locale, refusal), count in sorted(refusals.items()):
        print(f"refused {locale}: {refusal} ({count} lengths)")
    print(f"{checked} round trips")
    assert not failures, failures[:20]
    assert checked > 10_000


def time_profiles(hooks):
    profiles = {length: {"length": length, "input": {"mode": "strict_text"}} for length in LENGTHS}
    return hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps({"time": profiles}))


# Outcomes the graders document for times, by code: a day-period word other
# than the morning and afternoon samples' (flexible day periods), and the
# hour 0 of a 0-11 hour cycle, which a day period requires to be 1 to 12.
TIME_OUTCOMES = {"unknown_day_period": "day period other than the samples'",
                 "hour_out_of_range": "0-11 hour cycle"}


def documented_time_outcome(result, hour):
    if result["error"] == "unknown_day_period":
        return TIME_OUTCOMES["unknown_day_period"]
    if result["error"] == "hour_out_of_range" and hour % 12 == 0:
        return TIME_OUTCOMES["hour_out_of_range"]
    return None


def times_for(length):
    """Every minute of a day at the short length, every 7th second at the
    others; a sample of them (every 7th minute, every 97th second) when only
    a sample of the locales is checked."""
    if length == "short":
        return [(minute // 60, minute % 60, 0) for minute in range(0, 24 * 60, 1 if STEP == 1 else 7)]
    return [(second // 3600, second // 60 % 60, second % 60)
            for second in range(0, 24 * 3600, 7 if STEP == 1 else 97)]


def test_times_round_trip(hooks):
    catalog = time_profiles(hooks)
    outcomes = collections.Counter()
    failures = []
    checked = 0
    for locale in icu_locales()[::STEP]:
        for length in LENGTHS:
            for hour, minute, second in times_for(length):
                text = catalog.format_time(locale, length, hour, minute, second, 0)
                try:
                    result = json.loads(catalog.parse_time_json(locale, length, text))
                except i18n.I18nCompileError as error:
                    assert any(refusal in str(error) for refusal in DOCUMENTED_REFUSALS), (locale, length, str(error))
                    outcomes[(locale, length, str(error))] += 1
                    break
                checked += 1
                expected_second = second if length != "short" else 0
                if result["value"] == {"hour": hour, "minute": minute, "second": expected_second, "nanosecond": 0}:
                    continue
                outcome = documented_time_outcome(result, hour)
                if outcome is None:
                    failures.append((locale, length, text, result))
                else:
                    outcomes[(locale, length, outcome)] += 1
    for (locale, length, outcome), count in sorted(outcomes.items()):
        print(f"{locale} {length}: {outcome} ({count})")
    print(f"{checked} time round trips")
    assert not failures, failures[:20]


def test_datetimes_round_trip(hooks):
    catalogs = Catalogs(hooks, "datetime")
    calendar_year = CalendarYears()
    rng = random.Random(23)
    moments = [datetime.datetime(1950, 1, 1) + datetime.timedelta(seconds=rng.randrange(100 * 365 * 86400))
               for _ in range(500)]
    outcomes = collections.Counter()
    failures = []
    checked = 0
    for locale in icu_locales()[::STEP]:
        for length in LENGTHS:
            for m in moments:
                # Two-digit years from 1950 in the Gregorian calendar, from
                # the same moment's year in the locale's own calendar.
                year = calendar_year(locale, m.date())
                catalog = catalogs(max(1, min(9900, year - (m.year - 1950))))
                text = catalog.format_datetime(locale, length, m.year, m.month, m.day, m.hour, m.minute, m.second, 0,
                                               "", 0, 0)
                try:
                    result = json.loads(catalog.parse_datetime_json(locale, length, text))
                except i18n.I18nCompileError as error:
                    assert error.code in ("I18N_TEMPORAL_INPUT_UNSUPPORTED", "I18N_DATE_INPUT_CALENDAR"), \
                        (locale, length, str(error))
                    outcomes[(locale, length, str(error))] += 1
                    break
                checked += 1
                expected = {"year": m.year, "month": m.month, "day": m.day, "hour": m.hour, "minute": m.minute,
                            "second": m.second if length != "short" else 0, "nanosecond": 0}
                if result["value"] == expected:
                    continue
                outcome = documented_time_outcome(result, m.hour)
                if dzongkha_december(locale, length, m.month, result):
                    outcome = "December in ASCII digits"
                if outcome is None:
                    failures.append((locale, length, text, result))
                else:
                    outcomes[(locale, length, outcome)] += 1
    for (locale, length, outcome), count in sorted(outcomes.items()):
        print(f"{locale} {length}: {outcome} ({count})")
    print(f"{checked} date-time round trips")
    assert not failures, failures[:20]
