"""format_template on expression elements beside start tags on their line:
an element is measured with the text the output leaves on its line, up to
where the output breaks it (the end of a broken tag's name; the whole of a
joined tag), and is never broken so that a tag can stay whole. Where the
element on one line and the joined tag do not fit together, the tag breaks
first. So a template formats alike whether its tag is written on one line or
with each attribute on a line of its own. The same holds on generated lines
of a page, whatever stands before an element on its line: text, end tags,
tags with tag comments, elements whose bodies the formatter opens, void tags
in fragment values."""

import collections
import os
import random
import re
import sys

import pytest

from tolvo_core import template_formatter, template_parser

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "conformance"))
import format_corpus  # noqa: E402

format_template = template_formatter.format_template
TemplateFormatError = template_formatter.TemplateFormatError
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")

V40, V50 = "v" * 40, "v" * 50
ORDERS = '<a\n  href="/orders/2026/12/details?page=1&amp;sort=date"\n  class="button button-main big"\n>x</a>'
BUTTON_ATTRIBUTES = ['type="button"', 'class="icon-close icon-close-light gap-2 mid"', 'data-dismiss-on="toast"',
                     'aria-label="Close"']
DETAILS_ATTRIBUTES = ['href="/orders/details"', 'class="link"', 'data-track="summary"']


def hung(name, attributes, indent, closing=">"):
    """A start tag broken over lines at `indent`: its name, each attribute a
    line deeper, and `closing` back at `indent`."""
    inner = "\n" + " " * (indent + 2)
    return "<" + name + "".join(inner + a for a in attributes) + "\n" + " " * indent + closing


# An attribute (quoted with '"' or bare) or a tag comment of a start tag.
TAG_ITEM = r'(?:[\w-]+(?:="[^"]*")?|\{#[^#]*#\})'


def over_lines(source, closing="", fewest=2, rng=None):
    """`source` with the attributes and tag comments of every start tag that
    holds `fewest` or more written each on a line of its own, and its
    delimiter after `closing` ("" glues it to the last item). With `rng`,
    each such tag is written on one line, over lines with its delimiter
    glued, or over lines with its delimiter on a line of its own, at
    random."""
    def split(match):
        written = rng.choice([None, "", "\n"]) if rng else closing
        if written is None:
            return match.group(0)
        items = re.findall(TAG_ITEM, match.group(2))
        return "<" + match.group(1) + "".join("\n  " + item for item in items) + written + match.group(3)
    return re.sub(r'<([\w-]+)((?: ' + TAG_ITEM + r'){%d,})(/?>)' % fewest, split, source)


@pytest.mark.parametrize("source,expected", [
    # The tag breaks by its own width; the element keeps its line.
    ('{{ a == b }} <input id="%s" title="%s">' % (V40, V50),
     "{{ a == b }} " + hung("input", ['id="%s"' % V40, 'title="%s"' % V50], 0)),
    # The tag after the paragraph's end tag breaks, hung from the line's
    # indentation, not from the element's.
    ('<p>Total: {{ price * count }}</p> <a href="/orders/2026/12/details?page=1&amp;sort=date" '
     'class="button button-main big">x</a>',
     "<p>Total: {{ price * count }}</p> " + ORDERS),
    ('<div>\n  {{ icon("close") }} <button ' + " ".join(BUTTON_ATTRIBUTES) + '></button>\n</div>',
     '<div>\n  {{ icon("close") }} ' + hung("button", BUTTON_ATTRIBUTES, 2, "></button>") + "\n</div>"),
    # After a broken tag, the element stands after its delimiter.
    ('<input id="%s" title="%s">{{ a == b }}' % (V40, V50),
     hung("input", ['id="%s"' % V40, 'title="%s"' % V50], 0) + "{{ a == b }}"),
    # A call that fits its line with the tag broken is not exploded for the
    # tag to stay whole.
    ('<div>\n  {{ format_money(order.total, currency=order.currency) }} <a ' + " ".join(DETAILS_ATTRIBUTES)
     + '>details</a>\n</div>',
     "<div>\n  {{ format_money(order.total, currency=order.currency) }} "
     + hung("a", DETAILS_ATTRIBUTES, 2, ">details</a>") + "\n</div>"),
    # An element that cannot break (no attribute, only text inside) stays
    # whole on the line; the line goes on to the tag after it.
    ('<div>\n  {{ format_money(order.total, currency=order.currency) }}<b>x</b> <a ' + " ".join(DETAILS_ATTRIBUTES)
     + '>details</a>\n</div>',
     "<div>\n  {{ format_money(order.total, currency=order.currency) }}<b>x</b> "
     + hung("a", DETAILS_ATTRIBUTES, 2, ">details</a>") + "\n</div>"),
    # At the start of a body, beside a tag whose body the pass opens: the
    # tag breaks rather than the element.
    ("<ul>\n  <li>{{ items[index] if items else none_left }} <ul c-content=\"<><span class='y'>z</span> "
     "{{ {'key': value} }}</>\"><li>one</li></ul></li>\n</ul>",
     "<ul>\n  <li>{{ items[index] if items else none_left }} "
     + hung("ul", ["c-content=\"<><span class='y'>z</span> {{ {'key': value} }}</>\""], 2,
            ">\n    <li>one</li>\n  </ul></li>") + "\n</ul>"),
])
def test_an_expression_keeps_its_line_beside_a_broken_tag(source, expected):
    for written in (source, over_lines(source)):
        output = format_template(written)
        assert output == expected, written
        assert format_template(output) == output
        template_parser.parse_template(output)
        # A template without a line break writes "\n".
        if "\n" in written:
            assert format_template(written.replace("\n", "\r\n")) == expected.replace("\n", "\r\n")


