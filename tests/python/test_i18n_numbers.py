"""format_number, format_percent and format_currency through CompiledCatalog,
on the fixed catalog of the test hooks (profile "default" of each kind) until
CatalogCompiler.compile makes catalogs. ICU is the oracle of the formatting
layer itself (tests/cpp/tolvo_i18n/number_format_test.cpp)."""

import os
import subprocess
import sys

import pytest

from i18n_catalogs import raised as failure
from tolvo_core import i18n

@pytest.fixture
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog)


@pytest.mark.parametrize("value,text", [
    ("1234567.891", "1,234,567.891"), ("-0", "-0"), ("+5", "+5"), ("007", "007"), ("1.50", "1.50"),
    (".5", "0.5"), ("1.5e3", "1,500"), ("1.50e1", "15.0"), ("1.5E-3", "0.0015"),
])
def test_format_number(catalog, value, text):
    assert catalog.format_number("en", "default", value) == text
    assert catalog.format_number(locale="en", profile="default", value=value) == text


def test_number_digits_and_limits(catalog):
    assert catalog.format_number("en-u-nu-thai", "default", "1234.5") == "๑,๒๓๔.๕"
    sevens = "7" * 32768
    limit = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    try:
        grouped = format(int(sevens), ",")
    finally:
        sys.set_int_max_str_digits(limit)
    assert catalog.format_number("en", "default", sevens) == grouped
    for bad in ["", "5.", "-", "1e", "e5", "1e+5", "1,000", " 1", "1..2"]:
        assert failure(lambda: catalog.format_number("en", "default", bad)) == (
            "I18N_FORMAT_NUMBER_VALUE", f'invalid exact decimal "{bad}": Failed to parse the input string')
    assert failure(lambda: catalog.format_number("en", "default", "1" * 32769))[1].endswith(
        ": Magnitude or number of digits exceeded")
    assert failure(lambda: catalog.format_number("en_US", "Default", "x")) == (
        "I18N_FORMAT_PROFILE_UNKNOWN", 'unknown number format profile "Default"')
    assert failure(lambda: catalog.format_number("en_US", "default", "1")) == (
        "I18N_FORMAT_LOCALE", 'invalid format locale "en_US": The given language subtag is invalid')
    with pytest.raises(TypeError, match="argument 'value'"):
        catalog.format_number("en", "default", 5)


@pytest.mark.parametrize("lang", ["C.UTF-8", "de_DE.UTF-8"])
def test_locales_without_data_use_the_root_whatever_lang(lang):
    # ICU reads its default locale from the environment once per process.
    script = (
        "import os, sys\n"
        "sys.path.insert(0, os.environ['TOLVO_TEST_HOOKS_DIR'])\n"
        "import _tolvo_test_hooks as hooks\n"
        "from tolvo_core import i18n\n"
        "c = hooks.compiled_catalog(i18n.CompiledCatalog)\n"
        "print(c.format_number('zz', 'default', '1234567.5'), c.format_number('und-IN', 'default', '1234567.5'),\n"
        "      c.format_number('de', 'default', '1234567.5'))\n"
    )
    env = dict(os.environ, LANG=lang, LC_ALL=lang)
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True).stdout
    assert out.split() == ["1,234,567.5", "1,234,567.5", "1.234.567,5"]


@pytest.mark.parametrize("locale,value,text", [
    ("en", "0.25", "25%"), ("en", "1", "100%"), ("en", "0.125", "12.5%"), ("en", "0", "0%"), ("en", "-0.5", "-50%"),
    ("en", "0.2500", "25.00%"), ("en", "007", "700%"), ("en", "0e32766", "0%"),
    ("ar", "0.25", "٢٥٪\u061c"), ("ar-u-nu-latn", "0.25", "25\u200e%\u200e"), ("ur-IN", "0.25", "۲۵٪"),
])
def test_format_percent(catalog, locale, value, text):
    assert catalog.format_percent(locale, "default", value) == text


def test_percent_too_large(catalog):
    assert failure(lambda: catalog.format_percent("en", "default", "1e32766")) == (
        "I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100")


@pytest.mark.parametrize("code,value,text", [
    ("JPY", "1234.5", "¥1,235"), ("USD", "1", "$1.00"), ("USD", "0.005", "$0.01"), ("USD", "-1.005", "-$1.01"),
    ("XYZ", "1", "XYZ\u00a01.00"),
])
def test_format_currency(catalog, code, value, text):
    assert catalog.format_currency("en", "default", value, code) == text


def test_currency_code_is_checked_before_the_locale(catalog):
    for code in ["usd", "US", "USDX", "U$D"]:
        assert failure(lambda: catalog.format_currency("en_US", "default", "1", code)) == (
            "I18N_CURRENCY_CODE", f'currency code must be exactly three uppercase ASCII letters; got "{code}"')
