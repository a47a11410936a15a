"""Checks format_template on real pages, against Jinja2, and on generated templates.

    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py pages [--step N] [--jobs J]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py jinja [--count N]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py generated [--count N]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py expressions [--count 200000] [--jobs J]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py fragment-tags [--count 100000] [--jobs J]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py tag-lines [--count 100000] [--jobs J]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py skip-tag-lines [--count 100000] [--jobs J]
    PYTHONPATH=build/dev/stage python3 tests/conformance/format_corpus.py expression-lines [--count 100000] [--jobs J]

pages: every .html file under /usr/share/doc, /usr/lib/node_modules,
/usr/lib/google-cloud-sdk and the Rust toolchains' share/doc (every Nth with
--step) that is UTF-8 and that parse_template accepts. format_template either
returns t or raises a TemplateFormatError whose code is not
"tolvo.format.invariant"; t parses, and format_template(t) == t; for pages
without "{{" and "{#", Python's html.parser reads t as the same events as the
input once whitespace-only data events are dropped.

jinja: generated templates whose expressions lie in the syntax Tolvo and
Jinja2 share (names, attributes, subscripts, calls, arithmetic, comparisons,
boolean operators, literals; some long enough to break over lines).
jinja2.Environment().parse gives equal trees for input and output once the
ASCII whitespace of every TemplateData text is removed; the output re-parses
and is a fixed point.

generated: templates with nested elements, long start tags, expressions of
the standard library (ast.expr source segments), multi-line strings, Python
comments, c-if/c-for/c-empty chains, components with fills, template
comments, fmt: off/on/skip, script and style bodies, and "\\r\\n" and "\\r"
line breaks: no invariant failure, the output re-parses and a second run
gives the same bytes.

expressions: templates around long Python expressions (the standard
library's, and made-up f-strings beside literals, walrus, lambdas,
comprehensions, operator chains) with trailing and inner comments and line
continuations, in `{{ }}` elements (also several on one line), `c-`
attributes and `c-for` clauses; and texts that read as Python only inside
the parser's own parentheses (bare walrus, bare generators, starred items
in a bare tuple, parentheses that pair with the reading ones), nested
f-strings that reuse their quote, strings continued with a backslash over a
line break, fragment attributes whose nested template uses both quote
characters, chains of inline tags with expression attributes, and "\\r\\n"
line breaks: no invariant failure, the output re-parses and is a fixed
point. The whole run is 200,000 templates, split over --jobs processes by
seed.

fragment-tags: start tags near the line width holding an expression
attribute whose value ends in a line break (some with a comment before it)
and a fragment attribute holding `{{ }}`, alone, after text on their line or
in indented elements, with "\\n" and "\\r\\n" line breaks: no invariant
failure, the output re-parses and is a fixed point. The whole run is 100,000
tags, split over --jobs processes by seed.

tag-lines: breakable expressions glued to or spaced from a start tag whose
attributes stand on lines of their own, the tag's one-line width swept
across the line width, and template comments in fragment attributes of
`br`, `hr`, `input` and `img` (with and without "/>") and in the tags of
`<c-raw>`, alone, after text or in indented elements, also inside other
tags' fragment values, with "\\n" and "\\r\\n" line breaks: no invariant
failure, the output re-parses and is a fixed point. The whole run is
100,000 templates, split over --jobs processes by seed.

skip-tag-lines: start tags with a `{# fmt: skip #}` item before one of their
attributes (the attribute sometimes written with blanks around its "=", or
right after the comment), beside a fragment attribute holding a breakable
expression (alone, after a template comment or after text), the items on
one line or on lines of their own, the tag's one-line width swept across
the line width, placed as tag-lines places its templates: no invariant
failure, the output re-parses and is a fixed point. The whole run is
100,000 templates, split over --jobs processes by seed.

expression-lines: one or two lines of a page around one to three
breakable expressions, mixing text, inline elements, elements whose bodies
the formatter opens, block elements, void tags, tags with a tag comment or a
`fmt: skip`, and fragment values holding void tags, inline tags and
expressions, indented 0 to 24 columns, with "\n" and "\r\n" line breaks:
no invariant failure, the output re-parses and is a fixed point. The whole
run is 100,000 templates, split over --jobs processes by seed. The property
test of test_format_expression_beside_tag.py samples it.

Each mode prints its counts and failures and exits non-zero on a failure.
Tests under tests/python run samples of each.
"""

import argparse
import ast
import collections
import html.parser
import multiprocessing
import os
import random
import re
import subprocess
import sys
import time

from tolvo_core import template_formatter, template_parser

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "oracles"))
from source_lines import node_bytes, source_lines  # noqa: E402

format_template = template_formatter.format_template
TemplateFormatError = template_formatter.TemplateFormatError
parse_template = template_parser.parse_template

PAGE_ROOTS = ["/usr/share/doc", "/usr/lib/node_modules", "/usr/lib/google-cloud-sdk"]
MAX_PAGE_BYTES = 4 << 20
INVARIANT = "tolvo.format.invariant"


def rust_doc_roots():
    """share/doc of the default Rust toolchain's sysroot, when there is one."""
    try:
        sysroot = subprocess.run(["rustc", "--print", "sysroot"], capture_output=True, text=True).stdout.strip()
    except OSError:
        return []
    doc = os.path.join(sysroot, "share", "doc")
    return [doc] if sysroot and os.path.isdir(doc) else []


def html_pages():
    """Every regular .html file below the page roots, in path order."""
    found = []
    for root in PAGE_ROOTS + rust_doc_roots():
        for directory, subdirs, files in os.walk(root):
            subdirs.sort()
            found.extend(os.path.join(directory, f) for f in files if f.endswith(".html"))
    return sorted(p for p in found if os.path.isfile(p) and not os.path.islink(p))


# ---------------------------------------------------------------- html.parser

