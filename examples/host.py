"""A host for tolvo_core templates, to copy whole into a project.

tolvo_core parses and compiles templates and rewrites expressions; rendering
a page and evaluating its expressions are the host's work. This file does
both, as a starting point:

- the runtime: the constructors that a compiled template calls, `load`
  (template text to nodes) and `render` (nodes and variables to HTML), with
  `COMPONENTS`, the components by name;
- the sandbox: the nine functions that an expression rewritten by
  `tolvo_core.safe_eval.safe_eval` calls, and `evaluate_in_sandbox`, which
  evaluates an expression through them (what `render` does unless told
  otherwise);
- `RenderError`, what `render` raises when an expression or an attribute
  fails: it names the expression and where it stands in the template;
- `evaluate_with_eval`: Python's `eval` with `BUILTINS`, which guards
  nothing an expression reaches (its attributes, its calls), for templates
  trusted as much as the host's own code.

`python3 host.py` renders a small page.
"""

import ast
import builtins
import contextlib
import datetime
import decimal
import functools
import html
from html.entities import html5
import json
import re
import string
import types
from typing import NamedTuple

from tolvo_core import template_parser
from tolvo_core.safe_eval import safe_eval

# Evaluation

# The builtins an expression may use, beside its variables.
BUILTINS = {function.__name__: function for function in (
    abs, all, any, bool, dict, enumerate, float, int, len, list, max, min, range, reversed, round, sorted, str,
    sum, tuple, zip)}

# Modules that the standard library's own C code imports while it runs
# (a date's strftime imports `time`, strptime `_strptime`); Python finds the
# import function among the builtins of the expression being evaluated.
LIBRARY_IMPORTS = frozenset(["time", "_strptime"])


def import_for_library(name, globals=None, locals=None, fromlist=(), level=0):
    """`__import__` for `evaluate_with_eval`: the modules of LIBRARY_IMPORTS only."""
    if level != 0 or name not in LIBRARY_IMPORTS:
        raise ImportError(f"{name!r} cannot be imported by a template")
    return builtins.__import__(name, globals, locals, fromlist, level)


EVAL_BUILTINS = dict(BUILTINS, __import__=import_for_library)


def evaluate_with_eval(text, scope):
    """The value of expression `text` by Python's `eval`, over the variables
    of `scope` and BUILTINS. A name bound by `:=` is written into `scope`."""
    names = {**scope, "__builtins__": EVAL_BUILTINS}
    value = eval(text, names)
    scope.update((name, bound) for name, bound in names.items() if name != "__builtins__")
    return value


@functools.lru_cache(maxsize=4096)
def rewrite(text):
    """Expression `text` rewritten by safe_eval, compiled."""
    return compile(safe_eval(text), "<template expression>", "eval")


def evaluate_in_sandbox(text, scope):
    """The value of expression `text` through the sandbox functions below,
    over the variables of `scope` (a mapping; `:=` writes into it)."""
    return eval(rewrite(text), sandbox_globals(scope, text))


# The sandbox: what an expression reaches goes through these functions. Each
# receives `context` (the variables), `source` (the expression's text) and
# the (start, end) byte range of the replaced node in it, then its own
# arguments.


class SandboxError(Exception):
    """An operation the sandbox refuses."""


class SandboxNameError(SandboxError, NameError):
    """A name that neither the variables nor BUILTINS hold."""


# Attributes that reach frames, code, globals or the formatting machinery
# without an underscore; every `co_*` attribute is refused too.
BLOCKED_ATTRIBUTES = frozenset([
    "gi_frame", "gi_code", "gi_yieldfrom", "cr_frame", "cr_code", "cr_await", "ag_frame", "ag_code",
    "f_globals", "f_locals", "f_builtins", "f_back", "f_code", "tb_frame", "tb_next", "func_globals", "mro",
    "format", "format_map",
])

# Functions that reach the interpreter, its namespaces or the outside world,
# refused by `call` wherever the expression found them.
BLOCKED_CALLS = frozenset(
    id(f) for f in (getattr(builtins, name, None) for name in (
        "getattr", "setattr", "delattr", "eval", "exec", "compile", "open", "__import__", "globals", "locals",
        "vars", "type", "breakpoint", "input", "help")) if f is not None)
