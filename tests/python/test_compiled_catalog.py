"""CompiledCatalog: the class, its signatures, argument conversion and message
resolution (on a fixed catalog built by the test hooks, and on compiled
ones)."""

import json
import re

import pytest

from tolvo_core import i18n

CompiledCatalog = i18n.CompiledCatalog
I18nCompileError = i18n.I18nCompileError

MEMBERS = [
    "schema_version", "revision", "formats_revision", "artifact_json", "browser_artifact_json",
    "browser_parser_artifact_json", "format", "resolve_json", "resolve_rich_json", "format_number",
    "parse_number_json", "format_percent", "parse_percent_json", "format_currency", "format_date",
    "parse_date_json", "parse_date_segments_json", "format_time", "parse_time_json", "parse_time_segments_json",
    "format_datetime", "parse_datetime_json", "parse_datetime_segments_json", "format_relative_time",
    "format_list", "format_unit",
]

SIGNATURES = {
    "artifact_json": "($self)",
    "browser_artifact_json": "($self, locale, request_json)",
    "browser_parser_artifact_json": "($self, locale)",
    "format": '($self, locale, message_id, args_json="{}", attribute=None)',
    "resolve_json": '($self, locale, message_id, args_json="{}", attribute=None)',
    "resolve_rich_json": "($self, locale, message_id, args_json, slot_names_json, attribute=None)",
    "format_number": "($self, locale, profile, value)",
    "parse_number_json": "($self, locale, profile, input)",
    "format_percent": "($self, locale, profile, value)",
    "parse_percent_json": "($self, locale, profile, input)",
    "format_currency": "($self, locale, profile, value, currency)",
    "format_date": "($self, locale, profile, year, month, day)",
    "parse_date_json": "($self, locale, profile, input)",
    "parse_date_segments_json": "($self, locale, profile, year, month, day)",
    "format_time": "($self, locale, profile, hour, minute, second, nanosecond)",
    "parse_time_json": "($self, locale, profile, input)",
    "parse_time_segments_json": "($self, locale, profile, hour, minute, second, day_period)",
    "format_datetime": "($self, locale, profile, year, month, day, hour, minute, second, nanosecond, time_zone, "
    "offset_seconds, epoch_seconds)",
    "parse_datetime_json": "($self, locale, profile, input)",
    "parse_datetime_segments_json": "($self, locale, profile, year, month, day, hour, minute, second, day_period)",
    "format_relative_time": "($self, locale, profile, value, unit)",
    "format_list": "($self, locale, profile, values)",
    "format_unit": "($self, locale, profile, value, unit)",
}

GREETING_ARGS = '{"count":{"type":"int","value":"3"},"name":{"type":"str","value":"Ann"}}'


@pytest.fixture
def catalog(hooks):
    return hooks.compiled_catalog(CompiledCatalog)


def test_class_has_no_constructor_and_no_subclasses():
    with pytest.raises(TypeError):
        CompiledCatalog()
    with pytest.raises(TypeError):
        type("Sub", (CompiledCatalog,), {})
    assert CompiledCatalog.__doc__ == "Immutable checked project catalog and runtime."


def test_members_in_order_with_their_signatures():
    assert [name for name in CompiledCatalog.__dict__ if not name.startswith("__")] == MEMBERS
    for name, signature in SIGNATURES.items():
        member = getattr(CompiledCatalog, name)
        assert member.__text_signature__ == signature, name
        assert member.__doc__ is None, name
    for name in ("schema_version", "revision", "formats_revision"):
        assert isinstance(CompiledCatalog.__dict__[name], type(CompiledCatalog.revision))
        assert CompiledCatalog.__dict__[name].__doc__ is None


def test_compile_error_type():
    assert I18nCompileError.__module__ == "tolvo_core.i18n"
    assert I18nCompileError.__qualname__ == "I18nCompileError"
    assert issubclass(I18nCompileError, ValueError)


def test_getters_and_artifact_text(catalog):
    assert catalog.schema_version == 1
    assert catalog.revision == "a" * 64 == catalog.revision
    assert catalog.formats_revision == "b" * 64
    assert catalog.artifact_json() == '{"fixture":true}' == catalog.artifact_json()


