"""Every example of the README, run as one doctest session in reading order."""

import doctest
import pathlib
import re

import pytest

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def examples():
    """The text of every pycon block, in order."""
    return re.findall(r"```pycon\n(.*?)```", README.read_text(encoding="utf-8"), flags=re.S)


def run_examples():
    """Runs every example in one session; returns the doctest results and the
    session's names (the README's stand-in runtime and sandbox among them)."""
    blocks = examples()
    assert len(blocks) >= 15
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    session = {}
    for i, block in enumerate(blocks):
        test = parser.get_doctest(block, session, f"README block {i + 1}", str(README), 0)
        assert test.examples, block
        runner.run(test, clear_globs=False)
        session = test.globs  # the next block sees what this one defined
    return runner.summarize(verbose=False), session


def test_every_readme_example_runs():
    result, _ = run_examples()
    assert result.failed == 0 and result.attempted > 0


def test_readme_runtime_and_sandbox_do_what_the_readme_says():
    """The stand-in runtime writes a true or valueless attribute bare and
    leaves out a false or None one (on elements and on `c-element`), has
    `len`, and writes a script value as JSON that cannot end the script; the
    sandbox `format` takes a nested spec and doubled braces."""
    _, names = run_examples()
    render, load, run = names["render"], names["load"], names["run"]
    for value, expected in [(False, "<input disabled/>"), (None, "<input disabled/>"),
                            (True, "<input disabled checked/>"), ("", '<input disabled checked=""/>')]:
        assert render(load('<input disabled c-checked="on">'), {"on": value}) == expected
    element = load('<c-element c-is="tag" c-hidden="on" c-title="t">x</c-element>')
    assert render(element, {"tag": "p", "on": True, "t": None}) == "<p hidden>x</p>"
    assert render(element, {"tag": "p", "on": False, "t": "a&b"}) == '<p title="a&amp;b">x</p>'
    script = render(load("<script>let v = {{ v }};</script><p>{{ len(v) }}</p>"), {"v": "</script><!--"})
    assert script == '<script>let v = "\\u003c/script>\\u003c!--";</script><p>13</p>'
    assert run("f'{n:{w}.{p}f}|{{n}}|{s!r:>{w}}'", n=3.14159, w=7, p=2, s="a") == "   3.14|{n}|    'a'"


