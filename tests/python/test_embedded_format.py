"""The embedded-format protocol: prepare_embedded_format, the plan object and
finish_embedded_format, with providers written in Python."""

import hashlib

import pytest

from tolvo_core import _tolvo_core as native

tf = native.template_formatter
prepare = tf.prepare_embedded_format
finish = tf.finish_embedded_format
TemplateFormatError = tf.TemplateFormatError

SUPPRESSED = ("tolvo.format.embedded-suppressed", "embedded body is protected by a formatter directive")
ALTERNATE = ("tolvo.format.embedded-language-unsupported", "embedded body has an alternate or dynamic language")
INTERPOLATION = ("tolvo.format.embedded-interpolation-unsupported",
                 "embedded body contains Tolvo interpolation or comment syntax without a context-safe placeholder "
                 "adapter")
MULTILINE = ("tolvo.format.embedded-language-unsupported",
             "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely")
SENTINEL = ("tolvo.format.embedded-language-unsupported",
            "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely")
DELIMITER = ("tolvo.format.embedded-language-unsupported",
             "embedded body contains a markup delimiter that provider output cannot carry safely")


def expected_id(plan):
    digest = hashlib.sha256(b"tolvo-embedded-format-plan-v1\0" + plan.formatted_source.encode()).hexdigest()
    return "sha256:" + digest


def replies(plan, status="formatted", text=lambda request: request[4], provider="p", message=None):
    """One reply per request; `text` maps a request tuple to the reply's text."""
    return [(status, plan.id, request[0], text(request) if status == "formatted" else None,
             provider if status == "formatted" else None, message) for request in plan.requests]


def test_plan_without_bodies_is_the_formatted_template():
    source = "<div><p>a</p></div>"
    plan = prepare(source)
    assert plan.requests == [] and plan.notices == []
    assert plan.formatted_source == tf.format_template(source)
    assert finish(plan, []) == (plan.formatted_source, [], [])


@pytest.mark.parametrize("source", [
    "<div><p>a</p></div>", "{{x}}", "<p>é</p><script>x()</script>", "<p>\r\n<style>a{}</style>\r\n</p>",
])
def test_plan_id_is_the_digest_of_the_formatted_text(source):
    plan = prepare(source)
    assert plan.id == expected_id(plan)
    assert type(plan.id) is str and type(plan.formatted_source) is str


def test_plan_id_depends_only_on_the_formatted_text():
    assert prepare("{{x}}").id == prepare("{{ x }}").id
    assert prepare("{{x}}").id != prepare("{{ y }}").id


def test_script_then_style_share_one_index():
    assert prepare("<script>x()</script><style>a{}</style>").requests == [
        ("script-body-0", "javascript", "script-body", "x()", "x()", (8, 11), 2, "\n"),
        ("style-body-1", "css", "style-body", "a{}", "a{}", (28, 31), 2, "\n"),
    ]


# (source, request ids with their indent and newline, notices)
PLANS = [
    ('<script type="text/template">x</script><script>y()</script>',
     [("script-body-1", 2, "\n")], [ALTERNATE + ("script-body-0", None)]),
    ("<script> \n </script><style>b{}</style>", [("style-body-1", 2, "\n")], []),
    ("<div><script>x()</script></div>", [("script-body-0", 4, "\n")], []),
    ("<div>\r\n<p>a</p><style>a{}</style></div>", [("style-body-0", 4, "\r\n")], []),
    ('<script>var s = "{{ x }}";</script>', [], [INTERPOLATION + ("script-body-0", "javascript")]),
    ("<style>a{} /* {# c #} */</style>", [], [INTERPOLATION + ("style-body-0", "css")]),
    ("<script>#!/usr/bin/env node\nx()</script>", [], [SENTINEL + ("script-body-0", "javascript")]),
    ('<style>@CHARSET "utf-8";</style>', [], [SENTINEL + ("style-body-0", "css")]),
    ("<script>var t = `a\nb`;</script>", [], [MULTILINE + ("script-body-0", "javascript")]),
    ('{# fmt: off #}<script type="text/template">x</script><script>y()</script>{# fmt: on #}', [],
     [SUPPRESSED + ("script-body-0", None), SUPPRESSED + ("script-body-1", "javascript")]),
    ('<script type="module">a()</script><script type=" Text/JavaScript ">b()</script>'
     '<style type="TEXT/CSS">c{}</style><style type="text/less">d{}</style>',
     [("script-body-0", 2, "\n"), ("script-body-1", 2, "\n"), ("style-body-2", 2, "\n")],
     [ALTERNATE + ("style-body-3", None)]),
    ("<script>a</scriptx>b</script>", [], [DELIMITER + ("script-body-0", "javascript")]),
    ("<style>a{}</STYLEx>b{}</style>", [], [DELIMITER + ("style-body-0", "css")]),
    ("<script>/* <!-- */ x<script </script><script>y()</script>", [("script-body-1", 2, "\n")],
     [DELIMITER + ("script-body-0", "javascript")]),
    ('<style>a{content:"<!-- <script "}</style><style>b{content:"</scriptx>"}</style>',
     [("style-body-0", 2, "\n"), ("style-body-1", 2, "\n")], []),
]


