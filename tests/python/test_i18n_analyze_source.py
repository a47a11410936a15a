"""CatalogCompiler.analyze_source: the editor JSON, the @param errors it
raises, and its tokens over the Fluent corpus against fluent.syntax."""

import itertools
import json
import os
import pathlib

import pytest

from tolvo_core import i18n

CORPUS = pathlib.Path(__file__).resolve().parents[2] / "build" / "corpus" / "fluent"
STEP = int(os.environ.get("TOLVO_ORACLE_STEP", "3"))


def analyze(source, path="a.ftl"):
    return json.loads(i18n.CatalogCompiler().analyze_source(path, source))


def error(source, path="m.ftl"):
    with pytest.raises(i18n.I18nCompileError) as info:
        i18n.CatalogCompiler().analyze_source(path, source)
    diagnostic = json.loads(info.value.diagnostic_json)
    assert (diagnostic["code"], diagnostic["message"]) == (info.value.code, str(info.value))
    return diagnostic


def test_exact_json():
    compiler = i18n.CatalogCompiler()
    assert compiler.analyze_source("a.ftl", "") == '{"schema_version":1,"definitions":[],"references":[]}'
    assert compiler.analyze_source("a.ftl", "hello = Hi { other.attr } { -brand }\n    .title = T\n-brand = B\n") == (
        '{"schema_version":1,"definitions":[{"kind":"message","token":"hello","start":0,"end":5},'
        '{"kind":"attribute","token":"hello.title","start":42,"end":47},'
        '{"kind":"term","token":"-brand","start":53,"end":58}],'
        '"references":[{"kind":"message","token":"other.attr","start":13,"end":23},'
        '{"kind":"term","token":"-brand","start":29,"end":34}]}')
    assert analyze("m = { F(-t.x(a: 1), other) }\n")["references"] == [
        {"kind": "term", "token": "-t", "start": 9, "end": 10},
        {"kind": "message", "token": "other", "start": 20, "end": 25}]
    assert analyze("m = é { a }\n")["references"] == [{"kind": "message", "token": "a", "start": 9, "end": 10}]
    assert analyze("m =\n    .title = T\n    .alt = A\n")["definitions"] == [
        {"kind": "message", "token": "m", "start": 0, "end": 1},
        {"kind": "attribute", "token": "m.title", "start": 9, "end": 14},
        {"kind": "attribute", "token": "m.alt", "start": 24, "end": 27}]
    assert analyze("m = { undefined }\n")["references"] == [
        {"kind": "message", "token": "undefined", "start": 6, "end": 15}]


@pytest.mark.parametrize("comment, code, message", [
    ("@param {string} $x", "I18N_PARAM_TYPE_UNSUPPORTED", 'unsupported @param type "string"'),
    ("@param { str } $x", "I18N_PARAM_TYPE_UNSUPPORTED", 'unsupported @param type " str "'),
    ("@param {str} name", "I18N_PARAM_SYNTAX", 'invalid @param declaration "@param {str} name"'),
    ("@param {str}", "I18N_PARAM_SYNTAX", 'invalid @param declaration "@param {str}"'),
    ("@param {str} $first-name", "I18N_PARAM_SYNTAX", 'invalid @param variable "$first-name"'),
    ("@param {str} $naïve", "I18N_PARAM_SYNTAX", 'invalid @param variable "$naïve"'),
    ("@param {str} $x the name", "I18N_PARAM_SYNTAX",
     """invalid @param description in "@param {str} $x the name"; expected '-' before the description"""),
    ("@params {str} $x", "I18N_PARAM_SYNTAX", 'invalid @param declaration "@params {str} $x"'),
])
def test_declaration_errors(comment, code, message):
    assert error(f"# {comment}\nm = {{ $x }}\n") == {
        "code": code, "message": message, "path": "m.ftl", "start": 2, "end": 2 + len(comment.encode()),
        "line": 1, "column": 3, "message_id": "m", "related": []}


def test_duplicate_and_unused():
    duplicate = error("# @param {str} $x\n# @param {int} $x\nm = { $x }\n")
    assert (duplicate["code"], duplicate["message"], duplicate["start"], duplicate["line"]) == (
        "I18N_PARAM_DUPLICATE", "duplicate @param for $x", 20, 2)
    declared = "# @param {str} $x\n# @param {str} $y\n"
    assert error(declared + "m = { $y }\n") == {
        "code": "I18N_PARAM_UNUSED", "message": 'source message "m" declares unused $x', "path": "m.ftl",
        "start": 36, "end": 37, "line": 3, "column": 1, "message_id": "m", "related": []}
    for used in ("{ $y ->\n   *[a] { $x }\n}", "{ $y } { NUMBER($x) }", "{ $y } { -term($x) }"):
        assert analyze(declared + f"m = {used}\n")["definitions"][0]["token"] == "m"
    assert error(declared + "m = { $y } { other }\nother = { $x }\n")["code"] == "I18N_PARAM_UNUSED"
    # Messages are checked in identifier order: a's error is reported.
    two = error("# @param {str} $x\nb = B\n# @param {oops} $x\na = A\n")
    assert (two["message_id"], two["code"]) == ("a", "I18N_PARAM_TYPE_UNSUPPORTED")


