"""The template syntax-tree classes, TagRules and ParseDiagnostic."""

import collections.abc
import sys
import unicodedata

import pytest

from small_stack import run_on_small_stack
from tolvo_core import _tolvo_core as native

tp = native.template_parser
Token, Comment, Text, Expr = tp.Token, tp.Comment, tp.Text, tp.Expr
HtmlAttr, HtmlAttrKind, HtmlStartTag, HtmlEndTag = tp.HtmlAttr, tp.HtmlAttrKind, tp.HtmlStartTag, tp.HtmlEndTag
FillDataField, FillDataPattern = tp.FillDataField, tp.FillDataPattern
TemplateElement, Node, Template, StaticNamedSlot = tp.TemplateElement, tp.Node, tp.Template, tp.StaticNamedSlot
TagRules, ParseDiagnostic = tp.TagRules, tp.ParseDiagnostic

X = Token("x", 3, 4, (1, 4))
X_NESTED = 'Token { content: "x", start_index: 3, end_index: 4, line_col: (1, 4) }'
WHOLE = Token("{{ x }}", 0, 7, (1, 1))
WHOLE_NESTED = 'Token { content: "{{ x }}", start_index: 0, end_index: 7, line_col: (1, 1) }'


def tok(content, start=0, line_col=(1, 1)):
    return Token(content, start, start + len(content.encode()), line_col)


def attr(kind=HtmlAttrKind.Static, value=None, inner=None, quote=None, **kw):
    return HtmlAttr(X, X, value, inner, quote, kind, [], [], **kw)


def start_tag(name="div", self_closing=False, attrs=()):
    return HtmlStartTag(tok(f"<{name}>"), tok(name, 1), list(attrs), self_closing, [])


def end_tag(name="div"):
    return HtmlEndTag(tok(f"</{name}>"), tok(name, 2), [])


def self_closing(name="img", fills=False):
    return Node.SelfClosing(start_tag(name, True), [], [], [], fills)


def with_body(body, name="div"):
    return Node.WithBody(start_tag(name), end_tag(name), body, [], [], [], False)


def text_element(content="hi"):
    return TemplateElement.Text(Text(tok(content)))


def nested_in_python(depth):
    """The tree that hooks.nested_template builds natively, through the constructors."""
    def t(content, start):
        return Token(content, start, start + 1, (1, start + 1))

    template = Template([TemplateElement.Text(Text(t("x", 0)))], [], [], [])
    start = HtmlStartTag(t("<div>", 0), t("div", 1), [], False, [])
    end = HtmlEndTag(t("</div>", 2), t("div", 3), [])
    for _ in range(depth):
        node = Node.WithBody(start, end, template, [], [], [], False)
        template = Template([TemplateElement.Node(node)], [], [], [])
    return template


# ---------------------------------------------------------------- printing