FORMAT_METHODS = (str.format, str.format_map)
FORMAT_NAMES = ("format", "format_map")


class Interpolation(NamedTuple):
    """A field of a t-string."""
    value: object
    expression: str
    conversion: object
    format_spec: object


class Template(NamedTuple):
    """A t-string: its literal texts and Interpolations, in order."""
    args: tuple


def refuse_name(name):
    if name.startswith("_"):
        raise SandboxError(f"name {name!r} is not allowed")


def variable(context, source, span, name, /):
    refuse_name(name)
    if name in context:
        return context[name]
    if name in BUILTINS:
        return BUILTINS[name]
    raise SandboxNameError(f"name {name!r} is not defined")


def call(context, source, span, callee, /, *args, **kwargs):
    if id(callee) in BLOCKED_CALLS or any(callee is method for method in FORMAT_METHODS):
        raise SandboxError(f"calling {getattr(callee, '__name__', callee)!r} is not allowed")
    # A format method bound to a string reads attributes in its format text.
    if isinstance(getattr(callee, "__self__", None), str) and getattr(callee, "__name__", "") in FORMAT_NAMES:
        raise SandboxError("string formatting methods are not allowed")
    return callee(*args, **kwargs)


def attribute(context, source, span, value, name, /):
    refuse_name(name)
    if name in BLOCKED_ATTRIBUTES or name.startswith("co_"):
        raise SandboxError(f"attribute {name!r} is not allowed")
    return getattr(value, name)


def subscript(context, source, span, value, key, /):
    return value[key]


def assign(context, source, span, name, value, /):
    refuse_name(name)
    context[name] = value
    return value


def slice_(context, source, span, lower, upper, step, /):
    return slice(lower, upper, step)


def fill(text, values):
    """`text` with each "{}" replaced by the next of `values`; anything else
    that looks like a replacement field is refused."""
    pieces = []
    values = iter(values)
    for literal, field, spec, conversion in string.Formatter().parse(text):
        pieces.append(literal)
        if field is None:
            continue
        if field != "" or spec or conversion is not None:
            raise SandboxError(f"replacement field {field!r} is not allowed")
        pieces.append(next(values))
    if next(values, None) is not None:
        raise SandboxError("more values than fields")
    return "".join(pieces)


def spec_text(spec):
    """A format spec: its text, or (text with "{}" per nested field, values)."""
    if isinstance(spec, str):
        return spec
    text, *nested = spec
    return fill(text, [format(value, "") for value in nested])


CONVERSIONS = {None: lambda value: value, "s": str, "r": repr, "a": ascii}


def format_(context, source, span, text, /, *fields):
    return fill(text, [format(CONVERSIONS[conversion](value), spec_text(spec)) for value, conversion, spec in fields])


def template(context, source, span, /, *args):
    return Template(args)


def interpolation(context, source, span, value, expression, conversion, spec, /):
    return Interpolation(value, expression, conversion, spec_text(spec))


SANDBOX = {"variable": variable, "call": call, "attribute": attribute, "subscript": subscript, "assign": assign,
           "slice": slice_, "format": format_, "template": template, "interpolation": interpolation}


def sandbox_globals(context, source, functions=SANDBOX):
    """The names a rewritten expression is evaluated with: no builtins."""
    return {"__builtins__": {}, "context": context, "source": source, **functions}


# The runtime


class Scope(dict):
    """The variables an expression sees (name: value), with the function
    that evaluates it and, inside a component, the fills of its caller
    (slot name: (body, the caller's scope, how the body binds slot data))."""

    def __init__(self, variables, evaluate, fills=None):
        super().__init__(variables)
        self.evaluate, self.fills = evaluate, fills or {}

    def inner(self, variables=()):
        """A scope for a body: these variables and `variables`, the same
        evaluation and fills. A name bound by `:=` in it stays in it."""
        return Scope({**self, **dict(variables)}, self.evaluate, self.fills)


class Markup(str):
    """HTML text, a rendered fragment: written as it is (in an attribute
    value with its `"` escaped), never escaped again. Any value with an
    `__html__` method is HTML text too, written as what that returns."""

    def __html__(self):
        return self


