"""Writes the seed corpora of the fuzz targets.

Usage: python3 fuzzing/make_seeds.py OUT_DIR [LIBRARY_ROOT]

OUT_DIR/module gets every 15th .py file below LIBRARY_ROOT (default
/usr/lib/python3.11) and the deep-nesting seeds; OUT_DIR/lexer the same;
OUT_DIR/expression one source line per seed from those files and the
nesting seeds that are expressions. OUT_DIR/template gets templates: the
string literals of the template parser's C++ tests that hold markup, a set
of written ones, deeply nested ones and small .html files from
/usr/share, each behind the template target's header (language and tag
rules). OUT_DIR/template_formatter gets the same templates without the
header, the string literals of the template formatter's C++ tests, written
templates with script and style bodies, suppression comments and CR line
breaks, and small .html files. OUT_DIR/json gets records of the JSON target's shape, deeply nested
ones and small .json files from /usr/share. OUT_DIR/javascript gets every 8th installed JavaScript file up to
16 KB, written snippets and deep-nesting seeds; OUT_DIR/script_analysis
snippets, components and installed files behind a mode byte. OUT_DIR/notebook gets
notebooks made from the library's modules
(tests/cpp/vesk_notebook/notebook_corpus.py, which needs nbformat), their
mutated, cut and CRLF copies, and a deeply nested output. OUT_DIR/zip gets
small archives (tests/cpp/vesk_db/zip_fixtures.py) with their cut and
bit-flipped copies, each behind a vendored path.
"""

import os
import pathlib
import re
import sys

DEPTH = 400  # twice the parser's nesting budget


def nesting_seeds():
    """Sources nested past the parser's limits, one construct each."""
    d = DEPTH
    exprs = {
        'parens': '(' * d + 'x' + ')' * d,
        'lists': '[' * d + ']' * d,
        'dicts': '{1:' * d + '1' + '}' * d,
        'calls': 'f(' * d + ')' * d,
        'subscripts': 'x' + '[0]' * d,
        'attributes': 'x' + '.a' * d,
        'unary': '-' * d + 'x',
        'not': 'not ' * d + 'x',
        'await': 'await ' * d + 'x',
        'power': '2**' * d + '2',
        'lambda': 'lambda: ' * d + 'x',
        'ternary': 'a if b else ' * d + 'c',
        'walrus': '(a := ' * d + '1' + ')' * d,
        'starred': '*' * d + 'x',
        'fstring': 'f"{' * 20 + 'x' + '}"' * 20,
        'fstring_spec': 'f"{x:{' * 20 + 'y' + '}}"' * 20,
        'generator': '(x for x in ' * d + 'y' + ')' * d,
        'strings': '"a" ' * d,
    }
    modules = {
        'blocks': ''.join(' ' * i + 'if x:\n' for i in range(d)) + ' ' * d + 'pass\n',
        'tabs': ''.join('\t' * i + 'while x:\n' for i in range(d)) + '\t' * d + 'pass\n',
        'patterns': 'match x:\n    case ' + '[' * d + ']' * d + ': pass\n',
        'class_patterns': 'match x:\n    case ' + 'C(' * d + ')' * d + ': pass\n',
        'decorators': '@d\n' * d + 'def f(): pass\n',
        'with': 'with ' + '(' * d + 'a' + ')' * d + ': pass\n',
        'try': ''.join(' ' * i + 'try:\n' for i in range(100)) + ' ' * 100 + 'pass\n',
        'unclosed': '(' * d + '\nx = 1\n',
        'continuation': 'x = \\\n' * d + '1\n',
    }
    return exprs, modules


# The template target's input header: language byte 0 (Python) and rules
# byte 0 (none); RULES gives the caller's tag rules for `<c-card>`
# (tag 0), flags 0x1F, attribute mask 0x13 (a, b, data) and slot mask 0x0F
# (default, header, footer, item).
NO_RULES = b'\x00\x00'
RULES = b'\x00\x81' + b'\x00\x1f\x13\x0f'

TEMPLATE_ROOT = pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'cpp' / 'tolvo_template_parser'

