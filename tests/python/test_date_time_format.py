"""format_date, format_time and format_datetime on a catalog whose profiles are
named after their length (test hooks; "short-zone" and "long-zone" name the
time zone)."""

import datetime
import os
import random

import pytest

from tolvo_core import i18n

NNBSP = "\u202f"


@pytest.fixture
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog)


def test_english_outputs(catalog):
    d = (1987, 11, 23)
    t = (13, 47, 59, 0)
    assert [catalog.format_date("en", p, *d) for p in ("short", "medium", "long")] == [
        "11/23/87", "Nov 23, 1987", "November 23, 1987"]
    assert [catalog.format_time("en", p, *t) for p in ("short", "medium", "long")] == [
        f"1:47{NNBSP}PM", f"1:47:59{NNBSP}PM", f"1:47:59{NNBSP}PM"]
    assert catalog.format_datetime("en", "short", *d, *t, "", 0, 0) == f"11/23/87, 1:47{NNBSP}PM"
    assert catalog.format_datetime("en", "long", *d, *t, "", 0, 0) == f"November 23, 1987 at 1:47:59{NNBSP}PM"
    assert catalog.format_time("en-u-hc-h23", "short", *t) == "13:47"
    assert catalog.format_date("th-u-ca-buddhist", "short", *d) == "23/11/30"
    assert catalog.format_date("th-u-ca-buddhist", "medium", *d) == "23 พ.ย. 2530"
    # Before 1582 the dates stay Gregorian.
    assert catalog.format_date("en", "medium", 1000, 1, 1) == "Jan 1, 1000"
    assert catalog.format_date("en", "medium", 1582, 10, 10) == "Oct 10, 1582"
    assert catalog.format_date("en-u-ca-japanext", "long", 2019, 5, 1) == catalog.format_date(
        "en-u-ca-japanese", "long", 2019, 5, 1)


def test_zones_follow_the_instant_and_fall_back_to_gmt(catalog):
    fields = (2024, 7, 4, 12, 0, 0, 0)
    assert catalog.format_datetime("en", "short-zone", *fields, "America/New_York", -14400, 1720108800) == \
        f"7/4/24, 12:00{NNBSP}PM EDT"
    assert catalog.format_datetime("en", "short-zone", *fields, "America/New_York", -14400, 1705000000) == \
        f"7/4/24, 12:00{NNBSP}PM EST"
    assert catalog.format_datetime("en", "long-zone", *fields, "America/New_York", -14400, 1720108800) == \
        f"July 4, 2024 at 12:00:00{NNBSP}PM Eastern Daylight Time"
    assert catalog.format_datetime("en", "short-zone", *fields, "Europe/Berlin", 7200, 1720108800) == \
        f"7/4/24, 12:00{NNBSP}PM GMT+2"
    for offset, instant in ((64800, -2**63), (-64800, 2**63 - 1)):
        catalog.format_datetime("en", "short-zone", *fields, "Europe/Berlin", offset, instant)
    assert catalog.format_datetime("en", "short", *fields, "", 999999, 0) == f"7/4/24, 12:00{NNBSP}PM"


