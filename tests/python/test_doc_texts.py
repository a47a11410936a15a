"""The doc texts of the functions whose results are tuples, plans or None:
five are fixed word for word, and the two locale functions document their
argument, result and errors, with examples that hold."""

import doctest

import pytest

from tolvo_core import i18n, template_formatter, template_parser

FIXED = [
    (template_parser.analyze_browser_source, "(input, mode)",
     "Parse one Alpine expression/statement and return exact free identifier ranges."),
    (template_parser.analyze_component_source, "(input)",
     "Return detached source facts for runtime `$component` initializers."),
    (template_parser.analyze_component_scope_writes, "(input)",
     "Return direct synchronous `$component` scope writes and their source ranges."),
    (template_formatter.prepare_embedded_format, "(source)",
     "Prepare structural Tolvo output and discover safe embedded provider regions."),
    (template_formatter.finish_embedded_format, "(plan, results)",
     "Validate provider replies and atomically compose the prepared plan."),
]

# First line, then what the result section must say.
WRITTEN = [
    (i18n.canonicalize_locale, "Parse a strict Unicode BCP 47 locale identifier and apply CLDR aliases.",
     ["**Args:**", "- value (str)", "**Returns:**", "- str:", "**Raises:**", "- ValueError:"]),
    (i18n.locale_direction, "Return the writing direction derived from a canonical locale's likely script.",
     ["**Args:**", "- value (str)", "**Returns:**", "- str or None:", '"ltr" or "rtl"', "None when no direction",
      "**Raises:**", "- ValueError:"]),
]


@pytest.mark.parametrize("function,signature,doc", FIXED, ids=lambda v: getattr(v, "__name__", None))
def test_fixed_doc_texts_are_kept_word_for_word(function, signature, doc):
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc


@pytest.mark.parametrize("function,first_line,sections", WRITTEN, ids=lambda v: getattr(v, "__name__", None))
def test_locale_doc_texts_document_argument_result_and_errors(function, first_line, sections):
    assert function.__text_signature__ == "(value)"
    lines = function.__doc__.splitlines()
    assert lines[0] == first_line and lines[1] == ""
    positions = [function.__doc__.find(section) for section in sections]
    assert -1 not in positions, dict(zip(sections, positions))
    assert positions == sorted(positions)  # argument, then result, then errors


@pytest.mark.parametrize("function", [i18n.canonicalize_locale, i18n.locale_direction], ids=lambda f: f.__name__)
def test_locale_doc_examples_hold(function):
    test = doctest.DocTestParser().get_doctest(function.__doc__, {function.__name__: function}, function.__name__,
                                               None, 0)
    assert len(test.examples) >= 2
    assert doctest.DocTestRunner(verbose=False).run(test).failed == 0