class Events(html.parser.HTMLParser):
    """The events of html.parser over a text, whitespace-only data dropped."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.events = []

    def handle_starttag(self, tag, attrs):
        self.events.append(("start", tag, tuple(attrs)))

    def handle_startendtag(self, tag, attrs):
        self.events.append(("startend", tag, tuple(attrs)))

    def handle_endtag(self, tag):
        self.events.append(("end", tag))

    def handle_data(self, data):
        if data.strip(" \t\n\r\f"):
            self.events.append(("data", data))

    def handle_comment(self, data):
        self.events.append(("comment", data))

    def handle_decl(self, decl):
        self.events.append(("decl", decl))

    def handle_pi(self, data):
        self.events.append(("pi", data))

    def unknown_decl(self, data):
        self.events.append(("unknown", data))


def html_events(text):
    reader = Events()
    reader.feed(text)
    reader.close()
    return reader.events


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return f"event {i}: {x!r} became {y!r}"
    return f"{len(a)} events became {len(b)}"


# ---------------------------------------------------------------------- pages

def check_text(source):
    """(outcome, detail, output): "formatted", "refused" (detail: the code) or
    "failed" (detail: what went wrong)."""
    try:
        output = format_template(source)
    except TemplateFormatError as error:
        if error.code == INVARIANT:
            return "failed", f"invariant: {error.message[:2000]}", None
        return "refused", error.code, None
    try:
        parse_template(output)
    except (SyntaxError, ValueError) as error:
        return "failed", f"output does not parse: {error}", output
    try:
        again = format_template(output)
    except TemplateFormatError as error:
        return "failed", f"output refused ({error.code}): {error.message[:2000]}", output
    if again != output:
        return "failed", "not a fixed point", output
    return "formatted", None, output


def check_page(path):
    """(path, status, detail, seconds) of one page; status "skipped" for pages
    that are not UTF-8 or that parse_template refuses."""
    try:
        return check_page_text(path)
    except Exception as error:  # anything else, the panic exception included, is a failure
        return path, "failed", f"{type(error).__name__}: {str(error)[:2000]}", 0.0


def check_page_text(path):
    with open(path, "rb") as f:
        data = f.read(MAX_PAGE_BYTES + 1)
    if len(data) > MAX_PAGE_BYTES:
        return path, "skipped", "too large", 0.0
    try:
        source = data.decode("utf-8")
        parse_template(source)
    except (UnicodeDecodeError, SyntaxError, ValueError):
        return path, "skipped", "not accepted", 0.0
    start = time.perf_counter()
    status, detail, output = check_text(source)
    seconds = time.perf_counter() - start
    if status == "formatted" and "{{" not in source and "{#" not in source:
        before, after = html_events(source), html_events(output)
        if before != after:
            return path, "failed", "html.parser events differ: " + first_difference(before, after), seconds
    return path, status, detail, seconds


def run_pages(pages, jobs=1, out=sys.stdout):
    """Checks `pages`; returns (counts, failures, slowest)."""
    counts = collections.Counter()
    failures = []
    timings = []
    if jobs > 1:
        with multiprocessing.Pool(jobs) as pool:
            results = pool.imap_unordered(check_page, pages, chunksize=16)
            results = sorted(results)
    else:
        results = map(check_page, pages)
    for path, status, detail, seconds in results:
        counts[status] += 1
        if status == "refused":
            counts["refused " + detail] += 1
        if status == "failed":
            failures.append((path, detail))
            print(f"FAIL {path}: {detail}", file=out)
        if status != "skipped":
            timings.append((seconds, path))
    timings.sort(reverse=True)
    return counts, failures, timings[:10]


# ---------------------------------------------------------------- jinja twins

NAMES = ["user", "item", "page", "row", "order", "entry", "total", "count", "x", "y"]
ATTRS = ["name", "title", "price", "items", "id", "parent", "value", "size"]
WORDS = ["alpha", "beta", "gamma", "delta", "note", "list", "card", "main"]


def primary(rng, depth):
    """A name followed by attributes, subscripts and calls."""
    text = rng.choice(NAMES)
    for _ in range(rng.choice([0, 1, 1, 2, 3])):
        roll = rng.random()
        if roll < 0.5:
            text += "." + rng.choice(ATTRS)
        elif roll < 0.7:
            text += f"[{shared_expression(rng, depth + 1)}]"
        else:
            args = [shared_expression(rng, depth + 1) for _ in range(rng.randint(0, 3))]
            if rng.random() < 0.3:
                args.append(f"{rng.choice(ATTRS)}={shared_expression(rng, depth + 1)}")
            text += f"({', '.join(args)})"
    return text


def operand(rng, depth):
    """An operand of a binary operator: an atom, or a compound in parentheses."""
    if rng.random() < 0.8 or depth >= 4:
        return primary(rng, depth) if rng.random() < 0.7 else literal(rng)
    return f"({shared_expression(rng, depth + 1)})"


def literal(rng):
    return rng.choice([str(rng.randint(0, 999)), f"{rng.randint(0, 99)}.5", f"'{rng.choice(WORDS)}'",
                       "True", "None", f"[{rng.randint(0, 9)}, {rng.choice(NAMES)}]"])


def shared_expression(rng, depth=0):
    """A Python expression that Jinja2 reads with the same structure."""
    roll = rng.random() if depth < 4 else rng.random() * 0.5
    if roll < 0.35:
        return primary(rng, depth)
    if roll < 0.5:
        return literal(rng)
    if roll < 0.7:
        op = rng.choice(["+", "-", "*", "/", "//", "%"])
        return f"{operand(rng, depth)} {op} {operand(rng, depth)}"
    if roll < 0.82:
        op = rng.choice(["==", "!=", "<", ">", "<=", ">="])
        return f"{operand(rng, depth)} {op} {operand(rng, depth)}"
    if roll < 0.92:
        op = rng.choice(["and", "or"])
        return f"{operand(rng, depth)} {op} {operand(rng, depth)}"
    if roll < 0.97:
        return f"not {operand(rng, depth)}"
    return f"({shared_expression(rng, depth + 1)})"


def long_expression(rng):
    """A call or operator chain too long for one line."""
    if rng.random() < 0.5:
        args = [shared_expression(rng, 2) for _ in range(rng.randint(6, 12))]
        return f"{rng.choice(NAMES)}.{rng.choice(ATTRS)}({', '.join(args)})"
    return " + ".join(f"{rng.choice(NAMES)}.{rng.choice(ATTRS)}" for _ in range(rng.randint(15, 25)))


def jinja_template(rng):
    """A template of elements and expressions, written without
    whitespace control so that Jinja2 reads every text as data."""
    out = []

    def body(depth):
        for _ in range(rng.randint(1, 4)):
            roll = rng.random()
            if roll < 0.35 and depth < 5:
                tag = rng.choice(["div", "section", "ul", "li", "p", "span", "table", "tr", "td"])
                attr = f' class="{rng.choice(WORDS)}"' if rng.random() < 0.5 else ""
                out.append(f"<{tag}{attr}>")
                body(depth + 1)
                out.append(f"</{tag}>")
            elif roll < 0.75:
                expr = long_expression(rng) if rng.random() < 0.15 else shared_expression(rng)
                out.append(f"{{{{{rng.choice(['', ' '])}{expr}{rng.choice(['', ' '])}}}}}")
            else:
                out.append(rng.choice(WORDS) + rng.choice(["", " ", "\n"]))
            if rng.random() < 0.3:
                out.append(rng.choice(["\n", "  ", "\n\n  "]))

    body(0)
    return "".join(out)


def jinja_tree(environment, text):
    """The tree of `text` with the ASCII whitespace of its texts removed."""
    from jinja2 import nodes

    tree = environment.parse(text)
    for data in tree.find_all(nodes.TemplateData):
        data.data = re.sub(r"[ \t\n\r\f\v]", "", data.data)
    # Output nodes whose data became empty are dropped, so that a text of
    # whitespace only and no text compare equal.
    for output in tree.find_all(nodes.Output):
        output.nodes = [n for n in output.nodes if not (isinstance(n, nodes.TemplateData) and not n.data)]
    return tree


def run_jinja(count, seed=7, out=sys.stdout):
    import jinja2

    environment = jinja2.Environment()
    rng = random.Random(seed)
    counts = collections.Counter()
    failures = []
    for i in range(count):
        source = jinja_template(rng)
        status, detail, output = check_text(source)
        counts[status] += 1
        if status == "formatted":
            counts["changed" if output != source else "unchanged"] += 1
            counts["broke lines"] += "\n" in output and "\n" not in source
            if jinja_tree(environment, source) != jinja_tree(environment, output):
                status, detail = "failed", "Jinja2 reads another tree"
        if status != "formatted":
            failures.append((source, detail))
            if status == "failed":
                print(f"FAIL #{i}: {detail}\n  input: {source!r}\n  output: {output!r}", file=out)
    return counts, [f for f in failures if f[1] not in ("tolvo.format.syntax",)]


# ---------------------------------------------------------- generated shapes

def source_segment(lines, node):
    """ast.get_source_segment(text, node) for a node with positions, from the
    text's `source_lines`."""
    return node_bytes(lines, node).decode()