class RenderError(Exception):
    """A failure while rendering an expression or an attribute: its message
    names the expression's text and its 1-based line and column in the
    template (those of its `{{` or of the attribute); the exception that
    failed is its `__cause__`."""

    def __init__(self, expression, line, column, error):
        super().__init__(f"{expression!r} at line {line}, column {column}: {type(error).__name__}: {error}")
        self.expression, self.line, self.column = expression, line, column


class Source(str):
    """The text of a template that `load` compiles, or of a fragment: the
    `source` its constructors receive. A fragment's also knows the template
    it stands in and the byte offset where it starts there."""

    def __new__(cls, text, outer=None, offset=0):
        source = super().__new__(cls, text)
        source.outer, source.offset = (outer, offset) if outer is not None else (source, 0)
        return source

    def line_and_column(self, index):
        """The 1-based line and column (in characters) of byte `index`."""
        before = self.outer.encode()[:self.offset + index].decode()
        lines = re.split(r"\r\n|\r|\n", before)
        return len(lines), len(lines[-1]) + 1


@contextlib.contextmanager
def failing_as(text, source, span):
    """Raises a failure of the block as a RenderError naming `text` (an
    expression or attribute value) at the start of `span` in `source`."""
    try:
        yield
    except RenderError:
        raise  # an inner expression's, which says where it failed
    except Exception as error:
        raise RenderError(text.strip(), *source.line_and_column(span[0]), error) from error


# HTML's boolean attributes: present when the value is true in Python.
BOOLEAN = {"allowfullscreen", "async", "autofocus", "autoplay", "checked", "controls", "default", "defer",
           "disabled", "formnovalidate", "hidden", "inert", "ismap", "itemscope", "loop", "multiple", "muted",
           "nomodule", "novalidate", "open", "playsinline", "readonly", "required", "reversed", "selected"}

COMPONENTS = {}  # component name ("card" for <c-card>): its nodes from `load`


def render(nodes, variables, evaluate=evaluate_in_sandbox):
    """The HTML of `nodes` (from `load`) with `variables` (a mapping, left
    as it is), every expression evaluated by `evaluate`."""
    return write(nodes, Scope(variables, evaluate))


def write(nodes, scope, opens_body=False):
    """The HTML of `nodes` in a scope of their own: a name that `:=` binds
    among them is seen by those after it and inside them, not beyond.
    `opens_body`: the nodes are a whole body of LEADING_BREAK_DROPPED."""
    scope = scope.inner()
    written, first = [], None  # first: where the text that opens a <pre>-like body starts in `written`
    for at, node in enumerate(nodes):
        if isinstance(node, str):
            # The template's own text is the body's first text when what
            # opened the body wrote nothing (an empty value, a false c-if).
            written.append(node)
            keep_leading_break(written, first)
            first = None
        else:
            if getattr(node, "opens_body", False) or opens_body and at == 0:
                first = len(written)
            written.append(node(scope))
    keep_leading_break(written, first)
    return "".join(written)


# Elements whose body loses one line feed right after the start tag when a
# browser reads it.
LEADING_BREAK_DROPPED = ("textarea", "pre", "listing")

# Elements whose body a browser reads as text with no character reference
# decoded (a <plaintext> body runs to the end of the page), except inside
# <svg> or <math>, where it decodes them.
RAW_TEXT = ("xmp", "iframe", "noembed", "noframes", "plaintext")

# Elements without an end tag: a browser reads `</br>` as one more <br>,
# and ends these at once, their body written after them. Beside HTML's void
# elements, a browser reads <image> as <img> and closes the old tags below.
VOID = template_parser.HTML_VOID_ELEMENTS | {"basefont", "bgsound", "frame", "image", "keygen"}


# A line break as a browser reads it at the start of HTML text: the
# character, or a reference to a line feed or carriage return.
LEADING_BREAK = re.compile(r"[\n\r]|&#(?:0*1[03](?![0-9])|[xX]0*[aAdD](?![0-9a-fA-F]))|&NewLine;")


def keep_leading_break(written, first):
    """One more line feed before the texts of `written` from index `first`
    (a body of LEADING_BREAK_DROPPED opens with them), when they start with a
    line break, so that the browser drops that one and keeps the text's."""
    if first is not None and LEADING_BREAK.match(next((text for text in written[first:] if text), "")):
        written.insert(first, "\n")


