"""Error texts quote at most 200 characters of a caller's input, and a parse
error shows at most 200 characters of the line around its column: a huge
argument that fails gives a small message, and short inputs keep their whole
texts."""

import pytest

from tolvo_core import html_transform, i18n, template_formatter, template_parser

BIG = "a" * 5_000_000
CUT = "a" * 200 + "\u2026"


def raised(call):
    with pytest.raises(Exception) as info:
        call()
    return info.value


def texts_of(error):
    """Every text the error carries: its str, its args, its message and the
    message of its diagnostic."""
    texts = [str(error)] + [a for a in error.args if isinstance(a, str)]
    for owner in (error, getattr(error, "diagnostic", None)):
        message = getattr(owner, "message", None)
        if isinstance(message, str):
            texts.append(message)
    return texts


@pytest.fixture(scope="module")
def plan():
    plan = template_formatter.prepare_embedded_format("<script>x()</script>")
    assert len(plan.requests) == 1
    return plan


@pytest.fixture
def catalog(hooks):
    return hooks.compiled_catalog(i18n.CompiledCatalog)


def reply(plan, status, request_id=None, message=None):
    return [(status, plan.id, plan.requests[0][0] if request_id is None else request_id, None, None, message)]


# (name, call, the text the message shows of the big input). Each call fails
# because of its 5 MB argument.
CASES = [
    ("finish_embedded_format provider error",
     lambda c, p: template_formatter.finish_embedded_format(p, reply(p, "error", message=BIG)), CUT),
    ("finish_embedded_format unknown status",
     lambda c, p: template_formatter.finish_embedded_format(p, reply(p, BIG)), CUT),
    ("finish_embedded_format unknown region id",
     lambda c, p: template_formatter.finish_embedded_format(p, reply(p, "unchanged", request_id=BIG)), CUT),
    ("parse_template lang", lambda c, p: template_parser.parse_template("<p></p>", lang=BIG), f"'{CUT}'"),
    ("compile_template lang",
     lambda c, p: template_parser.compile_template(template_parser.parse_template("<p></p>"), lang=BIG), f"'{CUT}'"),
    ("analyze_browser_source mode", lambda c, p: template_parser.analyze_browser_source("x", BIG), f'"{CUT}"'),
    ("canonicalize_locale", lambda c, p: i18n.canonicalize_locale(BIG), f'"{CUT}"'),
    ("locale_direction", lambda c, p: i18n.locale_direction(BIG), f'"{CUT}"'),
    ("CompiledCatalog.format locale", lambda c, p: c.format(BIG, "greeting"), f'"{CUT}"'),
    ("CompiledCatalog.format message id", lambda c, p: c.format("en", BIG), f'"{CUT}"'),
    ("format_number value", lambda c, p: c.format_number("en", "default", "1" * 5_000_000 + "x"),
     '"' + "1" * 200 + '\u2026"'),
    ("format_number profile", lambda c, p: c.format_number("en", BIG, "1"), CUT),
    ("an unexpected keyword", lambda c, p: i18n.canonicalize_locale("en", **{BIG: 1}), f"'{CUT}'"),
    ("html_transform attribute name",
     lambda c, p: html_transform.transform_html("<p></p>", ["a b" + BIG], []), "'a b" + "a" * 197 + "\u2026'"),
    # End-tag names the HTML scanner checks.
    ("transform_html mismatched end tag",
     lambda c, p: html_transform.transform_html("<div></s" + BIG + ">", [], [], check_end_names=True),
     "ill-formed document: expected `</div>`, but `</s" + "a" * 199 + "\u2026>` was found"),
    ("transform_html mismatched open tag",
     lambda c, p: html_transform.transform_html("<" + BIG + "></div>", [], [], check_end_names=True),
     f"ill-formed document: expected `</{CUT}>`, but `</div>` was found"),
    ("transform_html unmatched end tag", lambda c, p: html_transform.transform_html("</" + BIG + ">", [], []),
     f"ill-formed document: close tag `</{CUT}>` does not match any open tag"),
    ("parse_template unclosed tag name",
     lambda c, p: template_parser.parse_template("<" + BIG + ">"), f"Unclosed tag <{CUT}>: expected </{CUT}>"),
    # Names the tag checks quote.
    ("parse_template c-else attribute",
     lambda c, p: template_parser.parse_template('<c-if cond="a"></c-if><c-else ' + BIG + "></c-else>"),
     f"Found invalid attributes: {CUT}."),
    ("parse_template meta attribute", lambda c, p: template_parser.parse_template("<p #c-" + BIG + "></p>"),
     f"Unknown '#c-*' attribute '#c-{'a' * 197}\u2026'"),
    ("parse_template user_rules allowed name",
     lambda c, p: template_parser.parse_template(
         '<my-tag b="1"></my-tag>', user_rules={"my-tag": template_parser.TagRules(allowed_attrs=[[BIG]])}),
     f"can only have the following attributes: '{CUT}'. Found invalid attributes: b."),
    ("parse_template user_rules required name",
     lambda c, p: template_parser.parse_template(
         "<my-tag></my-tag>", user_rules={"my-tag": template_parser.TagRules(required_attrs=[[BIG]])}),
     f"must have a '{CUT}' attribute."),
    ("parse_template user_rules required names",
     lambda c, p: template_parser.parse_template(
         "<my-tag></my-tag>", user_rules={"my-tag": template_parser.TagRules(required_attrs=[["x", BIG]])}),
     f"must have one of the following attributes: 'x', '{'a' * 195}\u2026'."),
    ("parse_template user_rules slot-data field",
     lambda c, p: template_parser.parse_template(
         '<c-link><c-fill name="x" data="{ q }"></c-fill></c-link>',
         user_rules={"c-link": template_parser.TagRules(slot_data_fields={"x": ["b", BIG]})}),
     f"does not expose a slot-data field named 'q'. Available fields: b, {'a' * 197}\u2026."),
    # A tag's names and the span it underlines, from each entry that parses.
    *[(f"{call.__name__} {what}", (lambda call, text: lambda c, p: call(text))(call, text), shown)
      for call in (template_parser.parse_template, template_formatter.format_template,
                   template_formatter.prepare_embedded_format)
      for what, text, shown in [
          ("invalid attribute", "<c-if " + BIG + '="a"></c-if>', f"Found invalid attributes: {CUT}."),
          ("invalid attribute on its own line", "<c-if\n" + BIG + '="a"></c-if>', f"Found invalid attributes: {CUT}."),
          ("mismatched end tag", "<" + BIG + "></" + BIG + "b>", f"expected closing tag '</{CUT}>', found '</{CUT}>'"),
      ]],
]


