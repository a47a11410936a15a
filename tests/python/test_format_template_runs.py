"""format_template on lines holding several expression elements: each is
measured from the room of its line's indentation, so that a line of many
elements stays a line of them, and an element alone on its line keeps the
room left after it. Start tags after other content on their line are laid
out from that line's indentation in the same way; a start tag that begins
its line keeps its own column. That indentation is the one the pass gives
the line, so a nest of such elements settles in one pass."""

import re

import pytest

from tolvo_core import template_formatter, template_parser

format_template = template_formatter.format_template

LONG_SUM = " + ".join("value_number_%d" % i for i in range(7))
BROKEN_SUM = "".join("      %svalue_number_%d\n" % ("+ " if i else "", i) for i in range(7))
SHORT_SUM = " + ".join("value_%d" % i for i in range(8))
BROKEN_SHORT_SUM = "".join("      %svalue_%d\n" % ("+ " if i else "", i) for i in range(8))


@pytest.mark.parametrize("source,expected", [
    # Twenty short elements on one line: one line, as written.
    ("<p>" + " ".join(["{{ x + 1 }}"] * 20) + "</p>",
     "<p>" + " ".join(["{{ x + 1 }}"] * 20) + "</p>"),
    ("{{x+1}}" * 30, "{{ x + 1 }}" * 30),
    # The one element too long for its own room breaks, hung from the line's
    # indentation; the short ones before and after it stay on its lines.
    ("<div><p>{{ a }} {{ %s }} {{ b }}</p></div>" % LONG_SUM,
     "<div>\n  <p>{{ a }} {{\n    (\n" + BROKEN_SUM + "    )\n  }} {{ b }}</p>\n</div>"),
    # Alone on its line, an element breaks when the text after it leaves it
    # too little room, though it would fit the line on its own.
    ("<div><p>{{ %s }} %s</p></div>" % (SHORT_SUM, "word " * 12),
     "<div>\n  <p>{{\n    (\n" + BROKEN_SHORT_SUM + "    )\n  }} %s</p>\n</div>" % ("word " * 12)),
    # Alone on their lines after the layout has split the line.
    ("<div><p>{{ %s }}</p><p>{{ a }}</p></div>" % SHORT_SUM,
     "<div>\n  <p>{{ %s }}</p>\n  <p>{{ a }}</p>\n</div>" % SHORT_SUM),
])
def test_runs_of_elements_and_elements_alone(source, expected):
    output = format_template(source)
    assert output == expected
    assert format_template(output) == output
    template_parser.parse_template(output)


def test_the_elements_of_a_long_run_are_laid_out_alike():
    # Every element of a long paragraph breaks the same way, whatever
    # number it has: the output grows by the same text per element.
    def paragraph(n):
        return "<div><p>" + " ".join("{{ %s_%03d }}" % (LONG_SUM, i) for i in range(n)) + "</p></div>"

    outputs = [format_template(paragraph(n)) for n in (10, 20, 40)]
    assert len(outputs[2]) - len(outputs[1]) == 2 * (len(outputs[1]) - len(outputs[0]))
    last = outputs[2].split("\n")
    assert max(len(line) - len(line.lstrip(" ")) for line in last) == 6
    assert format_template(outputs[2]) == outputs[2]


NAV = ("<nav>\n  <a c-href=\"url('home')\">Home</a> | <a c-href=\"url('blog', page=current_page)\">Blog</a> | "
       "<a c-href=\"url('about')\">About</a> | <a c-href=\"url('contact', ref=referrer)\">Contact</a>\n</nav>\n")
LINK = "<a class=\"nav-link nav-link-primary\" c-href=\"url('%s', page=current_page, section=current_section)\">%s</a>"
BROKEN_LINK = ("<a\n    class=\"nav-link nav-link-primary\"\n"
               "    c-href=\"url('%s', page=current_page, section=current_section)\"\n  >%s</a>")
