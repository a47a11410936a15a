"""format_template formats every template that parse_template accepts: long
expressions with trailing comments, comments on brackets and keywords,
f-strings beside empty literals, line continuations, fragments with Unicode
blanks, expressions kept as written where no layout reads the same, "\r\n"
templates as their "\n" forms, and generated templates around long Python
expressions."""

import os
import sys

import pytest

from tolvo_core import template_formatter, template_parser

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "conformance"))
import format_corpus  # noqa: E402

format_template = template_formatter.format_template
parse_template = template_parser.parse_template
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")

A = "a" * 84

# (template, its exact output); every output re-parses and formats to itself.
ACCEPTED = [
    # A layout broken over lines keeps the trailing comment after the token
    # it followed, inside the element's own brackets.
    ("{{ " + A + " + b  # c }}", "{{\n  " + A + "\n  + b  # c\n}}"),
    ("{{ " + A + " if b else c  # c }}", "{{\n  " + A + "\n  if b\n  else c  # c\n}}"),
    ("{{ " + A + " and b  # c }}", "{{\n  " + A + "\n  and b  # c\n}}"),
    ("{{ " + A + " + " + A + "  # c }}", "{{\n  " + A + "\n  + " + A + "  # c\n}}"),
    ("{{ " + A + " + b  # c\n}}", "{{\n  " + A + "\n  + b  # c\n}}"),
    ('<p c-x="' + A + ' + b  # c\n"></p>', '<p\n  c-x="' + A + '\n  + b  # c"\n></p>'),
    # A comment on an opening bracket stays on it.
    ("{{ (  # c\n  b\n) }}", "{{\n  (  # c\n    b\n  )\n}}"),
    ("{{ [  # c\n  b\n] }}", "{{\n  [  # c\n    b\n  ]\n}}"),
    ("{{ f(  # c\n  b\n) }}", "{{\n  f(  # c\n    b\n  )\n}}"),
    # A clause whose comment the rules would move behind what follows stays
    # as written.
    ('<div c-for="x in # c\nitems"></div>', '<div\n  c-for="x in # c\nitems"\n></div>'),
    # The parser reads `C-FOR` as an ordinary attribute: a value that is no
    # clause keeps its text; a clause is still laid out.
    ('<div C-FOR="x"></div>', '<div C-FOR="x"></div>'),
    ('<div C-FOR="x  in  y"></div>', '<div C-FOR="x in y"></div>'),
    # An empty string beside an f-string is no part of its value.
    ('{{ f"{a}" "" }}', '{{ f"{a}" }}'),
    ('{{ "" f"{a}" }}', '{{ f"{a}" }}'),
    ('{{ f""\n"" }}', '{{\n  f""\n}}'),
    # Line continuations onto the line break the parser reads after the text.
    ("{{ x\\\n}}", "{{\n  x\n}}"),
    ("{{ x \\}}", "{{ x }}"),
    ("{{ a +\\\n b }}", "{{\n  a + b\n}}"),
    # Blanks and continuations alone: nothing to lay out.
    ("{{ \\\n }}", "{{ \\\n }}"),
    ('<p c-x="\\\n"></p>', '<p\n  c-x="\\\n"\n></p>'),
    ("<pre>{{\\}}{</pre>", "<pre>{{\\}}{</pre>"),
    # The parser trims Unicode blanks around a fragment value; so does the
    # formatter, which formats the nested template.
    ('<c-comp c-slot="\u00a0<><p>a</p></>"></c-comp>', '<c-comp c-slot="\u00a0<><p>a</p></>"></c-comp>'),
    ('<c-comp c-slot="\u2003<><div><p>a</p></div></>"></c-comp>',
     '<c-comp\n  c-slot="\u2003<><div>\n      <p>a</p>\n    </div></>"\n></c-comp>'),
]