PRINTED = [
    (lambda: Token("", 0, 0, (1, 1)), "Token(content='', start_index=0, end_index=0, line_col=(1, 1))"),
    # The token's own repr writes its content raw; the nested form escapes it.
    (lambda: Token("it's\n\"", 2, 8, (3, 4)), "Token(content='it's\n\"', start_index=2, end_index=8, line_col=(3, 4))"),
    (lambda: Text(Token("it's\n\"", 2, 8, (3, 4))),
     'Text(token=Token { content: "it\'s\\n\\"", start_index: 2, end_index: 8, line_col: (3, 4) })'),
    (lambda: Expr(WHOLE, X, [X], []),
     f"Expr(token={WHOLE_NESTED}, value={X_NESTED}, used_variables=[{X_NESTED}], comments=[])"),
    (lambda: Comment(WHOLE, X), f"Comment(token={WHOLE_NESTED}, value={X_NESTED})"),
    (lambda: TemplateElement.Expr(Expr(WHOLE, X, [], [])),
     f"TemplateElement::Expr(Expr {{ token: {WHOLE_NESTED}, value: {X_NESTED}, used_variables: [], comments: [] }})"),
    (lambda: Template([TemplateElement.Text(Text(Token("hi", 0, 2, (1, 1))))], [Comment(X, X)], [], []),
     'Template(elements=[Text(Text { token: Token { content: "hi", start_index: 0, end_index: 2, '
     'line_col: (1, 1) } })], used_variables=[], slots=[])'),
    (lambda: StaticNamedSlot(Token("footer", 17, 23, (1, 18)), True),
     'StaticNamedSlot(token=Token { content: "footer", start_index: 17, end_index: 23, line_col: (1, 18) }, '
     'required=Some(true))'),
    (lambda: StaticNamedSlot(X, None), f"StaticNamedSlot(token={X_NESTED}, required=None)"),
    (lambda: StaticNamedSlot(X, False), f"StaticNamedSlot(token={X_NESTED}, required=Some(false))"),
    (lambda: FillDataField(X, WHOLE), f"FillDataField(source={X_NESTED}, target={WHOLE_NESTED})"),
    (lambda: FillDataPattern(WHOLE, X, [], None),
     f"FillDataPattern(token={WHOLE_NESTED}, whole=Some({X_NESTED}), fields=[], rest=None)"),
    (lambda: HtmlEndTag(WHOLE, X, []), f"HtmlEndTag(token={WHOLE_NESTED}, name={X_NESTED}, comments=[])"),
    (lambda: HtmlStartTag(WHOLE, X, [], True, []),
     f"HtmlStartTag(token={WHOLE_NESTED}, name={X_NESTED}, attrs=[], is_self_closing=true, comments=[])"),
    (lambda: HtmlAttrKind.Template, "HtmlAttrKind::Template"),
    (lambda: TagRules(), "TagRules(allowed_attrs=None, required_attrs=[], allowed_slots=None, required_slots=[], "
                         "slot_data_fields={})"),
    (lambda: TagRules(allowed_attrs=[], allowed_slots=["default"], required_attrs=[["id", "c-id"], ["data"]],
                      slot_data_fields={"b": [], "a": ["x", 'y"']}),
     'TagRules(allowed_attrs=Some([]), required_attrs=[["id", "c-id"], ["data"]], allowed_slots=Some(["default"]), '
     'required_slots=[], slot_data_fields={"a": ["x", "y\\""], "b": []})'),
]


@pytest.mark.parametrize("make,printed", PRINTED)
def test_printed_forms(make, printed):
    obj = make()
    assert repr(obj) == printed
    assert str(obj) == printed


def test_html_attr_forms():
    boolean = repr(attr())
    assert f"key={X_NESTED}, value=None, inner_value=None, quote_char=None, kind=Static, comments=[], " \
           "used_variables=[], fill_data_pattern=None)" in boolean
    assert "quote_char=Some('\\'')" in repr(attr(quote="'"))
    assert "quote_char=Some('\"')" in repr(attr(quote='"'))
    assert "quote_char=Some('é')" in repr(attr(quote="é"))
    assert "value=Some(Token {" in repr(attr(value=X, inner=X))
    assert ", kind=Meta," in repr(attr(HtmlAttrKind.Meta))
    pattern = FillDataPattern(WHOLE, None, [FillDataField(X, X)], X)
    assert repr(attr(fill_data_pattern=pattern)).endswith(
        f"fill_data_pattern=Some(FillDataPattern {{ token: {WHOLE_NESTED}, whole: None, fields: "
        f"[FillDataField {{ source: {X_NESTED}, target: {X_NESTED} }}], rest: Some({X_NESTED}) }}))")


def test_node_forms():
    sc = Node.SelfClosing(start_tag("img", True), [X], [], [], True)
    tag = repr(start_tag("img", True))[len("HtmlStartTag("):-1].replace("=", ": ")
    assert repr(sc) == (f"Node::SelfClosing(start_tag=HtmlStartTag {{ {tag} }}, used_variables=[{X_NESTED}], "
                        "introduced_variables=[], comments=[])")
    assert repr(TemplateElement.Node(sc)).startswith("TemplateElement::Node(SelfClosing { start_tag: HtmlStartTag {")
    assert repr(TemplateElement.Node(sc)).endswith("comments: [], contains_fills: true })")
    body = Template([text_element()], [Comment(X, X)], [], [])
    wb = with_body(body)
    assert ", body=Template { elements: [Text(Text { token: Token { content: \"hi\"" in repr(wb)
    assert f"comments: [Comment {{ token: {X_NESTED}, value: {X_NESTED} }}], used_variables: [], slots: [] }}, " \
           "used_variables=[], introduced_variables=[], comments=[])" in repr(wb)
    assert "contains_fills" not in repr(wb)
    assert repr(Template([TemplateElement.Node(wb)], [], [], [])).startswith(
        "Template(elements=[Node(WithBody { start_tag: HtmlStartTag {")