class Attr:
    """An attribute: its key (without the `c-` of an evaluated one), its text
    as written, its kind ("static", "expression" or "fragment"), and the
    template's `source` and its range in it."""

    def __init__(self, source, span, key, text, kind):
        self.source, self.span, self.key, self.text, self.kind = source, span, key, text, kind
        self.nodes = load(text, fragment_at(source, span, text)) if kind == "fragment" else None

    def failing(self):
        """Raises a failure of the block as a RenderError naming this
        attribute: its value's text, or the attribute as written."""
        text = self.text if isinstance(self.text, str) else self.source.encode()[self.span[0]:self.span[1]].decode()
        return failing_as(text, self.source, self.span)

    def value(self, scope):
        if self.kind == "expression":
            with self.failing():
                return scope.evaluate(self.text, scope)
        if self.kind == "fragment":
            return Markup(write(self.nodes, scope))
        return attribute_text(self.text) if isinstance(self.text, str) else self.text  # True: written bare


def fragment_at(source, span, text):
    """The Source of fragment `text`, written between `<>` and `</>` in the
    attribute at `span` of `source`."""
    end = source.encode().rindex(b"</>", span[0], span[1])
    return Source(text, source.outer, source.offset + end - len(text.encode()))


# A character reference, as a browser reads one in an attribute value: a
# number, or letters and digits (a name is the longest of HTML's names they
# start with).
REFERENCE = re.compile(r"&(?:#([0-9]+|[xX][0-9a-fA-F]+);?|([A-Za-z0-9]+;?))")
LONGEST_NAME = max(map(len, html5))


def attribute_text(text):
    """The text a browser reads in the static attribute value `text`: its
    character references decoded, but not one of HTML's old names written
    without ";" before a letter, a digit or "=" (`&copy=1` and `&ampx;`
    stay as written)."""
    def decoded(match):
        number, letters = match.groups()
        if number is not None:  # html.unescape drops the controls and noncharacters that a browser keeps
            return html.unescape(match.group()) or chr(int(number[1:], 16) if number[0] in "xX" else int(number))
        name = next((letters[:n] for n in range(min(len(letters), LONGEST_NAME), 0, -1) if letters[:n] in html5), "")
        following = letters[len(name):len(name) + 1] or match.string[match.end():match.end() + 1]
        if not name or not name.endswith(";") and (following == "=" or following.isascii() and following.isalnum()):
            return match.group()
        return html5[name] + letters[len(name):]
    return REFERENCE.sub(decoded, text)


def StaticHtmlAttr(source, span, key, text, names):
    return Attr(source, span, key, text, "static")


def ExprHtmlAttr(source, span, key, text, names):
    return Attr(source, span, key.removeprefix("c-"), text, "expression")


def TemplateHtmlAttr(source, span, key, text, names):
    return Attr(source, span, key.removeprefix("c-"), text, "fragment")


def values(attrs, scope, given=None, evaluated=None):
    """The attributes' values by key, a `c-bind` mapping spread among them;
    the one written last wins. `given`, a dict, receives the attribute
    that gave each key; `evaluated`, a dict, holds the value of each
    attribute, evaluated once (else each is evaluated here)."""
    found = {}
    for a in attrs:
        value = evaluated[a] if evaluated is not None else a.value(scope)
        named = value if a.key == "bind" else {a.key: value}
        with a.failing():  # c-bind: a mapping of attributes
            found.update(named)
        if given is not None:
            given.update(dict.fromkeys(named, a))
    return found


def value_text(key, value):
    """The escaped text of attribute `key` for an evaluated `value`; None:
    left out, True: written bare."""
    name = key.lower()
    if value is None or name in BOOLEAN and not value or not value and name in ("class", "style"):
        return None
    if name in BOOLEAN and not isinstance(value, str):
        return True
    if isinstance(value, bool):
        return str(value).lower()
    if hasattr(value, "__html__"):  # HTML text: a str() first, whose replace() escapes nothing
        return str(value.__html__()).replace('"', "&quot;")
    return html.escape(str(value))