@pytest.mark.parametrize("name,call,shown", CASES, ids=[case[0] for case in CASES])
def test_a_huge_argument_gives_a_small_message(catalog, plan, name, call, shown):
    error = raised(lambda: call(catalog, plan))
    texts = texts_of(error)
    for text in texts:
        assert len(text.encode()) < 1024, (name, text[:300])
    assert shown in texts[0]


def snippet(message):
    """(numbered line text, underline) of a one-line rendered parse error."""
    lines = message.split("\n")
    numbered = next(line for line in lines if line.startswith("1 | "))
    underline = lines[lines.index(numbered) + 1]
    return numbered[len("1 | "):], underline[len("  | "):]


@pytest.mark.parametrize("name,call", [
    ("parse_template", template_parser.parse_template),
    ("format_template", template_formatter.format_template),
])
@pytest.mark.parametrize("template,error_column", [
    # An expression that does not parse, 5 MB long on one line.
    ("{{ " + "a " * 2_500_000 + " }}", None),
    # A stray closing tag in the middle of a 5 MB line.
    ("x" * 2_500_000 + "</b>" + "y" * 2_500_000, 2_500_001),
    # An unclosed tag at the start of a 5 MB line: its span runs to the
    # line's end.
    ("<div " + "a " * 2_500_000 + ">", 1),
    # A stray closing tag at the end of a 5 MB line.
    ("x" * 5_000_000 + "</b>", 5_000_001),
])
def test_a_long_line_shows_its_excerpt_around_the_error(name, call, template, error_column):
    error = raised(lambda: call(template))
    for text in texts_of(error):
        assert len(text.encode()) < 1024, text[:300]
    message = texts_of(error)[0]
    line, underline = snippet(message)
    assert len(line) <= 202 and (line.startswith("\u2026") or line.endswith("\u2026"))
    if error_column is None:
        return
    # The caret stands under the character at the error's column.
    caret = underline.index("^")
    assert line[caret] == template[error_column - 1]
    column_text = f"--> 1:{error_column}\n"
    assert column_text in message


def test_many_names_give_a_small_message():
    # Every name is short, but the list of them is as long as the input.
    names = " ".join(f"a{i}" for i in range(500_000))
    error = raised(lambda: template_parser.parse_template("<c-else " + names + "></c-else>"))
    for text in texts_of(error):
        assert len(text.encode()) < 1024, text[:300]
    assert "Found invalid attributes: a0, a1, a2, " in str(error) and "\u2026." in str(error)


def test_short_inputs_keep_their_whole_texts(catalog):
    assert str(raised(lambda: template_parser.parse_template("<p></p>", lang="cobol"))) == (
        "Unknown language: 'cobol'. Supported: python, js, php, go, rust")
    at_limit = "a" * 200
    assert f'"{at_limit}"' in str(raised(lambda: i18n.canonicalize_locale(at_limit)))
    assert f'"{at_limit}"' in str(raised(lambda: catalog.format("en", at_limit)))
    other = at_limit[1:] + "b"
    assert str(raised(lambda: html_transform.transform_html(
        f"<{at_limit}></{other}>", [], [], check_end_names=True))) == (
        f"ill-formed document: expected `</{at_limit}>`, but `</{other}>` was found")
    slot_rules = {"c-link": template_parser.TagRules(slot_data_fields={"x": ["id", at_limit[:195]]})}
    assert str(raised(lambda: template_parser.parse_template(
        '<c-link><c-fill name="x" data="{ q }"></c-fill></c-link>', user_rules=slot_rules))).endswith(
        "\n  = Slot 'x' on tag '<c-link>' does not expose a slot-data field named 'q'. Available fields: id, "
        + "a" * 195 + ".")
    # A line of 200 characters is shown whole, its caret under the error.
    line = "x" * 190 + "</b>" + "y" * 6
    message = str(raised(lambda: template_parser.parse_template(line)))
    shown, underline = snippet(message)
    assert shown == line and underline.index("^") == 190