# (template, context, the HTML a browser must read) through the README's
# stand-in runtime; COMPONENTS["tabs"] offers the slots "a" and "b",
# COMPONENTS["label"] shows its property `title`.
RENDERED = [
    # Static values as written beside a dynamic attribute: a character
    # reference stays one, a `"` from single quotes is escaped, nothing else.
    ('<a href="/search?q=tea&amp;page=2" c-class="cls">next</a>', {"cls": "on"},
     '<a href="/search?q=tea&amp;page=2" class="on">next</a>'),
    ("""<p title='say "hi" &amp; go' c-id="i">x</p>""", {"i": "a<b"},
     '<p title="say &quot;hi&quot; &amp; go" id="a&lt;b">x</p>'),
    ('<c-label title="Tea &amp; jam"/>', {}, "<b>Tea &amp; jam</b>"),
    # class and style in both spellings are written once.
    ('<button class="btn" c-class="extra">Go</button>', {"extra": "is-invalid"},
     '<button class="btn is-invalid">Go</button>'),
    ('<p style="color: red" c-style="more">x</p>', {"more": "margin: 0"}, '<p style="color: red; margin: 0">x</p>'),
    ('<p class="a" c-class="none">x</p>', {"none": None}, '<p class="a">x</p>'),
    # False drops a part of class or style; elsewhere the value written last wins.
    ("""<p class="a" c-class="on and 'b'" c-style="on and 'c: d'">x</p>""", {"on": False}, '<p class="a">x</p>'),
    ('<p title="a" hidden c-id="i" c-bind="attrs">x</p>', {"i": "x", "attrs": {"title": "b", "hidden": False, "id": "y"}},
     '<p title="b" id="y">x</p>'),
    ('<c-element c-bind="attrs">x</c-element>', {"attrs": {"is": "p", "title": "t"}}, '<p title="t">x</p>'),
    # True and False: bare and absent for boolean attributes only.
    ('<button c-aria-expanded="open" c-data-open="open" c-draggable="not open" c-hidden="open" c-disabled="not open">'
     'M</button>', {"open": False}, '<button aria-expanded="false" data-open="false" draggable="true" disabled>M</button>'),
    ('<div c-bind="attrs">x</div>', {"attrs": {"hidden": True, "spellcheck": False, "title": None, "id": "a&b"}},
     '<div hidden spellcheck="false" id="a&amp;b">x</div>'),
    # Loop clauses as Python reads them.
    ('<c-for each="i, (a, b) in pairs">{{ i }}{{ a }}{{ b }};</c-for>', {"pairs": [(1, "xy"), (2, "zw")]}, "1xy;2zw;"),
    ('<c-for each="x in\nrows">{{ x }}</c-for>', {"rows": [1, 2]}, "12"),
    ('<c-for each="x in rows if x">{{ x }}</c-for>', {"rows": [0, 1, 2]}, "12"),
    ('<c-for each="x in rows if x > low for y in range(x)  # pairs">{{ x }}{{ y }} </c-for>', {"rows": [1, 2], "low": 1},
     "20 21 "),
    ('<c-for each="first, *rest in rows">{{ first }}{{ rest }};</c-for>', {"rows": [(1, 2, 3), (4,)]}, "1[2, 3];4[];"),
    ('<i c-for="(first, *rest) in rows">{{ first }}{{ rest }}</i>', {"rows": [(1, 2, 3)]}, "<i>1[2, 3]</i>"),
    ('<i c-for="(*rest,) in rows">{{ rest }}</i><i c-empty>none</i>', {"rows": []}, "<i>none</i>"),
    # The script and style contexts come from the tree, not from the text.
    ('<!-- see <script> below --><p>Hi {{ name }}</p>', {"name": "Ana & Bo"},
     "<!-- see <script> below --><p>Hi Ana &amp; Bo</p>"),
    ('<p title="<script">Hi {{ name }}</p>', {"name": "Ana & Bo"}, '<p title="<script">Hi Ana &amp; Bo</p>'),
    ("{# <script> #}<p>Hi {{ name }}</p>", {"name": "Ana & Bo"}, "<p>Hi Ana &amp; Bo</p>"),
    ("<script>let v = {{ v }};</script>{{ v }}", {"v": "</script><!--"},
     '<script>let v = "\\u003c/script>\\u003c!--";</script>&lt;/script&gt;&lt;!--'),
    ("<SCRIPT>f({{ n }})</SCRIPT><style>p { margin: {{ n }}px }</style>", {"n": 4},
     "<SCRIPT>f(4)</SCRIPT><style>p { margin: 4px }</style>"),
    # Fills and slots named at run time.
    ('<c-tabs><c-fill c-name="which">chosen</c-fill></c-tabs>', {"which": "b"}, "<nav>A?|chosen</nav>"),
    ("""<c-tabs><c-fill c-bind="{'name': which}">chosen</c-fill><c-fill name="a">first</c-fill></c-tabs>""",
     {"which": "b"}, "<nav>first|chosen</nav>"),
    ('<c-tabs><c-fill c-name="which" data="record">{{ record }}</c-fill></c-tabs>', {"which": "a"},
     "<nav>{&#x27;n&#x27;: 1}|B?</nav>"),
]

# Values that no escape makes safe where they would stand: the stand-in refuses them.
REFUSED = [
    ("<style>p {{ v }}</style>", {"v": "}"}, "a <style> body takes numbers only, not '}'"),
    ('<p c-bind="attrs">x</p>', {"attrs": {'x" onclick="go()': 1}}, "not an attribute name"),
    ('<c-element c-is="tag">x</c-element>', {"tag": "p onclick=go()"}, "not a tag this runtime writes"),
    ('<c-element c-is="tag">{{ v }}</c-element>', {"tag": "SCRIPT", "v": "go()"}, "not a tag this runtime writes"),
]


def test_readme_runtime_writes_what_a_browser_must_read():
    _, names = run_examples()
    render, load = names["render"], names["load"]
    names["COMPONENTS"]["tabs"] = load('<nav><c-slot name="a" c-n="1">A?</c-slot>|<c-slot c-name="\'b\'">B?</c-slot></nav>')
    names["COMPONENTS"]["label"] = load("<b>{{ title }}</b>")
    for template, context, expected in RENDERED:
        assert render(load(template), context) == expected, template
    for template, context, refusal in REFUSED:
        with pytest.raises(ValueError, match=refusal):
            render(load(template), context)


