"""compile_template: the Python module of generate_template() for a parsed template."""

import html.parser
import os
import random
import sys

import pytest

from tolvo_core import _tolvo_core as native

tp = native.template_parser
Token, Text, Expr, Template = tp.Token, tp.Text, tp.Expr, tp.Template
HtmlAttr, Kind, HtmlStartTag, HtmlEndTag = tp.HtmlAttr, tp.HtmlAttrKind, tp.HtmlStartTag, tp.HtmlEndTag
Element, Node = tp.TemplateElement, tp.Node
FillDataPattern, FillDataField = tp.FillDataPattern, tp.FillDataField

HEAD, TAIL = "def generate_template():\n    body = ", "\n    return body\n"


def body_of(module):
    """The list display after `body = ` of a generated module."""
    assert module.startswith(HEAD) and module.endswith(TAIL), module
    return module[len(HEAD):-len(TAIL)]


def compiled(text, **kw):
    return body_of(tp.compile_template(tp.parse_template(text), **kw))


# --------------------------------------------------------- parsed templates

IF_FOR = ('[IfNode(source, (((0, 43,), (ExprHtmlAttr(source, ({c}), """cond""", """a""", ("a",)),), '
          '[ForNode(source, (((0, 43,), (ExprHtmlAttr(source, ({e}), """each""", """x in xs""", ("xs",)),), '
          '["""<div>""", ExprNode(source, (30, 37,), """x """, ("x",)), """</div>""",], ("x",),),), ("xs",)),], '
          '(),),), ("xs", "a",)),]')

PARSED = [
    ("{{ name }}", '[ExprNode(source, (0, 10,), """name """, ("name",)),]'),
    ('<img src="a.png"/>', '["""<img src=\\"a.png\\"/>""",]'),
    ("<div/>", '["""<div></div>""",]'),
    ('<p class="">x</p>', '["""<p class>x</p>""",]'),
    ("<div #c-ignore></div>", '["""<div data-tolvo-morph=\\"ignore\\"></div>""",]'),
    ('<c-element is="section" class="a">x</c-element>', '["""<section class=\\"a\\">x</section>""",]'),
    ('<section class="a">x</section>', '["""<section class=\\"a\\">x</section>""",]'),
    ('<c-element is="br"> </c-element>', '["""<br/>""",]'),
    ("<c-MyComp/>", '[ComponentNode(source, (0, 11,), (), [], (), """mycomp""", False),]'),
    ('<c-component is="Card"></c-component>', '[ComponentNode(source, (0, 37,), (), [], (), """card""", False),]'),
    ('<c-card #c-key="k"/>',
     '[ComponentNode(source, (0, 20,), (), [], ("k",), """card""", False, ("range", ("key", '
     'ExprHtmlAttr(source, (8, 18,), """#c-key""", """k""", ("k",)),),)),]'),
    ('<div c-if="a">A</div><div c-else>B</div>',
     '[IfNode(source, (((0, 21,), (ExprHtmlAttr(source, (5, 13,), """cond""", """a""", ("a",)),), '
     '["""<div>A</div>""",], (),), ((21, 40,), (), ["""<div>B</div>""",], (),),), ("a",)),]'),
    ("<c-card>{{ \uff58 }}{{ x }}</c-card>",
     '[ComponentNode(source, (0, 33,), (), [ExprNode(source, (8, 17,), """\uff58 """, ("\uff58",)), '
     'ExprNode(source, (17, 24,), """x """, ("x",)),], ("x",), """card""", False),]'),
    ('<c-card><c-fill name="body" data="{ a as b, **rest }">{{ b }}</c-fill></c-card>',
     '[ComponentNode(source, (0, 79,), (), [FillNode(source, (8, 70,), (StaticHtmlAttr(source, (16, 27,), '
     '"""name""", """body""", ()), StaticHtmlAttr(source, (28, 53,), """data""", FillDataBinding((("a", "b",),), '
     '"rest"), ()),), [ExprNode(source, (54, 61,), """b """, ("b",)),], (), ("b", "rest",)),], (), """card""", '
     'True),]'),
    ('<c-if cond="a">A</c-if>\n  <c-else>B</c-else>\n  tail',
     '[IfNode(source, (((0, 23,), (ExprHtmlAttr(source, (6, 14,), """cond""", """a""", ("a",)),), ["""A""",], (),), '
     '((26, 44,), (), ["""B""",], (),),), ("a",)), """\n  tail""",]'),
    ('<div c-if="a" c-for="x in xs">{{ x }}</div>', IF_FOR.format(c="5, 13,", e="14, 29,")),
    ('<div c-for="x in xs" c-if="a">{{ x }}</div>', IF_FOR.format(c="21, 29,", e="5, 20,")),
    ('<div :c-show="x">b</div>',
     '["""<div""", ElementAttrsNode(source, (0, 17,), (StaticHtmlAttr(source, (5, 16,), """:c-show""", """x""", ()),), '
     '()), """>b</div>""",]'),
    ('<div DATA-CEV-on="x">b</div>',
     '["""<div""", ElementAttrsNode(source, (0, 21,), (StaticHtmlAttr(source, (5, 20,), """DATA-CEV-on""", """x""", '
     '()),), ()), """>b</div>""",]'),
    ("<c-raw>a{{ b }}</c-raw>", '["""a{{ b }}""",]'),
    ('<c-component c-is="name"></c-component>',
     '[ComponentNode(source, (0, 39,), (ExprHtmlAttr(source, (13, 24,), """c-is""", """name""", ("name",)),), [], '
     '("name",), """component""", False),]'),
    ('<c-card><c-fill name="a" data="d">{{ d }}</c-fill></c-card>',
     '[ComponentNode(source, (0, 59,), (), [FillNode(source, (8, 50,), (StaticHtmlAttr(source, (16, 24,), """name""", '
     '"""a""", ()), StaticHtmlAttr(source, (25, 33,), """data""", """d""", ()),), [ExprNode(source, (34, 41,), '
     '"""d """, ("d",)),], (), ("d",)),], (), """card""", True),]'),
    ("a\x00b", '["""a\\x00b""",]'),
    ("", "[]"),
]


