"""Throughput of parse_template and of walking its tree, against Jinja2's parser.

Generates deterministic templates of about 10 KB, 100 KB and 1 MB from seeded
random blocks (lists with control flow and components, forms, nested
navigation, tables, slots, comments, nested wrappers) and, block by block, a
Jinja template of the same shape ({% for %}/{% else %}, {% if %}/{% elif %}/
{% else %}, {% call %} for a component, {% block %} for a slot, {# #}
comments, `{{ expr }}` for an expression attribute). For each size it times,
best of several runs:
  - parse: parse_template(text), the native parse plus the root Template;
  - walk: one full walk of that tree through every attribute of every object
    it returns, visiting every list item and value (bench/tree_walk.py; the
    getters build the Python objects, so this is where they are made);
  - floor: the same walk over a copy of that tree made of plain Python objects
    with the same fields and values (bench/tree_walk.py): what the
    interpreter alone costs, the least any walk of a tree with these fields
    can take, however cheap its getters;
  - jinja: Environment().parse(jinja_text) (one environment, reused);
then prints MB/s of each (over each template's own size) and the ratios of
parse, and of parse plus walk, to Jinja2. A last line does the same over real
pages: the first 50 HTML files of at least 20 KB under the machine's
documentation folders (/usr/share/doc, /usr/lib/node_modules), in path order,
that both parsers accept, each parsed as it is by both.

    PYTHONPATH=build/dev/stage python3 bench/parse_template.py [--check]

Jinja2 is the benchmark's peer only (requirements-test.txt). With --check the
script exits non-zero when parse_template is below 5x Jinja2 at 100 KB.
"""

import argparse
import gc
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402
from tree_walk import make_plain_copy, make_walk  # noqa: E402

try:
    from tolvo_core import _tolvo_core, template_parser
except ImportError as error:
    raise SystemExit(f"cannot import tolvo_core ({error}); build it and run with PYTHONPATH=build/dev/stage")
try:
    import jinja2
    from jinja2 import nodes as jinja_nodes
except ImportError:
    raise SystemExit("Jinja2, the peer of this benchmark, is missing: run scripts/setup --test")

parse_template = template_parser.parse_template

SIZES = {"10KB": 10_000, "100KB": 100_000, "1MB": 1_000_000}
GOAL_SIZE, GOAL_RATIO = "100KB", 5.0
ROUND_BYTES = 2_000_000  # input parsed per timed run; small templates are parsed several times

WORDS = ("alpha bravo cobalt delta ember fjord garnet harbor indigo juniper kestrel lumen meadow nimbus "
         "orchid prairie quartz raven sierra tundra umber violet willow xenon yarrow zephyr").split()
NAMES = ("post item entry row card member order task note event product file").split()
COLLECTIONS = ("posts items entries rows cards users orders tasks notes events products files").split()
COMPONENTS = ("c-card c-panel c-badge c-media c-tile c-alert c-dialog c-list-item").split()


# ------------------------------------------------------------------ templates

class Pair:
    """A Tolvo and a Jinja template written side by side."""

    def __init__(self):
        self.tolvo, self.jinja = [], []

    def both(self, text):
        self.tolvo.append(text)
        self.jinja.append(text)

    def each(self, tolvo, jinja):
        self.tolvo.append(tolvo)
        self.jinja.append(jinja)

    def attr(self, name, expr):
        """An attribute whose value is the expression `expr`."""
        self.each(f' c-{name}="{expr}"', f' {name}="{{{{ {expr} }}}}"')

    def loop(self, clause):
        self.each(f'<c-for each="{clause}">', f"{{% for {clause} %}}")

    def end_loop(self):
        self.each("</c-for>", "{% endfor %}")

    def when(self, expr):
        self.each(f'<c-if cond="{expr}">', f"{{% if {expr} %}}")

    def end_when(self):
        self.each("</c-if>", "{% endif %}")


def words(rng, low, high):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(low, high)))


def comment(rng, out):
    if rng.random() < 0.5:
        out.both(f"{{# {words(rng, 2, 6)} #}}")
    else:
        out.both(f"<!-- {words(rng, 2, 6)} -->")