SEARCH_CALL = "url('search', query=query, page=page_number, size=page_size, order=sort_order, view=view)"
BROKEN_SEARCH_CALL = ("url(\n      'search',\n      query=query,\n      page=page_number,\n      size=page_size,\n"
                      "      order=sort_order,\n      view=view,\n    )")
ITEM = "<b c-for=\"item in items_%d\" class=\"item item-%d highlighted with-a-long-class-name\">x</b>"
BROKEN_ITEM = ("<b\n    c-for=\"item in items_%d\"\n    class=\"item item-%d highlighted with-a-long-class-name\"\n"
               "  >x</b>")
LONG_TITLE = "first_value + second_value + third_value + fourth_value + fifth_value_of_it"
ALONE = ("<a id=\"home-link\" class=\"nav-link nav-link-primary nav-link-wide\" "
         "c-href=\"url('home', page=current_page)\">x</a>")
BROKEN_ALONE = ("<a\n        id=\"home-link\"\n        class=\"nav-link nav-link-primary nav-link-wide\"\n"
                "        c-href=\"url('home', page=current_page)\"\n      >x</a>")


@pytest.mark.parametrize("source,expected", [
    # Every link fits the room of its line's indentation: the line stays as
    # written, however far right the last links stand.
    (NAV, NAV),
    # Links too long for one line: each breaks, its attributes at the line's
    # indentation + 2 and its ">" at that indentation, where the next link
    # goes on.
    ("<nav>\n  " + " | ".join(LINK % (w, w) for w in ("home", "blog", "about")) + "\n</nav>\n",
     "<nav>\n  " + " | ".join(BROKEN_LINK % (w, w) for w in ("home", "blog", "about")) + "\n</nav>\n"),
    # A value too long for the room of its line breaks from the line's
    # indentation, not from where its tag stands.
    ("<div>\n  <p>See <a c-href=\"%s\">results</a>.</p>\n</div>\n" % SEARCH_CALL,
     "<div>\n  <p>See <a\n    c-href=\"%s\"\n  >results</a>.</p>\n</div>\n" % BROKEN_SEARCH_CALL),
    # Tags written one after another, each too long for one line: each is
    # laid out like the first.
    ("<ul>\n  <li>" + "".join(ITEM % (i, i) for i in range(3)) + "</li>\n</ul>\n",
     "<ul>\n  <li>" + "".join(BROKEN_ITEM % (i, i) for i in range(3)) + "</li>\n</ul>\n"),
    # A tag broken by hand that fits its line is joined; the next one, too
    # long, hangs from the same line.
    ("<div>\n  <p>x <span\n    class=\"a\"\n    title=\"b\"\n  >y</span> and <i c-title=\"%s\" class=\"x\">z</i></p>\n"
     "</div>\n" % LONG_TITLE,
     "<div>\n  <p>x <span class=\"a\" title=\"b\">y</span> and <i\n    c-title=\"%s\"\n    class=\"x\"\n  >z</i></p>\n"
     "</div>\n" % LONG_TITLE),
    # A tag that begins its line keeps its own column.
    ("<p>text\n      %s</p>\n" % ALONE, "<p>text\n      %s</p>\n" % BROKEN_ALONE),
])
def test_start_tags_after_content_hang_from_their_line(source, expected):
    output = format_template(source)
    assert output == expected
    assert format_template(output) == output
    template_parser.parse_template(output)
    assert_hung_from_their_lines(output)


WORDS = "word " * 20


