"""Per-call time of format_list, format_unit and format_relative_time,
against Babel's format_list, format_unit and format_timedelta.

Runs over 20 locales: lists of 2-5 words, 500 exact decimals in meters and
500 whole numbers of days (a third negative), one call per item, best of
several rounds; prints nanoseconds per call and Babel's time over ours. The
catalog comes from CatalogCompiler.compile, or, while compile does not make
catalogs yet, from the test hooks (TOLVO_TEST_HOOKS_DIR), whose fixed
catalog has the profile "default" of each kind.

    PYTHONPATH=build/dev/stage TOLVO_TEST_HOOKS_DIR=build/dev/tests/cpp/tolvo_core_py \\
        python3 bench/i18n_more.py

Babel is the benchmark's peer only (requirements-test.txt).
"""

import datetime
import os
import random
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from i18n_numbers import LOCALES, ROUNDS, catalog  # noqa: E402
from timing import best_seconds  # noqa: E402

import babel  # noqa: E402
import babel.dates  # noqa: E402
import babel.lists  # noqa: E402
import babel.units  # noqa: E402


def main():
    c = catalog()
    rng = random.Random(68)
    words = "alpha bravo cobalt delta ember fjord garnet harbor indigo juniper".split()
    lists = [[rng.choice(words) for _ in range(rng.randint(2, 5))] for _ in range(500)]
    amounts = [f"{rng.randint(0, 10**6)}.{rng.randint(0, 99):02d}" for _ in range(500)]
    days = [str(rng.randint(-1000, 1000)) for _ in range(500)]
    locales = {locale: babel.Locale.parse(locale, sep="-") for locale in LOCALES}
    runs = {
        "format_list": ([(l, v) for l in LOCALES for v in lists],
                        lambda p: c.format_list(p[0], "default", p[1]),
                        lambda p: babel.lists.format_list(p[1], locale=locales[p[0]])),
        "format_unit": ([(l, v, Decimal(v)) for l in LOCALES for v in amounts],
                        lambda p: c.format_unit(p[0], "default", p[1], "meter"),
                        lambda p: babel.units.format_unit(p[2], "length-meter", locale=locales[p[0]])),
        "format_relative_time": ([(l, v, datetime.timedelta(days=int(v))) for l in LOCALES for v in days],
                                 lambda p: c.format_relative_time(p[0], "default", p[1], "day"),
                                 lambda p: babel.dates.format_timedelta(p[2], granularity="day", threshold=10**9,
                                                                        add_direction=True, locale=locales[p[0]])),
    }
    print(f"20 locales, best of {ROUNDS}; peer Babel {babel.__version__}")
    for name, (items, ours, theirs) in runs.items():
        ours_s = best_seconds(ours, items, ROUNDS)
        theirs_s = best_seconds(theirs, items, ROUNDS)
        print(f"  {name:21} ours {ours_s / len(items) * 1e9:7.0f} ns/call   babel {theirs_s / len(items) * 1e9:7.0f}"
              f" ns/call   babel/ours {theirs_s / ours_s:5.1f}x")


if __name__ == "__main__":
    main()
