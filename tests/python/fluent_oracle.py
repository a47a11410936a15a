"""One comparable form for Fluent parses: ours (the JSON of the test hook
fluent_parse_json) and that of the fluent.syntax package.

Entries become tuples; patterns join adjacent text elements and read a CR LF
line break as LF, so that our one-element-per-line texts and fluent.syntax's joined ones
compare equal; literals keep their raw text.
"""

import json


def _join_texts(parts):
    out = []
    for part in parts:
        if part[0] == "Text" and out and out[-1][0] == "Text":
            out[-1] = ("Text", out[-1][1] + part[1])
        else:
            out.append(part)
    return tuple(p for p in out if p != ("Text", ""))


# ---- our tree (JSON) -----------------------------------------------------


def _ours_pattern(elements):
    parts = []
    for e in elements:
        if e["type"] == "TextElement":
            text = e["value"][0]
            # A line's text ends with its break as written; fluent.syntax writes LF.
            parts.append(("Text", text[:-2] + "\n" if text.endswith("\r\n") else text))
        else:
            parts.append(("Placeable", _ours_expression(e["expression"])))
    return _join_texts(parts)


def _ours_arguments(args):
    if args is None:
        return None
    return (
        tuple(_ours_expression(a) for a in args["positional"]),
        tuple((n["name"][0], _ours_expression(n["value"])) for n in args["named"]),
    )


def _ours_expression(e):
    kind = e["type"]
    if kind == "StringLiteral":
        return ("String", e["value"][0])
    if kind == "NumberLiteral":
        return ("Number", e["value"][0])
    if kind == "VariableReference":
        return ("Variable", e["id"][0])
    if kind == "MessageReference":
        return ("MessageRef", e["id"][0], e["attribute"] and e["attribute"][0])
    if kind == "TermReference":
        return ("TermRef", e["id"][0], e["attribute"] and e["attribute"][0], _ours_arguments(e["arguments"]))
    if kind == "FunctionReference":
        return ("Function", e["id"][0], _ours_arguments(e["arguments"]))
    if kind == "Placeable":
        return ("Placeable", _ours_expression(e["expression"]))
    if kind == "SelectExpression":
        variants = tuple(
            (
                ("Identifier", v["key"]["name"][0]) if v["key"]["type"] == "Identifier" else ("Number", v["key"]["value"][0]),
                _ours_pattern(v["value"]),
                v["default"],
            )
            for v in e["variants"]
        )
        return ("Select", _ours_expression(e["selector"]), variants)
    raise AssertionError(f"unknown expression {kind}")


def _ours_comment(content):
    return None if content is None else "\n".join(line[0] for line in content)


def normalise_ours(parsed):
    """Our parse (the decoded JSON) in comparable form."""
    entries = []
    for e in parsed["entries"]:
        kind = e["type"]
        if kind in ("Message", "Term"):
            value = None if e["value"] is None else _ours_pattern(e["value"])
            attrs = tuple((a["id"][0], _ours_pattern(a["value"])) for a in e["attributes"])
            entries.append((kind, e["id"][0], value, attrs, _ours_comment(e["comment"])))
        elif kind == "Junk":
            entries.append(("Junk", e["content"][0]))
        else:
            entries.append((kind, _ours_comment(e["content"])))
    return tuple(entries)


def parse_ours(hooks, source, **kwargs):
    return json.loads(hooks.fluent_parse_json(source, **kwargs))


# ---- fluent.syntax ---------------------------------------------------------


def _peer_pattern(pattern):
    from fluent.syntax import ast

    parts = []
    for e in pattern.elements:
        if isinstance(e, ast.TextElement):
            parts.append(("Text", e.value))
        else:
            parts.append(("Placeable", _peer_expression(e.expression)))
    return _join_texts(parts)


def _peer_arguments(args):
    if args is None:
        return None
    return (
        tuple(_peer_expression(a) for a in args.positional),
        tuple((n.name.name, _peer_expression(n.value)) for n in args.named),
    )


def _peer_expression(e):
    from fluent.syntax import ast

    if isinstance(e, ast.StringLiteral):
        return ("String", e.value)
    if isinstance(e, ast.NumberLiteral):
        return ("Number", e.value)
    if isinstance(e, ast.VariableReference):
        return ("Variable", e.id.name)
    if isinstance(e, ast.MessageReference):
        return ("MessageRef", e.id.name, e.attribute and e.attribute.name)
    if isinstance(e, ast.TermReference):
        return ("TermRef", e.id.name, e.attribute and e.attribute.name, _peer_arguments(e.arguments))
    if isinstance(e, ast.FunctionReference):
        return ("Function", e.id.name, _peer_arguments(e.arguments))
    if isinstance(e, ast.Placeable):
        return ("Placeable", _peer_expression(e.expression))
    if isinstance(e, ast.SelectExpression):
        variants = tuple(
            (
                ("Identifier", v.key.name) if isinstance(v.key, ast.Identifier) else ("Number", v.key.value),
                _peer_pattern(v.value),
                v.default,
            )
            for v in e.variants
        )
        return ("Select", _peer_expression(e.selector), variants)
    raise AssertionError(f"unknown expression {type(e).__name__}")


def normalise_peer(resource):
    """A fluent.syntax Resource in comparable form."""
    from fluent.syntax import ast

    entries = []
    for e in resource.body:
        if isinstance(e, (ast.Message, ast.Term)):
            value = None if e.value is None else _peer_pattern(e.value)
            attrs = tuple((a.id.name, _peer_pattern(a.value)) for a in e.attributes)
            entries.append((type(e).__name__, e.id.name, value, attrs, e.comment and e.comment.content))
        elif isinstance(e, ast.Junk):
            entries.append(("Junk", e.content))
        else:
            entries.append((type(e).__name__, e.content))
    return tuple(entries)


def parse_peer(source):
    from fluent.syntax import FluentParser

    return FluentParser(with_spans=True).parse(source)


def assert_slices_match_source(parsed, source):
    """Every slice [text, start, end] of our tree is the source's bytes at its range."""
    data = source.encode()
    stack = [parsed]
    count = 0
    while stack:
        node = stack.pop()
        if isinstance(node, dict):
            stack.extend(node.values())
        elif isinstance(node, list):
            if len(node) == 3 and isinstance(node[0], str) and isinstance(node[1], int):
                assert data[node[1] : node[2]].decode() == node[0], node
                count += 1
            else:
                stack.extend(node)
    return count