def listing(rng, out, n):
    """A loop over records with an if/elif/else chain and a component with fills."""
    var, coll = rng.choice(NAMES), rng.choice(COLLECTIONS)
    component = rng.choice(COMPONENTS)
    out.both(f'<section class="{rng.choice(WORDS)}-list" id="list-{n}">\n  ')
    comment(rng, out)
    out.both(f'\n  <h2 class="title">{{{{ page.title.upper() }}}} {words(rng, 1, 3)}</h2>\n  ')
    out.each(f'<c-for each="i, {var} in enumerate({coll})">', f"{{% for {var} in {coll} %}}")
    out.both("\n    <article")
    out.each(f''' c-class="'{var} odd' if i % 2 else '{var} even'"''',
             f''' class="{{{{ '{var} odd' if loop.index0 % 2 else '{var} even' }}}}"''')
    out.attr("data-id", f"{var}.id")
    out.both(">\n      ")
    out.each(f'<c-if cond="{var}.published and i < limit">',
             f"{{% if {var}.published and loop.index0 < limit %}}")
    out.both(f'\n        <h3><a class="link"')
    out.attr("href", f"{var}.url")
    out.both(f">{{{{ {var}.title }}}}</a></h3>\n      ")
    out.each(f'</c-if><c-elif cond="{var}.draft">', f"{{% elif {var}.draft %}}")
    out.both(f"\n        <em>{words(rng, 1, 3)}</em>\n      ")
    out.each("</c-elif><c-else>", "{% else %}")
    out.both(f'\n        <span class="muted">{words(rng, 2, 5)}</span>\n      ')
    out.each("</c-else>", "{% endif %}")
    out.both("\n      ")
    out.each(f'<{component} c-title="{var}.title" c-size="{rng.randint(1, 4)}">',
             f'{{% call(slot) {component[2:].replace("-", "_")}(title={var}.title, size={rng.randint(1, 4)}) %}}')
    out.each('\n        <c-fill name="header">', '\n        {% if slot == "header" %}')
    out.both(f"<strong>{{{{ {var}.author.name }}}}</strong> {words(rng, 1, 4)}")
    out.each('</c-fill>\n        <c-fill name="default">', "{% else %}\n        ")
    out.both(f"<p>{{{{ {var}.summary[:{rng.randint(80, 300)}] }}}}</p>")
    out.each(f"</c-fill>\n      </{component}>", "{% endif %}\n      {% endcall %}")
    out.both('\n      <img src="/static/blank.png" width="48" height="48"')
    out.attr("alt", f"{var}.title")
    out.both(">\n    </article>\n  ")
    out.each("</c-for><c-empty>", "{% else %}")
    out.both(f"\n    <p>{words(rng, 3, 8)}</p>\n  ")
    out.each("</c-empty>", "{% endfor %}")
    out.both("\n</section>\n")


def form(rng, out, n):
    """A form with expression attributes and error conditions."""
    out.both('<form method="post"')
    out.attr("action", f"urls.save_{rng.choice(WORDS)}")
    out.both(">\n")
    for k in range(rng.randint(2, 5)):
        field = rng.choice(WORDS)
        out.both(f'  <div class="field">\n    <label for="f{n}-{k}">{words(rng, 1, 3)}</label>\n'
                 f'    <input id="f{n}-{k}" name="{field}" type="text"')
        out.attr("value", f"form.{field}.value or ''")
        out.both(">\n    ")
        out.when(f"errors.get('{field}')")
        out.both(f'<p class="error">{{{{ errors[\'{field}\'][0] }}}}</p>')
        out.end_when()
        out.both("\n  </div>\n")
    out.both('  <button type="submit"')
    out.attr("disabled", "not form.valid")
    out.both(f">{words(rng, 1, 2)}</button>\n</form>\n")


def navigation(rng, out, n):
    """A two-level menu: nested loops and conditions."""
    out.both(f'<nav class="menu" aria-label="{words(rng, 1, 2)}">\n  <ul>\n    ')
    out.loop("entry in menu")
    out.both("\n    <li")
    out.attr("class", "'active' if entry.url == request.path else ''")
    out.both("><a")
    out.attr("href", "entry.url")
    out.both(">{{ entry.label }}</a>\n      ")
    out.when("entry.children")
    out.both("\n      <ul>\n        ")
    out.loop("child in entry.children")
    out.both("<li><a")
    out.attr("href", "child.url")
    out.both(">{{ child.label }}</a> <small>{{ child.count + 1 }}</small></li>")
    out.end_loop()
    out.both("\n      </ul>\n      ")
    out.end_when()
    out.both("\n    </li>\n    ")
    out.end_loop()
    out.both("\n  </ul>\n</nav>\n")


def table(rng, out, n):
    """A table of rows with computed cells."""
    columns = [rng.choice(WORDS) for _ in range(rng.randint(3, 6))]
    out.both(f'<table class="data" id="table-{n}">\n  <thead><tr>')
    out.both("".join(f"<th>{c.title()}</th>" for c in columns))
    out.both("</tr></thead>\n  <tbody>\n    ")
    out.loop("row in rows")
    out.both("\n    <tr")
    out.attr("class", "row.kind")
    out.both(">")
    for c in columns:
        expr = rng.choice([f"row.{c}", f"'%.2f' % row.{c}", f"row.{c} * row.qty", f"row['{c}']"])
        out.both(f"<td>{{{{ {expr} }}}}</td>")
    out.both("</tr>\n    ")
    out.end_loop()
    out.both("\n  </tbody>\n</table>\n")


