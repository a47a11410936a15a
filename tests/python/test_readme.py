"""Every example of the README, run as one doctest session in reading order."""

import doctest
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def examples():
    """The text of every pycon block, in order."""
    return re.findall(r"```pycon\n(.*?)```", README.read_text(encoding="utf-8"), flags=re.S)


def test_every_readme_example_runs():
    blocks = examples()
    assert len(blocks) >= 15
    parser, runner = doctest.DocTestParser(), doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    session = {}
    for i, block in enumerate(blocks):
        test = parser.get_doctest(block, session, f"README block {i + 1}", str(README), 0)
        assert test.examples, block
        runner.run(test, clear_globs=False)
        session = test.globs  # the next block sees what this one defined
    result = runner.summarize(verbose=False)
    assert result.failed == 0 and result.attempted > 0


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