# Other_Grapheme_Extend of the Unicode Character Database (PropList.txt):
# Grapheme_Extend is that plus the general categories Mn and Me.
OTHER_GRAPHEME_EXTEND = [
    (0x09BE, 0x09BE), (0x09D7, 0x09D7), (0x0B3E, 0x0B3E), (0x0B57, 0x0B57), (0x0BBE, 0x0BBE), (0x0BD7, 0x0BD7),
    (0x0CC2, 0x0CC2), (0x0CD5, 0x0CD6), (0x0D3E, 0x0D3E), (0x0D57, 0x0D57), (0x0DCF, 0x0DCF), (0x0DDF, 0x0DDF),
    (0x1B35, 0x1B35), (0x200C, 0x200C), (0x302E, 0x302F), (0xFF9E, 0xFF9F), (0x1133E, 0x1133E), (0x11357, 0x11357),
    (0x114B0, 0x114B0), (0x114BD, 0x114BD), (0x115AF, 0x115AF), (0x11930, 0x11930), (0x1D165, 0x1D165),
    (0x1D16E, 0x1D172), (0xE0020, 0xE007F),
]


def grapheme_extend(c):
    return unicodedata.category(chr(c)) in ("Mn", "Me") or any(a <= c <= b for a, b in OTHER_GRAPHEME_EXTEND)


def nested_content(text):
    printed = repr(Text(Token(text, 0, 0, (1, 1))))
    head, tail = 'Text(token=Token { content: "', '", start_index: 0, end_index: 0, line_col: (1, 1) })'
    assert printed.startswith(head) and printed.endswith(tail)
    return printed[len(head):-len(tail)]


def test_nested_text_escapes():
    assert nested_content("\"\\\n'é") == "\\\"\\\\\\n'é"
    assert nested_content("e\u0301") == "e\\u{301}"
    assert nested_content("\t\r\0 ") == "\\t\\r\\0 "


def test_nested_text_escapes_every_assigned_code_point_like_python():
    # Every code point assigned in the interpreter's Unicode version except
    # the surrogates and the four with short escapes, printed in one token.
    assert unicodedata.unidata_version == "14.0.0"
    points = [c for c in range(0x110000)
              if unicodedata.category(chr(c)) not in ("Cn", "Cs") and c not in (0, 9, 10, 13, 0x22, 0x5C)]
    expected = "".join(
        f"\\u{{{c:x}}}" if not chr(c).isprintable() or grapheme_extend(c) else chr(c) for c in points)
    printed = nested_content("".join(chr(c) for c in points))
    if printed != expected:
        at = next(i for i, (a, b) in enumerate(zip(printed, expected)) if a != b)
        pytest.fail(f"differs at {printed[at:at + 20]!r}, expected {expected[at:at + 20]!r}")


# ------------------------------------------------------- argument conversion

def negative_unsigned_error():
    try:
        (-1).to_bytes(8, "little")
    except OverflowError as e:
        return str(e)


COMMENT = Comment(X, X)