def slot(rng, out, n):
    """A named slot with default content (a block in the Jinja template)."""
    out.both('<aside class="side">\n  ')
    out.each(f'<c-slot name="aside{n}">', f"{{% block aside{n} %}}")
    out.both(f"\n    <p>{words(rng, 4, 10)} {{{{ site.name }}}}</p>\n  ")
    out.each("</c-slot>", "{% endblock %}")
    out.both("\n</aside>\n")


def prose(rng, out, n):
    out.both(f"<p>{words(rng, 8, 30)} <b>{{{{ user.display_name }}}}</b> {words(rng, 4, 15)}</p>\n")


BLOCKS = [(listing, 4), (form, 2), (navigation, 2), (table, 2), (slot, 1), (prose, 3)]


def generate(size, seed):
    """A Tolvo template of at least `size` bytes and its Jinja twin."""
    rng = random.Random(f"{seed}-{size}")
    kinds = [kind for kind, weight in BLOCKS for _ in range(weight)]
    out = Pair()
    out.both("<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>{{ page.title }}</title></head>\n<body>\n")
    length, n = 0, 0
    while length < size:
        before = len(out.tolvo)
        depth = rng.randint(0, 3)
        for d in range(depth):
            out.both(f'<div class="{rng.choice(WORDS)} depth-{d}">\n')
        if rng.random() < 0.3:
            comment(rng, out)
            out.both("\n")
        rng.choice(kinds)(rng, out, n)
        out.both("</div>\n" * depth)
        length += sum(len(t.encode()) for t in out.tolvo[before:])
        n += 1
    out.both("</body>\n</html>\n")
    return "".join(out.tolvo), "".join(out.jinja)


# ----------------------------------------------------------------------- walk

walk = make_walk(template_parser)
plain_copy, plain_walk = make_plain_copy(template_parser)


# ------------------------------------------------------------- shape checks

def tolvo_shape(tree):
    """Counts of the tags that have a Jinja counterpart."""
    counts = {"for": 0, "if": 0, "call": 0, "slot": 0}
    stack = [tree]
    while stack:
        template = stack.pop()
        for element in template.elements:
            if type(element) is not template_parser.TemplateElement.Node:
                continue
            node = element._0
            name = node.name
            if name == "c-for":
                counts["for"] += 1
            elif name in ("c-if", "c-elif"):
                counts["if"] += 1
            elif name == "c-slot":
                counts["slot"] += 1
            elif name in COMPONENTS:
                counts["call"] += 1
            if type(node) is template_parser.Node.WithBody:
                stack.append(node.body)
    return counts


def jinja_shape(tree):
    """The same counts in a Jinja tree; the ifs choosing a fill inside a call are not counted."""
    fills = sum(1 for call in tree.find_all(jinja_nodes.CallBlock) for _ in call.find_all(jinja_nodes.If))
    return {"for": sum(1 for _ in tree.find_all(jinja_nodes.For)),
            "if": sum(1 for _ in tree.find_all(jinja_nodes.If)) - fills,
            "call": sum(1 for _ in tree.find_all(jinja_nodes.CallBlock)),
            "slot": sum(1 for _ in tree.find_all(jinja_nodes.Block))}


# ----------------------------------------------------------------------- main

