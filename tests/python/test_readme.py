"""Every example of the README, run as one doctest session in reading order."""

import datetime
import decimal
import doctest
import html
from html.entities import html5
import html.parser
import pathlib
import re
import subprocess
import sys
import types

import markupsafe
import pytest

import host
from host import COMPONENTS, evaluate_in_sandbox, evaluate_with_eval, load, render

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
EXAMPLES = README.parent / "examples"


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


MODES = [evaluate_with_eval, evaluate_in_sandbox]


def render_both(template, variables):
    """`template` rendered through the host example in both modes, which
    must write the same HTML."""
    nodes = load(template)
    written = [render(nodes, variables, evaluate=mode) for mode in MODES]
    assert written[0] == written[1], (template, written)
    return written[0]


# HTML's names of characters, longest first.
NAMES = sorted(html5, key=len, reverse=True)


def attribute_reading(value):
    """A browser's reading of attribute value `value`: a character reference
    decoded, a named one by the longest name of HTML's table that follows
    its "&", except a name without ";" followed by an ASCII letter or digit
    or "=", which stays as written."""
    read, i = [], 0
    while (j := value.find("&", i)) >= 0:
        read.append(value[i:j])
        number = re.compile(r"&#(?:[0-9]+|[xX][0-9a-fA-F]+);?").match(value, j)
        name = None if number else next((name for name in NAMES if value.startswith(name, j + 1)), None)
        after = value[j + 1 + len(name):j + 2 + len(name)] if name else ""
        if number:  # html.unescape drops the controls and noncharacters that a browser keeps
            digits = number.group().strip("&#;")
            read.append(html.unescape(number.group()) or chr(int(digits[1:], 16) if digits[0] in "xX" else int(digits)))
            i = number.end()
        elif name is None or not name.endswith(";") and (after == "=" or after.isascii() and after.isalnum()):
            read.append("&")
            i = j + 1
        else:
            read.append(html5[name])
            i = j + 1 + len(name)
    return "".join(read + [value[i:]])


# The elements whose body drops one line feed right after the start tag.
LEADING_LINE_FEED = ("textarea", "pre", "listing")