def write_attributes(attrs, scope, leave=None, evaluated=None):
    """The attributes as HTML; `leave`: a name not to write; `evaluated`: as
    for `values`. Names compare without case: class and style join their
    values, elsewhere the value written last wins, under the name as first
    written."""
    texts = {}  # lower-case name: (the name as first written, the texts of its value)
    for a in attrs:
        with a.failing():
            if a.kind == "static":  # as written
                pairs = [(a.key, True if a.text is True else a.text.replace('"', "&quot;"))]
            else:
                value = evaluated[a] if evaluated is not None else a.value(scope)
                named = value.items() if a.key == "bind" else [(a.key, value)]  # c-bind: a mapping of attributes
                pairs = [(key, value_text(key, v)) for key, v in named]
            for key, _ in pairs:
                if not re.fullmatch(r"[^\s\"'<>/=]+", key):  # a c-bind key is a value too
                    raise ValueError(f"not an attribute name: {key!r}")
        for key, text in pairs:
            name = key.lower()
            spelled, parts = texts.get(name, (key, []))
            texts[name] = (spelled, parts + [text] if name in ("class", "style") else [text])
    written = ""
    for name, (key, parts) in texts.items():
        given = [part for part in parts if part is not None and part is not True]
        if name != leave and (given or True in parts):
            written += f' {key}="{("; " if name == "style" else " ").join(given)}"' if given else f" {key}"
    return written


def ElementAttrsNode(source, span, attrs, names):
    return lambda scope: write_attributes(attrs, scope)


def ElementKeyNode(attr):
    return ""  # a key serves the host's in-place page updates; it writes no markup


def json_text(value):
    """A value JSON has no type for, as the JSON string of its str()."""
    if isinstance(value, (decimal.Decimal, datetime.date)):  # a datetime is a date
        return str(value)
    raise TypeError(f"a <script> body takes values JSON can write, not {type(value).__name__}")


def write_value(value, body):
    """An expression's value as HTML; body: "script", "style", a tag of
    RAW_TEXT or None."""
    if body == "script":
        # Inside <svg> or <math> a browser decodes references in a script
        # body, and a CDATA section there ends at "]]>".
        return json.dumps(value, default=json_text).replace("<", "\\u003c").replace(">", "\\u003e").replace(
            "&", "\\u0026")
    if body == "style" and (isinstance(value, bool) or not isinstance(value, (int, float, decimal.Decimal))):
        raise ValueError(f"a <style> body takes numbers only, not {value!r}")
    if body in RAW_TEXT:  # read as written, or, inside <svg> or <math>, with references decoded
        text = str(value.__html__()) if hasattr(value, "__html__") else str(value)
        if "&" in text or "<" in text:
            raise ValueError(f"a <{body}> body takes text without & or <, not {value!r}")
        return text
    return str(value.__html__()) if hasattr(value, "__html__") else html.escape(str(value))


def IfNode(source, branches, names):
    def run(scope):
        for span, attrs, body, introduced in branches:
            if not attrs or holds(attrs[0], scope):
                return write(body, scope)
        return ""
    return run


def holds(condition, scope):
    """Whether the value of attribute `condition` is true in Python."""
    value = condition.value(scope)
    with condition.failing():
        return bool(value)


def ForNode(source, branches, names):
    (span, (each,), body, targets), *empty = branches
    text = f"[0 for {each.text}\n]"  # the clauses as Python reads them, in a list comprehension

    def part(node):
        """The text of `node`, a clause's part: a `:=` in the brackets it is
        written in, which its segment leaves out and without which Python
        refuses it on its own."""
        segment = ast.get_source_segment(text, node)
        return f"({segment})" if isinstance(node, ast.NamedExpr) else segment
    loop = [(clause.target, part(clause.iter), [part(condition) for condition in clause.ifs])
            for clause in ast.parse(text, mode="eval").body.generators]
    def run(scope):
        with each.failing():
            passes = list(loop_passes(loop, scope))
        if not passes and empty:
            return write(empty[0][2], scope)
        return "".join(write(body, scope.inner(bound)) for bound in passes)
    return run


def loop_passes(loop, scope, bound=None):
    """The names each pass of a loop binds: its clauses, each a target, an
    iterable and conditions, run as the clauses of a list comprehension,
    every iterable and condition evaluated by the scope's evaluation."""
    (target, iterable, conditions), *rest = loop
    bound = bound or {}
    for value in scope.evaluate(iterable, scope.inner(bound)):
        names = dict(bound, **unpack(target, value))
        # A name a condition binds with `:=` is seen by what follows it.
        seen = scope.inner(names)
        if all(scope.evaluate(condition, seen) for condition in conditions):
            names = {name: v for name, v in seen.items() if name not in scope or v is not scope[name]}
            yield from loop_passes(rest, scope, names) if rest else [names]