WRITTEN_TEMPLATES = [
    'Hello {{ name }}!',
    '<div class="a {{ b }}" id=x data-y=\'{{ y }}\'>text</div>',
    '<c-for each="x in xs"><li>{{ x }}</li></c-for>',
    '<c-for each="i, (a, b) in enumerate(pairs)">{{ i }}: {{ a + b }}</c-for>',
    '<c-if cond="x > 1">big</c-if><c-elif cond="x == 1">one</c-elif><c-else>none</c-else>',
    '<c-card title="{{ t }}"><c-fill name="header">H</c-fill><c-fill name="item" data="{ x, y as z, **rest }">'
    '{{ x }} {{ z }}</c-fill></c-card>',
    '<c-card><c-fill name="default" data="row">{{ row.value }}</c-fill></c-card>',
    '<c-slot name="header" required>fallback</c-slot><c-slot>body</c-slot><c-slot name="{{ n }}"/>',
    '{# a comment {{ not }} #}<!-- html {{ comment }} --><p>{{ a # trailing\n }}</p>',
    '<c-card a="<b>{{ inner }}</b>" b=\'<c-if cond="x">y</c-if>\'/>',
    '<c-raw>{{ kept }} <c-if></c-raw><script>if (a < b) {}</script><style>p{}</style>',
    '<textarea>{{ v }}</textarea><title>{{ t }}</title>',
    '<img src="{{ src }}"><br><input disabled value={{ v }}><hr/>',
    '<c-if cond="(y := f(x))">{{ y }}</c-if>',
    '{{ f"{a!r:>{w}}" }} {{ [i for i in xs if i] }} {{ {"k": v} }}',
    '<div c-if="show" c-for="x in xs">{{ x }}</div>',
    '<c-card c-bind="attrs" #c-meta="1"></c-card>',
    '<p>caf\u00e9 \u2603 \U0001f600 {{ \u00e9t\u00e9 }}</p>\r\n<b>\r</b>',
    # Errors: unclosed and stray tags, bad expressions, misplaced directives.
    '<div><p></div>',
    '</div>',
    '{{ a +  }}',
    '{{ unclosed',
    '<c-for each="1 in xs"></c-for>',
    '<c-else>no if</c-else>',
    '<c-fill name="x">outside a component</c-fill>',
    '<c-for each="x in xs"><c-fill name="a"></c-fill></c-for>',
    '<c-card><c-fill name="a" data="{ a, a }"></c-fill></c-card>',
    '<div a=1 a=2>',
    '<c-if>no cond</c-if>',
    '<c-slot name="a"/><c-slot name="a"/>',
]


def deep_templates():
    """Templates nested as deep as the fuzz run's input size allows (16 KB),
    far past what a parse could take on the C stack."""
    def nest(opening, inner, closing, budget=16000):
        depth = (budget - len(inner)) // (len(opening) + len(closing))
        return opening * depth + inner + closing * depth
    return {
        'deep_tags': nest('<a>', 'x', '</a>'),
        'deep_unclosed': nest('<a>', '', ''),
        'deep_ifs': nest('<c-if cond=a>', '{{ a }}', '</c-if>'),
        'deep_fors': ''.join('<c-for each="x in x">' for _ in range(DEPTH)) + '{{ x }}' + '</c-for>' * DEPTH,
        'deep_components': nest('<c-a>', '', '</c-a>'),
        'deep_fills': nest('<c-a><c-fill name=a>', '', '</c-fill></c-a>'),
        'deep_expression': '{{ ' + '(' * DEPTH + 'x' + ')' * DEPTH + ' }}',
        'deep_attribute': '<c-card a="' + nest('<b>', '', '</b>', 15000) + '"/>',
        'many_attrs': '<div ' + ' '.join('a%d="{{ v%d }}"' % (i, i) for i in range(DEPTH)) + '>',
    }


_LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
_ESCAPES = {'n': 0x0A, 't': 0x09, 'r': 0x0D, '0': 0, '"': 0x22, "'": 0x27, '\\': 0x5C, '?': 0x3F}