@pytest.mark.parametrize("source,expected", [
    ('{{ info.getAttributeType(self.nodeName) }} <ul\n  class="menu"><li>' + WORDS + '</li></ul>',
     '{{ info.getAttributeType(self.nodeName) }} <ul class="menu">\n  <li>' + WORDS + '</li>\n</ul>'),
    ('<div>{{ describe(item, detail) }}<table\n    id="t"><tr><td>' + WORDS + '</td></tr></table></div>',
     '<div>{{ describe(item, detail) }}<table id="t">\n  <tr>\n    <td>' + WORDS + '</td>\n  </tr>\n'
     '</table></div>'),
])
def test_an_expression_before_a_joined_tag_ends_its_line_where_the_body_breaks(source, expected):
    # The tag, written over lines, is joined onto the expression's line; its
    # body begins on a line of its own, so the long text after the tag in
    # the source is not on the expression's line and does not break it.
    output = format_template(source)
    assert output == expected
    assert format_template(output) == output


def assert_hung_from_their_lines(output):
    """Every start tag broken after other content on its line has its
    attribute lines at the line's indentation + 2, its ">" at that
    indentation, and no line between deeper than the indentation + 4."""
    lines = output.split("\n")
    for number, line in enumerate(lines):
        match = re.search(r"<[A-Za-z][\w.:-]*$", line)
        if not match or not line[:match.start()].strip():
            continue
        indent = len(line) - len(line.lstrip(" "))
        closing = next(i for i in range(number + 1, len(lines)) if lines[i].lstrip(" ").startswith((">", "/>")))
        assert lines[closing].startswith(" " * indent + ">") or lines[closing].startswith(" " * indent + "/>")
        for inner in lines[number + 1:closing]:
            depth = len(inner) - len(inner.lstrip(" "))
            assert indent + 2 <= depth <= indent + 4, (number, inner)
            if re.match(r" *[\w#:@.-]+=\"", inner):
                assert depth == indent + 2 or inner.lstrip(" ").startswith(("'", ")")), (number, inner)


def span_chain(n, value):
    return "<p>" + "".join("<span c-title=\"%s\">t</span>" % value(i) for i in range(n)) + "</p>"


@pytest.mark.parametrize("n", [6, 100, 600])
def test_a_chain_of_inline_tags_that_fit_stays_as_written(n):
    # 600 spans (21 KB): a run's layout must not grow with the square of its
    # length, or a long run is refused for its size.
    source = span_chain(n, lambda i: "a%d + b%d" % (i, i))
    assert format_template(source) == source


def test_a_chain_of_broken_inline_tags_grows_linearly():
    def value(i):
        return " + ".join("%s_operand_%04d" % (word, i) for word in ("first", "second", "third", "fourth", "fifth"))

    sources = [span_chain(n, value) for n in (10, 20, 40)]
    outputs = [format_template(source) for source in sources]
    assert len(outputs[2]) - len(outputs[1]) == 2 * (len(outputs[1]) - len(outputs[0]))
    assert len(outputs[2]) < 3 * len(sources[2])
    # Each value is too long for the line's room: it breaks inside its tag,
    # hung from the line's indentation like every one after it.
    first = "<span\n  c-title=\"(\n    first_operand_%04d\n    + second_operand_%04d\n"
    assert outputs[0].startswith("<p>" + first % (0, 0))
    assert (">t</span>" + first % (9, 9)) in outputs[0]
    assert format_template(outputs[2]) == outputs[2]
    assert_hung_from_their_lines(outputs[2])


NEST_AFTER_TEXT = ("x <ul>\n"
                   "  <li>x <ul>\n"
                   "    <li>x <ul>\n"
                   "      <li></li>\n"
                   "    </ul></li>\n"
                   "  </ul></li>\n"
                   "</ul>")