# Expressions the parser accepts whose every layout would read otherwise:
# (template, its exact output). Each output re-parses and formats to itself.
KEPT_OR_FORMATTED = [
    # Expressions only inside the parser's own reading parentheses are kept
    # exactly as written, in elements, attributes and verbatim bodies alike.
    ("{{ d := x }}", "{{ d := x }}"),
    ('<p c-x="d := x"></p>', '<p c-x="d := x"></p>'),
    ("<pre>{{ d := x }}</pre>", "<pre>{{ d := x }}</pre>"),
    ("{{ x for x in y }}", "{{ x for x in y }}"),
    ('<p c-if="[] for x in y"></p>', '<p c-if="[] for x in y"></p>'),
    ('<div c-title="f(a) for a in b"></div>', '<div c-title="f(a) for a in b"></div>'),
    ("{{ a, *b }}", "{{ a, *b }}"),
    ("{{ *b, a }}", "{{ *b, a }}"),
    ('<p c-x="a, *b"></p>', '<p c-x="a, *b"></p>'),
    ("{{ a) + (b }}", "{{ a) + (b }}"),
    ("{{ i).__new__(cls, x }}", "{{ i).__new__(cls, x }}"),
    # "/>" after an unquoted value keeps a space before it: written right
    # after the value, the "/" would be read as part of it.
    ("<input value=x />", "<input value=x />"),
    ('<div>\n<img alt=photo   src=a.png   />\n<c-card title=x   /></div>',
     '<div>\n<img alt=photo src=a.png />\n<c-card title=x /></div>'),
    # Kept as written, they leave the rest of the template to its layout.
    ('<div><p c-x="a, *b"   id="x">{{  d:=x  }}</p></div>', '<div>\n  <p c-x="a, *b" id="x">{{  d:=x  }}</p>\n</div>'),
    # A layout that writes a quote of the fragment value around it is not
    # written; the other elements of the fragment are laid out.
    ("""<c-x c-label='<><b>{{ f"a{"q"}b" }}</b></>'></c-x>""", """<c-x c-label='<><b>{{ f"a{"q"}b" }}</b></>'></c-x>"""),
    (r"""<c-x c-label="<><b>{{ f'{rf'\d{x}'}' }}</b></>"></c-x>""",
     r"""<c-x c-label="<><b>{{ f'{rf'\d{x}'}' }}</b></>"></c-x>"""),
    ("""<c-x c-label='<><b>{{ f"a{"q"}b" }}{{ x  +  y }}</b></>'></c-x>""",
     """<c-x c-label='<><b>{{ f"a{"q"}b" }}{{ x + y }}</b></>'></c-x>"""),
    # A layout that the parser would read as another text is not written.
    ('<p>{{ f"{0 % f"{"{"}" "x"}" }}</p>', '<p>{{ f"{0 % f"{"{"}" "x"}" }}</p>'),
    ('<p>{{ f"{0 % f"{"{"}" "x"}" }}{{ a  +  b }}</p>', '<p>{{ f"{0 % f"{"{"}" "x"}" }}{{ a + b }}</p>'),
    # "\r\n" templates with a comment and a string continued over a line
    # break format as their "\n" forms do (the test checks the "\r\n" form
    # of every template written with "\n").
    ("\r\n{{ # c\n' \\\n' }}", "\r\n{{\r\n  # c\r\n  ' \\\r\n'\r\n}}"),
    ("\n{{ # c\n' \\\n' }}", "\n{{\n  # c\n  ' \\\n'\n}}"),
    ("<div>\n  {{ a  # c\n  + 'x \\\ny' }}\n</div>\n",
     "<div>\n  {{\n    (\n      a  # c\n      + 'x \\\ny'\n    )\n  }}\n</div>\n"),
    # A start tag broken by a value that ends in a line break would join once
    # the value loses it, leaving the fragment's expression too little room
    # on the joined line: the tag stays broken, and the expression stays on
    # the one line it fits on there.
    ('<c-card c-data="aaaaaaaaaaaaaaaaaaaaaaaaaaaa \n" c-label="<>{{ s.qqqqqqqqqqqqqq(frame) }}</>"> </c-card>',
     '<c-card\n  c-data="aaaaaaaaaaaaaaaaaaaaaaaaaaaa"\n  c-label="<>{{ s.qqqqqqqqqqqqqq(frame) }}</>"\n> </c-card>'),
    ('<c-card c-data="aaaaaaaaaaaaaaaaaaaaaaaa  # c\n" c-label="<>{{ s.qqqqqqqqqqqqqq(frame) }}</>"> </c-card>',
     '<c-card\n  c-data="aaaaaaaaaaaaaaaaaaaaaaaa  # c"\n  c-label="<>{{ s.qqqqqqqqqqqqqq(frame) }}</>"\n> </c-card>'),
    # Indented and after text: the tag hangs from its line.
    ('<div>\n  <p>x <c-card c-data="aaaaaaaaaaaaaaaaaaaaaa \n" c-label="<>{{ s.qqqqqqqqqqqqqq(frame) }}</>"> </c-card></p>'
     '\n</div>',
     '<div>\n  <p>x <c-card\n    c-data="aaaaaaaaaaaaaaaaaaaaaa"\n    c-label="<>{{ s.qqqqqqqqqqqqqq(frame) }}</>"\n'
     '  > </c-card></p>\n</div>'),
]


