"""Every example of the README, run as one doctest session in reading order."""

import doctest
import pathlib
import re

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
