"""Typed date, time and date-time grading per call against Babel's
parsers, in the same run.

2,000 typed texts over 20 locales: each is what the locale writes for a
random moment at the short length (the catalog's own format_date,
format_time and format_datetime), graded with "strict_text" profiles:
`parse_date_json` against Babel's `parse_date(text, locale, format="short")`,
`parse_time_json` against `parse_time(text, locale, format="short")`, and
`parse_datetime_json` on the joined text against Babel's `parse_date` of the
date text plus `parse_time` of the time text (Babel has no date-time
parser). Texts Babel cannot read are left out for both, so both sides time
the same successful calls. Best of a few
rounds; microseconds per call and Babel's time over ours. The catalog comes
from the test hooks built beside the C++ tests
(build/dev/tests/cpp/tolvo_core_py) until CatalogCompiler.compile makes
catalogs.

    PYTHONPATH=build/dev/stage python3 bench/i18n_parse_dates.py

Babel is the benchmark's peer only.
"""

import datetime
import json
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds, peer_readable  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOCALES = ["en", "de", "fr", "es", "it", "pt", "nl", "sv", "pl", "ru", "ja", "zh", "ko", "ar", "he", "hi", "th", "tr",
           "cs", "fi"]
FORMATS = {
    "date": {"short": {"length": "short", "input": {"mode": "strict_text", "two_digit_year_start": 1950}}},
    "time": {"short": {"length": "short", "input": {"mode": "strict_text"}}},
    "datetime": {"short": {"length": "short", "time_zone_name": "none",
                           "input": {"mode": "strict_text", "two_digit_year_start": 1950}}},
}


def main():
    sys.path.insert(0, os.environ.get("TOLVO_TEST_HOOKS_DIR", os.path.join(ROOT, "build/dev/tests/cpp/tolvo_core_py")))
    try:
        import _tolvo_test_hooks
        import babel
        import babel.dates
        from tolvo_core import i18n
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); build with scripts/dev-test and set PYTHONPATH=build/dev/stage")
    catalog = _tolvo_test_hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps(FORMATS))
    rng = random.Random(11)
    moments = [(LOCALES[i % len(LOCALES)],
                datetime.datetime(rng.randint(1950, 2049), rng.randint(1, 12), rng.randint(1, 28),
                                  rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)))
               for i in range(2000)]
    dates = [(locale, catalog.format_date(locale, "short", m.year, m.month, m.day)) for locale, m in moments]
    times = [(locale, catalog.format_time(locale, "short", m.hour, m.minute, 0, 0)) for locale, m in moments]
    datetimes = [(locale, catalog.format_datetime(locale, "short", m.year, m.month, m.day, m.hour, m.minute, 0, 0,
                                                  "", 0, 0), date, time)
                 for (locale, m), (_, date), (_, time) in zip(moments, dates, times)]

    def babel_locale(locale):
        return locale.replace("-", "_")

    cases = [
        ("parse_date_json", dates,
         lambda v: catalog.parse_date_json(v[0], "short", v[1]),
         lambda v: babel.dates.parse_date(v[1], locale=babel_locale(v[0]), format="short")),
        ("parse_time_json", times,
         lambda v: catalog.parse_time_json(v[0], "short", v[1]),
         lambda v: babel.dates.parse_time(v[1], locale=babel_locale(v[0]), format="short")),
        ("parse_datetime_json", datetimes,
         lambda v: catalog.parse_datetime_json(v[0], "short", v[1]),
         lambda v: (babel.dates.parse_date(v[2], locale=babel_locale(v[0]), format="short"),
                    babel.dates.parse_time(v[3], locale=babel_locale(v[0]), format="short"))),
    ]
    print(f"peer Babel {babel.__version__}")
    for name, items, ours, peer in cases:
        items = peer_readable(peer, items)
        valid = sum(json.loads(ours(item))["state"] == "valid" for item in items)
        ours_s = best_seconds(ours, items, rounds=5) / len(items)
        peer_s = best_seconds(peer, items, rounds=5) / len(items)
        print(f"{name:20} {len(items):5} texts ({valid} valid)   ours {ours_s * 1e6:6.2f} µs   "
              f"Babel {peer_s * 1e6:6.2f} µs   ratio {peer_s / ours_s:5.1f}x")


if __name__ == "__main__":
    main()
