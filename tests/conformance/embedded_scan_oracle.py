"""The multi-line token scan of embedded bodies (tools/embedded_scan) against
esprima-fork's and tinycss2's tokens on the JavaScript and CSS of this
machine.

  EMBEDDED_SCAN=build/dev/tools/embedded_scan python3 embedded_scan_oracle.py \
      [--step N] [--page-step M] [--jobs J]

The corpus:
- JavaScript: every N-th regular .js file under /usr/lib/node_modules/npm and
  the inline `script` bodies (no `type`, or a JavaScript one) of every M-th
  HTML page;
- CSS: every N-th .css file under /usr/share and the Rust toolchains'
  documentation (`share/doc` of each toolchain's sysroot), and the inline
  `style` bodies (no `type`, or "text/css") of the same HTML pages;
- HTML pages: the .html files under /usr/share/doc, /usr/lib/node_modules,
  /usr/lib/google-cloud-sdk and the Rust toolchains' documentation.

A text must scan true (no false negatives) when its tokens show a token over
a line break:
- JavaScript (esprima-fork's tokenizer, comments kept; a leading "#!" line
  read as a "//" comment): a string, template, regular expression or comment
  token holding a line terminator. Texts esprima cannot tokenize are counted
  and listed with --verbose, not failed.
- CSS (tinycss2's component values, comments kept): a comment whose text
  holds a line break, a "bad-string" error (a raw line break in a string), or
  a string token followed on a later line by the next token with no
  whitespace between them (a backslash line continuation, which tinycss2
  drops from the string's value).

Texts that scan true without such a token are counted as false positives (the
scan is stricter than a tokenizer by design). Exits 1 on any false negative,
printing the first few; 77 when the tool is missing, and when esprima-fork or
tinycss2 is (1 under scripts/test).
"""

import argparse
import concurrent.futures
import html.parser
import os
import pathlib
import subprocess
import sys

try:
    import esprima
    import tinycss2
except ImportError:
    esprima = tinycss2 = None

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / 'oracles'))
from required_inputs import SKIP, missing_setup_input  # noqa: E402

JS_ROOT = '/usr/lib/node_modules/npm'
PAGE_ROOTS = ['/usr/share/doc', '/usr/lib/node_modules', '/usr/lib/google-cloud-sdk']
JS_TYPES = {
    'module', 'text/javascript', 'text/ecmascript', 'text/jscript', 'text/livescript', 'text/x-javascript',
    'text/x-ecmascript', 'text/javascript1.0', 'text/javascript1.1', 'text/javascript1.2', 'text/javascript1.3',
    'text/javascript1.4', 'text/javascript1.5', 'application/javascript', 'application/ecmascript',
    'application/x-javascript', 'application/x-ecmascript',
}
JS_TERMINATORS = ('\n', '\r', '\u2028', '\u2029')
MULTILINE_JS_TOKENS = {'String', 'Template', 'RegularExpression', 'BlockComment', 'LineComment'}


def rust_doc_roots():
    """share/doc of every installed Rust toolchain's sysroot."""
    roots = []
    try:
        listing = subprocess.run(['rustup', 'toolchain', 'list'], capture_output=True, text=True).stdout
        names = [line.split()[0] for line in listing.splitlines() if line.strip()]
    except OSError:
        names = []
    for name in names or [None]:
        command = ['rustc'] + ([f'+{name}'] if name else []) + ['--print', 'sysroot']
        try:
            sysroot = subprocess.run(command, capture_output=True, text=True).stdout.strip()
        except OSError:
            continue
        doc = os.path.join(sysroot, 'share', 'doc')
        if sysroot and os.path.isdir(doc) and doc not in roots:
            roots.append(doc)
    return roots


def files_under(roots, suffix):
    found = []
    for root in roots:
        for dirpath, _, names in os.walk(root):
            for name in names:
                path = os.path.join(dirpath, name)
                if name.endswith(suffix) and os.path.isfile(path) and not os.path.islink(path):
                    found.append(path)
    return sorted(found)


def read_utf8(path):
    try:
        with open(path, encoding='utf-8', newline='') as f:
            return f.read()
    except (UnicodeDecodeError, OSError):
        return None