CONVERSION_ERRORS = [
    (lambda: Token("a", -1, 1, (1, 1)), Token, OverflowError, negative_unsigned_error()),
    (lambda: Token("a", 0, 2**64, (1, 1)), Token, OverflowError, None),
    (lambda: Token("a", 0, 1, (1, 2, 3)), Token, ValueError, "expected tuple of length 2, but got tuple of length 3"),
    (lambda: Token("a", 0, 1, [1, 1]), Token, TypeError,
     "argument 'line_col': 'list' object cannot be cast as 'tuple'"),
    (lambda: Token("a", 0, 1, (1, -1)), Token, OverflowError, negative_unsigned_error()),
    (lambda: Token("a", "0", 1, (1, 1)), Token, TypeError,
     "argument 'start_index': 'str' object cannot be interpreted as an integer"),
    (lambda: Token(1, -1, 1, (1, 1)), Token, TypeError, "argument 'content': 'int' object cannot be cast as 'str'"),
    (lambda: Expr(WHOLE, X, "x", []), Expr, TypeError, "argument 'used_variables': Can't extract `str` to `Vec`"),
    (lambda: Expr(WHOLE, X, [COMMENT], []), Expr, TypeError,
     "argument 'used_variables': 'Comment' object cannot be cast as 'Token'"),
    (lambda: Expr(WHOLE, X, (t for t in [X]), []), Expr, TypeError,
     "argument 'used_variables': 'generator' object cannot be cast as 'Sequence'"),
    (lambda: Comment(X, "x"), Comment, TypeError, "argument 'value': 'str' object cannot be cast as 'Token'"),
    (lambda: attr(quote=""), HtmlAttr, ValueError, "expected a string of length 1"),
    (lambda: attr(quote="ab"), HtmlAttr, ValueError, "expected a string of length 1"),
    (lambda: attr(quote=1), HtmlAttr, TypeError, "argument 'quote_char': 'int' object cannot be cast as 'str'"),
    (lambda: attr(kind=0), HtmlAttr, TypeError, "argument 'kind': 'int' object cannot be cast as 'HtmlAttrKind'"),
    (lambda: attr(fill_data_pattern=X), HtmlAttr, TypeError,
     "argument 'fill_data_pattern': 'Token' object cannot be cast as 'FillDataPattern'"),
    (lambda: HtmlStartTag(X, X, "ab", False, []), HtmlStartTag, TypeError,
     "argument 'attrs': Can't extract `str` to `Vec`"),
    (lambda: HtmlStartTag(X, X, [X], False, []), HtmlStartTag, TypeError,
     "argument 'attrs': 'Token' object cannot be cast as 'HtmlAttr'"),
    (lambda: HtmlStartTag(X, X, [], 0, []), HtmlStartTag, TypeError,
     "argument 'is_self_closing': 'int' object cannot be cast as 'bool'"),
    (lambda: HtmlEndTag(X, X, None), HtmlEndTag, TypeError,
     "argument 'comments': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda: FillDataPattern(X, None, {}, None), FillDataPattern, TypeError,
     "argument 'fields': 'dict' object cannot be cast as 'Sequence'"),
    (lambda: FillDataPattern(X, None, []), FillDataPattern, TypeError,
     "FillDataPattern.__new__() missing 1 required positional argument: 'rest'"),
    (lambda: Node.SelfClosing(start_tag(), [], [], [], 1), Node.SelfClosing, TypeError,
     "argument 'contains_fills': 'int' object cannot be cast as 'bool'"),
    (lambda: Node.SelfClosing(start_tag(), "ab", [], [], False), Node.SelfClosing, TypeError,
     "argument 'used_variables': Can't extract `str` to `Vec`"),
    (lambda: Node.WithBody(start_tag(), start_tag(), Template([], [], [], []), [], [], [], False), Node.WithBody,
     TypeError, "argument 'end_tag': 'HtmlStartTag' object cannot be cast as 'HtmlEndTag'"),
    (lambda: TemplateElement.Node(Text(X)), TemplateElement.Node, TypeError,
     "argument '_0': 'Text' object cannot be cast as 'Node'"),
    (lambda: TemplateElement.Text(), TemplateElement.Text, TypeError,
     "TemplateElement_Text.__new__() missing 1 required positional argument: '_0'"),
    (lambda: Template("abc", [], [], []), Template, TypeError, "argument 'elements': Can't extract `str` to `Vec`"),
    (lambda: Template([Text(X)], [], [], []), Template, TypeError,
     "argument 'elements': 'Text' object cannot be cast as 'TemplateElement'"),
    (lambda: Template([], None, None, None), Template, TypeError,
     "argument 'used_variables': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda: Template([], [], [], [X]), Template, TypeError,
     "argument 'slots': 'Token' object cannot be cast as 'StaticNamedSlot'"),
    (lambda: StaticNamedSlot(X, 1), StaticNamedSlot, TypeError,
     "argument 'required': 'int' object cannot be cast as 'bool'"),
    (lambda: TagRules(required_attrs=None), TagRules, TypeError,
     "argument 'required_attrs': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda: TagRules(required_slots=None), TagRules, TypeError,
     "argument 'required_slots': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda: TagRules(allowed_attrs=["id", "c-id"]), TagRules, TypeError,
     "argument 'allowed_attrs': Can't extract `str` to `Vec`"),
    (lambda: TagRules(allowed_slots=[1]), TagRules, TypeError,
     "argument 'allowed_slots': 'int' object cannot be cast as 'str'"),
    (lambda: TagRules(slot_data_fields=None), TagRules, TypeError,
     "argument 'slot_data_fields': 'NoneType' object cannot be cast as 'dict'"),
    (lambda: TagRules(slot_data_fields=[("a", [])]), TagRules, TypeError,
     "argument 'slot_data_fields': 'list' object cannot be cast as 'dict'"),
    (lambda: TagRules(slot_data_fields={"default": "xy"}), TagRules, TypeError,
     "argument 'slot_data_fields': Can't extract `str` to `Vec`"),
    (lambda: TagRules(slot_data_fields={1: []}), TagRules, TypeError,
     "argument 'slot_data_fields': 'int' object cannot be cast as 'str'"),
    (lambda: TagRules(None, [], None, [], {}, 1), TagRules, TypeError,
     "TagRules.__new__() takes from 0 to 5 positional arguments but 6 were given"),
]