def test_format_and_resolve_json(catalog):
    assert catalog.format("en-US", "greeting", GREETING_ARGS) == "Hello Ann"
    assert catalog.format(locale="de", message_id="greeting", args_json=GREETING_ARGS) == "Hallo Ann"
    assert catalog.format("en-US", "greeting", attribute="title") == "Welcome"
    out = catalog.resolve_json("en-US", "greeting", GREETING_ARGS)
    assert json.loads(out) == {
        "text": "Hello Ann", "requested_locale": "en-US", "selected_locale": "en", "owner": "app",
        "owner_source_locale": "en", "selected_layer": "base", "selected_path": "app/en/main.ftl",
        "used_fallback": True,
    }
    lines = catalog.resolve_json("en-US", "lines")
    assert '"text":"One\\nZwei é \\"q\\" \\\\"' in lines
    for text in (out, lines, catalog.resolve_json("de", "greeting", GREETING_ARGS)):
        assert json.dumps(json.loads(text), ensure_ascii=False, separators=(",", ":")) == text
    assert json.loads(catalog.resolve_json("de", "greeting", GREETING_ARGS))["used_fallback"] is False


def test_failures_raise_compile_errors(catalog):
    with pytest.raises(I18nCompileError) as caught:
        catalog.format("en_US", "greeting")
    error = caught.value
    assert error.code == "I18N_OUTPUT_MISSING"
    assert str(error) == 'no compiled output "greeting" for "en_US"'
    assert error.diagnostic_json == (
        '{"code":"I18N_OUTPUT_MISSING","message":"no compiled output \\"greeting\\" for \\"en_US\\"",'
        '"path":null,"start":null,"end":null,"line":null,"column":null,"message_id":null,"related":[]}'
    )
    assert json.loads(error.diagnostic_json)["message"] == str(error)
    cases = [
        (("en-US", "greeting", '{"count":{"type":"int","value":"3"}}'), "I18N_ARGUMENT_SET",
         'message "greeting" expected args {"count", "name"}, got {"count"}'),
        (("en-US", "greeting", "[]"), "I18N_ARGUMENT_JSON", None),
        (("en-US", "greeting", "[" * 100_000), "I18N_ARGUMENT_JSON", None),
        (("en-US", "missing", '{"name":{"type":"str","value":"x"}}'), "I18N_FORMAT",
         "message format failed: [Unknown variable: $missing]"),
        (("en-US", "greeting", '{"count":{"type":"int","value":"08"},"name":{"type":"str","value":"A"}}'),
         "I18N_ARGUMENT_VALUE", "$count has an invalid int wire value"),
    ]
    for args, code, message in cases:
        for method in (catalog.format, catalog.resolve_json):
            with pytest.raises(I18nCompileError) as caught:
                method(*args)
            assert caught.value.code == code
            if message is None:
                assert str(caught.value).startswith("invalid message args: ")
            else:
                assert str(caught.value) == message


def test_resolve_rich_json_cuts_at_slots(catalog):
    out = catalog.resolve_rich_json("en-US", "read", "{}", '["link"]')
    assert out == (
        '{"segments":[{"type":"text","value":"Read "},{"type":"slot","name":"link"},'
        '{"type":"text","value":" today"}],"requested_locale":"en-US","selected_locale":"en","owner":"app",'
        '"owner_source_locale":"en","selected_layer":"base","selected_path":"app/en/main.ftl","used_fallback":true}'
    )
    assert catalog.resolve_rich_json(
        locale="en-US", message_id="read", args_json="{}", slot_names_json=' ["link", "link"] ', attribute=None
    ) == out
    title = json.loads(catalog.resolve_rich_json("en-US", "menu", "{}", '["link"]', "title"))
    assert title["segments"] == [{"type": "text", "value": "Open "}, {"type": "slot", "name": "link"}]
    plain = json.loads(catalog.resolve_rich_json("en-US", "greeting", GREETING_ARGS, " [ ] "))
    assert plain["segments"] == [{"type": "text", "value": "Hello Ann"}]