@pytest.mark.parametrize("source,requests,notices", PLANS)
def test_requests_and_notices(source, requests, notices):
    plan = prepare(source)
    assert [(r[0], r[6], r[7]) for r in plan.requests] == requests
    assert plan.notices == notices
    encoded = plan.formatted_source.encode()
    for request_id, language, kind, body, provider_input, (start, end), indent, newline in plan.requests:
        assert request_id.startswith(kind + "-")
        assert language == ("css" if kind == "style-body" else "javascript")
        assert encoded[start:end].decode() == body
        assert "\r" not in provider_input and provider_input.strip() == provider_input.strip(" \n")


def test_ranges_are_utf8_byte_offsets():
    plan = prepare("<p>é</p><script>x()</script>")
    assert plan.requests[0][5] == (18, 21)
    assert plan.formatted_source.encode()[18:21] == b"x()"
    assert plan.formatted_source[18:21] != "x()"


def test_plan_object_is_an_opaque_read_only_handle():
    plan = prepare("<script>x()</script>")
    first, second = plan.requests, plan.requests
    assert first == second and first is not second and first[0] is not second[0]
    first.clear()
    assert len(plan.requests) == 1
    assert plan.notices is not plan.notices
    cls = type(plan)
    assert cls is tf._EmbeddedFormatPlan and cls.__module__ == "builtins"
    assert cls.__doc__ == "Opaque source-bound handle used to finish an embedded-formatting pass."
    assert [name for name in vars(cls) if not name.startswith("__")] == ["id", "formatted_source", "requests",
                                                                         "notices"]
    assert all(vars(cls)[name].__doc__ is None for name in ("id", "formatted_source", "requests", "notices"))
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(AttributeError):
        plan.id = "x"
    with pytest.raises(TypeError):
        cls.id.__get__(3)


def test_formatted_bodies_are_spliced_at_the_elements_indentation():
    p = prepare("<script>x()</script>")
    assert finish(p, [("formatted", p.id, "script-body-0", "a();\n\nb();", "p", None)]) == (
        "<script>\n  a();\n  \n  b();\n</script>", [], ["p"])
    assert finish(p, [("formatted", p.id, "script-body-0", "", None, None)]) == ("<script></script>", [], [])
    nested = prepare("<div>\r\n<style>a{}</style></div>")
    composed, _, _ = finish(nested, replies(nested, text=lambda r: "a {\n  color: red;\n}"))
    assert composed == "<div>\r\n  <style>\r\n    a {\r\n      color: red;\r\n    }\r\n  </style>\r\n</div>"


def test_unavailable_provider_leaves_the_body_and_adds_a_notice():
    p = prepare('<script type="text/template">t</script><script>x()</script>')
    result = finish(p, [("unavailable", p.id, "script-body-1", None, None, "timeout")])
    assert result == (p.formatted_source,
                      [ALTERNATE + ("script-body-0", None),
                       ("tolvo.format.provider-unavailable", "timeout", "script-body-1", "javascript")], [])
    assert finish(p, [("unchanged", p.id, "script-body-1", None, None, None)]) == (
        p.formatted_source, p.notices, [])


def test_providers_are_sorted_once_and_finishing_twice_is_equal():
    p = prepare("<script>a()</script><style>b{}</style><script>c()</script>")
    results = [("formatted", p.id, r[0], r[4], name, None) for r, name in zip(p.requests, "bab")]
    first = finish(p, results)
    assert first[2] == ["a", "b"]
    assert finish(p, tuple(results)) == first


def refusal(plan, results):
    with pytest.raises(TemplateFormatError) as info:
        finish(plan, results)
    error = info.value
    assert error.code == "tolvo.format.provider-invalid" and error.diagnostic is None
    return error.message, error.range


ONE = "<script>x()</script>"
TWO_WITH_NOTICE = '<script type="text/template">x</script><script>y()</script>'
TWO = "<script>x()</script><script>y()</script>"