@pytest.mark.parametrize("text,body", PARSED)
def test_parsed_templates(text, body):
    assert compiled(text) == body


@pytest.mark.parametrize("text,message", [
    ('<c-element is="1x"></c-element>', "Compile error: <c-element>: 1x is not a valid HTML tag name"),
    ('<c-element is="br">x</c-element>', "Compile error: <c-element>: void element 'br' cannot have children"),
])
def test_syntax_failures(text, message):
    with pytest.raises(SyntaxError) as info:
        compiled(text)
    assert str(info.value) == message and type(info.value) is SyntaxError


# ------------------------------------------------------ Python-built trees

def tok(content, start=0, end=None):
    return Token(content, start, start + len(content.encode()) if end is None else end, (1, start + 1))


def attr(key, start, end, inner=None, kind=Kind.Static, used=(), pattern=None, value=None):
    if value is None and inner is not None:
        value = tok(f'"{inner}"')
    return HtmlAttr(tok(f"{key}", start, end), tok(key, start), value, None if inner is None else tok(inner), None,
                    kind, [], [tok(u) for u in used], fill_data_pattern=pattern)


def start_tag(name, start, end, attrs=(), self_closing=False):
    return HtmlStartTag(tok("<" + name, start, end), tok(name, start + 1), list(attrs), self_closing, [])


def with_body(name, start, tag_end, end, body, attrs=(), used=(), introduced=(), fills=False):
    node = Node.WithBody(start_tag(name, start, tag_end, attrs), HtmlEndTag(tok(f"</{name}>", end - len(name) - 3, end),
                         tok(name), []), Template(body, [], [], []), [tok(u) for u in used],
                         [tok(u) for u in introduced], [], fills)
    return Element.Node(node)


def self_closing(name, start, end, attrs=(), used=(), introduced=(), fills=False):
    node = Node.SelfClosing(start_tag(name, start, end, attrs, True), [tok(u) for u in used],
                            [tok(u) for u in introduced], [], fills)
    return Element.Node(node)


def text(content, start=0):
    return Element.Text(Text(tok(content, start)))