def test_resolve_rich_json_failures(catalog):
    cases = [
        (("EN", "read", "{}", '["link"]'), "I18N_OUTPUT_MISSING", 'no compiled output "read" for "EN"'),
        (("en-US", "read", "not json", "[]"), "I18N_SLOT_SET", 'message "read" expected Slots {"link"}, got {}'),
        (("en-US", "menu", "{}", "[]", "title"), "I18N_SLOT_SET",
         'message "menu.title" expected Slots {"link"}, got {}'),
        (("en-US", "read", '{"link":{"type":"slot","value":"__TOLVO_SLOT_x__"}}', '["link"]'),
         "I18N_SLOT_ARGUMENT_COLLISION", "Slot names must not also appear in scalar message arguments"),
        (("en-US", "read", "[]", '["link"]'), "I18N_ARGUMENT_JSON",
         "invalid message args: invalid type: sequence, expected a map at line 1 column 1"),
    ]
    for bad in ("", "null", "{}", "[1]", "[] x", "[" * 100_000):
        cases.append((("en-US", "read", "{}", bad), "I18N_SLOT_NAMES_JSON", None))
    for args, code, message in cases:
        with pytest.raises(I18nCompileError) as caught:
            catalog.resolve_rich_json(*args)
        assert caught.value.code == code
        if message is None:
            assert re.fullmatch(r"invalid Slot-name set: .* at line 1 column \d+", str(caught.value))
        else:
            assert str(caught.value) == message
    with pytest.raises(TypeError, match="slot_names_json"):
        catalog.resolve_rich_json("en-US", "read", "{}", None)
    with pytest.raises(TypeError):
        catalog.resolve_rich_json("en-US", "read", "{}")


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda c: c.format(None, "m"), "locale"),
        (lambda c: c.format("en", "m", None), "args_json"),
        (lambda c: c.format("en", "m", attribute=5), "attribute"),
        (lambda c: c.resolve_json("en", 5), "message_id"),
        (lambda c: c.format_date("en", "d", 2024, "1", 1), "month"),
        (lambda c: c.format_datetime("en", "d", 2024, 1, 1, 0, 0, 0, 0, "UTC", 0, "0"), "epoch_seconds"),
        (lambda c: c.format_list("en", "p", "abc"), "values"),
        (lambda c: c.parse_time_segments_json("en", "p", "1", "2", 3, None), "second"),
    ],
)
def test_argument_type_errors_name_the_argument(catalog, call, name):
    with pytest.raises(TypeError) as caught:
        call(catalog)
    assert str(caught.value).startswith(f"argument '{name}': ")


@pytest.mark.parametrize(
    "call",
    [
        lambda c: c.format_date("en", "d", 2024, 256, 1),
        lambda c: c.format_date("en", "d", 2**31, 1, 1),
        lambda c: c.format_date("en", "d", 2024, -1, 1),
        lambda c: c.format_time("en", "t", 1, 2, 3, 2**32),
        lambda c: c.format_datetime("en", "d", 2024, 1, 1, 0, 0, 0, 0, "UTC", 2**31, 0),
    ],
)
def test_integers_outside_their_width_overflow(catalog, call):
    with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
        call(catalog)


def test_signed_64_bit_overflow_is_the_interpreters(catalog):
    with pytest.raises(OverflowError):
        catalog.format_datetime("en", "d", 2024, 1, 1, 0, 0, 0, 0, "UTC", 0, 2**63)


def test_argument_errors_come_before_missing_services(catalog):
    with pytest.raises(TypeError):
        catalog.format_number("en", "p")
    with pytest.raises(TypeError, match="unexpected keyword|got an unexpected"):
        catalog.format_number("en", "p", "1", bogus=1)
    with pytest.raises(TypeError):
        catalog.browser_artifact_json("en", None)


def test_methods_refuse_other_receivers(catalog):
    with pytest.raises(TypeError):
        CompiledCatalog.format(object(), "en", "m")
    with pytest.raises(TypeError):
        CompiledCatalog.revision.__get__(object())


def test_compiled_greeting_catalog_resolves():
    from i18n_catalogs import GREETING, compile_catalog

    catalog = compile_catalog(GREETING)
    # Each output's contract holds the parameters its own pattern uses;
    # TOLVO_TEXT isolates the text it writes.
    name = '{"name":{"type":"str","value":"Ann"}}'
    assert catalog.format("en-US", "greeting", name) == "Hello \u2068Ann\u2069"
    assert catalog.format("en-US", "greeting", '{"count":["int","1"]}', "title") == "Welcome!"
    resolved = json.loads(catalog.resolve_json("en-US", "greeting", name))
    assert resolved["selected_locale"] == "en" and resolved["used_fallback"] is True
    assert resolved["owner"] == "app" and resolved["selected_path"] == "app/en/main.ftl"
    with pytest.raises(I18nCompileError) as caught:
        catalog.format("en-US", "greeting", GREETING_ARGS)
    assert caught.value.code == "I18N_ARGUMENT_SET"
    with pytest.raises(I18nCompileError) as caught:
        catalog.format("en_US", "greeting")
    assert caught.value.code == "I18N_OUTPUT_MISSING"