V80 = "v" * 80
BROKEN_INPUT = '\n  class="' + V80 + '"\n>'

# Templates the formatter once refused as internal faults: (template, its
# exact output). Each output re-parses and formats to itself.
ONCE_REFUSED = [
    # A template comment in a fragment value of a void element written
    # without "/>", and in the tags of <c-raw>, which the parse leaves out
    # of its comment list: kept where it stood.
    ('<br c-label="<>{# c #}</>">', '<br c-label="<>{# c #}</>">'),
    ('x <hr c-label="<>a {# c #}</>">', 'x <hr c-label="<>a {# c #}</>">'),
    ('<div>\n  <input class="a" c-alt="<><b>{# c #}</b></>" {# d #}>\n</div>',
     '<div>\n  <input class="a" c-alt="<><b>{# c #}</b></>" {# d #}>\n</div>'),
    ('<img\n  c-a="<>{# c #}{{ x }}</>">', '<img c-a="<>{# c #}{{ x }}</>">'),
    ("<c-card c-slot=\"<><br c-x='<>{# c #}</>'></>\"></c-card>",
     "<c-card c-slot=\"<><br c-x='<>{# c #}</>'></>\"></c-card>"),
    ("<c-raw {# c #}></c-raw>", "<c-raw {# c #}></c-raw>"),
    ("x <c-raw\n  {# c #}>{# raw #}</c-raw {# d #}>", "x <c-raw {# c #}>{# raw #}</c-raw {# d #}>"),
    # An expression before a start tag written over lines that, joined,
    # would leave the expression too little room: the tag breaks, and the
    # expression keeps its line.
    ('Total: {{ price if ok else 0 }} <input\n  class="' + V80 + '">',
     "Total: {{ price if ok else 0 }} <input" + BROKEN_INPUT),
    ('Total: {{ price if ok else 0 }}<input\n  class="' + V80 + '">',
     "Total: {{ price if ok else 0 }}<input" + BROKEN_INPUT),
    ('x{{ a == b }}<textarea\nb="' + "v" * 74 + '"></textarea>',
     'x{{ a == b }}<textarea\n  b="' + "v" * 74 + '"\n></textarea>'),
]


@pytest.mark.parametrize("source,expected", ACCEPTED + KEPT_OR_FORMATTED + ONCE_REFUSED)
def test_accepted_templates_format(source, expected):
    parse_template(source)
    output = format_template(source)
    assert output == expected
    parse_template(output)
    assert format_template(output) == output
    # A "\r\n" template formats as its "\n" form does.
    if "\n" in source and "\r" not in source:
        assert format_template(source.replace("\n", "\r\n")) == expected.replace("\n", "\r\n")


