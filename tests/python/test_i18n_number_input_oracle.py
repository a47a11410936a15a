"""Number grading against independent references.

Scaling by an exponent against Python's decimal arithmetic, and round trips
over ICU's locales: what format_number writes, parse_number_json reads back
as the same text; what format_percent writes, parse_percent_json reads back as
the ratio with at least two fraction digits. PyICU names the locales. CI runs
every TOLVO_ORACLE_STEP-th case or locale (default 20); TOLVO_ORACLE_STEP=1
runs them all."""

import decimal
import json
import os
import random

import pytest

from tolvo_core import i18n

icu = pytest.importorskip("icu")

STEP = int(os.environ.get("TOLVO_ORACLE_STEP", "20"))
FORMATS = {"number": {"a": {"input": {"notation": "decimal"}}, "b": {"input": {"notation": "decimal_or_scientific"}}},
           "percent": {"p": {"input": {"affix": "required"}}}}


@pytest.fixture(scope="module")
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog, json.dumps(FORMATS))


def expected_scaled(mantissa, exponent):
    """The mantissa's digits moved `exponent` places, written from the
    highest to the lowest position they reach (units and tenths always
    kept), or None when a non-zero value leaves positions -32768..32767."""
    negative = mantissa.startswith("-")
    integer, _, fraction = mantissa.lstrip("-").partition(".")
    high = len(integer) - 1 + exponent
    low = -len(fraction) + exponent
    value = decimal.Decimal(mantissa).scaleb(exponent)
    if high > 32767 or low < -32768:
        if value != 0:
            return None
        return "-0" if negative else "0"
    high, low = max(high, 0), min(low, 0)
    digits = format(abs(value).quantize(decimal.Decimal(1).scaleb(low)), "f")
    whole, _, part = digits.partition(".")
    whole = whole.zfill(high + 1)
    return ("-" if negative else "") + whole + ("." + part if part else "")


def random_mantissa(rng):
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 40)))
    if rng.random() < 0.3:
        digits = "0" * rng.randint(1, 5) + digits
    if rng.random() < 0.3:
        digits += "0" * rng.randint(1, 5)
    if rng.random() < 0.6:
        cut = rng.randint(1, len(digits) - 1) if len(digits) > 1 else 1
        digits = digits[:cut] + "." + digits[cut:] if cut < len(digits) else digits
    return ("-" if rng.random() < 0.3 else "") + digits


def test_exponent_scaling_agrees_with_decimal(catalog):
    decimal.getcontext().prec = 80_000
    rng = random.Random(5)
    cases = [(random_mantissa(rng), rng.randint(-40000, 40000)) for _ in range(100_000)][::STEP]
    for mantissa, exponent in cases:
        result = json.loads(catalog.parse_number_json("en", "b", f"{mantissa}e{exponent}"))
        if abs(exponent) > 32767:
            assert result["error"] == "exponent_out_of_range", (mantissa, exponent)
            continue
        expected = expected_scaled(mantissa, exponent)
        if expected is None:
            assert result["error"] == "number_out_of_range", (mantissa, exponent)
        else:
            assert result["value"] == expected, (mantissa, exponent)


def random_decimals(rng, count):
    out = []
    for _ in range(count):
        text = str(rng.randint(1, 10 ** rng.randint(1, 12)))
        fraction = rng.randint(0, 6)
        if fraction:
            text += "." + "".join(rng.choice("0123456789") for _ in range(fraction))
        out.append(("-" if rng.random() < 0.33 else "") + text)
    return out


def expected_ratio(value):
    """The ratio a percentage of `value` reads back as: the same digits with
    at least two fraction digits."""
    fraction = len(value.partition(".")[2])
    quantum = decimal.Decimal(1).scaleb(-max(fraction, 2))
    return ("-" if value.startswith("-") else "") + format(abs(decimal.Decimal(value)).quantize(quantum), "f")


# Locales whose percent format groups digits unlike their decimal format
# (3 and 3 against the Indian 3 and 2): their percentages are read with the
# percent grouping. Always in the sample.
PERCENT_GROUPING_DIFFERS = {"bn", "bn-BD", "bn-IN", "ccp", "ccp-BD", "ccp-IN", "ml", "ml-IN", "mr", "mr-IN", "or",
                            "or-IN", "te", "te-IN"}


def test_locales_round_trip(catalog):
    locales = sorted({icu.Locale(name).toLanguageTag() for name in icu.Locale.getAvailableLocales()})
    assert PERCENT_GROUPING_DIFFERS <= set(locales)
    sample = sorted(set(locales[::STEP]) | PERCENT_GROUPING_DIFFERS)
    values = random_decimals(random.Random(17), 500)
    failures = []
    for locale in sample:
        for value in values:
            written = catalog.format_number(locale, "a", value)
            number = json.loads(catalog.parse_number_json(locale, "a", written))
            if number["value"] != value:
                failures.append((locale, value, written, number))
            percent = catalog.format_percent(locale, "p", value)
            ratio = json.loads(catalog.parse_percent_json(locale, "p", percent))
            if ratio["value"] != expected_ratio(value):
                failures.append((locale, value, percent, ratio))
    print(f"{len(sample)} locales x {len(values)} values")
    assert not failures, failures[:20]
