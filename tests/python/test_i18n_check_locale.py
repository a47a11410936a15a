"""The compiler's locale check (reached through the test hooks) against
canonicalize_locale, on the locale identifiers of Babel's CLDR data."""

import json
import re

import pytest

from tolvo_core import i18n

LABEL = "active_locales"


def outcome(hooks, value):
    """None when the check passes, else (code, message, diagnostic)."""
    try:
        hooks.check_canonical_locale(value, LABEL)
    except ValueError as error:
        assert type(error).__qualname__ == "I18nCompileError"
        return error.code, str(error), json.loads(error.diagnostic_json)
    return None


def expect_agreement(hooks, value):
    got = outcome(hooks, value)
    try:
        canonical = i18n.canonicalize_locale(value)
    except ValueError as error:
        reason = str(error).rpartition('": ')[2] if value else "The given language subtag is invalid"
        assert got[:2] == ("I18N_LOCALE_INVALID", f"{LABEL} contains invalid locale {value}: {reason}"), value
        return got
    if canonical == value:
        assert got is None, value
    else:
        assert got[:2] == ("I18N_LOCALE_NONCANONICAL",
                           f"{LABEL} must use canonical locale {canonical}, got {value}"), value
    assert outcome(hooks, canonical) is None
    return got


def test_errors_through_python(hooks):
    code, message, diagnostic = outcome(hooks, "iw")
    assert (code, message) == ("I18N_LOCALE_NONCANONICAL", "active_locales must use canonical locale he, got iw")
    assert diagnostic == {"code": code, "message": message, "path": None, "start": None, "end": None,
                          "line": None, "column": None, "message_id": None, "related": []}
    code, message, _ = outcome(hooks, "en_US")
    assert (code, message) == ("I18N_LOCALE_INVALID",
                               "active_locales contains invalid locale en_US: The given language subtag is invalid")
    code, message, _ = outcome(hooks, "")
    assert (code, message) == ("I18N_LOCALE_INVALID",
                               "active_locales contains invalid locale : The given language subtag is invalid")


def test_babel_locale_identifiers(hooks):
    localedata = pytest.importorskip("babel.localedata")
    identifiers = [name.replace("_", "-") for name in localedata.locale_identifiers()]
    assert len(identifiers) > 700
    invalid = []
    for value in identifiers:
        got = expect_agreement(hooks, value)
        if got is not None and got[0] == "I18N_LOCALE_INVALID":
            invalid.append(value)
        if re.fullmatch(r"[A-Za-z]{2,3}|[A-Za-z]{5,8}", value.split("-")[0]):
            assert got is None or got[0] == "I18N_LOCALE_NONCANONICAL", value
    # Only the four-letter root, refused by the language rule.
    assert invalid in ([], ["root"])
