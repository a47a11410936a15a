"""mark_html and transform_html through the module: results, arguments,
failures, and real HTML files checked against html.parser."""

import random

import pytest

import html_oracle
from tolvo_core import _tolvo_core as native

ht = native.html_transform


def test_mark_html_documented_example():
    result = ht.mark_html('<div><template c-render-id="c2"></template></div>', ["data-cid-c1"], "c-render-id")
    assert result == (['<div data-cid-c1="">', "</div>"], [("c2", '<template c-render-id="c2"></template>', [])])
    assert type(result) is tuple and type(result[1][0]) is tuple


def test_mark_html_root_placeholder_gets_its_own_lists():
    segments, placeholders = ht.mark_html(
        '<template c-render-id="x">\n  </template><template c-render-id="é"></template>', ["a", "b"], "c-render-id")
    assert segments == ["", "", ""]
    assert placeholders == [("x", '<template c-render-id="x" a="" b="">\n  </template>', ["a", "b"]),
                            ("é", '<template c-render-id="é" a="" b=""></template>', ["a", "b"])]
    placeholders[0][2].append("c")
    assert placeholders[1][2] == ["a", "b"]


def test_transform_html_documented_example():
    result = ht.transform_html('<div data-id="123"><p>Hello</p></div>', ["data-root-id"], ["data-v-123"],
                               track_added_attributes_for_tags_with_this_attribute="data-id")
    assert result == ('<div data-id="123" data-root-id="" data-v-123=""><p data-v-123="">Hello</p></div>',
                      {"123": ["data-root-id", "data-v-123"]})
    assert type(result) is tuple


def test_tracking_keeps_first_position_and_last_list():
    html, tracked = ht.transform_html(
        '<div data-id="x"><p data-id="y"><i data-id="x"></i></p></div>', ["r"], ["a"], False, "data-id")
    assert list(tracked.items()) == [("x", ["a"]), ("y", ["a"])]
    tracked["x"].append("z")
    assert tracked["y"] == ["a"]


@pytest.mark.parametrize("args,kwargs", [
    (("<div><br></div>", ["r"], ["a"], None, None), {}),
    (("<div><br></div>", ["r"], ["a"], False), {}),
    ((), {"html": "<div><br></div>", "root_attributes": ["r"], "all_attributes": ["a"], "check_end_names": None}),
])
def test_check_end_names_defaults_to_false(args, kwargs):
    assert ht.transform_html(*args, **kwargs) == ('<div r="" a=""><br a=""/></div>', {})


@pytest.mark.parametrize("html,check,message", [
    ("<div><br></div>", True, "ill-formed document: expected `</br>`, but `</div>` was found"),
    ("<p></p></é>", False, "ill-formed document: close tag `</é>` does not match any open tag"),
    ("a <b", False, "syntax error: tag not closed: `>` not found before end of input"),
    ("<!DOCTYPE>", False,
     "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"),
])
def test_transform_html_raises_the_tokenizer_text(html, check, message):
    with pytest.raises(ValueError) as info:
        ht.transform_html(html, [], [], check)
    assert type(info.value) is ValueError and info.value.args == (message,)


def test_non_ascii_text_passes_through():
    html = "\ufeff<p title='日本'>é 🎉 &amp;</p>"
    assert ht.transform_html(html, [], ["a"]) == ("<p title='日本' a=\"\">é 🎉 &amp;</p>", {})
    assert ht.mark_html(html, ["a"], "x") == (["\ufeff<p title='日本' a=\"\">é 🎉 &amp;</p>"], [])


@pytest.mark.parametrize("call", [
    lambda: ht.mark_html("<p>\ud800", [], "x"),
    lambda: ht.mark_html("<p>", ["\udfff"], "x"),
    lambda: ht.transform_html("<p>", [], [], track_added_attributes_for_tags_with_this_attribute="\ud800"),
])
def test_text_without_utf8_form_is_refused(call):
    with pytest.raises(UnicodeEncodeError):
        call()


@pytest.mark.parametrize("function", [ht.mark_html, ht.transform_html])
def test_doc_string_examples_hold(function):
    import doctest

    test = doctest.DocTestParser().get_doctest(function.__doc__, {function.__name__: function}, function.__name__,
                                               None, 0)
    assert test.examples
    assert doctest.DocTestRunner(verbose=False).run(test).failed == 0