@pytest.mark.parametrize("source,expected", [
    # Each nested list stands after text on the line of its parent's item:
    # its body hangs from that line, two columns deeper per level.
    ("x <ul><li>" * 3 + "</li></ul>" * 3, NEST_AFTER_TEXT),
    ("x <ul>\n<li>" * 3 + "</li></ul>" * 3, NEST_AFTER_TEXT),
    ("x <section><div>" * 2 + "</div></section>" * 2,
     "x <section>\n  <div>x <section>\n    <div></div>\n  </section></div>\n</section>"),
    ("<ul><li>" + "x <ul><li>" * 2 + "</li></ul>" * 2 + "</li></ul>",
     "<ul>\n  <li>x <ul>\n    <li>x <ul>\n      <li></li>\n    </ul></li>\n  </ul></li>\n</ul>"),
    # The line of an element after text begins with a tag broken over
    # lines: the element hangs from the line the tag begins.
    ("<div><p class=\"%s\" id=\"first\">x <ul><li>x <ul><li>a</li></ul></li></ul></p></div>" % ("c" * 60),
     "<div>\n  <p\n    class=\"%s\"\n    id=\"first\"\n  >x <ul>\n    <li>x <ul>\n      <li>a</li>\n"
     "    </ul></li>\n  </ul></p>\n</div>" % ("c" * 60)),
])
def test_nests_after_text_hang_from_their_lines(source, expected):
    output = format_template(source)
    assert output == expected
    assert format_template(output) == output
    template_parser.parse_template(output)


@pytest.mark.parametrize("opening,closing", [
    ("x <ul><li>", "</li></ul>"), ("x <section><div>", "</div></section>"), ("x <ul>\n<li>", "</li></ul>"),
])
def test_a_nest_after_text_settles_in_one_pass(hooks, opening, closing):
    # Every level is placed from its line as the pass lays it out, not as
    # the text had it: one pass that changes the text and one that finds
    # nothing to change, at any depth. The output grows by the same lines
    # per level.
    sources = [opening * n + closing * n for n in (100, 200, 400)]
    outputs = [format_template(source) for source in sources]
    for source in sources:
        assert hooks.format_passes(source) == 2
    lines = [output.count("\n") for output in outputs]
    assert lines[2] - lines[1] == 2 * (lines[1] - lines[0])
    deepest = max(len(line) - len(line.lstrip(" ")) for line in outputs[2].split("\n"))
    assert deepest == 2 * 400
    assert format_template(outputs[2]) == outputs[2]
    template_parser.parse_template(outputs[2])


NEST_AFTER_COMMENTED = ("{{\n  a  # t\n}} <ul>\n"
                        "  <li>{{\n    a  # t\n  }} <ul>\n"
                        "    <li>{{\n      a  # t\n    }} <ul>\n"
                        "      <li></li>\n"
                        "    </ul></li>\n"
                        "  </ul></li>\n"
                        "</ul>")


@pytest.mark.parametrize("opening,expected", [
    # Each list stands on the last line of an expression written over
    # several lines: it hangs from that line, whose closing "}}" stands at
    # the expression's own line's indentation.
    ("{{ a  # t\n}} <ul><li>", NEST_AFTER_COMMENTED),
    ("{{ f(a,\n b) }} <ul><li>", NEST_AFTER_COMMENTED.replace("a  # t", "f(a, b)")),
])
def test_nests_after_multiline_expressions_settle_in_a_fixed_number_of_passes(hooks, opening, expected):
    # The line breaks inside the expressions begin the lists' lines: each
    # level is placed from them as the pass writes them, whatever the depth.
    # The pass puts each item on a line of its own, so an expression that
    # shares its line with the next one only in the text is measured with
    # the rest of its line as the pass leaves it: those too deep to have
    # room left break in the same pass. One pass that changes the text and
    # one that finds nothing to change, at any depth.
    assert format_template(opening * 3 + "</li></ul>" * 3) == expected
    sources = [opening * n + "</li></ul>" * n for n in (100, 200, 400)]
    outputs = [format_template(source) for source in sources]
    for source in sources:
        assert hooks.format_passes(source) == 2
    lines = [output.count("\n") for output in outputs]
    assert lines[2] - lines[1] == 2 * (lines[1] - lines[0])
    assert format_template(outputs[2]) == outputs[2]
    template_parser.parse_template(outputs[2])