@pytest.mark.parametrize(
    "call, code, message",
    [
        (lambda c: c.format_date("en", "short", 2024, 13, 1), "I18N_DATE_VALUE",
         "The month = 13 argument is out of range 1..=12"),
        (lambda c: c.format_date("en", "short", 2024, 2, 30), "I18N_DATE_VALUE",
         "The day = 30 argument is out of range 1..=29"),
        (lambda c: c.format_date("en", "short", 2023, 4, 31), "I18N_DATE_VALUE",
         "The day = 31 argument is out of range 1..=30"),
        (lambda c: c.format_date("en", "short", 10000, 1, 1), "I18N_DATE_VALUE",
         "The year = 10000 argument is out of range -9999..=9999"),
        (lambda c: c.format_date("en", "short", -10000, 1, 1), "I18N_DATE_VALUE",
         "The year = -10000 argument is out of range -9999..=9999"),
        (lambda c: c.format_date("en", "short", 2024, 0, 40), "I18N_DATE_VALUE",
         "The month = 0 argument is out of range 1..=12"),
        (lambda c: c.format_time("en", "short", 1, 2, 61, 0), "I18N_TIME_VALUE",
         "The Second = 61 argument is out of range 0..=60"),
        (lambda c: c.format_time("en", "short", 24, 2, 3, 0), "I18N_TIME_VALUE",
         "The Hour = 24 argument is out of range 0..=23"),
        (lambda c: c.format_time("en", "short", 1, 2, 3, 1_000_000_000), "I18N_TIME_VALUE",
         "The Nanosecond = 1000000000 argument is out of range 0..=999999999"),
        (lambda c: c.format_datetime("en", "short", 2024, 2, 30, 0, 0, 0, 0, "", 0, 0), "I18N_DATETIME_VALUE",
         "The day = 30 argument is out of range 1..=29"),
        (lambda c: c.format_datetime("en", "short", 2024, 1, 1, 0, 60, 0, 0, "", 0, 0), "I18N_DATETIME_VALUE",
         "The Minute = 60 argument is out of range 0..=59"),
        (lambda c: c.format_date("en_US", "nope", 2024, 13, 1), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown date format profile "nope"'),
        (lambda c: c.format_date("en_US", "short", 2024, 13, 1), "I18N_FORMAT_LOCALE",
         'invalid format locale "en_US": The given language subtag is invalid'),
        (lambda c: c.format_time("en", "Short", 1, 1, 1, 0), "I18N_FORMAT_PROFILE_UNKNOWN",
         'unknown time format profile "Short"'),
        (lambda c: c.format_datetime("en", "short-zone", 2024, 1, 1, 0, 0, 0, 0, "Nowhere/Zone", 99999, 0),
         "I18N_TIME_ZONE_DATA", 'the time-zone data does not recognise the IANA time-zone identifier "Nowhere/Zone"'),
        (lambda c: c.format_datetime("en", "short-zone", 2024, 1, 1, 0, 0, 0, 0, "Etc/Unknown", 0, 0),
         "I18N_TIME_ZONE_DATA", 'the time-zone data does not recognise the IANA time-zone identifier "Etc/Unknown"'),
        (lambda c: c.format_datetime("en", "short-zone", 2024, 1, 1, 0, 0, 0, 0, "Europe/Berlin", 64801, 0),
         "I18N_TIME_ZONE_OFFSET", "invalid UTC offset: The time zone offset was invalid. Must be within ±18:00:00."),
    ],
)
def test_failures(catalog, call, code, message):
    with pytest.raises(i18n.I18nCompileError) as caught:
        call(catalog)
    assert caught.value.code == code
    assert str(caught.value) == message


def test_edges_accepted(catalog):
    for year in (2024, 2000, 1600):
        catalog.format_date("en", "short", year, 2, 29)
    for year in (2023, 1900, 2100):
        with pytest.raises(i18n.I18nCompileError):
            catalog.format_date("en", "short", year, 2, 29)
    catalog.format_date("en", "short", -9999, 1, 1)
    catalog.format_date("en", "short", 9999, 12, 31)
    catalog.format_time("en", "long", 23, 59, 60, 999_999_999)
    catalog.format_datetime("en", "short", 2024, 1, 1, 23, 59, 60, 999_999_999, "", 0, 0)


def test_conversion_errors_come_first(catalog):
    with pytest.raises(OverflowError):
        catalog.format_date("en", "nope", 2024, 256, 1)
    with pytest.raises(OverflowError):
        catalog.format_time("en", "nope", 1, 1, 1, -1)
    with pytest.raises(TypeError, match="^argument 'month': "):
        catalog.format_date("en", "nope", 2024, "1", 1)


def test_dates_agree_with_babel(catalog):
    babel_dates = pytest.importorskip("babel.dates", reason="Babel is installed by scripts/setup --test")
    import datetime
    import random

    rng = random.Random(66)
    dates = [datetime.date(rng.randint(1, 9999), rng.randint(1, 12), rng.randint(1, 28)) for _ in range(300)]
    dates += [datetime.date(1, 1, 1), datetime.date(1000, 1, 1), datetime.date(1582, 10, 10),
              datetime.date(1582, 10, 15), datetime.date(9999, 12, 31)]
    for locale in ("en", "de", "fr", "es", "ja"):
        for length in ("medium", "long"):
            for d in dates:
                expected = babel_dates.format_date(d, length, locale=locale)
                assert catalog.format_date(locale, length, d.year, d.month, d.day) == expected, (locale, length, d)


def test_dates_agree_with_icu_over_every_available_locale(catalog):
    icu = pytest.importorskip("icu", reason="PyICU is installed by scripts/setup --test")
    import datetime
    import random

    rng = random.Random(130)
    dates = [datetime.date(1, 1, 1), datetime.date(1000, 6, 15), datetime.date(1582, 10, 4),
             datetime.date(1582, 10, 15), datetime.date(9999, 12, 31)]
    dates += [datetime.date(rng.randint(1, 9999), rng.randint(1, 12), rng.randint(1, 28)) for _ in range(45)]
    epoch = datetime.date(1970, 1, 1)
    styles = {"short": icu.DateFormat.kShort, "medium": icu.DateFormat.kMedium, "long": icu.DateFormat.kLong}
    gmt = icu.TimeZone.getGMT()
    compared = 0
    for name in icu.Locale.getAvailableLocales():
        locale = icu.Locale(name)
        tag = locale.toLanguageTag()
        for length, style in styles.items():
            reference = icu.DateFormat.createDateInstance(style, locale)
            calendar = icu.Calendar.createInstance(gmt, locale)
            gregorian = isinstance(calendar, icu.GregorianCalendar)
            if gregorian:
                calendar.setGregorianChange(-1.8e14)  # the earliest date (seconds): never Julian
                reference.setCalendar(calendar)
            reference.setTimeZone(gmt)
            for d in dates:
                if not gregorian and d.year < 1583:
                    continue  # the reference cannot move another calendar's Julian switch
                at = float((d - epoch).days) * 86_400  # PyICU takes seconds
                expected = reference.format(at)
                assert catalog.format_date(tag, length, d.year, d.month, d.day) == expected, (tag, length, d)
                compared += 1
    assert compared > 100_000


@pytest.mark.parametrize("calendar", ["buddhist", "persian", "coptic", "ethiopic", "indian", "islamic-civil",
                                      "islamic-umalqura", "hebrew", "chinese"])
def test_calendar_keywords_write_the_same_instant_as_icu(catalog, calendar):
    icu = pytest.importorskip("icu", reason="PyICU is installed by scripts/setup --test")
    import datetime
    import random

    rng = random.Random(calendar)
    # From 1583 on: the reference cannot move a Gregorian-based calendar's Julian switch.
    dates = [datetime.date(rng.randint(1583, 9999), rng.randint(1, 12), rng.randint(1, 28)) for _ in range(40)]
    epoch = datetime.date(1970, 1, 1)
    styles = {"short": icu.DateFormat.kShort, "medium": icu.DateFormat.kMedium, "long": icu.DateFormat.kLong}
    for language in ("en", "th", "fa", "ar", "he", "zh", "am"):
        tag = f"{language}-u-ca-{calendar}"
        locale = icu.Locale.forLanguageTag(tag)
        for length, style in styles.items():
            reference = icu.DateFormat.createDateInstance(style, locale)
            reference.setTimeZone(icu.TimeZone.getGMT())
            for d in dates:
                expected = reference.format(float((d - epoch).days) * 86_400)
                assert catalog.format_date(tag, length, d.year, d.month, d.day) == expected, (tag, length, d)


def _unquote(pattern):
    """The literal text of a date-time glue pattern: quoted runs unquoted, '' as '."""
    out, quoted, i = [], False, 0
    while i < len(pattern):
        c = pattern[i]
        if c == "'":
            if i + 1 < len(pattern) and pattern[i + 1] == "'":
                out.append("'")
                i += 1
            else:
                quoted = not quoted
        else:
            out.append(c)
        i += 1
    return "".join(out)


def _icu_datetime_texts(icu, locale):
    """For each length, a function of a datetime giving PyICU's time text
    ("jm"/"jms") and the date-time text made of the locale's own date text
    and that time text joined by the locale's date-time pattern, in GMT."""
    epoch = datetime.datetime(1970, 1, 1)
    gmt = icu.TimeZone.getGMT()
    generator = icu.DateTimePatternGenerator.createInstance(locale)
    styles = {"short": (icu.DateFormat.kShort, icu.UDateFormatStyle.SHORT, "jm"),
              "medium": (icu.DateFormat.kMedium, icu.UDateFormatStyle.MEDIUM, "jms"),
              "long": (icu.DateFormat.kLong, icu.UDateFormatStyle.LONG, "jms")}
    texts = {}
    for length, (date_style, glue_style, skeleton) in styles.items():
        dates = icu.DateFormat.createDateInstance(date_style, locale)
        times = icu.SimpleDateFormat(generator.getBestPattern(skeleton), locale)
        glue = _unquote(generator.getDateTimeFormat(glue_style))
        for formatter in (dates, times):
            formatter.setTimeZone(gmt)

        def write(v, dates=dates, times=times, glue=glue):
            at = (v - epoch).total_seconds()  # PyICU takes seconds
            time_text = times.format(at)
            return time_text, glue.replace("{1}", dates.format(at)).replace("{0}", time_text)
        texts[length] = write
    return texts


def _random_datetimes(seed, count):
    """`count` datetimes from 1583 on (the references cannot move a calendar's Julian switch)."""
    rng = random.Random(seed)
    return [datetime.datetime(rng.randint(1583, 9999), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                              rng.randint(0, 59), rng.randint(0, 59)) for _ in range(count)]


def _fields(v):
    return (v.year, v.month, v.day, v.hour, v.minute, v.second, 0)


@pytest.mark.parametrize("calendar", ["gregory", "buddhist", "hebrew", "chinese", "japanese", "persian",
                                      "islamic-umalqura"])
def test_datetimes_write_the_date_and_time_as_icu_writes_each(catalog, calendar):
    # A date-time is the locale's own date text and its "jm"/"jms" time text
    # joined by the locale's date-time pattern, the date keeping the numbering
    # of its calendar (Hebrew years and days, Chinese days).
    icu = pytest.importorskip("icu", reason="PyICU is installed by scripts/setup --test")
    values = _random_datetimes(calendar, 20)
    for language in ("en", "he", "zh", "ja", "ar", "fa", "th"):
        tag = f"{language}-u-ca-{calendar}"
        for length, write in _icu_datetime_texts(icu, icu.Locale.forLanguageTag(tag)).items():
            for v in values:
                assert catalog.format_datetime(tag, length, *_fields(v), "", 0, 0) == write(v)[1], (tag, length, v)
    if calendar == "hebrew":  # the year in Hebrew numerals, as in the date alone
        he = catalog.format_datetime("he-u-ca-hebrew", "long", 2024, 4, 23, 9, 5, 0, 0, "", 0, 0)
        assert "2024" not in he and "5784" not in he and catalog.format_date("he-u-ca-hebrew", "long", 2024, 4, 23) in he


def test_times_and_datetimes_agree_with_icu_over_every_available_locale(catalog):
    # CI takes every TOLVO_ORACLE_STEP-th locale (5); TOLVO_ORACLE_STEP=1
    # takes them all.
    icu = pytest.importorskip("icu", reason="PyICU is installed by scripts/setup --test")
    values = [datetime.datetime(2024, 1, 1, 0, 0, 0), datetime.datetime(1999, 12, 31, 12, 30, 5),
              datetime.datetime(9999, 6, 30, 23, 59, 59)] + _random_datetimes(1230, 7)
    step = int(os.environ.get("TOLVO_ORACLE_STEP", "5"))
    compared = 0
    for name in sorted(icu.Locale.getAvailableLocales())[::step]:
        locale = icu.Locale(name)
        tag = locale.toLanguageTag()
        for length, write in _icu_datetime_texts(icu, locale).items():
            for v in values:
                time_text, datetime_text = write(v)
                assert catalog.format_time(tag, length, v.hour, v.minute, v.second, 0) == time_text, (tag, length, v)
                assert catalog.format_datetime(tag, length, *_fields(v), "", 0, 0) == datetime_text, (tag, length, v)
                compared += 1
    assert compared > 20_000 // step