class BodyCollector(html.parser.HTMLParser):
    """The text of every `script` and `style` element, as (language, text)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.bodies = []
        self.open = None  # (language or None, parts)

    def handle_starttag(self, tag, attrs):
        if tag not in ('script', 'style'):
            return
        types = [value for key, value in attrs if key == 'type']
        value = (types[0] or '').strip(' \t\n\f\r').lower() if len(types) == 1 else ''
        if len(types) > 1:
            language = None
        elif tag == 'script':
            language = 'js' if not value or value in JS_TYPES else None
        else:
            language = 'css' if not value or value == 'text/css' else None
        self.open = (language, [])

    def handle_data(self, data):
        if self.open is not None:
            self.open[1].append(data)

    def handle_endtag(self, tag):
        if tag in ('script', 'style') and self.open is not None:
            language, parts = self.open
            if language is not None:
                self.bodies.append((language, ''.join(parts)))
            self.open = None


def page_bodies(path):
    text = read_utf8(path)
    if text is None:
        return []
    collector = BodyCollector()
    try:
        collector.feed(text)
        collector.close()
    except Exception:  # a page html.parser gives up on adds no bodies
        return []
    return [(language, body, f'{path} [{language} body {i}]') for i, (language, body) in enumerate(collector.bodies)]


def js_expectation(text):
    """The first esprima token over a line break, '' when none, or None when
    esprima cannot tokenize the text."""
    if text.startswith('#!'):
        text = '//' + text[2:]
    try:
        tokens = esprima.tokenize(text, {'comment': True})
    except Exception:
        return None
    for token in tokens:
        if token.type in MULTILINE_JS_TOKENS and any(t in token.value for t in JS_TERMINATORS):
            return f'{token.type} {token.value[:60]!r}'
    return ''


def css_expectation(text):
    """The first tinycss2 token over a line break, or ''."""
    flat = []
    stack = [iter(tinycss2.parse_component_value_list(text, skip_comments=False))]
    while stack:
        token = next(stack[-1], None)
        if token is None:
            stack.pop()
            continue
        flat.append(token)
        children = getattr(token, 'content', None)
        if children is None:
            children = getattr(token, 'arguments', None)
        if isinstance(children, list):
            stack.append(iter(children))
    for i, token in enumerate(flat):
        if token.type == 'comment' and '\n' in token.value:
            return f'comment {token.value[:60]!r}'
        if token.type == 'error' and token.kind == 'bad-string':
            return f'bad-string at line {token.source_line}'
        if token.type == 'string' and i + 1 < len(flat):
            after = flat[i + 1]
            if after.type != 'whitespace' and after.source_line > token.source_line:
                return f'string {token.value[:60]!r} continued on line {after.source_line}'
    return ''


def expectation(item):
    language, text, _ = item
    return js_expectation(text) if language == 'js' else css_expectation(text)


def scan(tool, items):
    records = bytearray()
    for language, text, _ in items:
        data = text.encode('utf-8', 'surrogatepass')
        records += f'{language} {len(data)}\n'.encode() + data
    out = subprocess.run([tool], input=bytes(records), capture_output=True, check=True).stdout.decode()
    lines = out.splitlines()
    assert len(lines) == len(items), (len(lines), len(items))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--step', type=int, default=1, help='every N-th .js and .css file')
    parser.add_argument('--page-step', type=int, default=1, help='every M-th HTML page')
    parser.add_argument('--jobs', type=int, default=int(os.environ.get('JOBS', '2')))
    parser.add_argument('--verbose', action='store_true', help='list the texts esprima cannot tokenize')
    args = parser.parse_args()
    tool = os.environ.get('EMBEDDED_SCAN', 'build/dev/tools/embedded_scan')
    if not os.access(tool, os.X_OK):
        print('skipped: needs the embedded_scan tool')
        return SKIP
    if esprima is None:
        return missing_setup_input('esprima-fork or tinycss2')

    rust_docs = rust_doc_roots()
    js_files = files_under([JS_ROOT], '.js')[::args.step]
    css_files = files_under(['/usr/share'] + rust_docs, '.css')[::args.step]
    pages = files_under(PAGE_ROOTS + rust_docs, '.html')[::args.page_step]

    items = []
    unreadable = 0
    for language, files in (('js', js_files), ('css', css_files)):
        for path in files:
            text = read_utf8(path)
            if text is None:
                unreadable += 1
            else:
                items.append((language, text, path))
    with concurrent.futures.ProcessPoolExecutor(max(1, args.jobs)) as pool:
        for bodies in pool.map(page_bodies, pages, chunksize=64):
            items.extend(bodies)
        expected = list(pool.map(expectation, items, chunksize=16))
    ours = scan(tool, items)

    counts = {}
    untokenized = []
    misses = []
    for item, expect, mine in zip(items, expected, ours):
        language, _, name = item
        key = ('file ' if '[' not in name else 'body ') + language
        c = counts.setdefault(key, {'texts': 0, 'multiline': 0, 'true': 0, 'false positives': 0, 'untokenized': 0})
        c['texts'] += 1
        if mine == 'invalid':
            misses.append(f'{name}: not UTF-8 to the tool')
            continue
        c['true'] += mine == '1'
        if expect is None:
            c['untokenized'] += 1
            untokenized.append(name)
            continue
        if expect:
            c['multiline'] += 1
            if mine != '1':
                misses.append(f'{name}: {expect}')
        elif mine == '1':
            c['false positives'] += 1

    print(f'{len(js_files)} .js files, {len(css_files)} .css files ({unreadable} not UTF-8), {len(pages)} pages')
    for key in sorted(counts):
        print(f'{key}: ' + ', '.join(f'{k} {v}' for k, v in counts[key].items()))
    if args.verbose:
        for name in untokenized:
            print(f'esprima cannot tokenize: {name}')
    if misses:
        print(f'{len(misses)} false negatives:')
        for line in misses[:20]:
            print('  ' + line)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
