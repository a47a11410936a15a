"""The template formatter's entry functions: signatures, doc texts, arguments."""


import pytest

from small_stack import run_on_small_stack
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


@pytest.mark.parametrize("source,expected", [
    ("<div><p>a</p></div>", "<div>\n  <p>a</p>\n</div>"),
    ("{{x}}", "{{ x }}"),
    ("<ul><li>a</li></ul>\r\n", "<ul>\r\n  <li>a</li>\r\n</ul>\r\n"),
    ("<ul><li>a</li></ul>\r", "<ul>\r  <li>a</li>\r</ul>\r"),
    ('<c-card   title="x"><c-fill name="body">{{ item.name|upper }}</c-fill></c-card>',
     '<c-card title="x"><c-fill name="body">{{ item.name | upper }}</c-fill></c-card>'),
    # No Python code to lay out: kept as written.
    ("{{}}", "{{}}"),
    ("<div><p>{{#options}}</p></div>", "<div>\n  <p>{{#options}}</p>\n</div>"),
    # A string written over "\n" in a "\r\n" template reads the same with "\r\n".
    ('<div>\r\n<p>{{ f("""a\nb""",\r\nc) }}</p></div>\r\n',
     '<div>\r\n  <p>{{\r\n    f(\r\n      """a\r\nb""",\r\n      c,\r\n    )\r\n  }}</p>\r\n</div>\r\n'),
])
def test_formats_and_is_a_fixed_point(source, expected):
    assert tf.format_template(source) == expected
    # Already formatted: byte-identical.
    assert tf.format_template(expected) == expected


@pytest.mark.parametrize("source,expected", [
    # The first pass joins the only line break of the text; the second must
    # still break the tag with "\r\n".
    ('<p c-x="<>{{a==b}}</>" id="' + "w" * 30 + '"><b\r\nid="' + "v" * 22 + '">x</b></p>',
     '<p\r\n  c-x="<>{{ a == b }}</>"\r\n  id="' + "w" * 30 + '"\r\n><b id="' + "v" * 22 + '">x</b></p>'),
    # Mixed line endings: the first line break left in a pass's text
    # decides, for every line break that pass writes; where a pass joins the
    # first, the next one decides, so the output formats to itself.
    ('<b\r\nid="x">t</b>\n<div><p>a</p></div>\r\n',
     '<b id="x">t</b>\n<div>\n  <p>a</p>\n</div>\r\n'),
    ("<div><p>a</p></div>\n<ul><li>{{x}}</li></ul>\r\n<p>b</p>\r\n",
     "<div>\n  <p>a</p>\n</div>\n<ul>\n  <li>{{ x }}</li>\n</ul>\n<p>b</p>\n"),
    ("<div>\r\n<p>a</p><p>{{ f(a,\nb) }}</p></div>\n<ul><li>b</li></ul>\n",
     "<div>\r\n  <p>a</p>\r\n  <p>{{\r\n    f(a, b)\r\n  }}</p>\r\n</div>\r\n<ul>\r\n  <li>b</li>\r\n</ul>\r\n"),
    ("<div>\r<p>a</p></div>\r\n<ul><li>{{x}}</li></ul>\n",
     "<div>\r  <p>a</p>\r</div>\r<ul>\r  <li>{{ x }}</li>\r</ul>\r"),
])
def test_every_line_break_written_takes_the_first_line_break_left(source, expected):
    assert tf.format_template(source) == expected
    assert tf.format_template(expected) == expected


def test_source_by_keyword_and_wrong_types():
    assert tf.format_template(source="{{x}}") == tf.format_template("{{x}}")
    for value in (b"{{x}}", None):
        with pytest.raises(TypeError) as info:
            tf.format_template(value)
        assert "source" in str(info.value)


def raised(source):
    with pytest.raises(tf.TemplateFormatError) as info:
        tf.format_template(source)
    error = info.value
    assert isinstance(error, ValueError)
    assert type(error).__module__ == "tolvo_core.template_formatter"
    assert error.args == (error.message,) and str(error) == error.message
    return error


def test_a_template_that_does_not_parse():
    error = raised("<div>")
    assert error.code == "tolvo.format.syntax" and error.range == (0, 5)
    assert error.message == error.diagnostic.message == (
        "Parse error:  --> 1:1\n  |\n1 | <div>\n  | ^---^\n  |\n"
        "  = Unclosed tag <div>: expected </div> before end of template")
    assert error.diagnostic.code == "tolvo.parse.syntax"


def test_a_misplaced_suppression_comment():
    error = raised("{# fmt: on #}")
    assert (error.code, error.message, error.range, error.diagnostic) == (
        "tolvo.format.suppression",
        "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", (0, 13), None)


DEEP = "<div>" * 100_000 + "</div>" * 100_000
LIMIT = "<c-if cond='a'>" * 999 + "<p>{{a}}</p>" + "</c-if>" * 999  # the p's body is level 1,000


def check_too_deep():
    error = raised(DEEP)
    assert (error.code, error.range, error.diagnostic) == ("tolvo.format.unsupported", (5000, 5005), None)
    # Each c-if may render nothing, so the chain flows inline.
    assert tf.format_template(LIMIT) == LIMIT.replace("{{a}}", "{{ a }}")


def test_too_deep_templates_are_refused_also_on_a_small_thread_stack():
    # At the limit of 1,000 levels a template is still formatted.
    check_too_deep()
    run_on_small_stack(check_too_deep, 1 << 20)