def test_failures(hooks):
    syntax = error("ok = fine\na =\n")
    assert (syntax["code"], syntax["line"], syntax["column"]) == ("I18N_FTL_SYNTAX", 2, 4)
    # Only an upper-case name is called; the error covers the name.
    for source, start, end in [("m = { fun() }\n", 6, 9), ("x = y\nm = { F($a, PLATFORM0a()) }\n", 18, 28)]:
        callee = error(source)
        assert (callee["code"], callee["message"], callee["start"], callee["end"]) == (
            "I18N_FTL_SYNTAX", "Callee is not allowed here", start, end), source
    with pytest.raises(TypeError) as info:
        i18n.CatalogCompiler().analyze_source(5, "")
    assert str(info.value) == "argument 'path': 'int' object cannot be cast as 'str'"
    compiler = i18n.CatalogCompiler()
    assert compiler.analyze_source(source="a = b\n", path="x.ftl") == compiler.analyze_source("x.ftl", "a = b\n")
    with pytest.raises(BaseException):
        hooks.poison_catalog_compiler(compiler)
    assert json.loads(compiler.analyze_source("a.ftl", "a = { b }\n"))["references"][0]["token"] == "b"


def test_hostile_inputs():
    params = "".join(f"# @param {{str}} $p{i}\n" for i in range(100_000))
    body = "m = " + "".join(f"{{ $p{i} }}" for i in range(100_000)) + "\n"
    assert analyze(params + body)["definitions"] == [
        {"kind": "message", "token": "m", "start": len(params), "end": len(params) + 1}]
    assert error(params + "m = { $p7 }\n")["message"] == 'source message "m" declares unused $p0'
    assert error("m = " + "{" * 100_000)["code"] == "I18N_FTL_SYNTAX"
    big = "m =" + " { a } { -b }" * 100_000 + "\n"
    assert len(analyze(big)["references"]) == 200_000


def byte_offsets(text):
    """Character index -> byte offset, one past the end included."""
    return [0, *itertools.accumulate(len(c.encode()) for c in text)]


def oracle_tokens(source):
    """(definitions, references) as the editor lists them, from fluent.syntax's
    tree with character spans turned into byte offsets."""
    from fluent.syntax import ast, parse

    at = byte_offsets(source)
    definitions, references = [], []

    def entry(kind, token, start, end):
        return {"kind": kind, "token": token, "start": at[start], "end": at[end]}

    stack = []
    for item in parse(source).body:
        if isinstance(item, ast.Message):
            definitions.append(entry("message", item.id.name, item.id.span.start, item.id.span.end))
            for attribute in item.attributes:
                definitions.append(entry("attribute", f"{item.id.name}.{attribute.id.name}",
                                         attribute.id.span.start, attribute.id.span.end))
            stack.append(item)
        elif isinstance(item, ast.Term):
            definitions.append(entry("term", "-" + item.id.name, item.id.span.start, item.id.span.end))
            stack.append(item)
    while stack:
        node = stack.pop()
        if isinstance(node, ast.MessageReference):
            last = node.attribute or node.id
            token = node.id.name + (f".{node.attribute.name}" if node.attribute else "")
            references.append(entry("message", token, node.id.span.start, last.span.end))
        elif isinstance(node, ast.TermReference):
            references.append(entry("term", "-" + node.id.name, node.id.span.start, node.id.span.end))
        for value in vars(node).values():
            for child in value if isinstance(value, list) else [value]:
                if isinstance(child, ast.SyntaxNode) and not isinstance(child, ast.Span):
                    stack.append(child)

    def key(token):
        return token["start"], token["end"], token["token"].encode()
    return sorted(definitions, key=key), sorted(references, key=key)


def test_corpus_tokens_match_fluent_syntax():
    files = sorted(CORPUS.rglob("*.ftl")) if CORPUS.is_dir() else []
    if not files:
        pytest.skip("the Fluent corpus is unpacked by scripts/setup --test")
    compiler = i18n.CatalogCompiler()
    compared = refused = 0
    for path in files[::STEP]:
        source = path.read_text(encoding="utf-8")
        try:
            result = json.loads(compiler.analyze_source(str(path), source))
        except i18n.I18nCompileError as failure:
            assert failure.code == "I18N_BIDI_CONTROL_CATALOG" and path.relative_to(CORPUS).parts[0] == "ar", path
            refused += 1
            continue
        definitions, references = oracle_tokens(source)
        assert result["definitions"] == definitions, path
        assert result["references"] == references, path
        compared += 1
    assert compared > 0
    if STEP == 1:
        assert refused == 35