def unescape_cpp(body):
    """The bytes of the body of an ordinary C++ string literal; None for an
    escape this reader does not know."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8')
            i += 1
            continue
        e = body[i + 1]
        if e == 'x':
            j = i + 2
            while j < len(body) and body[j] in '0123456789abcdefABCDEF':
                j += 1
            value = int(body[i + 2:j] or 'x100', 16)
            if value > 0xFF:
                return None
            out.append(value)
            i = j
        elif e in _ESCAPES:
            out.append(_ESCAPES[e])
            i += 2
        else:
            return None
    return bytes(out)


def is_markup(text):
    return '<' in text or '{{' in text or '{#' in text


def test_templates(root, keep=is_markup):
    """The string literals of the C++ tests below `root` that `keep` accepts
    (by default those holding markup), adjacent literals joined, in
    first-seen order."""
    found = {}
    for path in sorted(root.glob('*.cpp')):
        source = path.read_text(encoding='utf-8')
        pending, last_end = None, -1
        for m in _LITERAL.finditer(source):
            data = m.group(2).encode('utf-8') if m.group(2) is not None else unescape_cpp(m.group(3))
            joined = pending is not None and source[last_end:m.start()].strip() == ''
            if not joined and pending:
                found.setdefault(pending, None)
            pending = (pending or b'') + data if joined and data is not None else data
            last_end = m.end()
        if pending:
            found.setdefault(pending, None)
    texts = []
    for data in found:
        try:
            text = data.decode('utf-8')
        except UnicodeDecodeError:
            continue
        if keep(text) and len(data) < 16000:
            texts.append(data)
    return texts


def html_files(root, limit, max_bytes):
    """Up to `limit` small .html files below `root`, spread over the sorted list."""
    paths = sorted(p for p in pathlib.Path(root).rglob('*.html')
                   if p.is_file() and not p.is_symlink() and p.stat().st_size <= max_bytes)
    step = max(1, len(paths) // limit)
    return paths[::step][:limit]


def write_template_seeds(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for i, text in enumerate(WRITTEN_TEMPLATES):
        (folder / ('written_%02d' % i)).write_bytes(NO_RULES + text.encode('utf-8'))
        (folder / ('written_%02d_rules' % i)).write_bytes(RULES + text.encode('utf-8'))
    for name, text in deep_templates().items():
        (folder / name).write_bytes(NO_RULES + text.encode('utf-8'))
    for i, data in enumerate(test_templates(TEMPLATE_ROOT)[:1500]):
        (folder / ('test_%04d' % i)).write_bytes(NO_RULES + data)
    for i, path in enumerate(html_files('/usr/share', 60, 16000)):
        (folder / ('html_%02d' % i)).write_bytes(NO_RULES + path.read_bytes())


FORMATTER_ROOT = pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'cpp' / 'tolvo_template_formatter'

# Templates for the formatter: layouts, suppression, script and style bodies
# (multi-line tokens, start-of-file markers, odd indentation), line endings.
FORMATTER_TEMPLATES = [
    '<div><p>a</p><ul><li>{{x+1}}</li></ul></div>',
    '<div   class = "a"   id="b"  ><br /></div>\r\n<p>x</p>\r\n',
    '<p>a\rb</p><div><span>{{ f(a,b) }}</span></div>\r',
    '<script>\n    let a = `x\n  ${`y\n${z}`}`;\n  /* c\n */ go(/re\\/x/);\n</script>',
    '<script type="module">#!/usr/bin/env node\n  import x from "y"</script>',
    '<script type="text/template"><p>{{ x }}</p></script>',
    '<style>\r\n  @charset "utf-8";\r\n\t  p { content: "a\\\r\n b" }\r\n</style>',
    '<style media="x">\ufeff/* a\n*/ p{}</style><script>  {{ x }}  </script>',
    '{# fmt: off #}<div   a = "1"><p>{{x}}</p></div>{# fmt: on #}<div   b="2"></div>',
    '<div>{# fmt: skip #}\n  <span  a = "1">{{y*2}}</span>\n  <b>{{ z }}</b></div>',
    '{# fmt: on #}',
    '<c-for each="x, y in items"><li {# c #} class="a">{{ x  # note\n + y\n}}</li></c-for><c-empty>-</c-empty>',
    '<c-if cond="a"><p>1</p></c-if><c-elif cond="b"></c-elif><c-else><pre>  keep\n  </pre></c-else>',
    '<c-card c-title="t" data-x=\'<><b>{{ a }}</b></>\'><c-fill name="body" data="{ a, b: c }">{{ a }}</c-fill></c-card>',
    '<textarea>  {{ x }}\n</textarea><pre>\r\n{{ f(\'\'\'a\r\n b\'\'\') }}</pre>',
    # Long expressions with trailing comments, in elements and attributes.
    '{{ ' + 'a' * 84 + ' + b  # c }}',
    '<div>{{ ' + 'a' * 80 + ' if b else c  # c\n}}</div>',
    '<p c-x="' + 'a' * 84 + ' + b  # c\n">{{ ' + 'a' * 60 + ' and ' + 'b' * 40 + '  # c }}</p>',
    # Comments after brackets and keywords.
    '{{ (  # c\n  b\n) }}{{ [  # c\n  b\n] }}{{ f(  # c\n  b\n) }}',
    '<div c-for="x in # c\nitems">{{ x }}</div><c-for each="y in  # d\n ys">{{ y }}</c-for>',
    # f-strings beside literals.
    '{{ f"{a}" "" }}{{ "" f"{a}" }}{{ f""\n"" }}<p c-x=\'f"{a}" "b" f""\'></p>',
    # Line continuations.
    '{{ x\\\n}}{{ \\\n }}<p c-x="\\\n"></p>{{ x \\}}<pre>{{\\}}{</pre>{{ a +\\\n b }}',
    # A fragment value with Unicode blanks around it.
    '<c-comp c-slot="\u00a0<><p>a</p></>\u2003"></c-comp>',
    # Runs of elements on one line.
    '{{x+1}}' * 12,
    '<p>' + ' '.join('{{ item%d.name|upper }}' % i for i in range(30)) + '</p>',
    # Texts that read as Python only inside the parser's own parentheses.
    '{{ d := x }}<p c-x="d := x"></p><pre>{{ d := x }}</pre>',
    '{{ x for x in y }}<p c-if="[] for x in y"></p><div c-title="f(a) for a in b"></div>',
    '{{ a, *b }}{{ *b, a }}<p c-x="a, *b"></p>',
    '{{ a) + (b }}{{ i).__new__(cls, x }}<p c-x="a).b((c"></p>',
    # Nested f-strings that reuse their quote, in fragments of either quote.
    '<c-x c-label=\'<><b>{{ f"a{"q"}b" }}</b></>\'></c-x>',
    '<c-x c-label="<><b>{{ f\'{rf\'\\d{x}\'}\' }}</b></>"></c-x>',
    '<c-x c-label=\'<><b c-y="a">{{ f"{x!r}" }}</b></>\'></c-x>',
    '<p>{{ f"{0 % f"{"{"}" "x"}" }}</p>',
    # A comment and a string continued over a line break, in "\r\n" lines.
    "\r\n{{ # c\n' \\\n' }}",
    '<div>\r\n  {{ a  # c\r\n  + \'x \\\r\ny\' }}\r\n</div>\r\n',
    '<div c-for="v in \'a \\\r\na\'  # c\r\n  + b">\r\n</div>\r\n',
    # A chain of inline tags with expression attributes.
    '<p>' + ''.join('<span c-title="a%d + b%d">t</span>' % (i, i) for i in range(8)) + '</p>',
    # Nests of block elements after text on their line.
    'x <ul><li>' * 40 + '</li></ul>' * 40,
    '<ul><li>' + 'x <section>\n<div>' * 20 + '</div></section>' * 20 + '</li></ul>',
    # A value ending in a line break beside a fragment value near the line
    # width: the tag joins and breaks again around the fragment's expression.
    '<c-card c-data="' + 'a' * 28 + ' \n" c-label="<>{{ s.' + 'q' * 14 + '(frame) }}</>"> </c-card>',
    'x <c-card c-data="' + 'a' * 24 + '  # c\r\n" c-label="<><b>{{ s.' + 'q' * 14 + '(frame) }}</b></>">t</c-card>',
    '<div>\n  <p>x <c-card c-data="' + 'a' * 22 + '\n  " c-slot="<>say {{ f(' + 'q' * 12 + ', b) }}</>"></c-card></p>\n</div>',
    # Template comments in fragment values of void elements written without
    # "/>" and in the tags of <c-raw>, which the parse keeps in the tags alone.
    '<br c-label="<>{# c #}</>">x <hr c-x="<>a {# c #}</>"><input class="a" c-alt="<><b>{# c #}</b></>" {# d #}>',
    '<img\r\n  c-a="<>{# c #}{{ x }}</>"><c-raw {# c #}>{# raw #}</c-raw {# d #}>',
    '<c-card c-slot="<><br c-x=\'<>{# c #}</>\'><c-raw {# e #}></c-raw></>"></c-card>',
    # Breakable expressions before a start tag broken over lines that the
    # pass joins, near the line width: the expression breaks with it.
    'Total: {{ price if ok else 0 }} <input\n  class="' + 'v' * 80 + '">',
    '<div>\r\n  x{{ a == b }}<textarea\r\nb="' + 'v' * 74 + '"></textarea>\r\n</div>',
    '<p>{{ {\'k\': v} }}<span\n  class="' + 'v' * 60 + '"\n  id="' + 'v' * 20 + '"></span></p>',
    # Nests after expressions written over lines.
    '{{ a  # t\n}} <ul><li>' * 30 + '</li></ul>' * 30,
    '{{ f(a,\n b) }} <ul><li>' * 30 + '</li></ul>' * 30,
]


def write_formatter_seeds(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for i, text in enumerate(FORMATTER_TEMPLATES + WRITTEN_TEMPLATES):
        (folder / ('written_%02d' % i)).write_bytes(text.encode('utf-8'))
    for name, text in deep_templates().items():
        (folder / name).write_bytes(text.encode('utf-8'))
    tests = test_templates(FORMATTER_ROOT) + test_templates(TEMPLATE_ROOT)
    for i, data in enumerate(tests[:1500]):
        (folder / ('test_%04d' % i)).write_bytes(data)
    for i, path in enumerate(html_files('/usr/share', 60, 16000)):
        (folder / ('html_%02d' % i)).write_bytes(path.read_bytes())


# Records of the JSON target's shape: fields a, b, c, d, kind, map, items,
# child (a nested record), as objects and arrays, with escapes and nesting.
WRITTEN_RECORDS = [
    '{"a":1,"c":-2,"kind":"short"}',
    '[4294967295,"x\\u00e9\\n",-2147483648,18446744073709551615,{"long":null},{"k":"v","k":"w"},["i"],null]',
    '{"kind":"medium","a":0,"c":0,"b":null,"map":{"\\ud83d\\ude00":"\\"q\\""},'
    '"child":{"a":2,"c":3,"kind":"long","items":["a","b"]}}',
    '{"a":1,"c":2,"kind":"short","unknown":[1,{"x":[true,false,null,1.5e3]}]}',
    ' { "a" : 1 ,\n "c" : 2 , "kind" : "short" } ',
]


# Link units and parsed catalogs: tagged nodes, selects, calls, comments.
WRITTEN_UNITS = [
    '{"schema_version":1,"compiler_version":"0.1.0","revision":"r","packages":[{"name":"pkg","source_locale":"en"}],'
    '"catalogs":[{"path":"main.ftl","package":"pkg","locale":"en","source_digest":"d","diagnostic_layout":"  \\n",'
    '"missing_param_type":"warning","parsed":{"digest":"d","messages":{"hello":{"id":{"name":["hello",0,5]},'
    '"value":{"elements":[{"type":"TextElement","value":["Hello",8,13]}]},"attributes":[],"comment":null}},'
    '"terms":{}}}]}',
    '{"digest":"d","messages":{"a":{"id":{"name":["a",0,1]},"value":{"elements":[{"type":"Placeable","expression":'
    '{"selector":{"type":"VariableReference","id":{"name":["n",6,7]}},"variants":[{"type":"Variant","key":'
    '{"type":"NumberLiteral","value":["1",13,14]},"value":{"elements":[]},"default":true}]}},{"type":"Placeable",'
    '"expression":{"type":"FunctionReference","id":{"name":["F",6,7]},"arguments":{"positional":[{"type":'
    '"StringLiteral","value":["s",1,2]}],"named":[{"name":{"name":["k",8,9]},"value":{"type":"NumberLiteral",'
    '"value":["1",11,12]}}]}}}]},"attributes":[{"id":{"name":["t",1,2]},"value":{"elements":[]}}],'
    '"comment":{"content":["c",2,3]}}},"terms":{"t":{"id":{"name":["t",1,2]},"value":{"elements":[{"type":'
    '"Placeable","expression":{"type":"TermReference","id":{"name":["u",3,4]},"attribute":null,"arguments":null}}]},'
    '"attributes":[],"comment":{"content":[["x",0,1],["y",2,3]]}}}}',
]


def write_json_seeds(folder):
    folder.mkdir(parents=True, exist_ok=True)
    for i, text in enumerate(WRITTEN_RECORDS):
        (folder / ('record_%02d' % i)).write_text(text, encoding='utf-8')
    for i, text in enumerate(WRITTEN_UNITS):
        (folder / ('unit_%02d' % i)).write_text(text, encoding='utf-8')
    nested = '{"a":1,"c":2,"kind":"short","child":' * 140 + 'null' + '}' * 140
    (folder / 'nested_children').write_text(nested, encoding='utf-8')
    (folder / 'nested_arrays').write_text('[' * 400 + ']' * 400, encoding='utf-8')
    paths = sorted(p for p in pathlib.Path('/usr/share').rglob('*.json')
                   if p.is_file() and not p.is_symlink() and p.stat().st_size <= 16000)
    for i, path in enumerate(paths[::max(1, len(paths) // 80)][:80]):
        (folder / ('file_%02d' % i)).write_bytes(path.read_bytes())


JS_ROOTS = ['/usr/lib/node_modules', '/usr/share/javascript']

WRITTEN_JS = [
    'import x, { y as z, "s" as w } from "m" with { type: "json" }; export * as ns from "m"; export { z as "q" }',
    'class A extends B { #x = 1; static #y; get #z() { return 1 } static { super.x } has(o) { return #x in o } }',
    'async function* f(a = 1, { b, c: [d] = [] }, ...e) { for await (const v of s) yield* v; await import("m") }',
    'label: for (let i = 0; i < n; i++) { if (a?.b?.[c]?.(d) ?? e) continue label; else break label }',
    'x = `a${b}c${`d${e}`}` + tag`\\unicode` + /re[/]g/dgimsvy.source + 1_000n + 0x1F + .5e-3 + 5..toString()',
    '({ a = 1, b: { c } = {}, ...d } = e); [f, , g = 2, ...h] = i; (j, k = 3, ...l) => m; async n => o',
    'switch (a) { case 1: { let b } default: c } try { d } catch ({ e }) { f } finally { g } do h; while (i)',
    'a ||= b; a &&= c; a ??= d; a **= -(e ** f); new.target; import.meta.url; new a.b`c`(d)',
]


def javascript_seeds(folder):
    """Every 8th installed JavaScript file that fits the fuzzer's length, the
    written seeds and the nesting seeds."""
    folder.mkdir(parents=True, exist_ok=True)
    files = []
    for root in JS_ROOTS:
        for dirpath, _, names in os.walk(root):
            files.extend(os.path.join(dirpath, n) for n in names if n.endswith('.js'))
    files = sorted(f for f in files if os.path.isfile(f) and not os.path.islink(f) and os.path.getsize(f) <= 16384)
    for i, path in enumerate(files[::8]):
        (folder / ('file_%04d' % i)).write_bytes(pathlib.Path(path).read_bytes())
    for i, text in enumerate(WRITTEN_JS):
        (folder / ('written_%02d' % i)).write_text(text, encoding='utf-8')
    d = 4000
    nests = {
        'parens': '(' * d + 'a' + ')' * d, 'arrays': '[' * d + ']' * d, 'objects': '({a:' * d + '1' + '})' * d,
        'blocks': '{' * d + '}' * d, 'arrows': 'a => ' * d + 'a', 'unary': '- ' * d + 'a',
        'functions': 'x = ' + 'function () { return ' * 1000 + '1' + '}' * 1000,
        'templates': '`${' * 1000 + 'a' + '}`' * 1000, 'chain': 'a' + '+a' * 4000,
    }
    for name, text in nests.items():
        (folder / ('nesting_' + name)).write_text(text, encoding='utf-8')


def write_notebook_seeds(folder, root):
    """Notebooks made from the library's smaller modules (those of at most
    16 KB), their mutated copies, cut and altered variants, and a nest."""
    import tempfile
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'cpp' / 'vesk_notebook'))
    import notebook_corpus
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as made:
        notebook_corpus.corpus(made, 9, root)
        kept = 0
        for path in sorted(pathlib.Path(made).glob('*.ipynb')):
            data = path.read_bytes()
            if len(data) > 16384 or kept >= 300:
                continue
            (folder / path.name).write_bytes(data)
            if '.mut-' not in path.name:
                (folder / ('cut_' + path.name)).write_bytes(data[:len(data) // 2])
                (folder / ('crlf_' + path.name)).write_bytes(data.replace(b'\n', b'\r\n'))
            kept += 1
    nest = b'[' * 5000 + b']' * 5000
    (folder / 'nested_output').write_bytes(
        b'{"cells": [{"cell_type": "code", "id": "a", "metadata": {}, "source": "x", "execution_count": 1, '
        b'"outputs": [{"output_type": "display_data", "data": {}, "metadata": {"deep": ' + nest + b'}}]}], '
        b'"metadata": {}, "nbformat": 4, "nbformat_minor": 5}')
    (folder / 'format_3').write_bytes(b'{"nbformat": 3, "nbformat_minor": 0, "worksheets": []}')
    (folder / 'escapes').write_bytes('{"cells": [], "metadata": {"t": "\\u00e9\\ud83d\\ude00\\n"}, '
                                     '"nbformat": 4, "nbformat_minor": 4}'.encode())


FLUENT_CORPUS = pathlib.Path(__file__).resolve().parent.parent / 'build' / 'corpus' / 'fluent'
FLUENT_TESTS = pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'cpp' / 'vesk_fluent'

WRITTEN_FLUENT = [
    'hello = Hello, { $name }!\n',
    '# Comment\n## Group\n### Resource\n-brand = Tolvo\n    .gender = neuter\n',
    'emails = { $count ->\n    [one] One email\n   *[other] { NUMBER($count, style: "decimal") } emails\n}\n',
    'multi =\n    first line\r\n\r\n      second { -brand(case: "a") }\r\n    .title = { msg.attr }\n',
    'esc = { "\\u00e9\\U01F600\\"\\\\" } { -1.5 } { { $x } }\n',
]


def write_fluent_seeds(folder):
    """Fluent seeds behind the target's limit byte (16): written sources, the
    C++ tests' literals, deep nestings and a sample of the corpus."""
    folder.mkdir(parents=True, exist_ok=True)
    limit = bytes([15])
    for i, text in enumerate(WRITTEN_FLUENT):
        (folder / ('written_%02d' % i)).write_bytes(limit + text.encode('utf-8'))
    for i, data in enumerate(test_templates(FLUENT_TESTS, keep=lambda text: '=' in text)[:400]):
        (folder / ('test_%04d' % i)).write_bytes(limit + data)
    deep = {
        'placeables': 'a = ' + '{' * 40 + '$x' + '}' * 40 + '\n',
        'calls': 'a = {' + 'F(' * 40 + ')' * 40 + '}\n',
        'selects': 'a = ' + '{ $x ->\n *[a] ' * 20 + 'x\n' + '}\n' * 20,
        'unclosed': 'a = ' + '{' * 4000 + '\nb = c\n',
    }
    for name, text in deep.items():
        (folder / ('deep_' + name)).write_bytes(limit + text.encode('utf-8'))
    files = sorted(FLUENT_CORPUS.rglob('*.ftl'))[::8]
    for i, path in enumerate(files):
        (folder / ('corpus_%03d' % i)).write_bytes(limit + path.read_bytes()[:16000])