def expr(value, start, end, used=()):
    return Element.Expr(Expr(tok("{{ %s }}" % value, start, end), tok(value), [tok(u) for u in used], []))


def module_of(*elements, **kw):
    return tp.compile_template(Template(list(elements), [], [], []), **kw)


WORKED = [
    # <p class="a">Hi {{ name }}</p><c-if cond="x">yes</c-if>
    ((with_body("p", 0, 13, 30, [text("Hi "), expr("name", 16, 26, ["name"])], [attr("class", 3, 12, "a")]),
      with_body("c-if", 30, 45, 55, [text("yes")], [attr("cond", 36, 44, "x", Kind.Expression, ["x"])], ["x"])),
     '["""<p class=\\"a\\">Hi """, ExprNode(source, (16, 26,), """name""", ("name",)), """</p>""", IfNode(source, '
     '(((30, 55,), (ExprHtmlAttr(source, (36, 44,), """cond""", """x""", ("x",)),), ["""yes""",], (),),), ("x",)),]'),
    ((with_body("c-for", 0, 22, 37, [expr("x", 22, 29, ["x"])],
                [attr("each", 7, 21, "x in xs", Kind.Expression, ["xs"])], ["xs"], ["x"]),
      with_body("c-empty", 37, 46, 60, [text("none")])),
     '[ForNode(source, (((0, 37,), (ExprHtmlAttr(source, (7, 21,), """each""", """x in xs""", ("xs",)),), '
     '[ExprNode(source, (22, 29,), """x""", ("x",)),], ("x",),), ((37, 60,), (), ["""none""",], (),),), ("xs",)),]'),
    ((self_closing("c-slot", 0, 21, [attr("name", 8, 19, "body")]),),
     '[SlotNode(source, (0, 21,), (StaticHtmlAttr(source, (8, 19,), """name""", """body""", ()),), [], (), ()),]'),
    ((with_body("c-card", 0, 18, 34, [expr("a", 18, 25, ["a"])], [attr("title", 8, 17, "x")], ["a"]),),
     '[ComponentNode(source, (0, 34,), (StaticHtmlAttr(source, (8, 17,), """title""", """x""", ()),), '
     '[ExprNode(source, (18, 25,), """a""", ("a",)),], ("a",), """card""", False),]'),
    # A self-closing c-raw (the parser refuses one) gives nothing.
    ((text("a"), self_closing("c-raw", 1, 9), text("b", 9)), '["""ab""",]'),
    # A boolean attribute, and a dynamic element's names once in NFKC form.
    ((self_closing("input", 0, 16, [attr("disabled", 7, 15)]),), '["""<input disabled/>""",]'),
    ((with_body("b", 0, 10, 14, [], [attr("c-a", 3, 6, "\uff58", Kind.Expression, ["\uff58"]),
                                     attr("c-b", 6, 9, "x", Kind.Expression, ["x"])]),),
     '["""<b""", ElementAttrsNode(source, (0, 10,), (ExprHtmlAttr(source, (3, 6,), """c-a""", """\uff58""", ("\uff58",)), '
     'ExprHtmlAttr(source, (6, 9,), """c-b""", """x""", ("x",)),), ("x",)), """></b>""",]'),
    # A template attribute keeps the fragment between "<>" and "</>".
    ((self_closing("c-card", 0, 30, [attr("c-t", 8, 28, " <>a <b>x</b></> ", Kind.Template)]),),
     '[ComponentNode(source, (0, 30,), (TemplateHtmlAttr(source, (8, 28,), """c-t""", """a <b>x</b>""", ()),), [], (), '
     '"""card""", False),]'),
    # A fill binding without a rest names it with an empty string.
    ((self_closing("c-fill", 0, 9, [attr("data", 8, 9, "{ k }", pattern=FillDataPattern(
        tok("{ k }"), None, [FillDataField(tok("k"), tok("k"))], None))]),),
     '[FillNode(source, (0, 9,), (StaticHtmlAttr(source, (8, 9,), """data""", FillDataBinding((("k", "k",),), ""), ()),), '
     '[], (), ()),]'),
]


@pytest.mark.parametrize("elements,body", WORKED)
def test_trees_built_in_python(elements, body):
    assert body_of(module_of(*elements)) == body


