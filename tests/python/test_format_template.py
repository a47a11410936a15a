"""The template formatter's entry functions: signatures, doc texts, arguments."""

import pytest

from tolvo_core import _tolvo_core as native

tf = native.template_formatter

# The whole doc text after the signature block, byte for byte.
DOCS = [
    ("format_template", "(source)",
     "Format authored Tolvo template text without app discovery or global state.\n\n"
     "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
     "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
     "input."),
    ("finish_embedded_format", "(plan, results)",
     "Validate provider replies and atomically compose the prepared plan."),
    ("prepare_embedded_format", "(source)",
     "Prepare structural Tolvo output and discover safe embedded provider regions."),
    ("python_expression_provider", "()",
     "Return the pinned identity of the built-in Python expression formatter."),
]


@pytest.mark.parametrize("name,signature,doc", DOCS)
def test_signatures_and_doc_texts(name, signature, doc):
    function = getattr(tf, name)
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc


def test_python_expression_provider_is_pinned():
    first = tf.python_expression_provider()
    assert first == "vesk@0.16.2+5b48a04097" and type(first) is str and len(first) == 22
    assert tf.python_expression_provider() == first
    for call in (lambda: tf.python_expression_provider(1),
                 lambda: tf.python_expression_provider(source="x")):
        with pytest.raises(TypeError):
            call()
