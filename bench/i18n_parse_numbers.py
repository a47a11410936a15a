"""Typed number and percent grading per call against Babel, same run.

2,000 random exact decimals (1-12 integer digits, 0-6 fraction digits, a
third negative) in each of 20 locales, typed as the locale writes them (the
catalog's own format_number and format_percent), graded by
`parse_number_json` and `parse_percent_json` ("required" affix) and read by
Babel's `parse_decimal(text, locale, strict=True)` (for percentages, the text
without the locale's percent sign, which Babel cannot read). Texts Babel
refuses are left out for both. Best of a few rounds; nanoseconds per call and
Babel's time over ours. The catalog comes from the test hooks built beside
the C++ tests (build/dev/tests/cpp/tolvo_core_py) until
CatalogCompiler.compile makes catalogs.

    PYTHONPATH=build/dev/stage python3 bench/i18n_parse_numbers.py

Babel is the benchmark's peer only.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds, peer_readable  # noqa: E402
from i18n_numbers import values  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOCALES = ["en", "de", "fr", "es", "it", "ja", "zh", "ru", "pt", "nl", "sv", "pl", "tr", "ko", "hi", "ar", "he",
           "de-CH", "en-IN", "fr-CA"]
FORMATS = {"number": {"n": {"input": {"notation": "decimal"}}}, "percent": {"p": {"input": {"affix": "required"}}}}


def main():
    sys.path.insert(0, os.environ.get("TOLVO_TEST_HOOKS_DIR", os.path.join(ROOT, "build/dev/tests/cpp/tolvo_core_py")))
    try:
        import _tolvo_test_hooks
        import babel
        import babel.numbers
        from tolvo_core import i18n
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); build with scripts/dev-test and set PYTHONPATH=build/dev/stage")
    catalog = _tolvo_test_hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps(FORMATS))
    texts = values(2000)
    locales = {locale: babel.Locale.parse(locale, sep="-") for locale in LOCALES}
    numbers = [(locale, catalog.format_number(locale, "n", text)) for locale in LOCALES for text in texts]
    percents = []
    for locale in LOCALES:
        sign = locales[locale].number_symbols["latn"]["percentSign"]
        for text in texts:
            written = catalog.format_percent(locale, "p", text)
            percents.append((locale, written, written.replace(sign, "").strip("\u200e\u200f\u061c \u00a0")))
    cases = [
        ("parse_number_json", numbers, lambda v: catalog.parse_number_json(v[0], "n", v[1]),
         lambda v: babel.numbers.parse_decimal(v[1], locale=locales[v[0]], strict=True)),
        ("parse_percent_json", percents, lambda v: catalog.parse_percent_json(v[0], "p", v[1]),
         lambda v: babel.numbers.parse_decimal(v[2], locale=locales[v[0]], strict=True)),
    ]
    print(f"peer Babel {babel.__version__}")
    for name, items, ours, peer in cases:
        kept = peer_readable(peer, items)
        valid = sum(json.loads(ours(item))["state"] == "valid" for item in kept)
        ours_s = best_seconds(ours, kept, rounds=5) / len(kept)
        peer_s = best_seconds(peer, kept, rounds=5) / len(kept)
        print(f"{name:20} {len(kept):6} texts ({valid} valid)   ours {ours_s * 1e9:6.0f} ns   "
              f"Babel {peer_s * 1e9:7.0f} ns   ratio {peer_s / ours_s:5.1f}x")


if __name__ == "__main__":
    main()