def seconds_per_call(function, argument, size, rounds):
    repeat = max(1, ROUND_BYTES // size)
    gc.collect()
    return best_seconds(function, [argument] * repeat, rounds) / repeat


PAGE_ROOTS = ("/usr/share/doc", "/usr/lib/node_modules")
PAGE_COUNT, PAGE_MIN_BYTES = 50, 20_000


def real_pages(env):
    """The real pages of the docstring, as text."""
    paths = []
    for root in PAGE_ROOTS:
        for directory, _, files in os.walk(root):
            paths += [os.path.join(directory, f) for f in files if f.endswith(".html")]
    pages = []
    for path in sorted(paths):
        try:
            if os.path.getsize(path) < PAGE_MIN_BYTES:
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            parse_template(text)
            env.parse(text)
        except (OSError, UnicodeDecodeError, SyntaxError, ValueError, jinja2.TemplateSyntaxError):
            continue
        pages.append(text)
        if len(pages) == PAGE_COUNT:
            break
    return pages


def time_pages(env, pages, rounds):
    """MB/s of parse, walk, both and Jinja2 over all `pages`."""
    total = sum(len(page.encode()) for page in pages)
    trees = [parse_template(page) for page in pages]
    gc.collect()
    parse = best_seconds(parse_template, pages, rounds)
    walked = best_seconds(walk, trees, rounds)
    copies = [plain_copy(tree) for tree in trees]
    floor = best_seconds(plain_walk, copies, rounds)
    del copies
    peer = best_seconds(env.parse, pages, rounds)
    return total, {"parse": total / parse / 1e6, "walk": total / walked / 1e6, "floor": total / floor / 1e6,
                   "both": total / (parse + walked) / 1e6, "jinja": total / peer / 1e6}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=5, help="timed runs per measure, the best counts (5)")
    parser.add_argument("--seed", default="tolvo", help="seed of the generated templates")
    parser.add_argument("--sizes", nargs="+", choices=list(SIZES), default=list(SIZES), help="sizes to run")
    parser.add_argument("--dump", metavar="DIR", help="also write the generated templates to DIR")
    parser.add_argument("--check", action="store_true",
                        help=f"exit non-zero when parse_template is below {GOAL_RATIO:g}x Jinja2 at {GOAL_SIZE}")
    args = parser.parse_args()

    env = jinja2.Environment()
    print(f"{_tolvo_core.__file__}\njinja2 {jinja2.__version__}, Python {sys.version.split()[0]}, "
          f"best of {args.rounds} runs; MB/s over each template's own size")
    print(f"{'size':>6} {'tolvo B':>9} {'jinja B':>9} {'objects':>9} {'parse':>8} {'walk':>8} {'floor':>8} {'parse+walk':>10} "
          f"{'jinja':>8} {'parse/jinja':>11} {'(parse+walk)/jinja':>18}")
    ratios = {}
    for label in args.sizes:
        tolvo_text, jinja_text = generate(SIZES[label], args.seed)
        if args.dump:
            os.makedirs(args.dump, exist_ok=True)
            for suffix, text in (("tolvo.html", tolvo_text), ("jinja.html", jinja_text)):
                with open(os.path.join(args.dump, f"{label}.{suffix}"), "w", encoding="utf-8") as f:
                    f.write(text)
        try:
            tree = parse_template(tolvo_text)
        except NotImplementedError as error:
            raise SystemExit(f"{template_parser.__name__} from {_tolvo_core.__file__}: {error}; run with "
                             "PYTHONPATH=build/dev/stage")
        except (SyntaxError, ValueError) as error:
            raise SystemExit(f"{label}: the generated Tolvo template does not parse:\n{error}")
        try:
            jinja_tree = env.parse(jinja_text)
        except jinja2.TemplateSyntaxError as error:
            raise SystemExit(f"{label}: the generated Jinja template does not parse: line {error.lineno}: {error}")
        if tolvo_shape(tree) != jinja_shape(jinja_tree):
            raise SystemExit(f"{label}: the templates differ in shape: {tolvo_shape(tree)} != {jinja_shape(jinja_tree)}")
        objects = walk(tree)
        tolvo_bytes, jinja_bytes = len(tolvo_text.encode()), len(jinja_text.encode())

        parse = seconds_per_call(parse_template, tolvo_text, tolvo_bytes, args.rounds)
        walked = seconds_per_call(walk, tree, tolvo_bytes, args.rounds)
        floor = seconds_per_call(plain_walk, plain_copy(tree), tolvo_bytes, args.rounds)
        peer = seconds_per_call(env.parse, jinja_text, jinja_bytes, args.rounds)
        mb = {"parse": tolvo_bytes / parse / 1e6, "walk": tolvo_bytes / walked / 1e6,
              "floor": tolvo_bytes / floor / 1e6,
              "both": tolvo_bytes / (parse + walked) / 1e6, "jinja": jinja_bytes / peer / 1e6}
        ratios[label] = mb["parse"] / mb["jinja"]
        print(f"{label:>6} {tolvo_bytes:9} {jinja_bytes:9} {objects:9} {mb['parse']:8.1f} {mb['walk']:8.1f} "
              f"{mb['floor']:8.1f} {mb['both']:10.1f} {mb['jinja']:8.2f} {ratios[label]:10.1f}x {mb['both'] / mb['jinja']:17.1f}x")

    pages = real_pages(env)
    if pages:
        total, mb = time_pages(env, pages, args.rounds)
        label = f"{len(pages)} pages"
        print(f"{label:>6} {total:9} {total:9} {'':9} {mb['parse']:8.1f} {mb['walk']:8.1f} {mb['floor']:8.1f} "
              f"{mb['both']:10.1f} {mb['jinja']:8.2f} {mb['parse'] / mb['jinja']:10.2f}x {mb['both'] / mb['jinja']:17.2f}x")
    else:
        print(f"no HTML file of {PAGE_MIN_BYTES} bytes or more under {', '.join(PAGE_ROOTS)}")

    if args.check and GOAL_SIZE in ratios and ratios[GOAL_SIZE] < GOAL_RATIO:
        raise SystemExit(f"parse_template is {ratios[GOAL_SIZE]:.1f}x Jinja2 at {GOAL_SIZE}, below {GOAL_RATIO:g}x")


if __name__ == "__main__":
    main()