def meta(key, inner="k"):
    return attr(key, 5, 15, inner, Kind.Meta, [inner] if inner else [])


@pytest.mark.parametrize("elements,message", [
    ((self_closing("c-slot", 0, 20, [meta("#c-key")]),),
     "Internal error: '#c-*' attribute '#c-key' reached ordinary attribute compilation"),
    ((self_closing("div", 0, 20, [meta("#c-key", None)]),),
     "Internal error: '#c-key' reached the compiler without its expression value"),
    ((self_closing("div", 0, 20, [meta("#c-key", " ")]),),
     "Internal error: '#c-key' reached the compiler without its expression value"),
    ((self_closing("div", 0, 20, [meta("#c-x")]),),
     "Internal error: unexpected '#c-*' attribute '#c-x' reached the compiler (the parser accepts only '#c-key' and "
     "'#c-ignore')"),
    ((self_closing("c-card", 0, 20, [meta("#c-key"), meta("#c-key")]),),
     "Internal error: duplicate '#c-key' metadata on component tag"),
    ((self_closing("c-card", 0, 20, [meta("#c-ignore", None), meta("#c-ignore", None)]),),
     "Internal error: duplicate '#c-ignore' metadata on component tag"),
    ((self_closing("c-card", 0, 20, [meta("#c-x")]),),
     "Internal error: unexpected '#c-*' attribute '#c-x' on component tag"),
    ((with_body("c-if", 0, 10, 20, [], [meta("#c-key")]),),
     "Internal error: '#c-*' attribute '#c-key' reached ordinary attribute compilation"),
    ((self_closing("div", 0, 20, [HtmlAttr(tok("class"), tok("class"), None, tok("a"), None, Kind.Static, [], [])]),),
     "Internal error: attribute 'class' has an inner value but no value"),
    # The body of a component fails before its meta attributes are checked.
    ((with_body("c-card", 0, 20, 60, [self_closing("c-slot", 20, 40, [meta("#c-key")])], [meta("#c-x")]),),
     "Internal error: '#c-*' attribute '#c-key' reached ordinary attribute compilation"),
])
def test_failures_of_trees_the_parser_never_builds(elements, message):
    with pytest.raises(ValueError) as info:
        module_of(*elements)
    assert type(info.value) is ValueError and str(info.value) == "Compile error: " + message


def test_languages_and_arguments():
    t = tp.parse_template("<p>{{ x }}</p>")
    for lang, message in [("go", "Compile error: Go code generation is not yet implemented"),
                          ("js", "Compile error: JavaScript code generation is not yet implemented"),
                          ("javascript", "Compile error: JavaScript code generation is not yet implemented"),
                          ("Python", "Unknown language: 'Python'. Supported: python, js, php, go, rust")]:
        with pytest.raises(ValueError) as info:
            tp.compile_template(t, lang=lang)
        assert type(info.value) is ValueError and str(info.value) == message
    assert tp.compile_template(t, "python") == tp.compile_template(t) == tp.compile_template(template=t, lang=None)
    with pytest.raises(TypeError, match=r"^argument 'template': 'str' object cannot be cast as 'Template'$"):
        tp.compile_template("x")
    with pytest.raises(TypeError, match=r"^argument 'lang': 'int' object cannot be cast as 'str'$"):
        tp.compile_template(t, 3)


def test_the_callers_template_is_unchanged():
    t = tp.parse_template('<div c-if="a" c-for="x in xs" class="c">{{ x }}</div><c-element is="br"></c-element>')
    before = repr(t)
    copy = tp.Template(t.elements, t.comments, t.used_variables, t.slots)
    tp.compile_template(t)
    assert repr(t) == before and t == copy


# ------------------------------------------------------------ running it

class Recorder:
    """Stubs of the twelve runtime constructors that record their arguments."""

    NAMES = ("ExprNode", "IfNode", "ForNode", "SlotNode", "FillNode", "ComponentNode", "ElementAttrsNode",
             "ElementKeyNode", "StaticHtmlAttr", "ExprHtmlAttr", "TemplateHtmlAttr", "FillDataBinding")
    SOURCE = object()

    def __init__(self):
        self.calls = []

    def namespace(self):
        space = {"__builtins__": {}, "source": self.SOURCE}
        for name in self.NAMES:
            space[name] = self.stub(name)
        return space

    def stub(self, name):
        def record(*args):
            self.calls.append((name, args))
            return (name, args)
        return record