def unpack(target, value):
    """The names a loop target (a name or a tuple of targets, one of them
    perhaps starred) binds to `value`, as Python binds them."""
    if isinstance(target, ast.Name):
        return {target.id: value}
    items, targets = list(value), target.elts
    star = next((i for i, t in enumerate(targets) if isinstance(t, ast.Starred)), None)
    if star is None and len(items) != len(targets) or star is not None and len(items) < len(targets) - 1:
        raise ValueError(f"cannot unpack {len(items)} values into {len(targets)} loop targets")
    if star is not None:
        after = len(items) - (len(targets) - star - 1)
        items = items[:star] + [items[star:after]] + items[after:]
        targets = targets[:star] + [targets[star].value] + targets[star + 1:]
    names = {}
    for part, item in zip(targets, items):
        names.update(unpack(part, item))
    return names


def FillDataBinding(pairs, rest):
    def bind(data):
        names = {name: data[key] for key, name in pairs}
        if rest:
            names[rest] = {key: value for key, value in data.items() if key not in dict(pairs)}
        return names
    return bind


class Fill:
    def __init__(self, attrs, body):
        self.attrs, self.body = attrs, body

    def take(self, scope):
        """Its slot's name and (its body, the caller's scope, how it binds the data)."""
        given = {}
        options = values(self.attrs, scope, given)
        data = options.get("data", lambda data: {})
        binding = (lambda record: {data: record}) if isinstance(data, str) else data  # data="record" or a binding

        def bind(record):
            with given["data"].failing() if "data" in given else contextlib.nullcontext():
                return binding(record)
        return options.get("name", "default"), (self.body, scope, bind)


def FillNode(source, span, attrs, body, names, introduced):
    return Fill(attrs, body)


def SlotNode(source, span, attrs, body, names, introduced):
    def run(scope):
        data = values(attrs, scope)
        name = data.pop("name", "default")
        data.pop("required", None)
        if name not in scope.fills:
            return write(body, scope)
        content, caller, bind = scope.fills[name]
        return write(content, caller.inner(bind(data)))
    return run


def ComponentNode(source, span, attrs, body, names, name, has_fills, extra=()):
    def run(scope):
        given, evaluated = {}, {a: a.value(scope) for a in attrs}
        props = values(attrs, scope, given, evaluated)
        # A failure of the value `is`, named by the attribute that gave it.
        blame = given["is"].failing() if "is" in given else failing_as(f"<c-{name}>", source, span)
        if name == "element":  # <c-element c-is="…">: an element whose tag is a value
            tag = props.get("is")
            if (not isinstance(tag, str) or not re.fullmatch(r"[A-Za-z][\w-]*", tag)
                    or tag.lower() in ("script", "style", *RAW_TEXT)):
                with blame:
                    raise ValueError(f"not a tag this runtime writes: {tag!r}")
            inner = write(body, scope, opens_body=tag.lower() in LEADING_BREAK_DROPPED)
            attributes = write_attributes(attrs, scope, leave='is', evaluated=evaluated)
            if tag.lower() not in VOID:
                return f"<{tag}{attributes}>{inner}</{tag}>"
            if inner.strip():
                with blame:
                    raise ValueError(f"a <{tag}> takes no body")
            # Self-closing, since inside <svg> or <math> a start tag without
            # "/" stays open; the attributes end quoted or with a bare name.
            return f"<{tag}{attributes}/>{inner}"
        if has_fills:
            fills = dict(node.take(scope) for node in body if isinstance(node, Fill))
        elif any(not isinstance(node, str) or node.strip() for node in body):
            fills = {"default": (body, scope, lambda data: {})}
        else:
            fills = {}
        component = props.pop("is", None) if name == "component" else name  # <c-component c-is="…">
        with blame if name == "component" else contextlib.nullcontext():
            if not isinstance(component, str) or component not in COMPONENTS:
                raise ValueError(f"no component named {component!r} in COMPONENTS")
        # Each property is a variable, and `props` holds them all, also those
        # that are no Python name (`class`) and those a caller may leave out.
        return write(COMPONENTS[component], Scope({**props, "props": props}, scope.evaluate, fills))
    return run