@pytest.mark.parametrize("call,cls,error,message", CONVERSION_ERRORS)
def test_conversion_errors_create_nothing(call, cls, error, message):
    before = sys.getrefcount(cls)  # every instance holds a reference to its class
    with pytest.raises(error) as info:
        call()
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message
    del info
    assert sys.getrefcount(cls) == before


def test_accepted_argument_forms():
    assert Token(content="a", start_index=0, end_index=1, line_col=(1, 1)) == Token("a", 0, 1, (1, 1))
    assert Token("a", 5, 2, (0, 0)).line_col == (0, 0)  # nothing is checked between fields

    class Pair(tuple):
        pass

    class Index:
        def __index__(self):
            return 7

    assert Token("a", Index(), 2**64 - 1, Pair((1, 2))).start_index == 7
    e = Expr(WHOLE, X, (), ())
    assert e.used_variables == [] and e.comments == []
    assert Template((), (), (), ()) == Template([], None, [], None)
    assert attr(quote="é").quote_char == "é"
    assert attr(quote=None).quote_char is None
    assert StaticNamedSlot(required=True, token=X) == StaticNamedSlot(X, True)
    r = TagRules([["id", "c-id"]], (("id",),), ["default"], ("default",), {})
    assert (r.allowed_attrs, r.required_attrs, r.allowed_slots, r.required_slots, r.slot_data_fields) == (
        [["id", "c-id"]], [["id"]], ["default"], ["default"], {})


# ------------------------------------------------------------ reading back