def run(module):
    """generate_template() of `module`, and the constructor calls it made."""
    code = compile(module, "<template>", "exec")
    recorder = Recorder()
    space = recorder.namespace()
    exec(code, space)
    return space["generate_template"](), recorder.calls


def strings_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, tuple | list):
        for item in value:
            yield from strings_in(item)


INJECTED = 'a", __import__("os").getpid(), "'


@pytest.mark.parametrize("elements,expected", [
    ((expr("a", 0, 9, [INJECTED]),), INJECTED),
    ((with_body("c-card", 0, 8, 60, [self_closing("c-fill", 8, 40, [attr("data", 16, 30, "{ }", pattern=FillDataPattern(
        tok("{ }"), None, [FillDataField(tok("k\\\n\r\"\x00"), tok("t"))], None))])], fills=True),), "k\\\n\r\"\x00"),
    ((self_closing("c-fill", 0, 30, [attr("data", 8, 20, "{ }", pattern=FillDataPattern(
        tok("{ }"), None, [FillDataField(tok("k"), tok("\uff02"))], tok("\uff3c")))]),), '"'),
    ((self_closing("c-fill", 0, 30, [attr("data", 8, 20, "{ }", pattern=FillDataPattern(
        tok("{ }"), None, [], tok("\uff3c")))]),), "\\"),
    ((self_closing("c-slot", 0, 20, [], [INJECTED], [INJECTED + "\n"]),), INJECTED + "\n"),
    ((text("\x00 \"\"\" \\"),), "\x00 \"\"\" \\"),
])
def test_no_name_or_text_runs_as_code(elements, expected):
    body, calls = run(module_of(*elements))
    assert isinstance(body, list)
    assert expected in set(strings_in((body, calls)))


# ---------------------------------------------------------- real templates

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"}