class BrowserReading(html.parser.HTMLParser):
    """What a browser reads of HTML: the attributes of every start tag (the
    first of two with one name, as a browser keeps it) and the text, with
    character references decoded (html.parser decodes an attribute's as in
    text; they are read here as a browser reads them in an attribute); a
    script's text as it stands; one line break (read as a line feed) right
    after a <textarea>, <pre> or <listing> start tag dropped."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.attributes, self.text, self.repeated = [], [], []
        self.drops_line_feed = False

    def parse_starttag(self, i):
        # html.parser decodes attribute values with the module's `unescape`.
        decoding, html.parser.unescape = html.parser.unescape, attribute_reading
        try:
            return super().parse_starttag(i)
        finally:
            html.parser.unescape = decoding

    def handle_starttag(self, tag, attrs):
        names = [name for name, _ in attrs]
        self.repeated += [name for i, name in enumerate(names) if name in names[:i]]
        self.attributes += [(name, value) for i, (name, value) in enumerate(attrs) if name not in names[:i]]
        self.drops_line_feed = tag in LEADING_LINE_FEED

    def handle_endtag(self, tag):
        self.drops_line_feed = False

    def handle_data(self, data):
        if self.drops_line_feed:
            data = re.sub(r"^(\r\n|\r|\n)", "", data)
        self.drops_line_feed = False
        self.text.append(data)


def browser_reading(markup):
    reading = BrowserReading()
    reading.feed(markup)
    reading.close()
    assert reading.repeated == [], (markup, reading.repeated)  # a browser would drop the later one
    return reading.attributes, "".join(reading.text)


def test_host_example_does_what_the_readme_says():
    """The host example writes a true or valueless attribute bare and leaves
    out a false one, by Python truthiness for boolean attributes (on elements
    and on `c-element`), has `len`, and writes a script value as JSON that
    cannot end the script; its sandbox `format` takes a nested spec and
    doubled braces."""
    for value, expected in [(False, "<input disabled/>"), (None, "<input disabled/>"), ("", "<input disabled/>"),
                            (0, "<input disabled/>"), ([], "<input disabled/>"), (True, "<input disabled checked/>"),
                            ([1], "<input disabled checked/>"), ("on", '<input disabled checked="on"/>')]:
        assert render_both('<input disabled c-checked="on">', {"on": value}) == expected, value
    element = '<c-element c-is="tag" c-hidden="on" c-title="t">x</c-element>'
    assert render_both(element, {"tag": "p", "on": 3, "t": None}) == "<p hidden>x</p>"
    assert render_both(element, {"tag": "p", "on": 0, "t": "a&b"}) == '<p title="a&amp;b">x</p>'
    script = render_both("<script>let v = {{ v }};</script><p>{{ len(v) }}</p>", {"v": "</script><!--"})
    assert script == '<script>let v = "\\u003c/script\\u003e\\u003c!--";</script><p>13</p>'
    assert evaluate_in_sandbox("f'{n:{w}.{p}f}|{{n}}|{s!r:>{w}}'", {"n": 3.14159, "w": 7, "p": 2, "s": "a"}) == \
        "   3.14|{n}|    'a'"


# (template, variables, the HTML, what a browser reads of it: the attributes
# and the text) through the host example in both modes; COMPONENTS["tabs"]
# offers the slots "a" and "b", COMPONENTS["label"] shows its property
# `title`, COMPONENTS["note"] its optional `text` and the caller's `class`,
# COMPONENTS["code"] its default slot in a <pre>.
RENDERED = [
    # Static values as written beside a dynamic attribute: a character
    # reference stays one, a `"` from single quotes is escaped, nothing else.
    ('<a href="/search?q=tea&amp;page=2" c-class="cls">next</a>', {"cls": "on"},
     '<a href="/search?q=tea&amp;page=2" class="on">next</a>',
     ([("href", "/search?q=tea&page=2"), ("class", "on")], "next")),
    ("""<p title='say "hi" &amp; go' c-id="i">x</p>""", {"i": "a<b"},
     '<p title="say &quot;hi&quot; &amp; go" id="a&lt;b">x</p>', ([("title", 'say "hi" & go'), ("id", "a<b")], "x")),
    ('<c-label title="Tea &amp; jam"/>', {}, "<b>Tea &amp; jam</b>", ([], "Tea & jam")),
    # As a browser reads it in an attribute: an old name without ";" before a
    # letter, a digit or "=" is no reference.
    ('<c-label title="/p?id=1&region=eu&copy=1&amp=2&lt;&copy &#38;"/>', {},
     "<b>/p?id=1&amp;region=eu&amp;copy=1&amp;amp=2&lt;\u00a9 &amp;</b>", ([], "/p?id=1&region=eu&copy=1&amp=2<\u00a9 &")),
    *[(f'<c-label title="{value}"></c-label>', {}, f"<b>{html.escape(value)}</b>", ([], value))
      for value in ("&ampx;", "&notit;", "&amp=", "a&copy2")],
    ('<c-label title="&notin;&amp;x&not;&not"/>', {}, "<b>\u2209&amp;x\u00ac\u00ac</b>", ([], "\u2209&x\u00ac\u00ac")),
    ('<a href="/p?a=1&ampx=2&notit;&amp;b" c-class="c">x</a>', {"c": "on"},
     '<a href="/p?a=1&ampx=2&notit;&amp;b" class="on">x</a>',
     ([("href", "/p?a=1&ampx=2&notit;&b"), ("class", "on")], "x")),
    # class and style in both spellings are written once, whatever their case.
    ('<button class="btn" c-class="extra">Go</button>', {"extra": "is-invalid"},
     '<button class="btn is-invalid">Go</button>', ([("class", "btn is-invalid")], "Go")),
    ('<p style="color: red" c-style="more">x</p>', {"more": "margin: 0"}, '<p style="color: red; margin: 0">x</p>',
     ([("style", "color: red; margin: 0")], "x")),
    ('<p class="a" c-class="none">x</p>', {"none": None}, '<p class="a">x</p>', ([("class", "a")], "x")),
    ('<p CLASS="a" c-class="b">x</p>', {"b": "on"}, '<p CLASS="a on">x</p>', ([("class", "a on")], "x")),
    ('<p Style="a: b" c-bind="attrs">x</p>', {"attrs": {"STYLE": "c: d", "Title": "t", "title": "u"}},
     '<p Style="a: b; c: d" Title="u">x</p>', ([("style", "a: b; c: d"), ("title", "u")], "x")),
    # False drops a part of class or style; elsewhere the value written last wins.
    ("""<p class="a" c-class="on and 'b'" c-style="on and 'c: d'">x</p>""", {"on": False}, '<p class="a">x</p>',
     ([("class", "a")], "x")),
    ('<tr class="row" c-for="i, r in enumerate(rows)" c-class="i % 2 and \'odd\'">{{ r }}</tr>'
     '<p c-class="items and \'has\'">x</p>', {"rows": ["a", "b"], "items": []},
     '<tr class="row">a</tr><tr class="row odd">b</tr><p>x</p>', ([("class", "row"), ("class", "row odd")], "abx")),
    ('<p title="a" hidden c-id="i" c-bind="attrs">x</p>', {"i": "x", "attrs": {"title": "b", "hidden": False, "id": "y"}},
     '<p title="b" id="y">x</p>', ([("title", "b"), ("id", "y")], "x")),
    ('<c-element c-bind="attrs">x</c-element>', {"attrs": {"is": "p", "title": "t"}}, '<p title="t">x</p>',
     ([("title", "t")], "x")),
    # Boolean attributes present by Python truthiness; other attributes
    # write True and False as "true" and "false".
    ('<button c-aria-expanded="open" c-data-open="open" c-draggable="not open" c-hidden="open" c-disabled="not open">'
     'M</button>', {"open": False}, '<button aria-expanded="false" data-open="false" draggable="true" disabled>M</button>',
     ([("aria-expanded", "false"), ("data-open", "false"), ("draggable", "true"), ("disabled", None)], "M")),
    ('<div c-bind="attrs">x</div>', {"attrs": {"hidden": True, "spellcheck": False, "title": None, "id": "a&b"}},
     '<div hidden spellcheck="false" id="a&amp;b">x</div>',
     ([("hidden", None), ("spellcheck", "false"), ("id", "a&b")], "x")),
    ('<p c-hidden="zero">a</p><p c-hidden="three">b</p><input c-checked="tags">', {"zero": 0, "three": 3, "tags": []},
     "<p>a</p><p hidden>b</p><input/>", ([("hidden", None)], "ab")),
    ('<div c-hidden="how">x</div>', {"how": "until-found"}, '<div hidden="until-found">x</div>',
     ([("hidden", "until-found")], "x")),
    # Fragments: markup escaped once, in an attribute and in a component.
    ('<img c-alt="<>Photo of {{ name }}</>">', {"name": "Ana & Bo"}, '<img alt="Photo of Ana &amp; Bo"/>',
     ([("alt", "Photo of Ana & Bo")], "")),
    ("""<p c-title='<><b class="x">{{ n }}</b> &amp; more</>'>x</p>""", {"n": 'a"b'},
     '<p title="<b class=&quot;x&quot;>a&quot;b</b> &amp; more">x</p>',
     ([("title", '<b class="x">a"b</b> & more')], "x")),
    ('<c-label c-title="<><i>{{ name }}</i></>"/>', {"name": "Ana & Bo"}, "<b><i>Ana &amp; Bo</i></b>",
     ([], "Ana & Bo")),
    # A component's optional property and the caller's class, through `props`.
    ("<c-note/>", {}, "<p>none</p>", ([], "none")),
    ('<c-note class="warn" c-text="t"/>', {"t": "Hot & new"}, '<p class="warn">Hot &amp; new</p>',
     ([("class", "warn")], "Hot & new")),
    # Attributes, subscripts, builtins and `:=`.
    ("<p>{{ user.name }} {{ items[0] }} {{ len(items) }} {{ items[::-1] }}</p>",
     {"user": types.SimpleNamespace(name="Ana"), "items": [3, 4]}, "<p>Ana 3 2 [4, 3]</p>", ([], "Ana 3 2 [4, 3]")),
    ('<p c-if="(n := len(items)) > 2">{{ n }}</p><i>{{ n }}</i>', {"items": [1, 2, 3]}, "<p>3</p><i>3</i>",
     ([], "33")),
    ('<i c-title="(t := word.upper())">{{ t }}</i>', {"word": "tea"}, '<i title="TEA">TEA</i>', ([("title", "TEA")], "TEA")),
    # Dates.
    ("<p>{{ f'{d:%Y-%m-%d}' }} {{ d.strftime('%d %b') }} {{ f'{at:%H:%M}' }}</p>",
     {"d": datetime.date(2026, 12, 16), "at": datetime.datetime(2026, 12, 16, 9, 30)}, "<p>2026-12-16 16 Dec 09:30</p>",
     ([], "2026-12-16 16 Dec 09:30")),
    # Loop clauses as Python reads them.
    ('<c-for each="i, (a, b) in pairs">{{ i }}{{ a }}{{ b }};</c-for>', {"pairs": [(1, "xy"), (2, "zw")]}, "1xy;2zw;",
     ([], "1xy;2zw;")),
    ('<c-for each="x in xs if (y := x * 2) > 2"><i>{{ y }}</i></c-for>{{ y }}', {"xs": [1, 2, 3], "y": 0},
     "<i>4</i><i>6</i>0", ([], "460")),
    ('<c-for each="x in\nrows">{{ x }}</c-for>', {"rows": [1, 2]}, "12", ([], "12")),
    # A condition that is a bracketed `:=` alone.
    ('<c-for each="x in xs if (y := x)">{{ y }};</c-for>', {"xs": [0, 1, 2]}, "1;2;", ([], "1;2;")),
    ('<c-for each="x in rows if x">{{ x }}</c-for>', {"rows": [0, 1, 2]}, "12", ([], "12")),
    ('<c-for each="x in rows if x > low for y in range(x)  # pairs">{{ x }}{{ y }} </c-for>', {"rows": [1, 2], "low": 1},
     "20 21 ", ([], "20 21 ")),
    ('<c-for each="first, *rest in rows">{{ first }}{{ rest }};</c-for>', {"rows": [(1, 2, 3), (4,)]}, "1[2, 3];4[];",
     ([], "1[2, 3];4[];")),
    ('<i c-for="(first, *rest) in rows">{{ first }}{{ rest }}</i>', {"rows": [(1, 2, 3)]}, "<i>1[2, 3]</i>",
     ([], "1[2, 3]")),
    ('<i c-for="(*rest,) in rows">{{ rest }}</i><i c-empty>none</i>', {"rows": []}, "<i>none</i>", ([], "none")),
    # The script and style contexts come from the tree, not from the text.
    ('<!-- see <script> below --><p>Hi {{ name }}</p>', {"name": "Ana & Bo"},
     "<!-- see <script> below --><p>Hi Ana &amp; Bo</p>", ([], "Hi Ana & Bo")),
    ('<p title="<script">Hi {{ name }}</p>', {"name": "Ana & Bo"}, '<p title="<script">Hi Ana &amp; Bo</p>',
     ([("title", "<script")], "Hi Ana & Bo")),
    ("{# <script> #}<p>Hi {{ name }}</p>", {"name": "Ana & Bo"}, "<p>Hi Ana &amp; Bo</p>", ([], "Hi Ana & Bo")),
    ("<script>let v = {{ v }};</script>{{ v }}", {"v": "</script><!--"},
     '<script>let v = "\\u003c/script\\u003e\\u003c!--";</script>&lt;/script&gt;&lt;!--',
     ([], 'let v = "\\u003c/script\\u003e\\u003c!--";</script><!--')),
    ("<style>.bar { width: {{ w }}% }</style>", {"w": decimal.Decimal("12.5")},
     "<style>.bar { width: 12.5% }</style>", ([], ".bar { width: 12.5% }")),
    ("<SCRIPT>f({{ n }})</SCRIPT><style>p { margin: {{ n }}px }</style>", {"n": 4},
     "<SCRIPT>f(4)</SCRIPT><style>p { margin: 4px }</style>", ([], "f(4)p { margin: 4px }")),
    # Script values of the types JSON lacks, as the strings of their str().
    ("<script>let p = {{ price }}, d = {{ day }}, t = {{ at }};</script>",
     {"price": decimal.Decimal("4.50"), "day": datetime.date(2026, 12, 16), "at": datetime.datetime(2026, 12, 16, 9, 30)},
     '<script>let p = "4.50", d = "2026-12-16", t = "2026-12-16 09:30:00";</script>',
     ([], 'let p = "4.50", d = "2026-12-16", t = "2026-12-16 09:30:00";')),
    # Fills and slots named at run time.
    ('<c-tabs><c-fill c-name="which">chosen</c-fill></c-tabs>', {"which": "b"}, "<nav>A?|chosen</nav>",
     ([], "A?|chosen")),
    ("""<c-tabs><c-fill c-bind="{'name': which}">chosen</c-fill><c-fill name="a">first</c-fill></c-tabs>""",
     {"which": "b"}, "<nav>first|chosen</nav>", ([], "first|chosen")),
    ('<c-tabs><c-fill c-name="which" data="record">{{ record }}</c-fill></c-tabs>', {"which": "a"},
     "<nav>{&#x27;n&#x27;: 1}|B?</nav>", ([], "{'n': 1}|B?")),
    # The line feed a browser drops right after a <textarea>, <pre> or
    # <listing> start tag is written before a value that opens the body with
    # a line break, however the value comes there, and only there.
    *[(f"<{tag}>{{{{ t }}}}</{tag}>", {"t": t}, f"<{tag}>\n{t}</{tag}>", ([], t))
      for tag in ("textarea", "pre") for t in ("\nhi", "\n\nhi", "\r\nhi")],
    ('<listing c-class="c"><c-if cond="t">{{ t }}</c-if></listing><pre>{{ e }}{{ t }}</pre>',
     {"c": "x", "t": "\ra", "e": ""},
     '<listing class="x">\n\ra</listing><pre>\n\ra</pre>', ([("class", "x")], "\ra\ra")),
    ('<pre><c-for each="x in xs">{{ x }}</c-for></pre><textarea>\n{{ t }}</textarea><pre>a{{ t }}</pre>',
     {"xs": ["\na", "\nb"], "t": "\nc"}, "<pre>\n\na\nb</pre><textarea>\n\nc</textarea><pre>a\nc</pre>",
     ([], "\na\nb\nca\nc")),
    ('<pre><c-label c-title="t"/></pre><c-element c-is="tag">{{ t }}</c-element><c-code>{{ t }}</c-code>'
     '<pre>{{ n }}</pre>',
     {"t": "\nd", "tag": "TEXTAREA", "n": 1},
     "<pre><b>\nd</b></pre><TEXTAREA>\n\nd</TEXTAREA><pre>\n\nd</pre><pre>1</pre>", ([], "\nd\nd\nd1")),
    # Text of the template's own inside a c-if or a component is not what
    # follows the start tag: it keeps its line feed as a value does.
    ('<pre><c-if cond="1">\nx</c-if></pre><c-code>\ny</c-code><pre>\nz</pre>', {},
     "<pre>\n\nx</pre><pre>\n\ny</pre><pre>\nz</pre>", ([], "\nx\nyz")),
    # The template's own text opens the body when what stood before it wrote
    # nothing (an empty value, a false c-if); a reference to a line feed is
    # one to a browser.
    ('<pre>{{ e }}\n{{ t }}</pre><listing><c-if cond="0">a</c-if>\nx</listing>', {"e": "", "t": "y"},
     "<pre>\n\ny</pre><listing>\n\nx</listing>", ([], "\ny\nx")),
    ('<pre>{{ h }}</pre><pre><c-if cond="1">&#10;y</c-if></pre><pre>{{ k }}</pre>',
     {"h": markupsafe.Markup("&#xA;x"), "k": markupsafe.Markup("&#130;z")},
     "<pre>\n&#xA;x</pre><pre>\n&#10;y</pre><pre>&#130;z</pre>", ([], "\nx\ny\u201az")),
    # A <c-element> body as the same tag's: the template's own line feed is
    # the one the browser drops.
    ("""<c-element c-is="'pre'">\nx</c-element><c-element c-is="'pre'">{{ t }}</c-element>""", {"t": "\nx"},
     "<pre>\nx</pre><pre>\n\nx</pre>", ([], "x\nx")),
    # Each attribute of a <c-element> is evaluated once.
    ("""<c-element c-is="'p'" c-title="(n := n + 1)">{{ n }}</c-element>""", {"n": 0}, '<p title="1">1</p>',
     ([("title", "1")], "1")),
    # A number names the character it names, a control or a noncharacter too.
    ('<c-label title="&#x1F;&#127&#xFFFE;&#65x"/><p title="&#1;" c-class="c">x</p>', {"c": "k"},
     '<b>\x1f\x7f\ufffeAx</b><p title="&#1;" class="k">x</p>',
     ([("title", "\x01"), ("class", "k")], "\x1f\x7f\ufffeAxx")),
    # In a raw-text body a value is written as its text.
    ("<xmp>{{ v }} {{ n }}</xmp><iframe>{{ v }}</iframe>", {"v": "a > b", "n": 2},
     "<xmp>a > b 2</xmp><iframe>a > b</iframe>", ([], "a > b 2a > b")),
    # A void tag of a <c-element> is written without an end tag, which a
    # browser reads as one more <br>, and self-closing, which keeps it from
    # holding what follows inside <svg>.
    ('<p>a<c-element c-is="tag" c-class="c"/>b<c-element c-is="\'img\'" alt="x">\n</c-element></p>',
     {"tag": "BR", "c": "k"}, '<p>a<BR class="k"/>b<img alt="x"/>\n</p>', ([("class", "k"), ("alt", "x")], "ab\n")),
    ('<svg><c-element c-is="tag" c-href="h"/><circle r="1"/></svg><c-element c-is="\'input\'" c-disabled="1"/>',
     {"tag": "image", "h": "a.png"}, '<svg><image href="a.png"/><circle r="1"></circle></svg><input disabled/>',
     ([("href", "a.png"), ("r", "1"), ("disabled", None)], "")),
    # So is a tag a browser closes at once as it does a void one.
    ('<p>a<c-element c-is="tag"/>b</p>', {"tag": "keygen"}, "<p>a<keygen/>b</p>", ([], "ab")),
    # A static void element whose last value is unquoted keeps its "/" apart
    # from the value, in a fragment too.
    ('<p>a<img alt=x>b<br class=k /></p><c-label c-title="<>c<img alt=y>d</>"/>', {},
     "<p>a<img alt=x />b<br class=k /></p><b>c<img alt=y />d</b>",
     ([("alt", "x"), ("class", "k"), ("alt", "y")], "abcd")),
    # Inside <svg> a browser decodes references in a script body: `&` is
    # escaped too, so a value stays in its literal; a CDATA section there
    # ends at "]]>", so `>` is escaped as well.
    ("<svg><script><![CDATA[let v = {{ v }};]]></script></svg>", {"v": "a]]>b"},
     '<svg><script><![CDATA[let v = "a]]\\u003eb";]]></script></svg>',
     ([], '<![CDATA[let v = "a]]\\u003eb";]]>')),
    ("<svg><script>let v = {{ v }};</script></svg>", {"v": "&quot;;alert(1);//"},
     '<svg><script>let v = "\\u0026quot;;alert(1);//";</script></svg>',
     ([], 'let v = "\\u0026quot;;alert(1);//";')),
    # Trusted HTML, a value with `__html__`, written as it gives it: in an
    # attribute with only `"` escaped.
    ('<div c-title="b">{{ b }}</div>', {"b": markupsafe.Markup('<p class="x">Hi &amp; bye</p>')},
     '<div title="<p class=&quot;x&quot;>Hi &amp; bye</p>"><p class="x">Hi &amp; bye</p></div>',
     ([("title", '<p class="x">Hi & bye</p>'), ("class", "x")], "Hi & bye")),
    ('<i c-title="v">{{ v }}</i><c-label c-title="v"/>',
     {"v": types.SimpleNamespace(__html__=lambda: '<b>"A" &lt;</b>')},
     '<i title="<b>&quot;A&quot; &lt;</b>"><b>"A" &lt;</b></i><b><b>"A" &lt;</b></b>',
     ([("title", '<b>"A" <</b>')], '"A" <"A" <')),
    # An `__html__` that returns no str is written as its str().
    ("<p>{{ h }}</p><pre>{{ h }}</pre>", {"h": types.SimpleNamespace(__html__=lambda: 5)}, "<p>5</p><pre>5</pre>",
     ([], "55")),
]

# Values that no escape makes safe where they would stand: refused in both modes.
REFUSED = [
    ("<style>p {{ v }}</style>", {"v": "}"}, "a <style> body takes numbers only, not '}'"),
    ('<p c-bind="attrs">x</p>', {"attrs": {'x" onclick="go()': 1}}, "not an attribute name"),
    ('<c-element c-is="tag">x</c-element>', {"tag": "p onclick=go()"}, "not a tag this runtime writes"),
    ('<c-element c-is="tag">{{ v }}</c-element>', {"tag": "SCRIPT", "v": "go()"}, "not a tag this runtime writes"),
    # A browser decodes no escape in a raw-text body (but does inside <svg>).
    *[(f"<{tag}>{{{{ v }}}}</{tag}>", {"v": v}, f"a <{tag.lower()}> body takes text without & or <")
      for tag, v in [("xmp", "a &amp; b"), ("XMP", "</xmp><b>"), ("noembed", "<"), ("plaintext", "&")]],
    ('<c-element c-is="tag">x</c-element>', {"tag": "plaintext"}, "not a tag this runtime writes"),
    ('<c-element c-is="tag">x</c-element>', {"tag": "Xmp"}, "not a tag this runtime writes"),
    *[('<c-element c-is="tag">{{ v }}</c-element>', {"tag": tag, "v": "x"}, f"a <{tag}> takes no body")
      for tag in ("br", "param", "image")],
]


@pytest.fixture
def components():
    saved = dict(COMPONENTS)
    COMPONENTS["tabs"] = load('<nav><c-slot name="a" c-n="1">A?</c-slot>|<c-slot c-name="\'b\'">B?</c-slot></nav>')
    COMPONENTS["label"] = load("<b>{{ title }}</b>")
    COMPONENTS["note"] = load("""<p c-class="props.get('class')">{{ props.get('text', 'none') }}</p>""")
    COMPONENTS["code"] = load("<pre><c-slot>none</c-slot></pre>")
    yield
    COMPONENTS.clear()
    COMPONENTS.update(saved)


def test_host_example_writes_what_a_browser_must_read(components):
    for template, variables, expected, reading in RENDERED:
        written = render_both(template, variables)
        assert written == expected, template
        assert browser_reading(written) == reading, template
    for template, variables, refusal in REFUSED:
        for mode in MODES:
            with pytest.raises(host.RenderError, match=refusal) as failure:
                render(load(template), variables, evaluate=mode)
            assert type(failure.value.__cause__) is ValueError, template


# (template, variables, the text and place named, the exception that failed)
FAILURES = [
    ('<ul>\n<li c-for="u in users">\n<a>{{ u.nmae }}</a></li></ul>',
     {"users": [types.SimpleNamespace(name="Ana")]}, ("u.nmae", 3, 4), AttributeError),
    # An attribute's place is its name's; a column counts characters; "\r\n" is one line break.
    ('<p>\r\n  é <a c-href="u.url">x</a></p>', {"u": 1}, ("u.url", 2, 8), AttributeError),
    ('<c-for each="x in xs">{{ x }}</c-for>', {"xs": 3}, ("x in xs", 1, 8), TypeError),
    ('<p c-if="n > 1">x</p>', {"n": "2"}, ("n > 1", 1, 4), TypeError),
    # A fragment's expression is placed in the template the fragment stands in.
    ('<p>\n<img c-alt="<>x {{ 1 / n }}</>"></p>', {"n": 0}, ("1 / n", 2, 17), ZeroDivisionError),
    # An inner failure is raised as it is, from the innermost expression.
    ('\n\n<c-label c-title="<>{{ t.x }}</>"/>', {"t": 1}, ("t.x", 3, 21), AttributeError),
    # A fill's `data` binding is named as written.
    ('<c-tabs><c-fill name="a" data="{ m }">{{ m }}</c-fill></c-tabs>', {}, ('data="{ m }"', 1, 26), KeyError),
    ('<c-component c-is="kind"/>', {"kind": "nothing"}, ("kind", 1, 14), ValueError),
    ('<c-component c-is="kind"/>', {"kind": []}, ("kind", 1, 14), ValueError),
    # A c-bind that gives no mapping, on a component as on an element.
    ('<c-label c-bind="n"/>', {"n": 5}, ("n", 1, 10), TypeError),
    # A <c-element> whose attributes give no tag is named as written.
    ('<p>\n<c-element c-bind="{}">x</c-element></p>', {}, ("<c-element>", 2, 1), ValueError),
]


def test_host_example_says_where_a_render_failed(components):
    """A failure while rendering an expression or an attribute is one error
    that names the expression and its 1-based line and column, with the
    exception that failed as its cause, in both modes."""
    for template, variables, (text, line, column), cause in FAILURES:
        nodes = load(template)
        for mode in MODES:
            with pytest.raises(host.RenderError) as failure:
                render(nodes, variables, evaluate=mode)
            error = failure.value
            assert (error.expression, error.line, error.column) == (text, line, column), template
            assert type(error.__cause__) is cause, template
            assert str(error) == f"{text!r} at line {line}, column {column}: {cause.__name__}: {error.__cause__}"


def test_host_example_scopes_and_refusals(components):
    """A loop target takes as many values as it names; a name bound by `:=`
    stays in its loop pass; the caller's variables are left as they were; a
    component's property left out is no variable. The sandbox, the default,
    refuses what the README's contract lists. Under `eval` the `__import__`
    of the builtins refuses a module named to it other than those a date's
    formatting imports, which stops a plain import and nothing more: that
    route guards nothing an expression reaches."""
    def cause(template, variables, mode=evaluate_in_sandbox):
        with pytest.raises(host.RenderError) as failure:
            render(load(template), variables, evaluate=mode)
        return failure.value.__cause__

    variables = {"rows": [1, 2]}
    for mode in MODES:
        error = cause("<c-for each='a, b in rows'>{{ a }}</c-for>", {"rows": [(1, 2, 3)]}, mode)
        assert type(error) is ValueError and str(error) == "cannot unpack 3 values into 2 loop targets"
        error = cause("<c-for each='x in rows'>{{ (last := x) }}</c-for>{{ last }}", variables, mode)
        assert isinstance(error, NameError) and "'last'" in str(error)
        assert render(load("{{ (n := 1) }}"), variables, evaluate=mode) == "1"
    assert variables == {"rows": [1, 2]}
    error = cause("{{ v.__class__ }}", {"v": 1})
    assert isinstance(error, host.SandboxError) and "'__class__' is not allowed" in str(error)
    error = cause("{{ t(v) }}", {"v": 1, "t": type})
    assert isinstance(error, host.SandboxError) and "'type' is not allowed" in str(error)
    error = cause("{{ __import__('os') }}", {}, evaluate_with_eval)
    assert type(error) is ImportError and str(error) == "'os' cannot be imported by a template"
    COMPONENTS["bare"] = load("<b>{{ title }}</b>")
    for mode in MODES:  # a property left out is no variable; `props` reaches it (above)
        error = cause("<c-bare/>", {}, mode)
        assert isinstance(error, NameError) and "'title'" in str(error)


def test_host_example_runs_on_its_own():
    """`python3 examples/host.py` renders its example page."""
    done = subprocess.run([sys.executable, str(EXAMPLES / "host.py")], capture_output=True, text=True, check=True,
                          cwd=EXAMPLES.parent)
    attributes, text = browser_reading(done.stdout)
    assert ("title", "Tea & cake for Ana & Bo") in attributes and ("class", "gone") in attributes
    assert ("checked", None) in attributes and ("class", "amount") in attributes
    assert "Hello Ana & Bo" in text and "2 teas on 2026-12-16" in text and '["4.50", "3.20"]' in text


def test_readme_shows_the_host_example_and_no_copy_of_it():
    """Each `python` block of the README is a passage of examples/host.py as
    it stands; no example defines the runtime's constructors or the sandbox's
    functions again."""
    readme = README.read_text(encoding="utf-8")
    source = (EXAMPLES / "host.py").read_text(encoding="utf-8")
    passages = re.findall(r"```python\n(.*?)```", readme, flags=re.S)
    assert len(passages) >= 3
    for passage in passages:
        assert passage in source, passage
    assert not re.search(r"def (ExprNode|IfNode|ComponentNode|write_attributes|variable|call|format_|load|render)\(",
                         "\n".join(examples()))


def test_readme_sandbox_call_takes_the_templates_own_context_and_source():
    """A template's keyword named `context` or `source` reaches the callee:
    the sandbox's own four parameters are positional-only."""
    run = evaluate_in_sandbox
    assert run("t('open', context='menu')", {"t": lambda text, context: f"{text}/{context}"}) == "open/menu"
    assert run("md(source=body, span=1)", {"md": lambda **kw: sorted(kw.items()), "body": "b"}) == \
        [("source", "b"), ("span", 1)]


