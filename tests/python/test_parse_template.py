"""parse_template from Python: languages, caller rules, results and failures."""

import pytest

from tolvo_core.template_parser import ParseDiagnostic, TagRules, Template, Token, compile_template, parse_template

UNKNOWN_LANGUAGE = "Unknown language: '{}'. Supported: python, js, php, go, rust"

NOT_IMPLEMENTED = {
    "php": "PHP expression parsing is not yet implemented",
    "js": "JavaScript/TypeScript expression parsing is not yet implemented",
    "javascript": "JavaScript/TypeScript expression parsing is not yet implemented",
    "go": "Go expression parsing is not yet implemented. "
          "Expressions use Expr or CEL-Go syntax, not raw Go code.",
    "rust": "Rust expression parsing is not yet implemented. "
            "Expressions use CEL-Rust, fasteval, or evalexpr syntax, not raw Rust code.",
}


def parse_error(text, **kwargs):
    with pytest.raises((SyntaxError, ValueError)) as info:
        parse_template(text, **kwargs)
    return info.value


def test_result_is_a_new_template_with_its_variables():
    first = parse_template("<p>{{ x }}</p>")
    assert type(first) is Template
    assert first.used_variables == [Token("x", 6, 7, (1, 7))]
    second = parse_template("<p>{{ x }}</p>")
    assert first == second and first is not second


def test_unclosed_tag_raises_syntax_error_with_its_diagnostic():
    error = parse_error("<div>")
    assert type(error) is SyntaxError
    message = ("Parse error:  --> 1:1\n  |\n1 | <div>\n  | ^---^\n  |\n"
               "  = Unclosed tag <div>: expected </div> before end of template")
    assert str(error) == message and error.args == (message,)
    d = error.diagnostic
    assert type(d) is ParseDiagnostic
    assert (d.code, d.message) == ("tolvo.parse.syntax", message)
    assert (d.start_index, d.end_index) == (0, 5)
    assert (d.start_line, d.start_column, d.end_line, d.end_column) == (1, 1, 1, 6)


@pytest.mark.parametrize("text,indices,start,end", [
    # Offsets count UTF-8 bytes, columns characters; CR LF is one line break.
    ("é\r\n<p>\n  {{ y }}\n</div>", (18, 24), (4, 1), (4, 7)),
    ("<b>é</i>", (5, 9), (1, 5), (1, 9)),
])
def test_diagnostic_positions(text, indices, start, end):
    error = parse_error(text)
    d = error.diagnostic
    assert type(error) is SyntaxError and d.message == str(error)
    assert (d.start_index, d.end_index) == indices
    assert text.encode()[d.start_index:d.end_index].decode() in text
    assert ((d.start_line, d.start_column), (d.end_line, d.end_column)) == (start, end)


def test_each_failure_gets_its_own_diagnostic():
    first, second = parse_error("<div>"), parse_error("<div>")
    assert first.diagnostic is not second.diagnostic
    assert repr(first.diagnostic) == repr(second.diagnostic)


@pytest.mark.parametrize("lang", [None, "python", "php", "js", "javascript", "go", "rust"])
def test_every_language_parses_a_template_without_expressions(lang):
    text = '<div class="a"><!-- note --><p>hi</p><my-card title="t"></my-card></div>'
    assert parse_template(text, lang=lang) == parse_template(text)


@pytest.mark.parametrize("lang", sorted(NOT_IMPLEMENTED))
def test_other_languages_refuse_the_first_expression(lang):
    error = parse_error("<p>{{ x }}</p>", lang=lang)
    assert type(error) is SyntaxError
    assert str(error).endswith("  = Failed to parse expression: " + NOT_IMPLEMENTED[lang])
    assert (error.diagnostic.start_index, error.diagnostic.end_index) == (6, 8)


def test_javascript_is_js():
    assert str(parse_error("{{ a }}", lang="javascript")) == str(parse_error("{{ a }}", lang="js"))
    assert parse_template("<p>hi</p>", lang="javascript") == parse_template("<p>hi</p>")


@pytest.mark.parametrize("lang", ["Python", "JS", "py", "", " python", "python\0", "ruby"])
def test_unknown_language(lang):
    with pytest.raises(ValueError) as info:
        parse_template("<p>hi</p>", lang=lang)
    assert str(info.value) == UNKNOWN_LANGUAGE.format(lang)
    assert not hasattr(info.value, "diagnostic")


def test_unknown_language_is_reported_before_the_template_is_read():
    with pytest.raises(ValueError, match="^Unknown language"):
        parse_template("<div>", lang="Python")