def test_doc_strings_carry_the_text_signatures():
    assert ht.mark_html.__text_signature__ == "(html, root_attributes, placeholder_attr)"
    assert ht.transform_html.__text_signature__ == (
        "(html, root_attributes, all_attributes, *, check_end_names=False, "
        "track_added_attributes_for_tags_with_this_attribute=None)")


def test_no_input_crashes_either_function():
    # Random texts built from markup pieces: mark_html always answers and
    # gives its input back; transform_html answers or raises a tokenizer text.
    pieces = ["<", ">", "/", "!", "?", "-", "[", "]", '"', "'", "=", " ", "\n", "&", ";", "a", "é", "br", "div",
              "template", "script", "CDATA", "DOCTYPE", "c-render-id", "\ufeff", "<template c-render-id=1>",
              "</template>", "<!--", "-->"]
    rng = random.Random(18)
    answered = 0
    for _ in range(3000):
        html = "".join(rng.choice(pieces) for _ in range(rng.randrange(30)))
        assert html_oracle.check_mark(ht, html) is None, html
        try:
            ht.transform_html(html, ["r"], ["a"], rng.random() < 0.5, "c-render-id")
            answered += 1
        except ValueError as error:
            assert html_oracle.TOKENIZER_ERRORS.fullmatch(str(error)), (html, str(error))
    assert answered > 100


@pytest.fixture(scope="module")
def html_files():
    files = html_oracle.sample(html_oracle.find_html_files(), 300)
    if not files:
        pytest.skip("no .html files on this machine")
    return files


def test_real_files_against_html_parser(html_files):
    counts = {"refused": 0, "disagree": 0, "same": 0}
    checked = 0
    for path in html_files:
        text = html_oracle.read_text(path, max_bytes=256 << 10)
        if text is None:
            continue
        checked += 1
        assert html_oracle.check_mark(ht, text) is None, path
        try:
            counts[html_oracle.check_transform(ht, text)] += 1
        except AssertionError as error:
            raise AssertionError(f"{path}: {error}") from None
    # On the development machine: 1050 files from 10 trees, 16 MB, about five seconds.
    assert checked > 0 and counts["same"] > 0, counts


BAD_NAMES = ['x" onmouseover="y', "", "a b", "a\tb", "a\x00", "a\x7f", "a\x85", "'", ">", "a/", "a=b",
             "\ufdd0", "a\uffff", "\U0010fffe", "a\u00a0", "\u3000"]


@pytest.mark.parametrize("name", BAD_NAMES)
def test_names_that_are_no_attribute_names_are_refused(name):
    calls = [
        ("root_attributes", lambda: ht.transform_html("<p>", [name], [])),
        ("all_attributes", lambda: ht.transform_html("<p>", ["ok"], ["fine", name])),
        ("root_attributes", lambda: ht.mark_html("<p>", [name], "x")),
    ]
    for argument, call in calls:
        with pytest.raises(ValueError) as info:
            call()
        assert type(info.value) is ValueError
        assert str(info.value) == f"argument '{argument}': {name!r} is not a valid HTML attribute name"


def test_valid_names_are_written_as_given():
    names = ["data-x", ":c-show", "@click", "x-on:click.prevent", "é", "日本", "a#b", "[x]"]
    html, _ = ht.transform_html("<p>", names, [])
    assert html == "<p " + " ".join(f'{n}=""' for n in names) + ">"
    segments, _ = ht.mark_html("<p>", names, "x")
    assert segments == [html]


@pytest.mark.parametrize("html,check,expected", [
    # An unquoted value keeps the `/` that ends it; the names go before `>`.
    ("<div a=b/>x", False, '<div a=b/ A="">x'),
    ("< div>", False, "< div>"),
    ("a < b <3 <", False, "a < b <3 <"),
    ("<p>a</P>", True, '<p A="">a</P>'),
    ("<SCRIPT>x</script>", True, '<SCRIPT A="">x</script>'),
])
def test_html_is_read_as_browsers_read_it(html, check, expected):
    assert ht.transform_html(html, [], ["A"], check_end_names=check) == (expected, {})