def test_readme_teaches_the_template_syntax_it_runs():
    """The examples compile and run a dynamic attribute, a component with a
    fill, and a loop with its empty branch; they format a two-locale catalog
    with a plural, a number and a date."""
    text = "\n".join(examples())
    for needle in ('c-href="', "<c-fill name=", 'c-for="', "c-empty", "load(", "render(page",
                   '"active_locales": ["en", "fr"]', "[one]", "NUMBER(", "format_date("):
        assert needle in text, needle


def test_readme_runs_what_a_newcomer_was_misled_about():
    """The host example renders a tuple loop, a keyed item, a default slot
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
    """The examples show the boolean attributes of the host example, the sandbox's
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


def test_readme_says_what_hosts_and_authors_had_to_guess():
    """The README says how a component reaches an optional property and the
    caller's class, what `$c-props` is, what the attribute form of `c-for`
    takes and how a label's `for` is written, what a selector may be, that
    an undeclared argument is refused, and that a script value is JSON."""
    prose = " ".join(README.read_text(encoding="utf-8").split())
    for needle in ("{{ props.get('title', 'Untitled') }}", "c-class=\"props.get('class')\"", "props['$c-props']",
                   '<li c-for="u in users if u.email">', "<label c-bind=\"{'for': field_id}\">",
                   'NUMBER($place, type: "ordinal")', "-brand.gender", "I18N_ARGUMENT_SET",
                   "`let msg = {{ msg }};` gives `let msg = \"hello\";`", "<p c-if=\"(n := len(items)) > 2\">"):
        assert needle in prose, needle


