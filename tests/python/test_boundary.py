"""Argument reading, conversions and internal stops at the Python boundary."""

import collections.abc
import gc
import sys

import pytest

from tolvo_core import _tolvo_core as native

tp = native.template_parser
ht = native.html_transform
tf = native.template_formatter


class Str(str):
    pass


class Seq(collections.abc.Sequence):
    """A registered sequence that does not fill the sequence slots."""

    def __init__(self, items):
        self._items = list(items)

    def __getitem__(self, i):
        return self._items[i]

    def __len__(self):
        return 10**30  # only a capacity hint; must not break the call

    def __iter__(self):
        return iter(self._items)


ARGUMENT_ERRORS = [
    (lambda: tp.parse_template(), TypeError, "parse_template() missing 1 required positional argument: 'input'"),
    (lambda: tp.parse_template("x", None, None, 1), TypeError,
     "parse_template() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: tp.parse_template("x", input="y"), TypeError,
     "parse_template() got multiple values for argument 'input'"),
    (lambda: tp.parse_template("x", language="py"), TypeError,
     "parse_template() got an unexpected keyword argument 'language'"),
    (lambda: tp.parse_template(5), TypeError, "argument 'input': 'int' object cannot be cast as 'str'"),
    (lambda: tp.parse_template("x", user_rules=[]), TypeError,
     "argument 'user_rules': 'list' object cannot be cast as 'dict'"),
    (lambda: tp.parse_template("x", user_rules={"c-x": {}}), TypeError,
     "argument 'user_rules': 'dict' object cannot be cast as 'TagRules'"),
    (lambda: tp.compile_template("x"), TypeError, "argument 'template': 'str' object cannot be cast as 'Template'"),
    (lambda: tp.analyze_browser_source(), TypeError,
     "analyze_browser_source() missing 2 required positional arguments: 'input' and 'mode'"),
    (lambda: tp.analyze_component_source("a", "b"), TypeError,
     "analyze_component_source() takes 1 positional arguments but 2 were given"),
    (lambda: ht.transform_html("<p>", "ab", []), TypeError,
     "argument 'root_attributes': Can't extract `str` to `Vec`"),
    (lambda: ht.transform_html("<p>", {"a": 1}, []), TypeError,
     "argument 'root_attributes': 'dict' object cannot be cast as 'Sequence'"),
    (lambda: ht.transform_html("<p>", ["a", 1], []), TypeError,
     "argument 'root_attributes': 'int' object cannot be cast as 'str'"),
    (lambda: ht.transform_html("<p>", [], [], 1), TypeError,
     "argument 'check_end_names': 'int' object cannot be cast as 'bool'"),
    (lambda: ht.mark_html(html="<p>", root_attributes=[]), TypeError,
     "mark_html() missing 1 required positional argument: 'placeholder_attr'"),
    (lambda: ht.mark_html(), TypeError,
     "mark_html() missing 3 required positional arguments: 'html', 'root_attributes', and 'placeholder_attr'"),
    (lambda: tf.finish_embedded_format(None, []), TypeError,
     "argument 'plan': 'NoneType' object cannot be cast as '_EmbeddedFormatPlan'"),
    (lambda: tf.python_expression_provider(1), TypeError, None),
    (lambda: tp.Token("a", 0), TypeError, "Token.__new__() missing 2 required positional arguments: "
                                          "'end_index' and 'line_col'"),
    (lambda: native.i18n.TextCatalog("en", "x", origin=3), TypeError,
     "argument 'origin': 'int' object cannot be cast as 'str'"),
    (lambda: native.safe_eval.safe_eval("x" + "\ud800"), UnicodeEncodeError, None),
    (lambda: native.safe_eval.safe_eval(), TypeError, "safe_eval() missing 1 required positional argument: 'source'"),
    (lambda: native.safe_eval.safe_eval(b"x"), TypeError, "argument 'source': 'bytes' object cannot be cast as 'str'"),
    (lambda: native.safe_eval.safe_eval(text="x"), TypeError, "safe_eval() got an unexpected keyword argument 'text'"),
]