def library_expressions(limit=4000, root=None):
    """Expression segments of the standard library, each a valid template
    expression on its own, in file order (every file up to `limit`)."""
    root = root or os.path.dirname(os.__file__)
    found = []
    for directory, subdirs, files in os.walk(root):
        subdirs[:] = sorted(d for d in subdirs if d not in ("test", "site-packages", "idlelib", "lib2to3"))
        for name in sorted(files):
            if not name.endswith(".py"):
                continue
            try:
                with open(os.path.join(directory, name), encoding="utf-8") as f:
                    text = f.read()
                tree = ast.parse(text)
            except (SyntaxError, UnicodeDecodeError, ValueError):
                continue
            lines = None  # the file's lines as UTF-8, split once (ast.get_source_segment splits per call)
            for node in ast.walk(tree):
                if isinstance(node, (ast.Call, ast.BinOp, ast.BoolOp, ast.Compare, ast.Subscript, ast.Dict,
                                     ast.ListComp, ast.Lambda, ast.IfExp, ast.JoinedStr)):
                    if lines is None:
                        lines = source_lines(text)
                    segment = source_segment(lines, node)
                    if segment and 8 <= len(segment) <= 400 and not re.search(r"[{}]{2}|\{#|#\}|[<>]", segment):
                        found.append(segment)
            if len(found) >= limit:
                return found
    return found


