"""The expression provider lays simple expressions that fit their line out
from their tokens; its full rules must give the same text, byte for byte, at
every width, on the expressions of generated templates, of the standard
library and of generated expressions in the syntax Jinja2 shares.

Each text is asked at the widths around the one where its one-line layout
starts to fit (one column less, exactly, one more) and at a few others, with
"\\n" and "\\r\\n" around it as a template writes an element over lines;
and at the narrowest width from which the full rules report their one-line
text to hold (the run's cache serves wider ones with it)."""

import os
import random
import re
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "conformance"))
import format_corpus  # noqa: E402
from parse_template import SIZES, generate  # noqa: E402

WIDTHS = (0, 8, 30, 60, 94)
# The expression elements and the code-bearing attribute values of a
# generated template (other values fail alike on both paths).
EXPRESSION = re.compile(r"\{\{(.*?)\}\}", re.S)
ATTRIBUTE = re.compile(r'\s(?:c-[\w-]+|cond|#c-key)="([^"]*)"')
CLAUSE = re.compile(r'\s(?:c-for|each)="([^"]*)"')


def generated_template_texts(*patterns):
    texts = set()
    for seed in ("tolvo", "layout"):
        text, _ = generate(SIZES["100KB"], seed)
        for pattern in patterns:
            texts.update(pattern.findall(text))
    return sorted(texts)


def spelled_out(text):
    """The text as written, then padded over lines and respaced, as an
    element written over several lines or without spaces gives it."""
    return (text, f"\n    {text}\n  ", f"\r\n  {text}\r\n", re.sub(r"\s+", "  ", text))


def compare_paths(paths, texts, wrapper_columns):
    """(texts the shortcut laid out, differences): every text at the widths
    of WIDTHS and around its one-line fit (the text and `wrapper_columns`
    fill a line two columns wider than the width), with "\\n" and "\\r\\n"."""
    laid_out = set()
    differences = []
    for written in texts:
        for text in spelled_out(written):
            any_text, full, path, same_from = paths(text, 1000, "\n")
            if same_from != "exact":
                # The text the full rules report holding from a line width holds there.
                narrowest = max(int(same_from) - 2, 0)
                at_narrowest = paths(text, narrowest, "\n")[1]
                if at_narrowest != full:
                    differences.append((text, narrowest, "\n", at_narrowest, full))
            if path == "full":
                # Not a shape the shortcut knows: it is not taken at any width.
                if any_text != full:
                    differences.append((text, 1000, "\n", any_text, full))
                continue
            fits = len(any_text) + wrapper_columns - 2
            widths = set(WIDTHS) | {fits - 1, fits, fits + 1}
            for width in sorted(widths):
                for newline in ("\n", "\r\n"):
                    shortcut, full, path, _ = paths(text, width, newline)
                    if path == "flat":
                        laid_out.add(written)
                    if shortcut != full:
                        differences.append((text, width, newline, shortcut, full))
    return laid_out, differences


@pytest.mark.parametrize("source", ["generated templates", "standard library", "jinja syntax"])
def test_the_shortcut_gives_what_the_full_rules_give(hooks, source):
    if source == "generated templates":
        texts = generated_template_texts(EXPRESSION, ATTRIBUTE)
    elif source == "standard library":
        texts = sorted(set(format_corpus.library_expressions(limit=600)))
    else:
        rng = random.Random(17)
        texts = [format_corpus.shared_expression(rng) for _ in range(1500)]
        texts += [format_corpus.long_expression(rng) for _ in range(100)]
    laid_out, differences = compare_paths(hooks.provider_paths, texts, 5)
    assert differences[:5] == []
    # The shortcut is taken on a good share of each source, or the comparison says little.
    assert len(laid_out) * 5 > len(texts), (len(laid_out), len(texts))


@pytest.mark.parametrize("source", ["generated templates", "jinja syntax"])
def test_the_clause_shortcut_gives_what_the_full_rules_give(hooks, source):
    # "x((None for " and "))" around the clause.
    if source == "generated templates":
        texts = generated_template_texts(CLAUSE)
    else:
        rng = random.Random(23)
        targets = ["x", "i, row", "k,v", "a , b , c"]
        texts = [f"{rng.choice(targets)} in {format_corpus.shared_expression(rng)}" for _ in range(800)]
        texts += ["x in xs if x", "x in (a)", "(a, b) in pairs", "x in a.b  # note", "x in xs  # fmt: skip"]
    laid_out, differences = compare_paths(hooks.cfor_paths, texts, 14)
    assert differences[:5] == []
    assert len(laid_out) * 5 > len(texts), (len(laid_out), len(texts))


@pytest.mark.parametrize(
    "text, expected",
    [
        ("a . b", "a.b"),
        ("f( a , b = 1 )[ 0 ]", "f(a, b=1)[0]"),
        ("x[ lo : hi ]  +  y[ : 2 ]", "x[lo:hi] + y[:2]"),
        ("a  if  b  else  - c", "a if b else -c"),
        ("not  a  and  b  not  in  c  or  d  is  not  None", "not a and b not in c or d is not None"),
        ("(( a  *  'x' ))", "a * 'x'"),
        ("\n  row.total\n    * 2\n", "row.total * 2"),
    ],
)
def test_respaced_layouts(hooks, text, expected):
    shortcut, full, path, _ = hooks.provider_paths(text, 80, "\n")
    assert (shortcut, full, path) == (expected, expected, "flat")


@pytest.mark.parametrize(
    "text",
    [
        "a ** b",  # its spacing depends on its operands
        "f(a, b,)",  # a trailing comma keeps the call open
        "[a, b]",
        "(a).b",  # parentheses inside stay
        "a  # note",
        "'it\\'s'",
        "u'x' + b'y'",
        "0XFF + 1E5 + 007.5",
        "- - a",
        "x[a + 1 :]",
        "lambda: a",
        "f(*args)",
        "'a' 'b'",
        "café.name",
    ],
)
def test_other_shapes_take_the_full_rules(hooks, text):
    shortcut, full, path, _ = hooks.provider_paths(text, 80, "\n")
    assert path == "full"
    assert shortcut == full


def test_the_shortcut_needs_the_whole_line(hooks):
    # "x((a + b))" has 10 columns: it fits a line of 10, that is width 8.
    assert hooks.provider_paths("a  +  b", 8, "\n")[:3] == ["a + b", "a + b", "flat"]
    assert hooks.provider_paths("a  +  b", 7, "\n")[2] == "full"
    # A name or an attribute chain cannot break: it is written at any width.
    assert hooks.provider_paths("( row . total )", 0, "\n")[:3] == ["row.total", "row.total", "flat"]