ORDER_LINK = ['href="/orders/2026/12/details?page=1&amp;sort=date"', 'class="button button-main big"',
              'data-track="summary"']
MONEY = "{{ format_money(order.total, currency=order.currency) }}"


@pytest.mark.parametrize("line,expected", [
    # After the end tag of an element whose start tag breaks, the element
    # stands after that tag's delimiter, on the tag's last line.
    ("<a %s>details</a> " + MONEY, hung("a", ORDER_LINK, 2, ">details</a> ") + MONEY),
    ("<a %s>details</a> and the total {{ price * count }}",
     hung("a", ORDER_LINK, 2, ">details</a> and the total {{ price * count }}")),
    ("<b><a %s>details</a></b> {{ price * count }}",
     "<b>" + hung("a", ORDER_LINK, 2, ">details</a></b> {{ price * count }}")),
    ("<input %s/> items: {{ price * count }}", hung("input", ORDER_LINK, 2, "/> items: {{ price * count }}")),
    # The block element after the paragraph starts a line of its own: the
    # paragraph's line ends with its end tag.
    ("<p>Total: " + MONEY + "</p> <section %s>x</section>",
     "<p>Total: " + MONEY + "</p>\n  " + hung("section", ORDER_LINK, 2, ">x</section>")),
])
def test_an_expression_after_a_broken_tag_keeps_its_line(line, expected):
    source = "<div>\n  " + line % " ".join(ORDER_LINK) + "\n</div>"
    for written in (source, over_lines(source)):
        output = format_template(written)
        assert output == "<div>\n  " + expected + "\n</div>", written
        assert format_template(output) == output
        assert format_template(written.replace("\n", "\r\n")) == output.replace("\n", "\r\n")


V30 = "v" * 30
IN_FRAGMENT = "<input id='%s' title='%s'>" % (V30, V30)


@pytest.mark.parametrize("inner", [IN_FRAGMENT, IN_FRAGMENT.replace(" title", "\n  title"),
                                   IN_FRAGMENT.replace("<input ", "<input\n").replace("'>", "'\n>")])
def test_an_expression_in_a_fragment_value_keeps_its_line_beside_a_broken_tag(inner):
    # The value's tag breaks; in the value, the element measured with the
    # joined tag after it would break, so that tag breaks instead, however
    # the value writes it.
    source = '<c-card c-slot="<>{{ aaa == bbb }} ' + inner + '</>" class="' + V30 + '"></c-card>'
    expected = ('<c-card\n  c-slot="<>{{ aaa == bbb }} <input\n' + "      id='%s'\n      title='%s'\n" % (V30, V30)
                + '    ></>"\n  class="' + V30 + '"\n></c-card>')
    output = format_template(source)
    assert output == expected
    assert format_template(output) == output
    template_parser.parse_template(output)


