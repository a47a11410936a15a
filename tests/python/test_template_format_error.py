"""A formatter failure raised as TemplateFormatError: code, message, range, diagnostic."""

import pytest

from tolvo_core.template_parser import ParseDiagnostic

ATTRIBUTES = ["code", "message", "range", "diagnostic"]


def raised(hooks, kind, text, start=None, end=None):
    with pytest.raises(ValueError) as info:
        hooks.raise_template_format_error(ParseDiagnostic, kind, text, start, end)
    error = info.value
    assert f"{type(error).__module__}.{type(error).__qualname__}" == \
        "tolvo_core.template_formatter.TemplateFormatError"
    # The only constructor argument is the message, and the attributes are
    # set in their fixed order.
    assert error.args == (error.message,) and str(error) == error.message
    assert list(vars(error)) == ATTRIBUTES
    return error


def test_grammar_error_carries_its_range_and_diagnostic(hooks):
    error = raised(hooks, "parse", "<p>\n<div>")
    d = error.diagnostic
    assert error.code == "tolvo.format.syntax"
    assert type(d) is ParseDiagnostic and d.code == "tolvo.parse.syntax"
    assert error.message == d.message and error.message.startswith("Parse error: ")
    assert error.range == (d.start_index, d.end_index) == (4, 9)
    assert type(error.range[0]) is int


def test_semantic_parse_error_has_a_diagnostic_but_no_range(hooks):
    error = raised(hooks, "value", "duplicate slot 'row'")
    assert (error.code, error.range) == ("tolvo.format.syntax", None)
    assert error.message == "Parse error: duplicate slot 'row'" == error.diagnostic.message
    assert error.diagnostic.code == "tolvo.parse.value"
    assert error.diagnostic.start_index is None


@pytest.mark.parametrize("kind,code,span", [
    (1, "tolvo.format.suppression", (3, 17)),
    (2, "tolvo.format.invariant", (8, 8)),
    (3, "tolvo.format.unsupported", None),
    (4, "tolvo.format.provider-invalid", None),
    (5, "tolvo.format.invariant", None),
])
def test_other_kinds_have_their_code_and_no_diagnostic(hooks, kind, code, span):
    message = "expression suffix is not valid UTF-8 source \u00e9"
    error = raised(hooks, kind, message, *(span or ()))
    assert (error.code, error.message, error.range, error.diagnostic) == (code, message, span, None)


def test_a_template_that_parses_raises_nothing(hooks):
    assert hooks.raise_template_format_error(ParseDiagnostic, "parse", "<p>{{ x }}</p>") is None