class Events(html.parser.HTMLParser):
    """Start-tag, end-tag and data events, a self-closing tag read as its
    start tag (and its end tag when it is not void)."""

    def __init__(self, text):
        super().__init__()
        self.events = []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.events.append(("start", tag, [(k, v or "") for k, v in attrs]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        self.events.append(("end", tag))

    def handle_data(self, data):
        if self.events and self.events[-1][0] == "data":
            self.events[-1] = ("data", self.events[-1][1] + data)
        else:
            self.events.append(("data", data))


WORDS = "alpha bravo cobalt delta ember fjord garnet".split()
TAGS = ["div", "p", "span", "ul", "li", "section", "b", "em", "Div"]


class Generator:
    """Small templates over the forms the compiler lowers; `static` ones hold
    nothing but plain elements, attributes and text."""

    def __init__(self, rng, static):
        self.rng, self.static, self.loops = rng, static, 0

    def words(self):
        return " ".join(self.rng.choice(WORDS) for _ in range(self.rng.randint(1, 3)))

    def static_attrs(self):
        out = ""
        for key in self.rng.sample(["class", "id", "title", "data-x", "hidden", "lang"], self.rng.randint(0, 3)):
            out += self.rng.choice([f' {key}="{self.words()}"', f" {key}='{self.rng.choice(WORDS)}'",
                                    f" {key}={self.rng.choice(WORDS)}", f" {key}", f' {key}=""'])
        return out

    def attrs(self):
        out = self.static_attrs()
        if not self.static:
            out += self.rng.choice(["", "", ' c-label="a.b"', ' :c-show="ok"', ' #c-key="item"', " #c-ignore",
                                    ' c-data-y="<>{{ z }} <b>y</b></>"', ' @c-click="go()"'])
        return out

    def items(self, depth):
        return "".join(self.item(depth) for _ in range(self.rng.randint(1, 4)))

    def item(self, depth):
        r = self.rng.random()
        if depth > 3 or r < 0.3:
            return self.rng.choice([self.words(), " ", "\n  ", "a &amp; b", "x > y"])
        if r < 0.45:
            return self.rng.choice(["<br>", "<img src=\"a.png\"/>", "<input type=text disabled>", "<hr/>", "<div/>"])
        if self.static or r < 0.7:
            tag = self.rng.choice(TAGS)
            return f"<{tag}{self.attrs()}>{self.items(depth + 1)}</{tag}>"
        return self.dynamic(depth)

    def dynamic(self, depth):
        body = self.items(depth + 1)
        self.loops += 1
        var = f"v{self.loops}"
        meta = self.rng.choice(["", ' #c-key="k"', " #c-ignore"])
        return self.rng.choice([
            "{{ %s }}" % self.rng.choice(["a", "a.b + 1", "f(x, y=2)", "'q' if c else \"d\""]),
            "{# note #}", "<!-- note -->",
            f'<c-if cond="a">{body}</c-if>\n<c-elif cond="b">x</c-elif><c-else>{self.words()}</c-else>',
            f'<c-for each="{var} in xs">{body}{{{{ {var} }}}}</c-for> <c-empty>none</c-empty>',
            f'<div c-if="a"{self.attrs()}>{body}</div><p c-else>e</p>',
            f'<li c-for="{var} in xs" c-if="a">{body}</li>',
            f'<c-card c-title="t"{meta}>{body}</c-card>',
            f'<c-card><c-fill name="a" data="{{ p as {var}, **rest{var} }}">{{{{ {var} }}}}</c-fill></c-card>',
            f'<c-slot name="s{var}">{body}</c-slot>', '<c-slot name="t"/>',
            f"<c-raw>{self.words()} {{{{ raw }}}}</c-raw>",
            f'<c-element is="{self.rng.choice(["section", "br", "x-y"])}" class="a"></c-element>',
            '<c-element c-is="tag">x</c-element>', '<c-component is="Card" a="b">x</c-component>',
            '<c-component c-is="name"></c-component>',
        ])


def generated_templates(count, seed="compile"):
    rng = random.Random(seed)
    out = []
    for i in range(count):
        static = i % 3 == 0
        out.append((Generator(rng, static).items(0), static))
    return out


def bench_templates():
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
    try:
        pytest.importorskip("jinja2")
        from parse_template import SIZES, generate
    finally:
        sys.path.pop(0)
    return [generate(size, "tolvo")[0] for size in SIZES.values()]


def test_generated_templates_run_and_static_ones_keep_their_markup():
    statics = 0
    for text, static in generated_templates(2000):
        module = tp.compile_template(tp.parse_template(text))
        body, _ = run(module)
        assert isinstance(body, list), module
        if static:
            statics += 1
            assert all(type(item) is str for item in body) and len(body) <= 1, text
            assert Events("".join(body)).events == Events(text).events, text
    assert statics > 600


def test_benchmark_templates_compile_and_run():
    for text in bench_templates():
        body, calls = run(tp.compile_template(tp.parse_template(text)))
        assert isinstance(body, list) and len(calls) > 50


# --------------------------------------------------------------- nesting

@pytest.mark.parametrize("open_tag,close_tag,fits", [("<c-a>", "</c-a>", 99), ('<c-if cond="a">', "</c-if>", 49)])
def test_bracket_limit(open_tag, close_tag, fits):
    module = tp.compile_template(tp.parse_template(open_tag * fits + close_tag * fits))
    body, _ = run(module)
    assert isinstance(body, list)
    too_deep = fits + 1
    with pytest.raises(ValueError, match=r"^Compile error: template nests too deeply for Python source: "
                                         r"(201|203) nested brackets, at most 200$"):
        tp.compile_template(tp.parse_template(open_tag * too_deep + close_tag * too_deep))


def test_deep_nesting():
    deep = 20000
    with pytest.raises(ValueError, match=r"^Compile error: template nests too deeply for Python source: "
                                         r"40001 nested brackets, at most 200$"):
        tp.compile_template(tp.parse_template("<c-a>" * deep + "</c-a>" * deep))
    divs = "<div>" * 100000 + "</div>" * 100000
    body, calls = run(tp.compile_template(tp.parse_template(divs)))
    assert body == [divs] and calls == []