SCRIPT_SNIPPETS = [
    'open = !open', '$el.focus()', 'items.map(i => i.id)', "'é' + x", 'a); b(', 'await x', 'count // total',
    'let x = 1; x + y', 'return 1', '}; import x from "m"; {',
    '$component(({ scope, items = defaults }) => { scope.count = 1; scope["x"] = v; scope = {}; scope.b = 2 })',
    '$component(({ scope }) => { Object.assign(scope, { a: 1, ...more, [k]: 2, "b": 3 }); setTimeout(() => {}) })',
    '$component({ init() { scope.x = 1 }, init: ({ scope: s, nested: { a }, ...rest }) => { s.y = a } })',
    '$component(() => { $component(() => { w }) }); const $component = f',
]


def script_analysis_seeds(folder):
    """The script analyses' inputs: a mode byte (even: expression, odd:
    statement), then snippets and components, and every 16th small
    installed JavaScript file."""
    folder.mkdir(parents=True, exist_ok=True)
    for i, text in enumerate(SCRIPT_SNIPPETS):
        (folder / ('snippet_%02d' % i)).write_bytes(bytes([i % 2]) + text.encode())
    files = []
    for root in JS_ROOTS:
        for dirpath, _, names in os.walk(root):
            files.extend(os.path.join(dirpath, n) for n in names if n.endswith('.js'))
    files = sorted(f for f in files if os.path.isfile(f) and not os.path.islink(f) and os.path.getsize(f) <= 8000)
    for i, path in enumerate(files[::16]):
        body = pathlib.Path(path).read_bytes()
        (folder / ('component_%03d' % i)).write_bytes(b'\x01$component(({ scope, options }) => {\n' + body + b'\n})')