class Generator:
    def __init__(self, seed, expressions):
        self.rng = random.Random(seed)
        self.expressions = expressions
        self.loops = 0  # loop variables are numbered: a name can be bound once

    def expr(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.5 and self.expressions:
            text = rng.choice(self.expressions)
        elif roll < 0.7:
            text = shared_expression(rng)
        elif roll < 0.8:
            text = f"{rng.choice(NAMES)}  # {rng.choice(WORDS)}\n + {rng.choice(NAMES)}"
            return "{{ " + text + "\n}}"
        elif roll < 0.9:
            text = f"f({rng.choice(NAMES)}, '''{rng.choice(WORDS)}\n  {rng.choice(WORDS)}''')"
        else:
            text = long_expression(rng)
        return "{{ " + text + " }}"

    def start_tag(self, tag):
        rng = self.rng
        attrs = []
        names = rng.sample(["class", "id", "title", "data-x", "href", "aria-label"], rng.choice([0, 0, 1, 2, 6]))
        for name in names:
            attrs.append(f'{name}{rng.choice(["=", " = "])}"{" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 8)))}"')
        if rng.random() < 0.2:
            attrs.append(f'c-{rng.choice(["tooltip", "value"])}="{rng.choice(NAMES)}.{rng.choice(ATTRS)}"')
        if rng.random() < 0.1:
            attrs.append("{# tag note #}")
        sep = rng.choice([" ", "  ", "\n    "])
        return f"<{tag}" + "".join(sep + a for a in attrs) + ">"

    def item(self, depth, out):
        rng = self.rng
        roll = rng.random()
        if roll < 0.3 and depth < 6:
            tag = rng.choice(["div", "section", "ul", "li", "p", "span", "em", "table", "tr", "td", "pre"])
            out.append(self.start_tag(tag))
            self.body(depth + 1, out)
            out.append(f"</{tag}>")
        elif roll < 0.45:
            out.append(self.expr())
        elif roll < 0.55 and depth < 6:
            self.loops += 1
            out.append(f'<c-for each="v{self.loops} in {rng.choice(NAMES)}.{rng.choice(ATTRS)}">')
            self.body(depth + 1, out)
            out.append("</c-for>")
            if rng.random() < 0.5:
                out.append("<c-empty>")
                self.body(depth + 1, out)
                out.append("</c-empty>")
        elif roll < 0.63 and depth < 6:
            out.append(f'<c-if cond="{shared_expression(rng)}">')
            self.body(depth + 1, out)
            out.append("</c-if>")
            if rng.random() < 0.5:
                out.append(f'<c-elif cond="{rng.choice(NAMES)}">')
                self.body(depth + 1, out)
                out.append("</c-elif>")
            if rng.random() < 0.5:
                out.append("<c-else>")
                self.body(depth + 1, out)
                out.append("</c-else>")
        elif roll < 0.68 and depth < 6:
            out.append(f'<c-card c-title="{rng.choice(NAMES)}.title"><c-fill name="header">')
            self.body(depth + 1, out)
            out.append('</c-fill><c-fill name="default">')
            self.body(depth + 1, out)
            out.append("</c-fill></c-card>")
        elif roll < 0.73:
            out.append(f"{{# {rng.choice(WORDS)} #}}")
        elif roll < 0.77:
            out.append(f"<!-- {rng.choice(WORDS)} -->")
        elif roll < 0.8:
            out.append("{# fmt: off #}")
            out.append(f"<div   class = \"{rng.choice(WORDS)}\"><p>{{{{x+1}}}}</p></div>")
            out.append("{# fmt: on #}")
        elif roll < 0.83:
            out.append("{# fmt: skip #}")
            out.append(rng.choice(["\n", " "]))
            out.append(f"<span  id = \"{rng.choice(WORDS)}\">{{{{y*2}}}}</span>")
        elif roll < 0.86:
            out.append("<script>\n  let a = 1;\n    if (a) { go(`x\n y`); }\n</script>")
        elif roll < 0.88:
            out.append("<style>\n  p { color: red; }\n</style>")
        else:
            out.append(" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 12))))
        out.append(rng.choice(["", "\n", " ", "\n\n  ", "\t"]))

    def body(self, depth, out):
        for _ in range(self.rng.randint(0, 4)):
            self.item(depth, out)

    def template(self):
        out = []
        self.body(0, out)
        text = "".join(out)
        newline = self.rng.choice(["\n", "\n", "\r\n", "\r"])
        return text.replace("\n", newline) if newline != "\n" else text


def run_templates(templates, count, out=sys.stdout):
    """Checks `count` templates made by `templates()`: each one that
    parse_template accepts formats (check_text), and a second run over the
    same input gives the same bytes. Returns (counts, failures)."""
    counts = collections.Counter()
    failures = []
    for i in range(count):
        source = templates()
        try:
            parse_template(source)
        except (SyntaxError, ValueError):
            counts["not accepted"] += 1
            continue
        status, detail, output = check_text(source)
        counts[status] += 1
        if status == "refused":
            counts["refused " + detail] += 1
        if status == "formatted":
            counts["changed" if output != source else "unchanged"] += 1
            try:
                again = format_template(source)
            except TemplateFormatError as error:
                status, detail = "failed", f"second run refused: {error.message}"
            else:
                if again != output:
                    status, detail = "failed", "second run differs"
        if status == "failed":
            failures.append((source, detail))
            print(f"FAIL #{i}: {detail}\n  input: {source!r}", file=out)
    return counts, failures


def run_generated(count, seed=11, out=sys.stdout):
    generator = Generator(seed, library_expressions(limit=max(500, 5 * count)))
    return run_templates(generator.template, count, out)


# ------------------------------------------------------ generated expressions

def expression_tokens(text):
    """The (start, end) offsets of the tokens of `text` outside strings and
    comments, or None when it does not tokenize as one expression."""
    import io
    import tokenize

    starts = [0]
    for line in text.splitlines(keepends=True):
        starts.append(starts[-1] + len(line))
    found = []
    try:
        for token in tokenize.generate_tokens(io.StringIO("(" + text + "\n)").readline):
            if token.type in (tokenize.OP, tokenize.NAME, tokenize.NUMBER, tokenize.STRING):
                (row, col), (end_row, end_col) = token.start, token.end
                start = starts[row - 1] + col - (1 if row == 1 else 0)
                end = starts[end_row - 1] + end_col - (1 if end_row == 1 else 0)
                if 0 <= start < end <= len(text):
                    found.append((start, end))
    except (tokenize.TokenError, IndentationError, SyntaxError):
        return None
    return found


class ExpressionShapes:
    """Templates built around one or more long Python expressions: drawn from
    the standard library's expressions or made up (f-strings beside
    literals, walrus, lambdas, comprehensions, long operator chains), given
    trailing and inner comments and line continuations, and placed in
    `{{ }}` elements (alone or several on a line), `c-` attributes and
    `c-for` clauses."""

    def __init__(self, seed, expressions):
        self.rng = random.Random(seed)
        self.expressions = [e for e in expressions if "\\" not in e]
        self.loops = 0

    def made_up(self):
        rng = self.rng
        name = lambda: rng.choice(NAMES) + "." + rng.choice(ATTRS)
        roll = rng.random()
        if roll < 0.2:
            return " + ".join(name() for _ in range(rng.randint(2, 14)))
        if roll < 0.35:
            parts = [rng.choice([f'f"{{{name()}}}"', '""', "''", f'"{rng.choice(WORDS)}"', 'f""', f"f'{{x}}-{{y!r:>4}}'"])
                     for _ in range(rng.randint(2, 4))]
            return rng.choice([" ", "\n"]).join(parts)
        if roll < 0.5:
            return f"(v{rng.randint(0, 9)} := {name()}) and {long_expression(rng)}"
        if roll < 0.65:
            return f"(lambda a, b=1: a + b * {rng.randint(0, 99)})({name()}, {shared_expression(rng)})"
        if roll < 0.8:
            opener, closer = rng.choice([("[", "]"), ("{", "}"), ("(", ")")])
            return f"{opener}v.{rng.choice(ATTRS)} for v in {name()} if v and {shared_expression(rng)}{closer}"
        if roll < 0.9:
            return f"{name()} if {shared_expression(rng)} else {long_expression(rng)}"
        return long_expression(rng)

    def read_in_brackets(self):
        """A text that reads as Python only inside the parentheses the
        template parser reads every expression in."""
        rng = self.rng
        name = lambda: rng.choice(NAMES) + "." + rng.choice(ATTRS)
        roll = rng.random()
        if roll < 0.25:
            return f"v{rng.randint(0, 9)} := {rng.choice([name(), long_expression(rng)])}"
        if roll < 0.45:
            return f"{rng.choice(['f(v)', 'v.' + rng.choice(ATTRS), '[]'])} for v in {name()}" + rng.choice(
                ["", f" if {shared_expression(rng)}"])
        if roll < 0.7:
            items = [name(), "*" + rng.choice(NAMES)] + [shared_expression(rng) for _ in range(rng.randint(0, 2))]
            rng.shuffle(items)
            return ", ".join(items)
        return rng.choice([f"{name()}) + ({name()}", f"i).__new__(cls, {name()}",
                           f"{name()}) if ({shared_expression(rng)}) else ({name()}",
                           f"{name()}).{rng.choice(ATTRS)}(({shared_expression(rng)}"])

    def nested_fstring(self):
        """An f-string whose replacement fields hold strings in its own
        quote, or a string continued over a line break."""
        rng = self.rng
        q = rng.choice(['"', "'"])
        word = rng.choice(WORDS)
        field = rng.choice([q + word + q, q + "{" + q, "0 % f" + q + "{" + q + "{" + q + "}" + q + " " + q + "x" + q,
                            "rf" + q + "\\d{x}" + q, rng.choice(NAMES) + "[" + q + word + q + "]",
                            "f" + q + "{" + rng.choice(NAMES) + "!r:>4}" + q])
        text = "f" + q + word + "{" + field + "}" + rng.choice(["", word]) + q
        roll = rng.random()
        if roll < 0.3:
            text += " " + q + word + q
        elif roll < 0.5:
            text = f"{q}{word} \\\n{word}{q} + " + text
        return text

    def decorate(self, text):
        """`text` with comments and continuations between its tokens."""
        rng = self.rng
        tokens = expression_tokens(text)
        if not tokens:
            return text
        cuts = sorted(rng.sample(range(len(tokens)), min(len(tokens), rng.choice([0, 1, 1, 2, 3]))), reverse=True)
        for cut in cuts:
            end = tokens[cut][1]
            roll = rng.random()
            if roll < 0.6:
                insert = f"  # {rng.choice(WORDS)}\n" + " " * rng.randint(0, 6)
            elif roll < 0.8:
                insert = " \\\n" + " " * rng.randint(0, 4)
            else:
                insert = "\n" + " " * rng.randint(0, 8)
            text = text[:end] + insert + text[end:]
        roll = rng.random()
        if roll < 0.4:
            text += f"  # {rng.choice(WORDS)}" + rng.choice(["", "\n"])
        elif roll < 0.5:
            text += rng.choice([" \\", "\\\n"])
        return text

    def expression(self):
        rng = self.rng
        roll = rng.random()
        if self.expressions and roll < 0.4:
            text = rng.choice(self.expressions)
        elif roll < 0.5:
            text = self.read_in_brackets()
        elif roll < 0.6:
            text = self.nested_fstring()
        else:
            text = self.made_up()
        return self.decorate(text)

    def fragment(self, text):
        """`text` in `{{ }}` and an expression attribute of a nested
        template, in a fragment attribute quoted with the other quote."""
        rng = self.rng
        outer = rng.choice(['"', "'"])
        inner = "'" if outer == '"' else '"'
        if outer in text:
            outer, inner = inner, outer
        if outer in text:
            return "{{ " + text + " }}"
        value = rng.choice([shared_expression(rng), text])
        attribute = f" c-title={inner}{value}{inner}" if inner not in value and outer not in value else ""
        return f"<c-x c-label={outer}<><b{attribute}>{{{{ {text} }}}}</b></>{outer}></c-x>"

    def placed(self):
        rng = self.rng
        text = self.expression()
        roll = rng.random()
        if roll < 0.1:
            return self.fragment(text)
        if roll < 0.5:
            return "{{ " + text + rng.choice([" }}", "}}", "\n}}"])
        if roll < 0.75:
            quote = '"' if '"' not in text else "'" if "'" not in text else None
            if quote is None:
                return "{{ " + text + " }}"
            return f"<p c-{rng.choice(['x', 'title', 'value'])}={quote}{text}{quote}></p>"
        self.loops += 1
        quote = '"' if '"' not in text else "'" if "'" not in text else None
        if quote is None:
            return "{{ " + text + " }}"
        clause = f"v{self.loops} in {text}" if rng.random() < 0.7 else f"v{self.loops}, w{self.loops} in # {rng.choice(WORDS)}\n{text}"
        if rng.random() < 0.5:
            return f"<div c-for={quote}{clause}{quote}>{{{{ v{self.loops} }}}}</div>"
        return f"<c-for each={quote}{clause}{quote}>{{{{ v{self.loops} }}}}</c-for>"

    def template(self):
        rng = self.rng
        out = []
        for _ in range(rng.randint(1, 3)):
            roll = rng.random()
            if roll < 0.1:
                # A chain of inline tags with expression attributes.
                out.append("<p>" + rng.choice(["", " | "]).join(
                    f'<span c-title="{shared_expression(rng)}">t</span>' for _ in range(rng.randint(2, 6))) + "</p>")
            elif roll < 0.3:
                # A run of elements on one line.
                out.append("<p>" + " ".join(self.placed() if rng.random() < 0.3 else "{{ " + shared_expression(rng) + " }}"
                                            for _ in range(rng.randint(2, 8))) + "</p>")
            else:
                indent = rng.choice(["", "<div>", "<section><ul><li>"])
                closing = {"": "", "<div>": "</div>", "<section><ul><li>": "</li></ul></section>"}[indent]
                out.append(indent + self.placed() + closing)
            out.append(rng.choice(["\n", "", " "]))
        text = "".join(out)
        newline = rng.choice(["\n", "\n", "\n", "\r\n"])
        return text.replace("\n", newline) if newline != "\n" else text


def run_expressions(count, seed=5, out=sys.stdout, expressions=None):
    """Formats `count` ExpressionShapes templates; (counts, failures)."""
    if expressions is None:
        # Reading the library costs more than formatting: its first 8000
        # expressions serve any count.
        expressions = library_expressions(limit=8000)
    return run_templates(ExpressionShapes(seed, expressions).template, count, out)




# ------------------------------------------------------------ fragment tags

class FragmentTags:
    """Start tags that hold an expression attribute whose value ends in a
    line break (some with a comment before it) beside a fragment attribute
    holding `{{ }}`, of lengths around the line width: their layout (joined
    or broken) and the expression's (one line or several) each depend on the
    other. Placed alone, after text on their line, or inside indented
    elements, with "\n" or "\r\n" line breaks."""

    TAGS = ["c-card", "c-item", "c-x", "div", "section", "span"]
    PARENTS = [("", ""), ("<div>", "</div>"), ("<section><ul><li>", "</li></ul></section>"),
               ("<div>\n    ", "\n</div>"), ("<ul>\n  <li>", "</li>\n</ul>")]

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def name(self, low, high):
        rng = self.rng
        return rng.choice(["a", "s", "q", "v"]) + "".join(rng.choice("abcdefghijklmnopq_") for _ in range(rng.randint(low, high)))

    def data_value(self):
        """An expression value ending in a line break."""
        rng = self.rng
        text = rng.choice([self.name(3, 40), f"{self.name(2, 12)}.{self.name(2, 20)}({self.name(1, 8)})",
                           f"{self.name(2, 15)} + {self.name(2, 15)}"])
        ending = rng.choice([" \n", "\n", "\n  ", "  # " + rng.choice(WORDS) + "\n", " # c\n"])
        return text + ending

    def fragment_value(self):
        """A fragment holding an expression, perhaps after text or inside an
        inline element."""
        rng = self.rng
        expression = rng.choice([f"{self.name(1, 6)}.{self.name(4, 24)}({self.name(2, 8)})",
                                 f"{self.name(2, 20)} + {self.name(2, 20)}", self.name(5, 45),
                                 f"{self.name(2, 10)}({self.name(2, 10)}, {self.name(2, 10)})"])
        element = "{{ " + expression + " }}"
        roll = rng.random()
        if roll < 0.15:
            element = rng.choice(WORDS) + " " + element
        elif roll < 0.3:
            element = "<b>" + element + "</b>"
        return "<>" + element + "</>"

    def attributes(self):
        """The two attributes, drawn until the tag they make would be 80 to
        110 characters long on one line."""
        rng = self.rng
        for _ in range(50):
            data, fragment = self.data_value(), self.fragment_value()
            one_line = len(data.split("#")[0].strip()) + len(fragment)
            if 45 <= one_line <= 85:
                break
        return [f'c-{rng.choice(["data", "value", "title"])}="{data}"',
                f'c-{rng.choice(["label", "slot", "content"])}="{fragment}"']

    def tag(self):
        rng = self.rng
        name = rng.choice(self.TAGS)
        attributes = self.attributes()
        if rng.random() < 0.3:
            attributes.insert(rng.randint(0, 2), f'class="{self.name(1, 20)}"')
        if rng.random() < 0.25:
            attributes.reverse()
        separator = rng.choice([" ", " ", "\n  "])
        body = rng.choice([" ", "", "text", " {{ x }} "])
        return f"<{name} " + separator.join(attributes) + f">{body}</{name}>"

    def template(self):
        rng = self.rng
        opening, closing = rng.choice(self.PARENTS)
        placed = self.tag()
        roll = rng.random()
        if roll < 0.35:
            placed = rng.choice(["Some text ", "x ", "{{ y }} and "]) + placed
        elif roll < 0.5:
            placed = " " * rng.randint(1, 12) + placed
        text = opening + placed + closing
        return text.replace("\n", "\r\n") if rng.random() < 0.4 else text


def run_fragment_tags(count, seed=3, out=sys.stdout):
    """Formats `count` FragmentTags templates; (counts, failures)."""
    return run_templates(FragmentTags(seed).template, count, out)


# ------------------------------------------------------------ tag lines

class TagLines:
    """Two shapes around start tags. Half are breakable expressions (a
    comparison, a conditional, a call chain with a keyword, a dict), glued to
    or spaced from a start tag whose attributes stand on lines of their own,
    the attributes' lengths swept across the line width: the tag joins or
    breaks, and the expression, measured with the rest of its line, breaks
    or not with it. The other half are template comments in fragment
    attributes of void elements (`br`, `hr`, `input`, `img`), with or
    without "/>", and in the start and end tags of `<c-raw>` elements, also
    inside fragment values of other tags. Placed alone, after text or inside
    indented elements, with "\n" or "\r\n" line breaks."""

    VOIDS = ["br", "hr", "input", "img"]
    TAGS = ["input", "img", "textarea", "div", "span", "p", "a", "c-card"]
    PARENTS = [("", ""), ("<div>", "</div>"), ("<section><ul><li>", "</li></ul></section>"),
               ("<div>\n    ", "\n</div>"), ("<ul>\n  <li>", "</li>\n</ul>"), ("<p>", "</p>")]
    BEFORE = ["", "", "Total: ", "x", "Price ", "  ", "{{ y }} and "]

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def name(self, low, high):
        rng = self.rng
        return rng.choice("abcdefghkmnpqrstuvw") + "".join(rng.choice("abcdefghijklmnopq_") for _ in range(rng.randint(low, high)))

    def breakable(self):
        """An expression the formatter may break over lines."""
        rng, name = self.rng, self.name
        return rng.choice([
            f"{name(0, 12)} == {name(0, 12)}",
            f"{name(0, 10)} if {name(0, 8)} else {rng.choice(['0', name(0, 8)])}",
            f"{name(0, 6)}.{name(0, 8)}.{name(0, 8)}({name(0, 4)}=1)",
            f"{{'{name(0, 6)}': {name(0, 8)}}}",
        ])

    def broken_tag(self):
        """A start tag (and its element) with attributes on lines of their
        own, whose one-line form (with the end tag of an empty body) is 80 to
        112 characters wide: from the indentation of its line, it joins or
        breaks by a few columns."""
        rng = self.rng
        tag = rng.choice(self.TAGS)
        void = tag in ("input", "img")
        count = rng.choice([1, 1, 2])
        target = rng.randint(80, 112)
        names = rng.sample(["class", "b", "title", "data-x", "id"], count)
        fixed = len(tag) + 2 + (0 if void else len(tag) + 3) + sum(len(n) + 4 for n in names)
        room = max(count, target - fixed)
        lengths = [room // count + (i < room % count) for i in range(count)]
        attributes = [f'{n}="{"v" * length}"' for n, length in zip(names, lengths)]
        separator = rng.choice(["\n  ", "\n", "\n    "])
        text = f"<{tag}" + "".join(separator + a for a in attributes) + rng.choice(["", "", "\n"]) + ">"
        return text if void else text + rng.choice(["", "", "t", " {{ z }} "]) + f"</{tag}>"

    def expression_before_tag(self, before):
        rng = self.rng
        element = "{{ " + self.breakable() + " }}"
        return before + element + rng.choice(["", " ", " ", "  "]) + self.broken_tag()

    def comment(self):
        return "{# " + self.rng.choice(WORDS + ["c", "fmt: skip"]) + " #}"

    def commented_void(self):
        """A void element with a comment in a fragment attribute."""
        rng = self.rng
        inner = rng.choice([self.comment(), "a " + self.comment(), self.comment() + "{{ x }}",
                            "<b>" + self.comment() + "</b>", self.comment() + " " + self.comment()])
        attributes = [f'c-{rng.choice(["label", "slot", "alt"])}="<>{inner}</>"']
        if rng.random() < 0.4:
            attributes.insert(rng.randint(0, 1), f'class="{self.name(1, 70)}"')
        if rng.random() < 0.2:
            attributes.append(self.comment())
        closing = rng.choice([">", ">", ">", " >", "/>"])
        return f"<{rng.choice(self.VOIDS)} " + rng.choice([" ", "\n  "]).join(attributes) + closing

    def commented_raw(self):
        """A `<c-raw>` element with comments in its tags."""
        rng = self.rng
        start = "<c-raw" + "".join(rng.choice([" ", "\n  "]) + self.comment() for _ in range(rng.randint(0, 2))) + ">"
        end = "</c-raw" + (" " + self.comment() if rng.random() < 0.3 else "") + ">"
        if start == "<c-raw>" and end == "</c-raw>":
            start = "<c-raw " + self.comment() + ">"
        return start + rng.choice(["", "raw {{ x }} text", self.comment(), "<p>a</p>"]) + end

    def commented_tag(self):
        rng = self.rng
        made = self.commented_void() if rng.random() < 0.6 else self.commented_raw()
        if rng.random() < 0.2:  # inside another tag's fragment value
            quoted = made.replace('"', "'")
            made = f'<c-card c-slot="<>{quoted}</>"></c-card>'
        return made

    def template(self):
        rng = self.rng
        opening, closing = rng.choice(self.PARENTS)
        before = rng.choice(self.BEFORE)
        if rng.random() < 0.5:
            placed = self.expression_before_tag(before)
        else:
            placed = before + self.commented_tag() + rng.choice(["", " ", " x", "\n"]) + (
                self.commented_tag() if rng.random() < 0.3 else "")
        text = opening + placed + closing
        return text.replace("\n", "\r\n") if rng.random() < 0.4 else text


def run_tag_lines(count, seed=13, out=sys.stdout):
    """Formats `count` TagLines templates; (counts, failures)."""
    return run_templates(TagLines(seed).template, count, out)


class SkipTagLines(TagLines):
    """Start tags with a `{# fmt: skip #}` item before one of their
    attributes, beside a fragment attribute holding a breakable expression:
    the skipped attribute keeps its text while the rewrite joins or breaks
    the tag around it, and the expression, measured where the tag's layout
    puts it, breaks or not with it. The tag's one-line width is swept across
    the line width; its items stand on one line or on lines of their own.
    Placed as TagLines places its templates."""

    SKIP_TAGS = ["div", "p", "pre", "script", "textarea", "span", "c-card", "input"]
    SKIP = "{# fmt: skip #}"

    def fragment(self):
        """A fragment attribute holding a breakable expression, alone, after
        a template comment or after text."""
        rng = self.rng
        before = rng.choice(["", "", "{# c #}", "{# " + rng.choice(WORDS) + " #} ", "x ", "<b>a</b> "])
        return f'c-{rng.choice(["x", "label", "slot"])}="<>{before}{{{{ {self.breakable()} }}}}</>"'

    def skip_tag(self):
        rng = self.rng
        tag = rng.choice(self.SKIP_TAGS)
        void = tag == "input"
        fragment = self.fragment()
        count = rng.choice([1, 1, 2])
        names = rng.sample(["id", "class", "title", "data-x"], count)
        # The attributes' values share 0 to 70 characters: with the fragment
        # and the comment, the tag's one-line width crosses the line width.
        room = max(count, rng.randint(0, 70))
        lengths = [room // count + (i < room % count) for i in range(count)]
        attributes = [f'{n}="{"w" * length}"' for n, length in zip(names, lengths)]
        items = attributes + [fragment]
        rng.shuffle(items)
        # Mostly before an attribute beside the fragment, sometimes before the
        # fragment itself.
        target_index = rng.choice([i for i, item in enumerate(items) if item is not fragment] * 3
                                  + [items.index(fragment)])
        skipped = items[target_index]
        if skipped is not fragment and rng.random() < 0.2:
            skipped = skipped.replace("=", " = ", 1)
        joint = "" if rng.random() < 0.15 else rng.choice([" ", "\n  "])
        items[target_index] = self.SKIP + joint + skipped
        separator = rng.choice(["\n  ", " ", "\n", "\n    "])
        text = f"<{tag}" + "".join(separator + item for item in items) + rng.choice(["", "", "\n"]) + ">"
        return text if void else text + rng.choice(["b", "", " {{ z }} "]) + f"</{tag}>"

    def template(self):
        rng = self.rng
        opening, closing = rng.choice(self.PARENTS)
        placed = rng.choice(self.BEFORE) + self.skip_tag() + rng.choice(["", " ", " x", "\n"])
        text = opening + placed + closing
        return text.replace("\n", "\r\n") if rng.random() < 0.4 else text


def run_skip_tag_lines(count, seed=17, out=sys.stdout):
    """Formats `count` SkipTagLines templates; (counts, failures)."""
    return run_templates(SkipTagLines(seed).template, count, out)


# ------------------------------------------------------- expression lines

class ExpressionLines:
    """Lines of a page around one to three breakable expressions: text of 0
    to 90 columns, inline elements (some with an expression at the start of
    their body), elements whose bodies the formatter opens (`select`,
    `table`, `ul`, `ol`, `nav`, a `div` of paragraphs), block elements of
    text, void tags, tags with a `{# c #}` or a `{# fmt: skip #}` before one
    of their attributes, and fragment values holding void tags, inline tags,
    text and expressions. The expressions stand in the text, glued to or
    spaced from end tags and start tags, at the start of an element's body,
    or in a fragment value. One or two such lines, indented 0 to 24 columns
    inside an element (or in a table cell or a list item on their line), or
    at the top level, with "\n" or "\r\n" line breaks. Each expression's
    room depends on how the formatter lays out what stands before and after
    it on its line.

    Every start tag outside fragment values is written on one line, its
    items separated by one space, each `name="value"`, a bare name or a
    tag comment; the tags inside fragment values quote with "'", and the
    expressions there use no '"'. So a test can write the tags over lines
    with a pattern (tests/python/test_format_expression_beside_tag.py)."""

    EXPRESSIONS = ["a == b", "count + 1", "price if ok else 0", "order.status if order else '-'", "f(a, size=3)",
                   "format_money(order.total)", "user.profile.name or default_name",
                   "format_money(order.total, currency=order.currency)", 'form.errors.get("country")',
                   't("nav.hint", n=items)', "{'key': value}", "items[index] if items else none_left",
                   "describe(order.items, currency=order.currency, locale=request.locale)"]
    TEXT = ["Total:", "Status", "of", "the", "current", "order:", "Some", "words", "before", "the", "card", "and",
            "more", "items", "details", "price", "see", "x", "Home", "|"]
    INLINE = ["a", "span", "b", "label", "em", "c-card"]
    PARENTS = ["div", "section", "td", "li", "top"]

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def text(self, low=0, high=90):
        """Words filling `low` to `high` columns (at least one word)."""
        rng = self.rng
        width = rng.randint(low, rng.choice([low, high // 3, high]))
        words = [rng.choice(self.TEXT)]
        while len(" ".join(words)) < width:
            words.append(rng.choice(self.TEXT))
        return " ".join(words)

    def name(self):
        rng = self.rng
        return rng.choice(NAMES) + "_" + "".join(rng.choice("abcdefghkmnpqrstuvw") for _ in range(rng.randint(0, 16)))

    def expression(self, in_value):
        """A breakable `{{ }}` element; with `in_value`, one that a value
        quoted with '"' can hold."""
        rng, name = self.rng, self.name
        if rng.random() < 0.5:
            text = rng.choice(self.EXPRESSIONS)
        else:
            text = rng.choice([f"{name()} == {name()}", f"{name()}({name()}, size={name()})",
                               f"{name()}.{name()} if {name()} else {name()}", f"{name()} + {name()} * {name()}"])
        if in_value:
            text = text.replace('"', "'")
        return "{{ " + text + " }}"

    def value(self):
        rng = self.rng
        return rng.choice(["w" * rng.randint(0, 45), "w" * rng.randint(0, 45), "button button-main",
                           "/orders/2026/12/details?page=1&amp;sort=date", "a.png"])

    def fragment(self, expression):
        """A fragment value holding `expression` (if any) among void tags,
        inline tags and text; often a void tag stands right before it."""
        rng = self.rng
        void = rng.choice(["<input type='checkbox' checked>", "<img src='a.png'>", "<br>",
                           "<input id='%s' title='%s'>" % ("v" * rng.randint(1, 30), "v" * rng.randint(1, 30))])
        parts = [rng.choice([void, void, "<b>x</b>", "<span class='y'>z</span>", self.text(0, 12)])]
        if rng.random() < 0.3:
            parts.append(rng.choice([void, "<b>a</b>", self.text(0, 12)]))
        if expression:
            parts.insert(rng.randint(0, len(parts)) if rng.random() < 0.3 else len(parts), expression)
        return "<>" + rng.choice(["", " "]).join(parts) + "</>"

    def items(self, low, high, fragment=None, bare=()):
        """The items of a start tag: `low` to `high` attributes, the
        fragment attribute and the bare names given, perhaps a tag comment
        among them or a `fmt: skip` before one of them."""
        rng = self.rng
        names = rng.sample(["id", "class", "title", "href", "data-x", "name", "aria-label"], rng.randint(low, high))
        items = [f'{n}="{self.value()}"' for n in names] + list(bare)
        if fragment is not None:
            items.insert(rng.randint(0, len(items)), f'c-{rng.choice(["x", "label", "slot", "content"])}="{fragment}"')
        if items:
            roll = rng.random()
            if roll < 0.25:
                items.insert(rng.randint(0, len(items)), "{# c #}")
            elif roll < 0.45:
                # Before an attribute: a `fmt: skip` needs one as its target.
                items.insert(rng.randrange(len(items)), "{# fmt: skip #}")
        return items

    @staticmethod
    def start_tag(name, items, closing=">"):
        return "<" + name + "".join(" " + item for item in items) + closing

    def inline(self, body=None, fragment=None):
        rng = self.rng
        name = rng.choice(self.INLINE)
        if body is None:
            body = rng.choice(["", "x", "details", self.text(0, 20)])
        return self.start_tag(name, self.items(0, 3, fragment)) + body + f"</{name}>"

    def void(self, fragment=None):
        rng = self.rng
        name = rng.choice(["input", "input", "img", "br"])
        bare = [rng.choice(["checked", "disabled"])] if name == "input" and rng.random() < 0.4 else []
        items = self.items(0 if name == "br" else 1, 3, fragment, bare)
        return self.start_tag(name, items, rng.choice([">", ">", "/>"]))

    def opened(self, fragment=None):
        """An element whose body the formatter opens: block children."""
        rng = self.rng
        name, body = rng.choice([
            ("select", "<option>a</option><option>b</option>"), ("table", "<tr><td>a</td></tr>"),
            ("ul", "<li>one</li>"), ("ol", "<li>one</li><li>two</li>"), ("div", "<p>one</p>"),
            ("nav", '<a href="/%s">Home</a><ul><li>x</li></ul>' % ("w" * rng.randint(0, 20)))])
        return self.start_tag(name, self.items(0, 3, fragment)) + body + f"</{name}>"

    def block(self, fragment=None):
        """A block element of text, which the formatter does not open."""
        rng = self.rng
        name = rng.choice(["p", "div", "h2"])
        return self.start_tag(name, self.items(0, 2, fragment)) + self.text(0, 30) + f"</{name}>"

    def piece(self, fragment=None):
        rng = self.rng
        roll = rng.random()
        if fragment is None and roll < 0.3:
            return self.text()
        if roll < 0.55:
            return self.inline(fragment=fragment)
        if roll < 0.7:
            return self.void(fragment)
        if roll < 0.88:
            return self.opened(fragment)
        return self.block(fragment)

    def line(self, expressions):
        """One line of pieces around `expressions`, each (element, where)."""
        rng = self.rng
        pieces = [self.piece() for _ in range(rng.choice([0, 1, 1, 2, 2, 3]))]
        for element, where in expressions:
            if where == "text":
                made = element
            elif where == "body":
                made = self.inline(body=element + rng.choice(["", "", " x", " <b>y</b>"]))
            else:
                made = self.piece(self.fragment(element))
            pieces.insert(rng.randint(0, len(pieces)), made)
        if rng.random() < 0.2:
            pieces.append(self.piece(self.fragment(None)))  # a fragment without an expression
        return "".join(piece + rng.choice([" ", " ", " ", ""]) for piece in pieces).rstrip(" ")

    def template(self):
        rng = self.rng
        expressions = []
        for _ in range(rng.randint(1, 3)):
            where = rng.choice(["text", "text", "fragment", "fragment", "body"])
            expressions.append((self.expression(where == "fragment"), where))
        lines = [[] for _ in range(rng.choice([1, 1, 1, 2]))]
        for made in expressions:
            rng.choice(lines).append(made)
        indent = rng.randint(0, 24)
        parent = rng.choice(self.PARENTS)
        text = ("\n" + " " * indent).join(self.line(made) for made in lines)
        if parent in ("td", "li"):
            text = f"<{parent}>{text}</{parent}>"
            parent = "tr" if parent == "td" else "ul"
        if parent == "top":
            text = " " * indent + text
        else:
            text = f"<{parent}>\n" + " " * indent + text + f"\n</{parent}>"
        if parent == "tr":
            text = f"<table>\n{text}\n</table>"
        return text.replace("\n", "\r\n") if "\n" in text and rng.random() < 0.4 else text


def run_expression_lines(count, seed=19, out=sys.stdout):
    """Formats `count` ExpressionLines templates; (counts, failures)."""
    return run_templates(ExpressionLines(seed).template, count, out)


# The modes whose runs are split over processes by seed.
SPLIT_RUNS = {"expressions": run_expressions, "fragment-tags": run_fragment_tags, "tag-lines": run_tag_lines,
              "skip-tag-lines": run_skip_tag_lines, "expression-lines": run_expression_lines}


def run_part(args):
    mode, seed, count = args
    return SPLIT_RUNS[mode](count, seed=seed, out=sys.stderr)


def run_split(mode, count, jobs):
    """`count` templates of `mode` over `jobs` processes, one seed each;
    (counts, failures)."""
    parts = [(mode, seed, count // jobs + (seed < count % jobs)) for seed in range(jobs)]
    with multiprocessing.Pool(jobs) as pool:
        results = pool.map(run_part, parts)
    counts, failures = collections.Counter(), []
    for part_counts, part_failures in results:
        counts.update(part_counts)
        failures.extend(part_failures)
    return counts, failures


# ----------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=["pages", "jinja", "generated", "expressions", "fragment-tags", "tag-lines",
                                         "skip-tag-lines", "expression-lines"])
    parser.add_argument("--step", type=int, default=1, help="pages: check every Nth page")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "3")))
    parser.add_argument("--count", type=int, default=2000)
    args = parser.parse_args()
    start = time.perf_counter()
    if args.mode == "pages":
        pages = html_pages()[:: args.step]
        counts, failures, slowest = run_pages(pages, args.jobs)
        print(f"{len(pages)} pages")
        for key in sorted(counts):
            print(f"  {key}: {counts[key]}")
        print("slowest:")
        for seconds, path in slowest:
            print(f"  {seconds * 1000:9.1f} ms  {os.path.getsize(path):9d} B  {path}")
    elif args.mode == "jinja":
        counts, failures = run_jinja(args.count)
        print(f"{args.count} Jinja2 twins: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    elif args.mode in SPLIT_RUNS:
        counts, failures = run_split(args.mode, args.count, args.jobs)
        what = {"expressions": "expression templates", "fragment-tags": "fragment tags", "tag-lines": "tag lines",
                "skip-tag-lines": "skip tag lines", "expression-lines": "expression lines"}[args.mode]
        print(f"{args.count} {what}: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    else:
        counts, failures = run_generated(args.count)
        print(f"{args.count} generated: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    print(f"{len(failures)} failures, {time.perf_counter() - start:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
