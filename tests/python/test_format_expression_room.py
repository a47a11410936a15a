"""format_template measures an expression element on the line its output
gives it: after a start tag the pass breaks around a tag comment, after the
end tag of an element whose body the pass opens, and in a template attribute
value beside a void tag, the element keeps its line wherever its one-line
form fits there, and a template formats alike whether its start tag is
written on one line, over lines with ">" on a line of its own, or over lines
with ">" after the last attribute."""

import pytest

from tolvo_core import template_formatter, template_parser

format_template = template_formatter.format_template


def writings(line, name, items):
    """`line` with its `{tag}` written as the start tag `name` holding
    `items`: on one line, over lines with ">" on its own line, and over lines
    with ">" glued to the last item. The items of a tag over lines stand two
    columns deeper than the line that holds the tag."""
    indent = " " * (len(line) - len(line.lstrip(" ")))
    inner = "\n" + indent + "  "
    return [line.replace("{tag}", "<%s %s>" % (name, " ".join(items))),
            line.replace("{tag}", "<" + name + "".join(inner + item for item in items) + "\n" + indent + ">"),
            line.replace("{tag}", "<" + name + "".join(inner + item for item in items) + ">")]


def hung(name, items, indent=""):
    """A start tag broken as the formatter breaks it at `indent`, without
    its ">"."""
    return "<" + name + "".join("\n" + indent + "  " + item for item in items) + "\n" + indent


def section(line):
    return "<section>\n  " + line + "\n</section>\n"


STATUS = "c-title=\"<><input type='checkbox' checked>{{ order.status if order else '-' }}</>\""
PRICE = "c-label=\"<><img src='a.png'>{{ price if ok else 0 }}</>\""
CARD = "c-slot=\"<><input src='a.png'> {{ a == b }}</>\""
SHORT_CARD = "c-x=\"<><input id='x'>{{ a == b }}</>\""
LINK = ['{# tracked #}', 'href="/orders/2026/12/details?page=1&amp;sort=date"', 'class="button button-main"']
MONEY = "{{ format_money(order.total, currency=order.currency) }}"
W = "w" * 20


CASES = [
    # A fragment value holding a void tag and then a breakable expression,
    # after text or beside a tag comment: the value's tag breaks, the void
    # tag and the expression keep their line.
    ("<td>Status of the current order: {tag}x</span></td>", "span", [STATUS],
     "<td>Status of the current order: " + hung("span", [STATUS]) + ">x</span></td>"),
] + [
    ("x" * n + " {tag}</span>", "span", [PRICE], "x" * n + " " + hung("span", [PRICE]) + "></span>")
    for n in (36, 37, 60, 300)
] + [
    ("Some words before the card: {tag}</div>", "div", ['class="%s"' % ("w" * k), CARD],
     "Some words before the card: " + hung("div", ['class="%s"' % ("w" * k), CARD]) + "></div>")
    for k in (11, 20, 33)
] + [
    ("{tag}b</div>", "div", ["{# c #}", 'id="%s"' % ("w" * 43), SHORT_CARD],
     hung("div", ["{# c #}", 'id="%s"' % ("w" * 43), SHORT_CARD]) + ">b</div>"),
    # A tag with a tag comment, broken by the pass: the expression after its
    # end tag stands after the tag's ">" on its last line.
    ("{tag}</b>{{ f(a, size=3) }}", "b", ["{# c #}", 'title="%s"' % ("v" * 60)],
     hung("b", ["{# c #}", 'title="%s"' % ("v" * 60)]) + "></b>{{ f(a, size=3) }}"),
    ("<div>\n  <p>Total: {tag}details</a> " + MONEY + "</p>\n</div>\n", "a", LINK,
     "<div>\n  <p>Total: " + hung("a", LINK, "  ") + ">details</a> " + MONEY + "</p>\n</div>\n"),
    # An element whose body the pass opens: the expression after its end tag
    # stands after that end tag on its own line.
    (section('{tag}<option>a</option></select> {{ form.errors.get("country") }}'), "select",
     ['name="country"', 'data-x="%s"' % W],
     section('<select name="country" data-x="%s">\n    <option>a</option>\n  </select> '
             '{{ form.errors.get("country") }}' % W)),
    (section("{tag}<tr><td>a</td></tr></table> {{ format_money(order.total) }}"), "table",
     ['class="%s"' % ("w" * 22)],
     section('<table class="%s">\n    <tr>\n      <td>a</td>\n    </tr>\n  </table> '
             "{{ format_money(order.total) }}" % ("w" * 22))),
    (section('<nav>{tag}Home</a><ul><li>x</li></ul></nav> {{ t("nav.hint", n=items) }}'), "a",
     ['href="/%s"' % ("w" * 18)],
     section('<nav><a href="/%s">Home</a><ul>\n    <li>x</li>\n  </ul></nav> '
             '{{ t("nav.hint", n=items) }}' % ("w" * 18))),
    (section("{tag}<li>one</li></ol> and {{ count + 1 }} more"), "ol", ['class="%s"' % ("w" * 42)],
     section('<ol class="%s">\n    <li>one</li>\n  </ol> and {{ count + 1 }} more' % ("w" * 42))),
    (section("{tag}<li>one</li></ul> {{ format_money(order.total) }}"), "ul", ['class="%s"' % ("w" * 35)],
     section('<ul class="%s">\n    <li>one</li>\n  </ul> {{ format_money(order.total) }}' % ("w" * 35))),
    (section("{tag}<p>one</p></div> {{ format_money(order.total) }}"), "div", ['class="%s"' % ("w" * 35)],
     section('<div class="%s">\n    <p>one</p>\n  </div> {{ format_money(order.total) }}' % ("w" * 35))),
]


