"""format_template on lines holding several expression elements: each is
measured from the room of its line's indentation, so that a line of many
elements stays a line of them, and an element alone on its line keeps the
room left after it."""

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