@pytest.mark.parametrize("call,error,message", ARGUMENT_ERRORS)
def test_argument_errors(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message


def test_wrapped_conversion_error_keeps_its_cause():
    with pytest.raises(TypeError) as info:
        tp.parse_template(5)
    cause = info.value.__cause__
    assert type(cause) is TypeError and str(cause) == "'int' object cannot be cast as 'str'"


PARSED_X = tp.Template([tp.TemplateElement.Text(tp.Text(tp.Token("x", 0, 1, (1, 1))))], [], [], [])


@pytest.mark.parametrize("call,result", [
    # Any sequence of str, None for both optional arguments, all five by position.
    (lambda: ht.transform_html("<p>", ("a",), Seq(["b"]), None, None), ('<p a="" b="">', {})),
    (lambda: ht.transform_html("<p>", [], [], check_end_names=True,
                               track_added_attributes_for_tags_with_this_attribute="x"), ("<p>", {})),
    (lambda: ht.mark_html(Str("<p>"), root_attributes=Seq(["a"]), placeholder_attr="x"), (['<p a="">'], [])),
    (lambda: native.safe_eval.safe_eval(source="x"), "variable(context, source, (0, 1), 'x')"),
    (lambda: native.safe_eval.safe_eval(Str("1")), "1"),
    (lambda: tp.parse_template(Str("x")), PARSED_X),
    (lambda: tp.parse_template(input="x", lang=Str("python"), user_rules=None), PARSED_X),
    (lambda: tp.parse_template("x", None, {}), PARSED_X),
    (lambda: tp.compile_template(PARSED_X), 'def generate_template():\n    body = ["""x""",]\n    return body\n'),
    (lambda: tp.analyze_browser_source(mode="expression", input="a"), (True, [('a', 0, 1)])),
])
def test_valid_arguments_reach_the_service(call, result):
    assert call() == result


def test_internal_stop_is_not_an_exception(hooks):
    with pytest.raises(BaseException) as info:
        try:
            hooks.stop("Expected `stack` to never be empty.")
        except Exception:  # must not catch the stop
            pytest.fail("an internal stop was caught by `except Exception`")
    assert not isinstance(info.value, Exception)
    assert info.value.args == ("Expected `stack` to never be empty.",)
    # The interpreter is fine afterwards.
    assert tp.HTML_VOID_ELEMENTS


def test_stop_during_release_is_unraisable(hooks):
    seen = []
    old = sys.unraisablehook
    sys.unraisablehook = lambda info: seen.append(info)
    try:
        obj = hooks.stops_on_release()
        del obj
        gc.collect()
    finally:
        sys.unraisablehook = old
    assert len(seen) == 1
    assert str(seen[0].exc_value) == "stopped while releasing"
    assert not isinstance(seen[0].exc_value, Exception)


def test_text_results_decode_like_python(hooks):
    """Text results are made from UTF-8 by the converter; it agrees with
    Python's decoder on every width of character, at and past the length
    where short texts take their own path, and on malformed bytes."""
    pieces = ["a", "é", "ÿ", "\u0100", "\u202f", "\uffff", "\U00010000", "\U0010ffff", "\u05d0", "٢"]
    texts = [p * n for p in pieces for n in (1, 2, 63, 64, 65, 128, 129, 300)]
    texts += ["a" * 255 + "é", "a" * 256 + "é", "12\u202f345,6", "\u200f-1\u066b5\u200e", "x\U0001f600y\u00a0z"]
    for text in texts:
        assert hooks.utf8_text(text.encode()) == text
    malformed = [b"\x80", b"a\xc3", b"\xc0\xaf", b"\xe0\x80\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80",
                 b"\xf8\x88\x80\x80\x80", b"\xe2\x82", b"ok\xff"]
    for data in malformed:
        with pytest.raises(UnicodeDecodeError) as error:
            hooks.utf8_text(data)
        with pytest.raises(UnicodeDecodeError) as expected:
            data.decode("utf-8")
        assert (error.value.start, error.value.end, error.value.reason) == (
            expected.value.start, expected.value.end, expected.value.reason)