# Refusals stay: a text whose expression does not parse is a syntax error of
# the template, never an internal one.
@pytest.mark.parametrize("source", ["{{ x \\ }}", "{{ x \\\\ }}"])
def test_refused_continuations_are_syntax_errors(source):
    with pytest.raises((SyntaxError, ValueError)):
        parse_template(source)
    with pytest.raises(template_formatter.TemplateFormatError) as error:
        format_template(source)
    assert error.value.code != format_corpus.INVARIANT


# Deeper than the Python rules' parses allow, though the template parser
# reads it: refused as input the formatter does not format.
@pytest.mark.parametrize("source", [
    "{{ " + "(" * 300 + "x" + ")" * 300 + " }}",
    '<div c-for="x in ' + "[" * 300 + "y" + "]" * 300 + '"></div>',
])
def test_deep_expressions_are_unsupported(source):
    parse_template(source)
    with pytest.raises(template_formatter.TemplateFormatError) as error:
        format_template(source)
    assert error.value.code == "tolvo.format.unsupported"
    assert "too deeply nested" in error.value.message


def test_generated_fragment_tags():
    # The whole run is format_corpus.py fragment-tags --count 100000.
    count = 100 if SANITIZED else 2000
    counts, failures = format_corpus.run_fragment_tags(count)
    assert not failures, failures[:3]
    assert counts["formatted"] > count * 0.9 and counts["changed"] > count // 2, counts


def test_generated_tag_lines():
    # The whole run is format_corpus.py tag-lines --count 100000.
    count = 100 if SANITIZED else 2000
    counts, failures = format_corpus.run_tag_lines(count)
    assert not failures, failures[:3]
    assert counts["formatted"] > count * 0.8 and counts["changed"] > count // 2, counts


def test_generated_skip_tag_lines():
    # The whole run is format_corpus.py skip-tag-lines --count 100000.
    count = 100 if SANITIZED else 2000
    counts, failures = format_corpus.run_skip_tag_lines(count)
    assert not failures, failures[:3]
    assert counts["formatted"] > count * 0.9 and counts["changed"] > count // 2, counts


# A start tag with a `fmt: skip` before an attribute, beside a fragment value
# holding an expression that breaks where the joined tag would put it: the
# skipped attribute keeps its text and the tag is laid out around it, at
# every width of that attribute; the tag breaks rather than the expression,
# which fits its attribute's line. Where a blank separates the comment from
# its attribute, the gaps around the attribute are the rewrite's, and the
# tag is laid out as with any other comment there.
@pytest.mark.parametrize("tag", ["div", "p", "pre", "script", "textarea"])
@pytest.mark.parametrize("fragment", ["<>{# c #}{{ a == b }}</>", "<>{{ a == b }}</>", "<>{{ f(a, b) }}</>"])
@pytest.mark.parametrize("before", ["", "Some text "])
def test_a_skipped_attribute_beside_a_fragment_expression(tag, fragment, before):
    for width in range(61):
        for joint in ["\n  ", ""]:
            for newline in ["\n", "\r\n"]:
                source = (f'{before}<{tag}\n  {{# fmt: skip #}}{joint}id="{"w" * width}"\n  c-x="{fragment}"\n'
                          f'>b</{tag}>').replace("\n", newline)
                output = format_template(source)
                parse_template(output)
                assert format_template(output) == output, source
                assert fragment in output, (source, output)
                if joint:
                    plain = format_template(source.replace("fmt: skip", "fmt: SKIP"))
                    assert output == plain.replace("fmt: SKIP", "fmt: skip"), source


def test_generated_expression_templates():
    # The whole run is format_corpus.py expressions --count 200000.
    count = 100 if SANITIZED else 2000
    counts, failures = format_corpus.run_expressions(count, expressions=format_corpus.library_expressions(limit=2000))
    assert not failures, failures[:3]
    # The shapes are reached: most templates are accepted and change.
    assert counts["formatted"] > count // 2 and counts["changed"] > count // 4, counts