def test_every_attribute_reads_back_what_was_given():
    pattern = FillDataPattern(WHOLE, None, [FillDataField(X, WHOLE)], X)
    a = HtmlAttr(WHOLE, X, X, X, "'", HtmlAttrKind.Expression, [COMMENT], [X], pattern)
    st = HtmlStartTag(WHOLE, X, [a], True, [COMMENT])
    slot = StaticNamedSlot(X, False)
    body = Template([text_element()], [COMMENT], [X], [slot])
    wb = Node.WithBody(st, HtmlEndTag(WHOLE, X, [COMMENT]), body, [X], [WHOLE], [COMMENT], True)
    cases = [
        (X, dict(content="x", start_index=3, end_index=4, line_col=(1, 4))),
        (COMMENT, dict(token=X, value=X)),
        (Expr(WHOLE, X, [X], [COMMENT]), dict(token=WHOLE, value=X, used_variables=[X], comments=[COMMENT])),
        (pattern, dict(token=WHOLE, whole=None, fields=[FillDataField(X, WHOLE)], rest=X)),
        (FillDataField(X, WHOLE), dict(source=X, target=WHOLE)),
        (a, dict(token=WHOLE, key=X, value=X, inner_value=X, quote_char="'", kind=HtmlAttrKind.Expression,
                 comments=[COMMENT], used_variables=[X], fill_data_pattern=pattern)),
        (st, dict(token=WHOLE, name=X, attrs=[a], is_self_closing=True, comments=[COMMENT])),
        (slot, dict(token=X, required=False)),
        (body, dict(comments=[COMMENT], used_variables=[X], slots=[slot])),
        (wb, dict(start_tag=st, end_tag=HtmlEndTag(WHOLE, X, [COMMENT]), body=body, used_variables=[X],
                  introduced_variables=[WHOLE], comments=[COMMENT], contains_fills=True, name="x")),
        (self_closing(), dict(used_variables=[], introduced_variables=[], comments=[], contains_fills=False,
                              name="img")),
    ]
    for obj, fields in cases:
        for name, value in fields.items():
            read = getattr(obj, name)
            assert read == value and type(read) is type(value), (type(obj).__name__, name)
            # A name made at run time is not the interned one the class knows: same field.
            assert getattr(obj, name[:1] + name[1:]) == value, (type(obj).__name__, name)
            if isinstance(value, (list, Token)):
                assert getattr(obj, name) is not read
            with pytest.raises(AttributeError):
                setattr(obj, name, value)
            with pytest.raises(AttributeError):
                delattr(obj, name)
        assert obj.__class__ is type(obj) and obj.__doc__ == type(obj).__doc__
        with pytest.raises(AttributeError, match="object has no attribute 'nope'"):
            obj.nope
    # The element list reads back new objects of the variant classes.
    element = body.elements[0]
    assert type(element) is TemplateElement.Text and element._0 == Text(tok("hi"))
    assert type(Template([TemplateElement.Node(wb)], [], [], []).elements[0]._0) is Node.WithBody


def test_reads_are_copies():
    e = Expr(WHOLE, X, [X], [])
    used = e.used_variables
    used.append(WHOLE)
    used[0] = WHOLE
    assert e.used_variables == [X]
    assert e.token is not e.token and e.token == e.token
    r = TagRules(required_slots=["a"], slot_data_fields={"s": ["f"]})
    r.required_slots.append("b")
    r.slot_data_fields["s"].append("g")
    assert r.required_slots == ["a"] and r.slot_data_fields == {"s": ["f"]}
    t = Template([text_element()], [], [], [])
    assert t.elements[0] is not t.elements[0]
    kind = attr(HtmlAttrKind.Meta).kind
    assert kind == HtmlAttrKind.Meta and kind is not HtmlAttrKind.Meta
    # The constructor copied the argument: the object shares nothing with it.
    inner = [X]
    e2 = Expr(WHOLE, X, inner, [])
    inner.append(WHOLE)
    assert e2.used_variables == [X]


def test_tag_rules_defaults_and_order():
    r = TagRules()
    assert (r.allowed_attrs, r.required_attrs, r.allowed_slots, r.required_slots, r.slot_data_fields) == (
        None, [], None, [], {})
    assert TagRules(allowed_attrs=[]).allowed_attrs == []
    fields = TagRules(slot_data_fields={"b": [], "é": ["z"], "a": ["x", "y"], "B": []}).slot_data_fields
    assert list(fields) == ["B", "a", "b", "é"]
    assert fields == {"a": ["x", "y"], "b": [], "B": [], "é": ["z"]}

    class Dict(dict):
        pass

    assert TagRules(slot_data_fields=Dict(x=("f",))).slot_data_fields == {"x": ["f"]}


def test_slot_data_fields_changed_during_conversion_stops_the_call():
    data = {"a": None, "b": []}

    class Growing(collections.abc.Sequence):
        def __len__(self):
            return 0

        def __getitem__(self, i):
            raise IndexError

        def __iter__(self):
            data["c"] = []
            return iter(())

    data["a"] = Growing()
    with pytest.raises(BaseException) as info:
        TagRules(slot_data_fields=data)
    assert not isinstance(info.value, Exception)
    assert info.value.args == ("dictionary changed size during iteration",)


# ------------------------------------------------------ equality and hashing