RUNTIME = dict(IfNode=IfNode, ForNode=ForNode, SlotNode=SlotNode, FillNode=FillNode, ComponentNode=ComponentNode,
               ElementAttrsNode=ElementAttrsNode, ElementKeyNode=ElementKeyNode, StaticHtmlAttr=StaticHtmlAttr,
               ExprHtmlAttr=ExprHtmlAttr, TemplateHtmlAttr=TemplateHtmlAttr, FillDataBinding=FillDataBinding)


def read_bodies(tree):
    """The ranges of the template's <script>, <style> and RAW_TEXT bodies,
    with the tag, and where the first element of each body of LEADING_BREAK_DROPPED
    starts, when it is no text."""
    Element, Node = template_parser.TemplateElement, template_parser.Node
    raw, firsts, pending = {}, set(), list(tree.elements)
    while pending:
        match pending.pop():
            case Element.Node(Node.WithBody(start_tag=start, end_tag=end, body=body)):
                tag = start.name.content.lower()
                if tag in ("script", "style", *RAW_TEXT):
                    raw[start.token.end_index, end.token.start_index] = tag
                match body.elements[:1] if tag in LEADING_BREAK_DROPPED else []:
                    case [Element.Expr(expression)]:
                        firsts.add(expression.token.start_index)
                    case [Element.Node(Node.WithBody(start_tag=first) | Node.SelfClosing(start_tag=first))]:
                        firsts.add(first.token.start_index)
                pending += body.elements
    return raw, firsts


def marking(constructor, firsts, branches=False):
    """`constructor`, whose node is marked `opens_body` when it is the first
    element of a body of LEADING_BREAK_DROPPED (`firsts`, from read_bodies);
    its second argument is its range, or with `branches` its branches."""
    def make(source, spans, *rest):
        node = constructor(source, spans, *rest)
        node.opens_body = (spans[0][0] if branches else spans)[0] in firsts
        return node
    return make


def load(text, source=None):
    """The nodes of template `text`, for `render`; `source`: its Source when
    it is a fragment of another template."""
    tree = template_parser.parse_template(text)
    raw, firsts = read_bodies(tree)
    source = Source(text) if source is None else source

    def ExprNode(source, span, expression, names):
        body = next((tag for (start, end), tag in raw.items() if start <= span[0] < end), None)

        def run(scope):
            with failing_as(expression, source, span):
                return write_value(scope.evaluate(expression, scope), body)
        return run

    namespace = dict(RUNTIME, source=source, ExprNode=marking(ExprNode, firsts),
                     IfNode=marking(IfNode, firsts, branches=True), ForNode=marking(ForNode, firsts, branches=True),
                     SlotNode=marking(SlotNode, firsts), ComponentNode=marking(ComponentNode, firsts))
    exec(template_parser.compile_template(tree), namespace)
    return namespace["generate_template"]()


def example_page():
    """A small page: a component, a loop, a fragment, a date and a script value."""
    COMPONENTS["price"] = load("""<span c-class="props.get('class')">{{ amount }} {{ props.get('unit', 'EUR') }}</span>""")
    page = load("""\
<h1 c-title="<>Tea &amp; cake for {{ user.name }}</>">Hello {{ user.name }}</h1>
<ul>
  <li c-for="item in items" c-class="item.sold_out and 'gone'">{{ item.name }}:
    <c-price c-amount="item.price" class="amount"/>
    <input type="checkbox" c-checked="item.sold_out" disabled></li>
</ul>
<p c-if="(n := len(items)) > 1">{{ n }} teas on {{ f'{day:%Y-%m-%d}' }}</p>
<script>let prices = {{ [item.price for item in items] }};</script>""")
    user = types.SimpleNamespace(name="Ana & Bo")
    items = [types.SimpleNamespace(name="Green", price=decimal.Decimal("4.50"), sold_out=False),
             types.SimpleNamespace(name="Black", price=decimal.Decimal("3.20"), sold_out=True)]
    return render(page, {"user": user, "items": items, "day": datetime.date(2026, 12, 16)})


if __name__ == "__main__":
    print(example_page())