def test_readme_sandbox_call_takes_the_templates_own_context_and_source():
    """A template's keyword named `context` or `source` reaches the callee:
    the sandbox's own four parameters are positional-only."""
    _, names = run_examples()
    run = names["run"]
    assert run("t('open', context='menu')", t=lambda text, context: f"{text}/{context}") == "open/menu"
    assert run("md(source=body, span=1)", md=lambda **kw: sorted(kw.items()), body="b") == [("source", "b"), ("span", 1)]


def test_readme_teaches_the_template_syntax_it_runs():
    """The examples compile and run a dynamic attribute, a component with a
    fill, and a loop with its empty branch; they format a two-locale catalog
    with a plural, a number and a date."""
    text = "\n".join(examples())
    for needle in ('c-href="', "<c-fill name=", 'c-for="', "c-empty", "load(", "render(page",
                   '"active_locales": ["en", "fr"]', "[one]", "NUMBER(", "format_date("):
        assert needle in text, needle


def test_readme_runs_what_a_newcomer_was_misled_about():
    """The stand-in runtime renders a tuple loop, a keyed item, a default slot
    filled by a component body without `<c-fill>`, a fragment attribute, fill
    data and the dynamic component and element; the examples show the fallback of a regional locale, a price
    beside a message, the run-time errors and the argument errors."""
    text = "\n".join(examples())
    for needle in ('c-for each="key, value in pairs.items()"', '<dt #c-key="key">', "<c-slot>Empty.</c-slot>",
                   '<c-panel #c-key="1">Only {{ stock }} left</c-panel>', 'c-title="<>{{ stock }} <b>left</b></>"',
                   'data="{ item, even as is_even, **rest }"', '<c-component c-is="kind"', '<c-element c-is="tag"',
                   '"fr-CA": ["fr", "en"]', 'format_currency("ar"',
                   "I18N_ARGUMENT_BIDI", "I18N_OUTPUT_MISSING", 'unsupported @param type "scalar"',
                   "track_added_attributes_for_tags_with_this_attribute", "Can't extract `str` to `Vec`",
                   "Validation Error: Unsupported expression: ", "Parse error: ", "<li c-empty>None</li>"):
        assert needle in text, needle


def test_readme_answers_what_a_host_writer_and_a_catalog_author_met():
    """The examples show the boolean attributes of the stand-in, the sandbox's
    two forms of `format`, where warnings go, an unused translation and its
    `@param` refusal, a date through `format_date`, the errors without a place
    and the parser's own terms; the text defines a `mark_html` placeholder."""
    text = "\n".join(examples())
    for needle in ("""render(load('<input disabled c-checked="on">'), {"on": False})""",
                   """render(load('<input disabled c-checked="on">'), {"on": True})""", "'<input disabled checked/>'",
                   """safe_eval("f'{n:{w}}'")""", """safe_eval("f'{{a}} {b}'")""", "{{ len(items) }}",
                   'artifact_json())["diagnostics"]', "I18N_UNKNOWN_PUBLIC_MESSAGE", 'format_date("en"',
                   "I18N_FORMAT_PROFILE_UNKNOWN", "Discriminant(25)", "python_other_char", "check_end_names=True",
                   '<template c-render-id="b">x</template>'):
        assert needle in text, needle
    prose = " ".join(README.read_text(encoding="utf-8").split())
    assert "A placeholder is an empty `<template>` element" in prose
    assert "`datetime` can be declared, but no message can show it yet" in prose


def test_readme_shows_no_filter_as_if_it_were_one():
    """`|` in an expression is Python's bitwise or: the one `{{ a|b }}` of the
    README is the example that says so."""
    text = README.read_text(encoding="utf-8")
    assert set(re.findall(r"\{\{[^}\n]*\|[^}\n]*\}\}", text)) == {"{{ items|length }}"}


def test_every_file_the_readme_names_exists():
    root = README.parent
    named = set(re.findall(r"`((?:scripts|tests|docs|bench|tools)/[\w./-]+|requirements-test\.txt)`",
                           README.read_text(encoding="utf-8")))
    assert "tests/python/safe_eval_sandbox.py" in named and "requirements-test.txt" in named
    assert [path for path in sorted(named) if not (root / path).exists()] == []