@pytest.mark.parametrize("kwargs,error", [
    # user_rules is read before lang is mapped, and both before any parsing.
    ({"user_rules": {"my-tag": 1}}, "argument 'user_rules': 'int' object cannot be cast as 'TagRules'"),
    ({"user_rules": {"my-tag": 1}, "lang": "Python"},
     "argument 'user_rules': 'int' object cannot be cast as 'TagRules'"),
    ({"user_rules": {1: TagRules()}}, "argument 'user_rules': 'int' object cannot be cast as 'str'"),
    ({"user_rules": {"a": TagRules(), "b": None}},
     "argument 'user_rules': 'NoneType' object cannot be cast as 'TagRules'"),
    ({"user_rules": [("my-tag", TagRules())]}, "argument 'user_rules': 'list' object cannot be cast as 'dict'"),
    ({"lang": 1}, "argument 'lang': 'int' object cannot be cast as 'str'"),
])
def test_argument_errors_come_before_parsing(kwargs, error):
    with pytest.raises(TypeError) as info:
        parse_template("<div>", **kwargs)
    assert str(info.value) == error


def test_caller_rules_validate_tags():
    rules = {"my-tag": TagRules(required_attrs=[["id"]])}
    error = parse_error("<My-Tag/>", user_rules=rules)
    assert type(error) is SyntaxError
    assert str(error).endswith("Tag '<My-Tag>' must have a 'id' attribute.")
    d = error.diagnostic
    assert (d.code, d.start_index, d.end_index) == ("tolvo.parse.syntax", 0, 9)
    assert parse_template('<My-Tag id="a"/>', user_rules=rules).elements
    # The rules hold for this call only.
    assert parse_template("<My-Tag/>") == parse_template("<My-Tag/>", user_rules=None)


class RulesDict(dict):
    pass


class Name(str):
    pass


@pytest.mark.parametrize("user_rules", [None, {}, RulesDict(), {"other-tag": TagRules(required_attrs=[["id"]])}])
def test_absent_empty_and_unrelated_rules_parse_alike(user_rules):
    text = '<my-tag/><p>{{ x }}</p>'
    assert parse_template(text, user_rules=user_rules) == parse_template(text)


def test_rules_from_dict_and_str_subclasses():
    rules = RulesDict({Name("my-tag"): TagRules(allowed_attrs=[["id"]])})
    assert parse_template('<my-tag id="1"/>', user_rules=rules).elements
    error = parse_error('<my-tag class="1"/>', user_rules=rules)
    assert type(error) is SyntaxError and error.diagnostic.code == "tolvo.parse.syntax"


def test_caller_rules_object_is_not_changed():
    rules = TagRules(required_attrs=[["id"]])
    before = repr(rules)
    parse_error("<my-tag/>", user_rules={"my-tag": rules})
    assert repr(rules) == before


STARRED_ALONE = "starred assignment target must be in a list or tuple"
STARRED_TWICE = "multiple starred expressions in assignment"


@pytest.mark.parametrize("text,message", [
    ('<c-for each="*rest in rows">{{ rest }}</c-for>', STARRED_ALONE),
    ('<c-for each="*a, *b in rows">x</c-for>', STARRED_TWICE),
    ('<c-for each="x in xs for a, (b, (*c, *d)) in x">x</c-for>', STARRED_TWICE),
    ('<li c-for="(*a, *b) in rows">x</li>', STARRED_TWICE),
])
def test_loop_targets_python_refuses_are_refused_at_the_value(text, message):
    """A loop whose target Python's `for` refuses cannot run: the parser
    refuses it where the `each` value stands, as Python would."""
    if message is None:  # one starred target per tuple is Python's rule at every depth
        parse_template(text)
        return
    error = parse_error(text)
    d = error.diagnostic
    assert type(error) is SyntaxError and d.code == "tolvo.parse.syntax"
    assert d.message.splitlines()[-1] == f"  = Failed to parse 'each' attribute: {message}"
    value = text.split('"')[1]
    assert text.encode()[d.start_index:d.end_index].decode() == value


@pytest.mark.parametrize("target", ["first, *rest", "(first, *rest)", "(*rest,)"])
def test_starred_loop_targets_python_takes_compile_in_both_forms(target):
    tag_form = parse_template(f'<c-for each="{target} in rows">{{{{ rest }}}}</c-for>')
    # The attribute's value is an expression first: its tuple needs parentheses.
    attribute = target if target.startswith("(") else f"({target})"
    attribute_form = parse_template(f'<i c-for="{attribute} in rows">{{{{ rest }}}}</i>')
    for tree in (tag_form, attribute_form):
        assert [token.content for token in tree.used_variables] == ["rows"]
        assert "ForNode(" in compile_template(tree)
    # One starred target per tuple is Python's rule at every depth.
    assert [t.content for t in parse_template('<i c-for="(*(a, b),) in rows">{{ b }}</i>').used_variables] == ["rows"]