def test_an_expression_after_a_void_tag_in_a_fragment_value_keeps_its_line():
    # The element stands where the value's tag, as the pass lays it out,
    # leaves it after the void tag, glued or after a blank.
    rng = random.Random(139)
    broken = 0
    for _ in range(400):
        inner = "<input id='%s' title='%s'>%s{{ %s }}" % (
            "v" * rng.randint(5, 45), "v" * rng.randint(5, 45), rng.choice(["", " "]), rng.choice(BREAKABLE[:6]))
        source = '<c-card c-slot="<>' + inner + '</>" class="' + "w" * rng.randint(5, 40) + '"></c-card>'
        if rng.random() < 0.5:
            source = "<div>\n  " + source + "\n</div>"
        output = format_template(source)
        assert format_template(output) == output
        template_parser.parse_template(output)
        assert_no_needless_breaks(source, output)
        assert "{{\n" not in output, source
        broken += "<input\n" in output
    # Where the element does not fit beside the joined void tag, the void
    # tag breaks and the element keeps its line after its delimiter.
    assert 0 < broken < 400


@pytest.mark.parametrize("n", range(30, 121))
def test_an_expression_before_a_tag_written_over_lines(n):
    # The tag joins while the element fits beside it, and breaks once the
    # element would not; the element stays on one line throughout.
    value = "v" * n
    source = 'Total: {{ price if ok else 0 }} <input\n  class="' + value + '">'
    if n <= 50:
        expected = 'Total: {{ price if ok else 0 }} <input class="' + value + '">'
    else:
        expected = 'Total: {{ price if ok else 0 }} <input\n  class="' + value + '"\n>'
    for written in (source, source.replace("\n  ", " ")):
        output = format_template(written)
        assert output == expected
        assert format_template(output) == output


# A property over generated templates: a breakable expression glued to,
# spaced from or after a start tag of 2 to 5 attributes whose one-line form
# is 60 to 160 columns wide, alone, indented or after text on its line, with
# "\n" or "\r\n" line breaks.

BREAKABLE = ["a == b", "price if ok else 0", "total * count + extra", "f(item, size=3)",
             "user.profile.name or default_name", "format_money(order.total, currency=order.currency)",
             "{'key': value}", "items[index] if items else none_left",
             "describe(order.items, currency=order.currency, locale=request.locale)",
             "format_money(order.total, currency=order.currency, locale=request.locale, rounding=settings.rounding)"]
PLACES = [("", ""), ("<div>\n  ", "\n</div>"), ("<div>\n  <section>\n    ", "\n  </section>\n</div>"),
          ("<ul>\n  <li>", "</li>\n</ul>")]
BEFORE = ["", "Total: ", "Price of the order: "]
# The provider lays an expression out inside a wrapper that takes three
# columns of its line: an element fits its line when that line, with the
# element on it, is at most this wide.
FITTING_LINE = 97