# (source, results as a function of the plan, message, whether the request's range is set)
REFUSALS = [
    (ONE, lambda p: [], "embedded result count 0 does not match request count 1", False),
    (ONE, lambda p: [("Formatted", p.id, "script-body-0", "a", None, None)],
     "unknown embedded result status Formatted", False),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "a", None, "m")],
     "a formatted embedded result cannot carry an error message", False),
    (ONE, lambda p: [("unchanged", p.id, "script-body-0", None, "p", None)],
     "an unchanged embedded result cannot carry output fields", False),
    (ONE, lambda p: [("unchanged", prepare(TWO).id, "script-body-0", None, None, None)],
     "embedded result belongs to a different plan", False),
    (TWO_WITH_NOTICE, lambda p: [("unchanged", p.id, "script-body-0", None, None, None)],
     "unknown embedded region ID script-body-0", False),
    (TWO, lambda p: [("unchanged", p.id, "script-body-0", None, None, None)] * 2,
     "duplicate embedded result for script-body-0", False),
    (ONE, lambda p: [("error", p.id, "script-body-0", None, None, "boom")],
     "provider failed for script-body-0: boom", True),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "a();</SCRIPT>", None, None)],
     "provider output for script-body-0 contains forbidden delimiter </script", True),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "/* <!-- */ x<script", None, None)],
     "provider output for script-body-0 contains forbidden delimiter <!-- ... <script", True),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "s = '<!--<SCRIPT>';", None, None)],
     "provider output for script-body-0 contains forbidden delimiter <!-- ... <script", True),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "a('<!--');\nb('<script\t', '<script/')", None, None)],
     "provider output for script-body-0 contains forbidden delimiter <!-- ... <script", True),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "a = '{{'", None, None)],
     "provider output for script-body-0 contains forbidden Tolvo delimiter {{", True),
    (ONE, lambda p: [("formatted", p.id, "script-body-0", "var t = `a\nb`;", None, None)],
     "provider output for script-body-0 contains language bytes that cannot be reframed safely", True),
]


@pytest.mark.parametrize("source,results,message,ranged", REFUSALS)
def test_finish_refusals(source, results, message, ranged):
    plan = prepare(source)
    got_message, got_range = refusal(plan, results(plan))
    assert got_message == message
    assert got_range == ((plan.requests[0][5] if ranged else None))


# Texts the markup checks let through: the nested script needs "<!--" before
# it and a whole tag name; a style body may hold both.
ACCEPTED_MARKUP = [
    ("<script>x()</script>", "s = '<script> <!--';"),
    ("<script>x()</script>", "s = '<!-- <scripts';"),
    ("<script>x()</script>", "s = '<!- <script ';"),
    ("<style>a{}</style>", "a{content:'<!-- <script '}"),
]


@pytest.mark.parametrize("source,text", ACCEPTED_MARKUP)
def test_markup_checks_accept_near_misses(source, text):
    p = prepare(source)
    composed, _, _ = finish(p, [("formatted", p.id, p.requests[0][0], text, None, None)])
    assert text in composed


def test_closing_tag_check_follows_the_element():
    p = prepare("<style>a{}</style>")
    composed, _, _ = finish(p, [("formatted", p.id, "style-body-0", "a{content:'</SCRIPT>'}", None, None)])
    assert composed == "<style>\n  a{content:'</SCRIPT>'}\n</style>"


ARGUMENT_ERRORS = [
    (lambda p: finish(p, "x"), "argument 'results': Can't extract `str` to `Vec`"),
    (lambda p: finish(p, (("formatted", p.id, "script-body-0", "a", None),)),
     "argument 'results': expected tuple of length 6, but got tuple of length 5"),
    (lambda p: finish(p, [["unchanged", p.id, "script-body-0", None, None, None]]),
     "argument 'results': 'list' object cannot be cast as 'tuple'"),
    (lambda p: finish(p, {"a": 1}), "argument 'results': 'dict' object cannot be cast as 'Sequence'"),
    (lambda p: finish(p, [("unchanged", p.id, 0, None, None, None)]),
     "argument 'results': 'int' object cannot be cast as 'str'"),
    (lambda p: finish(p, [("bad", p.id, "x", None, None, None), ("unchanged", p.id, "x", None, None, 3)]),
     "argument 'results': 'int' object cannot be cast as 'str'"),
    (lambda p: finish(3, "x"), "argument 'plan': 'int' object cannot be cast as '_EmbeddedFormatPlan'"),
    (lambda p: finish(plan=p), "finish_embedded_format() missing 1 required positional argument: 'results'"),
    (lambda p: prepare(b"x"), "argument 'source': 'bytes' object cannot be cast as 'str'"),
]