def test_records_compare_by_value():
    assert Token("x", 3, 4, (1, 4)) == X and not (Token("x", 3, 4, (1, 4)) != X)
    assert Token("x", 5, 6, (1, 4)) != X
    assert Token("x", 3, 4, (2, 4)) != X
    assert Comment(X, WHOLE) != Comment(WHOLE, X)
    assert attr(HtmlAttrKind.Static) != attr(HtmlAttrKind.Meta)
    assert HtmlStartTag(X, X, [], False, []) != HtmlEndTag(X, X, [])
    assert FillDataField(X, X) != FillDataField(X, WHOLE) and FillDataField(X, X) != X
    assert StaticNamedSlot(X, False) != StaticNamedSlot(X, None)
    assert X != "x" and not (X == "x")
    # Elements inside a template compare by value, a body as a template.
    assert Template([text_element()], [], [], []) == Template([text_element()], [], [], [])
    deep_a = Template([TemplateElement.Node(with_body(Template([text_element("a")], [], [], [])))], [], [], [])
    deep_b = Template([TemplateElement.Node(with_body(Template([text_element("b")], [], [], [])))], [], [], [])
    assert deep_a != deep_b and deep_a == Template(deep_a.elements, [], [], [])
    # Templates differing only in their comments print alike but differ.
    plain, commented = Template([], [], [], []), Template([], [COMMENT], [], [])
    assert repr(plain) == repr(commented) and plain != commented


def test_not_equal_goes_through_the_full_protocol():
    class AlwaysEqual:
        def __eq__(self, other):
            return True

    assert (X != AlwaysEqual()) is False
    assert (X == AlwaysEqual()) is True


RECORDS = [X, COMMENT, Text(X), Expr(WHOLE, X, [], []), attr(), HtmlStartTag(X, X, [], False, []),
           HtmlEndTag(X, X, []), FillDataField(X, X), FillDataPattern(X, None, [], None), StaticNamedSlot(X, None),
           Template([], [], [], []), HtmlAttrKind.Static]


@pytest.mark.parametrize("record", RECORDS, ids=lambda r: type(r).__name__)
def test_records_are_unhashable_and_unordered(record):
    with pytest.raises(TypeError):
        hash(record)
    with pytest.raises(TypeError):
        {record}
    with pytest.raises(TypeError):
        record < record
    assert record == record


def test_identity_classes():
    e = Expr(WHOLE, X, [], [])
    a, b = TemplateElement.Expr(e), TemplateElement.Expr(e)
    assert a != b and a == a and a._0 == e
    assert len({a, b}) == 2 and hash(a) == hash(a)
    n = self_closing()
    assert n != self_closing() and hash(n) == hash(n)
    r = TagRules()
    assert r != TagRules() and r == r and {r: 1}[r] == 1


def test_html_attr_kind_members():
    members = [HtmlAttrKind.Static, HtmlAttrKind.Expression, HtmlAttrKind.Template, HtmlAttrKind.Meta]
    assert [int(m) for m in members] == [0, 1, 2, 3]
    assert HtmlAttrKind.Static is HtmlAttrKind.Static
    assert HtmlAttrKind.Static != HtmlAttrKind.Meta and HtmlAttrKind.Static != 0
    with pytest.raises(TypeError):
        HtmlAttrKind()
    with pytest.raises(TypeError):
        [1, 2][HtmlAttrKind.Expression]  # no index conversion


# ----------------------------------------------------- classes and variants

def test_variant_classes():
    e = Expr(WHOLE, X, [], [])
    x = TemplateElement.Expr(e)
    assert type(x).__name__ == "TemplateElement_Expr" and isinstance(x, TemplateElement)
    assert TemplateElement.Expr.__match_args__ == ("_0",)
    assert Node.WithBody.__match_args__ == (
        "start_tag", "end_tag", "body", "used_variables", "introduced_variables", "comments", "contains_fills")
    assert len(x) == 1 and x[0] == e and list(x) == [e]
    (p,) = x
    assert p == e
    with pytest.raises(IndexError, match="^tuple index out of range$"):
        x[1]
    with pytest.raises(OverflowError):
        x[-1]
    with pytest.raises(TypeError, match="^argument 'idx': "):
        x["0"]
    for node in (self_closing(), with_body(Template([], [], [], []))):
        wrapped = TemplateElement.Node(node)
        assert type(wrapped._0) is type(node) and repr(wrapped._0) == repr(node)
        assert wrapped._0 != node  # nodes compare by identity
    for cls in (TemplateElement, Node, ParseDiagnostic):
        with pytest.raises(TypeError):
            cls()

    class N(Node):
        pass

    assert issubclass(N, Node)
    with pytest.raises(TypeError):
        type("T", (Token,), {})


