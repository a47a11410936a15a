"""format_date, format_time and format_datetime per call against Babel.

Random dates and times over 20 locales, best of a few rounds, same run:
CompiledCatalog methods with profiles of medium length against Babel's
`format_date`, `format_time` and `format_datetime` (format "medium"). Until
CatalogCompiler.compile makes catalogs, the catalog comes from the test
hooks built beside the C++ tests (build/dev/tests/cpp/tolvo_core_py).

    PYTHONPATH=build/dev/stage python3 bench/i18n_dates.py

Babel is the benchmark's peer only.
"""

import datetime
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOCALES = ["en", "de", "fr", "es", "it", "pt", "nl", "sv", "pl", "ru", "ja", "zh", "ko", "ar", "he", "hi", "th", "tr",
           "cs", "fi"]


def main():
    sys.path.insert(0, os.environ.get("TOLVO_TEST_HOOKS_DIR", os.path.join(ROOT, "build/dev/tests/cpp/tolvo_core_py")))
    try:
        import _tolvo_test_hooks
        import babel.dates
        from tolvo_core import i18n
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); build with scripts/dev-test and set PYTHONPATH=build/dev/stage")
    catalog = _tolvo_test_hooks.compiled_catalog(i18n.CompiledCatalog)
    rng = random.Random(7)
    values = [(LOCALES[i % len(LOCALES)], datetime.datetime(rng.randint(1900, 2100), rng.randint(1, 12),
                                                             rng.randint(1, 28), rng.randint(0, 23),
                                                             rng.randint(0, 59), rng.randint(0, 59)))
              for i in range(2000)]
    cases = [
        ("format_date",
         lambda v: catalog.format_date(v[0], "medium", v[1].year, v[1].month, v[1].day),
         lambda v: babel.dates.format_date(v[1].date(), "medium", locale=v[0])),
        ("format_time",
         lambda v: catalog.format_time(v[0], "medium", v[1].hour, v[1].minute, v[1].second, 0),
         lambda v: babel.dates.format_time(v[1].time(), "medium", locale=v[0])),
        ("format_datetime",
         lambda v: catalog.format_datetime(v[0], "medium", v[1].year, v[1].month, v[1].day, v[1].hour,
                                           v[1].minute, v[1].second, 0, "", 0, 0),
         lambda v: babel.dates.format_datetime(v[1], "medium", locale=v[0])),
    ]
    for name, ours, peer in cases:
        ours_s = best_seconds(ours, values, rounds=3) / len(values)
        peer_s = best_seconds(peer, values, rounds=3) / len(values)
        print(f"{name:16} ours {ours_s * 1e6:7.2f} µs   Babel {peer_s * 1e6:7.2f} µs   ratio {peer_s / ours_s:5.1f}x")


if __name__ == "__main__":
    main()