def section(heading):
    """The README's text under `heading` (a line such as "### Syntax") up to
    the next heading, its white space runs made one space."""
    text = README.read_text(encoding="utf-8")
    start = text.index(f"\n{heading}\n")
    end = re.compile(r"\n#+ ").search(text, start + 1)
    return " ".join(text[start:end.start() if end else len(text)].split())


def test_readme_says_where_a_host_writer_had_to_guess():
    """The default slot's name with a fill of it beside a named fill, trusted
    HTML through `__html__`, the line feed a <textarea> drops, RenderError
    and the nesting limit of compile_template stand where the README
    describes slots, the host example and compile; the inline child that
    keeps an element as written stands among the formatter's other cases."""
    for heading, needles in [
        ("### Syntax", ['A `<c-slot>` without a name is the slot named "default"', '`<c-fill name="default">` does']),
        ("### Parse, compile, run", [
            '<c-fill name="title">Saved</c-fill><c-fill name="default">All kept.</c-fill>',
            "any value with an `__html__`",
            "markupsafe", "after a `<textarea>`, `<pre>` or `<listing>` start tag", "raises `RenderError`",
            "`compile_template` refuses a template whose source would hold more than 200 nested brackets",
            "203 nested brackets, at most 200"]),
        ("### Formatting templates", [
            "any element with an inline child",
            '`<div class="card"><img src="tea.png"><p>Tea</p></div>` stays one line']),
    ]:
        text = section(heading)
        for needle in needles:
            assert needle in text, (heading, needle)


def test_readme_shows_no_filter_as_if_it_were_one():
    """`|` in an expression is Python's bitwise or: the one `{{ a|b }}` of the
    README is the example that says so."""
    text = README.read_text(encoding="utf-8")
    assert set(re.findall(r"\{\{[^}\n]*\|[^}\n]*\}\}", text)) == {"{{ items|length }}"}


def test_every_file_the_readme_names_exists():
    root = README.parent
    named = set(re.findall(r"`((?:scripts|tests|docs|bench|tools|examples)/[\w./-]+|requirements-test\.txt)`",
                           README.read_text(encoding="utf-8")))
    assert {"tests/python/safe_eval_sandbox.py", "requirements-test.txt", "examples/host.py"} <= named
    assert [path for path in sorted(named) if not (root / path).exists()] == []
