"""Per-call time of format_number, format_percent and format_currency,
against Babel's format_decimal, format_percent and format_currency.

Runs over 2,000 random exact decimals (1-12 integer digits, 0-6 fraction
digits, a third negative) in each of 20 locales, one call per pair, best of
several rounds, and prints nanoseconds per call and Babel's time over ours.
The catalog comes from CatalogCompiler.compile, or, while compile does not
make catalogs yet, from the test hooks built beside the C++ tests
(TOLVO_TEST_HOOKS_DIR=build/dev/tests/cpp/tolvo_core_py), whose fixed
catalog has the profile "default" of each kind.

    PYTHONPATH=build/dev/stage TOLVO_TEST_HOOKS_DIR=build/dev/tests/cpp/tolvo_core_py \\
        python3 bench/i18n_numbers.py

Babel is the benchmark's peer only (requirements-test.txt).
"""

import json
import os
import random
import sys
from decimal import Decimal

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

try:
    from tolvo_core import i18n
except ImportError as error:
    raise SystemExit(f"cannot import tolvo_core ({error}); build it and run with PYTHONPATH=build/dev/stage")
try:
    import babel
    import babel.numbers
except ImportError:
    raise SystemExit("Babel, the peer of this benchmark, is missing: run scripts/setup --test")

LOCALES = ["en", "de", "fr", "es", "it", "ja", "zh", "ru", "pt", "nl", "sv", "pl", "tr", "ko", "hi", "ar", "he",
           "de-CH", "en-IN", "fr-CA"]
ROUNDS = 5


def catalog():
    formats = {"number": {"default": {"input": {"notation": "decimal"}}},
               "percent": {"default": {"input": {"affix": "required"}}}, "currency": {"default": {}},
               "list": {"default": {"kind": "and", "length": "wide"}}, "unit": {"default": {"width": "long"}},
               "relative_time": {"default": {"unit": "day"}}}
    request = {"schema_version": 1, "active_locales": ["en"], "formats": formats,
               "packages": [{"name": "app", "source_locale": "en"}],
               "catalogs": [{"path": "main.ftl", "package": "app", "layer": "base", "precedence": 0,
                             "locale": "en", "source": "a = b\n"}]}
    try:
        return i18n.CatalogCompiler().compile(json.dumps(request))
    except NotImplementedError:
        directory = os.environ.get("TOLVO_TEST_HOOKS_DIR")
        if not directory:
            raise SystemExit("compile does not make catalogs yet: set TOLVO_TEST_HOOKS_DIR to the test hooks")
        sys.path.insert(0, directory)
        import _tolvo_test_hooks
        return _tolvo_test_hooks.compiled_catalog(i18n.CompiledCatalog)


def values(count):
    rng = random.Random(59)
    out = []
    for _ in range(count):
        text = str(rng.randint(1, 10 ** rng.randint(1, 12)))
        fraction = rng.randint(0, 6)
        if fraction:
            text += "." + "".join(rng.choice("0123456789") for _ in range(fraction))
        out.append(("-" if rng.random() < 0.33 else "") + text)
    return out


def main():
    c = catalog()
    texts = values(2000)
    pairs = [(locale, text, Decimal(text)) for locale in LOCALES for text in texts]
    babel_locales = {locale: babel.Locale.parse(locale, sep="-") for locale in LOCALES}
    runs = {
        "format_number": (lambda p: c.format_number(p[0], "default", p[1]),
                          lambda p: babel.numbers.format_decimal(p[2], locale=babel_locales[p[0]],
                                                                 decimal_quantization=False)),
        "format_percent": (lambda p: c.format_percent(p[0], "default", p[1]),
                           lambda p: babel.numbers.format_percent(p[2], locale=babel_locales[p[0]],
                                                                  decimal_quantization=False)),
        "format_currency": (lambda p: c.format_currency(p[0], "default", p[1], "EUR"),
                            lambda p: babel.numbers.format_currency(p[2], "EUR", locale=babel_locales[p[0]])),
    }
    print(f"{len(pairs)} (locale, value) pairs, best of {ROUNDS}; peer Babel {babel.__version__}")
    for name, (ours, theirs) in runs.items():
        ours_s = best_seconds(ours, pairs, ROUNDS)
        theirs_s = best_seconds(theirs, pairs, ROUNDS)
        print(f"  {name:16} ours {ours_s / len(pairs) * 1e9:7.0f} ns/call   babel {theirs_s / len(pairs) * 1e9:7.0f}"
              f" ns/call   babel/ours {theirs_s / ours_s:5.1f}x")


if __name__ == "__main__":
    main()