@pytest.mark.parametrize("line,name,items,expected", CASES)
def test_an_expression_keeps_the_line_its_output_gives_it(line, name, items, expected):
    for written in writings(line, name, items):
        output = format_template(written)
        assert output == expected, written
        assert format_template(output) == output
        template_parser.parse_template(output)
        # A template without a line break writes "\n".
        if "\n" in written:
            assert format_template(written.replace("\n", "\r\n")) == expected.replace("\n", "\r\n"), written


@pytest.mark.parametrize("n", range(36, 160, 7))
def test_text_before_a_fragment_with_a_void_tag_never_refuses(n):
    # Each length of the text before the tag formats, the expression on one
    # line after the void tag.
    for written in writings("x" * n + " {tag}</span>", "span", [PRICE]):
        output = format_template(written)
        assert "<img src='a.png'>{{ price if ok else 0 }}</>" in output
        assert format_template(output) == output


# A generated page reduced to where an element's own layout moves what follows
# it: the tuple's element, broken and joined in turn, moves the `c-if` after
# it between a short line and a long one, and the condition breaks and joins
# with it, which gives the element the room of the other line. The element
# settles where the last pass that measures it again leaves it.
SWAYING = (
    '<ul><section><ul><td><td></td></td><c-if cond=""><c-card><c-fill name="r"><em></em></c-fill></c-'
    'card></c-if><c-elif cond=""><c-for each="v in e"><pre></pre></c-for><c-empty><c-if cond=""></c-i'
    'f><c-else></c-else></c-empty><tr\ndelta list"><div></div>{{(e,)}}<c-if cond="total.title.id(item'
    '(),order[order[99.]],count.price,size=order)"></c-if></tr></c-elif><c-else><c-if cond="(((([])).'
    'e))"></c-if></c-else><li><c-if cond=""><c-if cond="([(([()]()[\'\']))])or o"></c-if><c-elif cond'
    '=""></c-elif><c-for each="v in a"></c-for><c-empty></c-empty><ul><style></style></ul><table></ta'
    'ble></c-if><c-else><c-card><c-fill name=-></c-fill></c-card></c-else><tr></tr></li></ul><div></d'
    'iv><table><c-card><c-fill name=-><c-for each="v in p"><pre></pre><span></span></c-for><li></li><'
    '/c-fill></c-card><c-if cond=""><c-for each="v in o"><c-for each="v7 in t"></c-for></c-for><c-emp'
    'ty><span><script></script></span><c-if cond="[]"></c-if></c-empty><li><c-card><c-fill name=t></c'
    '-fill></c-card><c-if cond="(([]((([[]]())[()]).e)),[])"></c-if><c-elif cond></c-elif></li><p><c-'
    'card><c-fill name="t"></c-fill></c-card><c-for each="v in d"></c-for></p><em><c-card><c-fill nam'
    'e="e"></c-fill><c-fill name="d"></c-fill></c-card></em></c-if><c-elif cond=""><c-for each="v in '
    'o"></c-for><c-empty><c-if cond=l></c-if><c-elif cond><span></span></c-elif></c-empty></c-elif><c'
    '-else><c-card><c-fill name="e"><c-if cond="([([()[r]]).e]())[\'\'or t]"><script></script></c-if>'
    '<c-else></c-else></c-fill></c-card></c-else></table></section></ul>'
)


def test_an_element_whose_layout_moves_what_follows_it_settles():
    output = format_template(SWAYING)
    assert format_template(output) == output
    template_parser.parse_template(output)
