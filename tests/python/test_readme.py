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