def write_zip_seeds(folder):
    """Small archives behind the vendored target's path header (one length
    byte, then the path): written by zipfile (stored, deflated, ZIP64), by
    `zip -P` (encrypted), crafted ones that break one rule each, and
    truncated and bit-flipped copies."""
    import tempfile
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'tests' / 'cpp' / 'vesk_db'))
    import zip_fixtures
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as made:
        saved = sys.argv
        sys.argv = ['zip_fixtures.py', made]
        try:
            zip_fixtures.main()
        finally:
            sys.argv = saved
        paths = [b'stdlib/os/path.pyi', b'a/b/../c.pyi', b'./x.pyi', b'/x.pyi', b'a.py', b'latin1.pyi']
        for i, archive in enumerate(sorted(pathlib.Path(made).glob('*.zip'))):
            data = archive.read_bytes()
            if len(data) > 16000:
                continue
            path = paths[i % len(paths)]
            header = bytes([len(path)]) + path
            (folder / archive.name).write_bytes(header + data)
            (folder / ('cut_' + archive.name)).write_bytes(header + data[:len(data) * 2 // 3])
            flipped = bytearray(data)
            flipped[len(data) // 3] ^= 0x40
            (folder / ('flip_' + archive.name)).write_bytes(header + bytes(flipped))


def library_files(root, step):
    paths = sorted(str(p) for p in pathlib.Path(root).rglob('*.py') if p.is_file() and not p.is_symlink())
    return paths[::step]


def main():
    out = pathlib.Path(sys.argv[1])
    root = sys.argv[2] if len(sys.argv) > 2 else '/usr/lib/python3.11'
    exprs, modules = nesting_seeds()
    for name in ('module', 'lexer', 'expression'):
        (out / name).mkdir(parents=True, exist_ok=True)
    for name, text in {**exprs, **modules}.items():
        for folder in ('module', 'lexer'):
            (out / folder / ('nesting_' + name)).write_text(text, encoding='utf-8')
    for name, text in exprs.items():
        (out / 'expression' / ('nesting_' + name)).write_text(text, encoding='utf-8')
    lines = 0
    for i, path in enumerate(library_files(root, 15)):
        data = pathlib.Path(path).read_bytes()[:16384]
        for folder in ('module', 'lexer'):
            (out / folder / ('lib_%04d' % i)).write_bytes(data)
        for line in data.decode('utf-8', 'ignore').splitlines()[::25]:
            line = line.strip()
            if line and not line.startswith('#') and lines < 3000:
                (out / 'expression' / ('line_%05d' % lines)).write_text(line, encoding='utf-8')
                lines += 1
    write_template_seeds(out / 'template')
    write_formatter_seeds(out / 'template_formatter')
    write_json_seeds(out / 'json')
    javascript_seeds(out / 'javascript')
    script_analysis_seeds(out / 'script_analysis')
    write_notebook_seeds(out / 'notebook', root)
    write_fluent_seeds(out / 'fluent')
    write_zip_seeds(out / 'zip')
    return 0


if __name__ == '__main__':
    sys.exit(main())