def generated_cases(seed, count, shapes=("glued", "spaced", "after"), comments=False):
    """`count` pairs (the template with its tag on one line, the same with
    each attribute on a line of its own) of the given `shapes`; with
    `comments`, most tags hold a plain tag comment or a `fmt: skip` before
    one of their attributes."""
    rng = random.Random(seed)
    for _ in range(count):
        name = rng.choice(["input", "img", "a", "span", "button", "textarea"])
        void = name in ("input", "img")
        attribute_count = rng.randint(2, 5)
        width = rng.randint(60, 160)
        names = rng.sample(["id", "class", "title", "href", "data-x", "aria-label", "name"], attribute_count)
        fixed = len(name) + 2 + sum(len(a) + 4 for a in names)
        room = max(attribute_count, width - fixed)
        attributes = ['%s="%s"' % (a, "v" * (room // attribute_count)) for a in names]
        if comments and rng.random() < 0.8:
            attributes.insert(rng.randrange(attribute_count), rng.choice(["{# c #}", "{# fmt: skip #}"]))
        element = "{{ " + rng.choice(BREAKABLE) + " }}"
        opening, closing = rng.choice(PLACES)
        tag = "<" + name + " " + " ".join(attributes) + ">"
        end = "" if void else rng.choice(["", "x"]) + "</" + name + ">"
        shape = rng.choice(shapes)
        if shape == "after" and void:
            placed = tag + rng.choice(["", " "]) + element
        elif shape == "after":
            placed = tag + element + "</" + name + ">"
        elif shape == "after end":
            placed = tag + end + rng.choice(["", " ", " and then "]) + element
        elif shape == "before block":
            placed = "<p>" + element + "</p> " + tag.replace("<" + name, "<section", 1) + "x</section>"
        else:
            placed = element + ("" if shape == "glued" else " ") + tag + end
        one_line = opening + rng.choice(BEFORE) + placed + closing
        # A template without a line break writes "\n".
        newline = rng.choice(["\n", "\r\n"]) if "\n" in one_line else "\n"
        yield one_line.replace("\n", newline), over_lines(one_line).replace("\n", newline)


def expression_elements(text):
    """The (start, end) of every `{{ }}` element of a text whose one-line
    elements are written as the formatter writes them, in order, those of
    template attribute values among them."""
    spans = []
    at = text.find("{{")
    while at >= 0:
        if text.startswith("{{\n", at):
            end = re.compile(r"\n *\}\}").search(text, at).end()
        else:
            end = text.index(" }}", at) + 3
        spans.append((at, end))
        at = text.find("{{", end)
    return spans


# What stays on an element's last line after its "}}": text and end tags (a
# fragment's "</>" among them) up to the first start tag; of that tag, its
# name when it has items (it breaks where the element would not fit beside
# it joined), else the rest of the line as the output writes it.
STAYS_AFTER = re.compile(r"(?:[^<]|</[\w-]*>)*(?:<[\w-]+(?=\s|$)|<.*)?")


def needless_breaks(source, output):
    """The expression elements written on one line in `source` and over
    lines in `output` although their one-line form fits their output line:
    that line's text before the element's "{{", the element on one line and
    what stays after it on its last line, at most FITTING_LINE columns."""
    source, output = source.replace("\r\n", "\n"), output.replace("\r\n", "\n")
    written, formatted = expression_elements(source), expression_elements(output)
    assert len(written) == len(formatted), (source, output)
    needless = []
    for (start, end), (at, to) in zip(written, formatted):
        one_line = source[start:end]
        if "\n" in one_line or "\n" not in output[at:to]:
            continue
        column = at - (output.rfind("\n", 0, at) + 1)
        line_end = output.find("\n", to)
        after = STAYS_AFTER.match(output, to, len(output) if line_end < 0 else line_end).group(0)
        if column + len(one_line) + len(after) <= FITTING_LINE:
            needless.append(one_line)
    return needless


def assert_no_needless_breaks(source, output):
    """No expression element written on one line in `source` is written over
    lines in `output` where its one-line form fits its output line."""
    assert not needless_breaks(source, output), (source, output)


def formatted_shapes(cases):
    """Formats each pair (one line, over lines) of `cases`: both give the same
    fixed point that parses, with no needless break of an element; returns
    how many outputs break their element and their tag."""
    shapes = collections.Counter()
    for one_line, broken in cases:
        output = format_template(one_line)
        assert format_template(broken) == output, (one_line, broken)
        assert format_template(output) == output
        template_parser.parse_template(output)
        assert_no_needless_breaks(one_line, output)
        lines = output.replace("\r\n", "\n")
        shapes["element broken" if "{{\n" in lines else "element on one line"] += 1
        shapes["tag broken" if re.search(r"<[\w-]+\n", lines) else "tag joined"] += 1
    return shapes


@pytest.mark.parametrize("seed,placed", [
    (137, ("glued", "spaced", "after")),
    # After the element's end tag (or the void tag), glued, spaced or after
    # text; in a paragraph before a block element.
    (138, ("after end", "before block")),
])
def test_a_tag_written_on_one_line_or_over_lines_formats_alike(seed, placed):
    shapes = formatted_shapes(generated_cases(seed, 3000, placed))
    # Every combination is reached: tags that join and tags that break,
    # elements that keep their line and elements too long for it.
    assert min(shapes.values()) > 100, shapes


def test_a_tag_with_a_tag_comment_formats_alike_and_breaks_first():
    # A tag comment is an item of the tag: it breaks with the attributes, and
    # a `fmt: skip` keeps only its attribute's text. The element beside the
    # tag stays on one line wherever it fits there.
    cases = list(generated_cases(141, 2000, comments=True))
    shapes = formatted_shapes(cases)
    for one_line, _ in cases:
        shapes["skip" if "fmt: skip" in one_line else "comment" if "{# c #}" in one_line else "no comment"] += 1
    assert min(shapes.values()) > 100, shapes


# A property over lines of a page (format_corpus.py expression-lines, whose
# whole run is --count 100000): text, inline and block elements, elements
# whose bodies the formatter opens, void tags, tags with a tag comment or a
# `fmt: skip`, fragment values holding void tags, inline tags and
# expressions, around one to three breakable expressions, indented 0 to 24
# columns, with "\n" or "\r\n" line breaks.

def formatted_or_error(source):
    try:
        return format_template(source), None
    except TemplateFormatError as error:
        return None, f"{error.code}: {error.message[:300]}"


def line_faults(source, rng):
    """The output of `source` (None when refused) and the faults of
    format_template on it, each (what failed, detail): "formats" (a
    refusal), "alike" (the template written with its start tags over lines
    formats otherwise: every tag with its delimiter on a line of its own,
    or each tag at random on one line, over lines glued or over lines; a
    template of one line also over lines with "\r\n", which its output
    then takes), "fixed point" (of an output that parses), "line endings"
    (the output of a template written with "\r\n" holds another line
    break) and "needless break" (an element written over lines where its
    one-line form fits its output line)."""
    template_parser.parse_template(source)  # the generator writes templates the parser accepts
    output, error = formatted_or_error(source)
    if error:
        return None, [("formats", error)]
    faults = []

    def check_line_endings(written, formatted):
        if "\r\n" in written and re.search(r"\r(?!\n)|(?<!\r)\n", formatted):
            faults.append(("line endings", written))

    check_line_endings(source, output)
    newline = "\r\n" if "\r\n" in source else "\n"
    plain = source.replace("\r\n", "\n")
    writings = [(over_lines(plain, "\n", fewest=1), newline), (over_lines(plain, fewest=1, rng=rng), newline)]
    if "\n" not in plain:
        writings.append((over_lines(plain, fewest=1, rng=rng), "\r\n"))
    for written, ending in writings:
        written = written.replace("\n", ending)
        expected = output if ending == newline or ending not in written else output.replace("\n", ending)
        other, error = formatted_or_error(written)
        if error:
            faults.append(("formats", error))
            continue
        if other != expected:
            faults.append(("alike", written))
        check_line_endings(written, other)
    template_parser.parse_template(output)
    again, error = formatted_or_error(output)
    if again != output:
        faults.append(("fixed point", error or again))
    faults.extend(("needless break", element) for element in needless_breaks(source, output))
    return output, faults


@pytest.mark.parametrize("seed", [143, 144])
def test_lines_of_a_page_format_alike_and_keep_their_expressions_on_one_line(seed):
    # Every template formats, alike however its start tags are written, to a
    # fixed point with the template's line breaks; an element that fits its
    # output line on one line is written on one line there.
    generator, rng = format_corpus.ExpressionLines(seed), random.Random(seed)
    faults, shapes = collections.Counter(), collections.Counter()
    first = {}
    count = 100 if SANITIZED else 2000
    for _ in range(count):
        source = generator.template()
        output, found = line_faults(source, rng)
        for what, detail in found:
            faults[what] += 1
            first.setdefault(what, (source, detail))
        if output is None:
            continue
        lines = output.replace("\r\n", "\n")
        shapes["element broken" if "{{\n" in lines else "elements on one line"] += 1
        shapes["tag broken" if re.search(r"<[\w-]+\n", lines) else "tags joined"] += 1
        shapes["body opened" if re.search(r"<(select|table|ul|ol|nav|div)\b[^<]*>\n", lines) else "none opened"] += 1
        shapes["void tag before an element"] += bool(re.search(r"<(input|img|br)\b[^>]*>[^<\"]*\{\{", lines))
        shapes["\\r\\n"] += "\r\n" in source
    assert not faults, (faults, first)
    assert min(shapes.values()) > count // 40, shapes