def test_match_binds_by_position_and_keyword():
    e = Expr(WHOLE, X, [], [])
    body = Template([TemplateElement.Expr(e)], [], [], [])
    n = with_body(body, "c-card")
    match TemplateElement.Node(n):
        case TemplateElement.Expr(_):
            pytest.fail("matched the wrong variant")
        case TemplateElement.Node(Node.WithBody(start_tag=s, body=b)):
            assert s.name.content == "c-card" and b == body
        case _:
            pytest.fail("no variant matched")
    match self_closing("c-img", fills=True):
        case Node.SelfClosing(tag, used, introduced, comments, fills):
            assert (tag.name.content, used, introduced, comments, fills) == ("c-img", [], [], [], True)
    match body.elements[0]:
        case TemplateElement.Expr(found):
            assert found == e
    assert n.name == "c-card" == n.start_tag.name.content


# ------------------------------------------------------------ diagnostics

def test_parse_diagnostic(hooks):
    value = hooks.parse_diagnostic(ParseDiagnostic, "tolvo.parse.value", "Parse error: bad")
    assert repr(value) == ("ParseDiagnostic(code=\"tolvo.parse.value\", start_index=None, end_index=None, "
                           "start_line=None, start_column=None, end_line=None, end_column=None)")
    assert (value.code, value.message) == ("tolvo.parse.value", "Parse error: bad")
    syntax = hooks.parse_diagnostic(ParseDiagnostic, "tolvo.parse.syntax", "Parse error: at 2:5", 12, 12, 2, 5, 2, 5)
    assert str(syntax) == repr(syntax) == (
        "ParseDiagnostic(code=\"tolvo.parse.syntax\", start_index=Some(12), end_index=Some(12), start_line=Some(2), "
        "start_column=Some(5), end_line=Some(2), end_column=Some(5))")
    assert (syntax.start_index, syntax.end_index, syntax.start_line, syntax.start_column, syntax.end_line,
            syntax.end_column) == (12, 12, 2, 5, 2, 5)
    assert type(syntax) is ParseDiagnostic and "Parse error" not in repr(syntax)
    with pytest.raises(AttributeError):
        syntax.code = "x"
    again = hooks.parse_diagnostic(ParseDiagnostic, "tolvo.parse.value", "Parse error: bad")
    assert value == value and value != again and hash(value) == hash(value)
    with pytest.raises(TypeError):
        ParseDiagnostic(code="x")


# ------------------------------------------------------------- deep trees

def tree_classes():
    return [Token, Text, Template, HtmlStartTag, HtmlEndTag, TemplateElement.Node, TemplateElement.Text,
            Node.WithBody]


def test_deep_template_builds_reads_prints_compares_and_drops(hooks):
    depth = 10_000
    references = [sys.getrefcount(cls) for cls in tree_classes()]

    def work():
        deep = hooks.nested_template(Template, depth)
        printed = repr(deep)
        assert printed.count("WithBody {") == depth
        assert printed.startswith("Template(elements=[Node(WithBody { start_tag: HtmlStartTag {")
        assert printed.endswith("contains_fills: false })], used_variables=[], slots=[])")
        (element,) = deep.elements
        node = element._0
        assert type(node) is Node.WithBody and node.name == "div"
        assert repr(node.body).count("WithBody {") == depth - 1
        copy = Template(deep.elements, None, [], None)
        assert copy == deep and not (copy != deep)
        assert hooks.nested_template(Template, depth - 1) != deep
        assert repr(TemplateElement.Node(node)).count("WithBody {") == depth

    run_on_small_stack(work)
    # Everything built above is gone: no object of the tree classes is left.
    assert [sys.getrefcount(cls) for cls in tree_classes()] == references


def test_constructors_build_what_the_native_builder_builds(hooks):
    assert nested_in_python(40) == hooks.nested_template(Template, 40)
    assert nested_in_python(40) != hooks.nested_template(Template, 41)
    assert repr(nested_in_python(40)) == repr(hooks.nested_template(Template, 40))