@pytest.mark.parametrize("call,message", ARGUMENT_ERRORS)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call(prepare("<script>x()</script>"))
    assert str(info.value) == message


def test_results_may_be_any_sequence_of_tuples():
    p = prepare("<script>x()</script>")
    reply = ("unchanged", p.id, "script-body-0", None, None, None)

    class Replies:
        def __len__(self):
            return 1

        def __getitem__(self, index):
            if index:
                raise IndexError(index)
            return reply

    import collections.abc
    collections.abc.Sequence.register(Replies)
    assert finish(p, Replies()) == (p.formatted_source, [], [])
    assert finish(p, results=(reply,)) == finish(plan=p, results=[reply])


def test_refusals_of_the_template_are_template_format_errors():
    with pytest.raises(TemplateFormatError) as info:
        prepare("<p>{{ </p>")
    assert info.value.code == "tolvo.format.syntax" and info.value.diagnostic is not None


@pytest.mark.parametrize("source", [
    "", "<script>", "<script></script>", "<style>\n\n</style>", "<script>\0</script>", "<script>é</script>",
    "<div><script>\ufeffx()</script></div>", "<script>/*</script>", "<script>`${</script>", "{% if %}",
    "<script>{{ a }}</script>", "<style>\r\n  a{}\r\n</style>", "<script src=x></script><style/>",
])
def test_no_input_stops_the_module(source):
    try:
        plan = prepare(source)
    except TemplateFormatError:
        return
    for results in (replies(plan, "unchanged"), replies(plan), replies(plan, text=lambda r: "\n  " + r[4])):
        try:
            finish(plan, results)
        except TemplateFormatError as error:
            assert error.code == "tolvo.format.provider-invalid"


def identity_finish(source):
    """The plan of `source` and the text its identity replies compose."""
    plan = prepare(source)
    composed, _, _ = finish(plan, replies(plan))
    return plan, composed


# A body spliced onto lines of its own moves what follows it on its line;
# start tags broken over lines there are aligned to where they start.
LAYOUT_SHAPES = [
    '<div><script>z</script>text<span title="a\nb">t</span></div>',
    '<script>z</script>l<p e="\n"></p>',
    '<style>a{}</style>l<p e="\n"></p>',
    '<p>a <script>f(1); g(2)</script><b>c</b><a href="x" class="c\nd" id="q">l</a></p>',
    '<script>x()</script><style>a{}</style>t<input a="1\n2" b="3">',
]


@pytest.mark.parametrize("source", LAYOUT_SHAPES)
def test_identity_replies_finish_around_moved_layouts(source):
    plan, composed = identity_finish(source)
    assert [r[0].split("-")[0] for r in plan.requests] == [t for t in ("script", "style") if f"<{t}>" in source]
    assert plan.notices == []
    assert tf.format_template(composed) == composed


JS_BODIES = ["z", "f(1); g(2)", "\n  x = 1;\n", "a()\n    b()", "var s = 'q';  ", "  if (a) { b(); }\n"]
CSS_BODIES = ["a{}", "p { color: red }\n b{}", "\n    .c { margin: 0 }\n  "]
AFTER = ["", "text", " t ", "x\n", "<b>y</b>", "{{ v }}"]
ELEMENTS = ['<span title="a\nb">t</span>', '<p e="\n"></p>', '<a href="x" class="c\nd" id="q">l</a>',
            '<input a="1\n2" b="3">', '<div data-x="{{ y }}"\n     hidden>z</div>', "<i>w</i>"]


def generated_template(rng):
    """Script and style bodies followed by text and by elements with
    attribute values over several lines, at a few depths."""
    parts = []
    for _ in range(rng.randint(1, 3)):
        depth = rng.randint(0, 3)
        if rng.random() < 0.5:
            element = f"<script>{rng.choice(JS_BODIES)}</script>"
        else:
            element = f"<style>{rng.choice(CSS_BODIES)}</style>"
        tail = rng.choice(AFTER) + "".join(rng.choice(ELEMENTS) for _ in range(rng.randint(0, 2)))
        lead = rng.choice(["", "a ", "<b>x</b>", "\n"])
        parts.append("<div>" * depth + lead + element + tail + "</div>" * depth)
    return rng.choice(["", "\n"]).join(parts)


def test_identity_replies_finish_on_generated_templates():
    import random
    rng = random.Random(110)
    for _ in range(2000):
        source = generated_template(rng)
        try:
            identity_finish(source)
        except TemplateFormatError as error:
            pytest.fail(f"{source!r}: {error.message}")
