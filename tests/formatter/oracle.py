"""The formatter's real-data oracle: pyfmt on every Python file below some
folders, checked against CPython.

Usage: oracle.py --comments|--expressions|--files [--show N] [--every N] DIR_OR_FILE...

Keeps the .py and .pyi files that the running CPython parses (symbolic links
skipped); a file read through a coding declaration other than UTF-8 is handed
over transcoded to UTF-8. Runs the pyfmt binary named by PYFMT (default
build/dev/tools/pyfmt) on each with JOBS workers (default: the CPU count),
lists the first N (default 20) failures with file and position, ends with one
summary line of counts, and exits 1 on any failure.

Checks:
  --comments   `pyfmt --comments FILE` places exactly the COMMENT tokens of
               CPython's tokenize: the same ranges, in the same order, each
               once; no internal stop.

  --expressions  every `ast.expr` node whose source segment is at most 400
               bytes and parses in `eval` mode (each distinct text once),
               formatted by `pyfmt --expression` at widths 40 and 88: the
               output has the segment's `ast.dump` (no attributes, no `u` kind);
               formatting it again gives the same bytes; its comments are
               the segment's, normalised, in order; pyfmt exits with 0.

  --files      every file formatted as a whole by `pyfmt FILE` at widths 88
               and 40, or those of --widths (".pyi" files as stubs): the output has the file's
               `ast.dump` (no attributes, no `u` kind, each docstring compared after
               `inspect.cleandoc` without trailing whitespace, applied to
               the lines of its literal as written and then read as a
               string, since those lines are what the formatter reshapes;
               with `--options --docstring-code`, a docstring that changed
               beyond that must keep its doctest examples as programs, its
               lines outside code, and every changed code block must
               parse, code read as written in the literal);
               `pyfmt --check` of the output
               finds nothing to change; its comments are the file's,
               normalised, in order; pyfmt exits with 0; and the output
               holds no range copied verbatim from the source (`pyfmt
               --stats`) unless the file has a suppression comment or an
               f-string with a self-documenting field (`{x=}`), the only
               causes of such copies. The totals of the verbatim ranges and
               their bytes are printed after the summary.

--dpkg PACKAGE adds the .py and .pyi files a Debian package installed (for
the stubs of python3-typeshed).

--every N keeps every Nth file only (a sample for CI).

--newer-python PATH names a newer CPython that judges the doctest examples
and code blocks of docstrings that the running one does not parse (syntax
of a later Python): such code must parse there and stay the same program.

--options "ARGS" passes formatter options to every pyfmt run of --expressions
and --files (e.g. "--quote-style single", "--target 3.12
--nested-quote-reuse"). Run the oracle with the interpreter whose parser the
output must satisfy: `python3.12 oracle.py --options "--target 3.12 ..."`
compares trees and comments with CPython 3.12.

A file pyfmt rejects (exit status 2) is a failure, since CPython accepts it;
exit status 3 (an internal stop) is a failure in every check.
"""

import argparse
import ast
import doctest
import inspect
import io
import json
import multiprocessing
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile
import textwrap
import tokenize
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'oracles'))
from source_lines import node_bytes, source_lines  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYFMT = os.environ.get('PYFMT', str(ROOT / 'build/dev/tools/pyfmt'))
# Formatter options of every run (--options) and the line widths of --files
# (--widths); set before the workers fork.
OPTIONS = []
WIDTHS = [88, 40]


def python_files(folders):
    out = []
    for folder in folders:
        if os.path.isfile(folder):
            out.append(folder)
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                path = os.path.join(dirpath, name)
                if name.endswith(('.py', '.pyi')) and os.path.isfile(path) and not os.path.islink(path):
                    out.append(path)
    return out


def tree_dump(tree):
    """`ast.dump` of `tree` without the one field the formatter changes
    without changing the program: a string constant's `kind` ('u' for a
    literal written with the `u` prefix, which the formatter drops)."""
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None
    return ast.dump(tree)


def utf8_source(path):
    """The file's text as UTF-8 bytes, or None when CPython does not parse it."""
    with open(path, 'rb') as f:
        data = f.read()
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
        text = data.decode(encoding)
        if text.startswith('\ufeff'):
            text = text[1:]
        ast.parse(text, filename=path)
    except (SyntaxError, ValueError, UnicodeDecodeError, LookupError, MemoryError, RecursionError):
        return None
    return text.encode('utf-8')


def comment_ranges(data):
    """The byte ranges of the COMMENT tokens of UTF-8 `data` (tokenized as
    text: a coding declaration in it no longer applies)."""
    line_starts = [0]
    for i, byte in enumerate(data):
        if byte == 0x0A:
            line_starts.append(i + 1)
    text = data.decode('utf-8')
    text_lines = text.splitlines(keepends=True)
    ranges = []
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type != tokenize.COMMENT:
            continue
        row, col = token.start
        line = token.line if token.line else text_lines[row - 1]
        start = line_starts[row - 1] + len(line[:col].encode('utf-8'))
        ranges.append((start, start + len(token.string.encode('utf-8'))))
    return ranges


def run_pyfmt(mode, data):
    with tempfile.NamedTemporaryFile('wb', suffix='.py', delete=False) as f:
        f.write(data)
        name = f.name
    try:
        return subprocess.run([PYFMT, mode, name], capture_output=True)
    finally:
        os.unlink(name)


def check_comments(path):
    """(path, outcome, detail): outcome 'skipped', 'ok' or 'failed'."""
    data = utf8_source(path)
    if data is None:
        return path, 'skipped', ''
    result = run_pyfmt('--comments', data)
    if result.returncode != 0:
        kind = 'internal stop' if result.returncode == 3 else 'exit status %d' % result.returncode
        return path, 'failed', '%s: %s' % (kind, result.stderr.decode('utf-8', 'replace').strip())
    placed = []
    for line in result.stdout.decode('utf-8').splitlines():
        start, end = line.split(' ', 1)[0].split('..')
        placed.append((int(start), int(end)))
    expected = comment_ranges(data)
    if placed == expected:
        return path, 'ok', ''
    for i, (a, b) in enumerate(zip(placed, expected)):
        if a != b:
            return path, 'failed', 'comment %d: placed %d..%d, tokenize %d..%d' % (i, a[0], a[1], b[0], b[1])
    return path, 'failed', '%d comments placed, tokenize finds %d' % (len(placed), len(expected))


# Unicode White_Space: Python's whitespace without the separators U+001C to
# U+001F.
WHITE_SPACE = ''.join(c for c in map(chr, range(0x3001)) if c.isspace() and c not in '\x1c\x1d\x1e\x1f')


def normalize_comment(text):
    """A comment's text as the formatter writes it."""
    text = text.rstrip(WHITE_SPACE)
    content = text[1:]
    if not content or content[0] in ' !:#\'|':
        return text
    if content[0] == '\xa0':
        rest = content.lstrip('\xa0')
        if rest.lstrip(' \t\f').startswith('type:'):
            return '# ' + content
        if rest.startswith(' '):
            return '# ' + rest
        return '# ' + content[1:]
    return '# ' + content


def comment_texts(text):
    """The normalised COMMENT tokens of `text`, or None when it does not tokenize."""
    try:
        return [normalize_comment(t.string) for t in tokenize.generate_tokens(io.StringIO(text).readline)
                if t.type == tokenize.COMMENT]
    except (tokenize.TokenError, SyntaxError):
        return None


def expression_segments(path):
    """(path, [segment texts]) of one file: each distinct expression text
    that is at most 400 bytes and parses in eval mode."""
    data = utf8_source(path)
    if data is None:
        return path, None
    text = data.decode('utf-8')
    lines = source_lines(text)
    segments = []
    seen = set()
    for node in ast.walk(ast.parse(text)):
        if not isinstance(node, ast.expr) or node.end_lineno is None:
            continue
        raw = node_bytes(lines, node)
        if len(raw) > 400:
            continue
        segment = raw.decode('utf-8')
        if segment in seen:
            continue
        seen.add(segment)
        try:
            ast.parse(segment, mode='eval')
        except (SyntaxError, ValueError, MemoryError, RecursionError):
            continue
        segments.append(segment)
    return path, segments


def run_each(texts, width):
    """pyfmt --expression --each over `texts`: a (status, text) per text."""
    data = b''.join(t.encode('utf-8') + b'\0' for t in texts)
    with tempfile.NamedTemporaryFile('wb', suffix='.txt', delete=False) as f:
        f.write(data)
        name = f.name
    try:
        result = subprocess.run([PYFMT, '--expression', name, '--each', '--line-width', str(width)] + OPTIONS,
                                capture_output=True)
    finally:
        os.unlink(name)
    if result.returncode != 0:
        return [(result.returncode, 'pyfmt ended: ' + result.stderr.decode('utf-8', 'replace'))] * len(texts)
    fields = result.stdout.split(b'\0')
    return [(int(fields[2 * i]), fields[2 * i + 1].decode('utf-8')) for i in range(len(texts))]


def check_expression_batch(batch):
    """[(path, segment, problem)] for a batch of (path, segment)."""
    texts = [segment for _, segment in batch]
    failures = []
    for width in (40, 88):
        first = run_each(texts, width)
        again_input = []
        for (path, segment), (status, out) in zip(batch, first):
            if status != 0:
                kind = 'internal stop' if status == 3 else 'exit status %d' % status
                failures.append((path, segment, 'width %d: %s: %s' % (width, kind, out.strip())))
                continue
            try:
                dumped = tree_dump(ast.parse(out, mode='eval'))
            except SyntaxError as error:
                failures.append((path, segment, 'width %d: output does not parse (%s): %r' % (width, error, out)))
                continue
            if dumped != tree_dump(ast.parse(segment, mode='eval')):
                failures.append((path, segment, 'width %d: different tree: %r' % (width, out)))
                continue
            if comment_texts(out) != comment_texts(segment):
                failures.append((path, segment, 'width %d: different comments: %r' % (width, out)))
                continue
            again_input.append((path, segment, out))
        second = run_each([out for _, _, out in again_input], width)
        for (path, segment, out), (status, again) in zip(again_input, second):
            if status != 0 or again != out:
                failures.append((path, segment, 'width %d: second run differs: %r then %r' % (width, out, again)))
    return failures


def check_expressions(files, jobs, show):
    with multiprocessing.Pool(jobs) as pool:
        per_file = pool.map(expression_segments, files, chunksize=4)
    seen = set()
    pairs = []
    parsed = 0
    for path, segments in per_file:
        if segments is None:
            continue
        parsed += 1
        for segment in segments:
            if segment not in seen:
                seen.add(segment)
                pairs.append((path, segment))
    batches = [pairs[i:i + 2000] for i in range(0, len(pairs), 2000)]
    with multiprocessing.Pool(jobs) as pool:
        failures = [f for batch in pool.imap_unordered(check_expression_batch, batches) for f in batch]
    for path, segment, problem in failures[:show]:
        print('failed %s: %r: %s' % (path, segment, problem))
    print('files: %d, parsed: %d, distinct expressions: %d, failed: %d'
          % (len(files), parsed, len(pairs), len(failures)))
    return 0 if not failures and pairs else 1


def run_pyfmt_file(data, suffix, args):
    with tempfile.NamedTemporaryFile('wb', suffix=suffix, delete=False) as f:
        f.write(data)
        name = f.name
    try:
        return subprocess.run([PYFMT, name] + args + OPTIONS, capture_output=True)
    finally:
        os.unlink(name)


DOCUMENTED = (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)


def docstring_node(node):
    """The constant holding the docstring of a module, class or function."""
    if not isinstance(node, DOCUMENTED) or not node.body:
        return None
    first = node.body[0]
    if isinstance(first, ast.Expr) and isinstance(first.value, ast.Constant) and isinstance(first.value.value, str):
        return first.value
    return None


def normalize_docstring(text):
    """A docstring as the formatter may reshape it: `inspect.cleandoc` with
    the trailing whitespace of every line removed (before, so that a
    whitespace-only last line counts as empty, and after)."""
    # Tabs after a line's indentation stay tabs: cleandoc would expand them
    # at columns that re-indentation moves.
    lines = []
    for line in text.split('\n'):
        line = line.rstrip()
        content = line.lstrip()
        lines.append(line[:len(line) - len(content)] + content.replace('\t', '\ue000'))
    cleaned = inspect.cleandoc('\n'.join(lines)).replace('\ue000', '\t')
    return '\n'.join(line.rstrip() for line in cleaned.split('\n'))


STRING_OPENING = re.compile(r'([rRuU]?)(\'\'\'|"""|\'|")')


def literal_body(segment):
    """(body, raw) of a source segment that is one string literal: the text
    between its quotes as written, and whether it is a raw string; None for
    an implicit concatenation or anything else."""
    opening = STRING_OPENING.match(segment)
    if not opening or not segment.endswith(opening.group(2)):
        return None
    try:
        tokens = [t for t in tokenize.generate_tokens(io.StringIO(segment).readline)
                  if t.type not in (tokenize.NEWLINE, tokenize.NL, tokenize.ENDMARKER)]
    except (tokenize.TokenError, SyntaxError):
        return None
    if len(tokens) != 1 or tokens[0].type != tokenize.STRING:
        return None
    body = segment[opening.end():len(segment) - len(opening.group(2))]
    # The tokenizer reads every line ending as a line feed.
    return body.replace('\r\n', '\n').replace('\r', '\n'), opening.group(1) in ('r', 'R')


ESCAPE = re.compile(r'\\(\n|[\\\'"abfnrtv]|[0-7]{1,3}|x[0-9a-fA-F]{2}|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|N\{[^}\n]*\})')
SIMPLE_ESCAPES = {'\n': '', '\\': '\\', "'": "'", '"': '"', 'a': '\a', 'b': '\b', 'f': '\f', 'n': '\n', 'r': '\r',
                  't': '\t', 'v': '\v'}


def escape_value(match):
    code = match.group(1)
    if code in SIMPLE_ESCAPES:
        return SIMPLE_ESCAPES[code]
    if code[0] in '01234567':
        return chr(int(code, 8))
    if code[0] in 'xuU':
        value = int(code[1:], 16)
        return chr(value) if value <= 0x10FFFF else match.group(0)
    try:
        return unicodedata.lookup(code[2:-1])
    except KeyError:
        return match.group(0)


def string_value(body, raw):
    """The value of a (non-bytes) string literal's body as written; unknown
    escapes stay as written, as in Python."""
    return body if raw else ESCAPE.sub(escape_value, body)


class Docstring:
    """A docstring as the formatter sees it: the lines of its literal as
    written (`text`, normalised by `normalize_docstring`; `raw` tells how its
    escapes read), or, for an implicit concatenation, its value (normalised
    the same way, `raw` set: nothing left to decode)."""

    def __init__(self, text, raw):
        self.text = text
        self.raw = raw

    def value(self, text=None):
        return string_value(self.text if text is None else text, self.raw)


def program_dump(text):
    """The tree dump of `text` and its docstrings. `del (a, b)` is compared as
    `del a, b`: the formatter may add the parentheses, so a tuple target is
    compared as its elements. Each docstring is taken out of the dump into
    the list, to be compared by `docstrings_agree`: the formatter reshapes
    the lines of the literal as written, so a docstring is kept as those
    lines (a `\n` escape stays inside its line) and its value is read after
    reshaping. The walk is iterative: library files nest deeper than
    Python's recursion limit."""
    tree = ast.parse(text)
    docstrings = []
    lines = None
    for node in ast.walk(tree):
        docstring = docstring_node(node)
        if docstring is not None:
            if lines is None:
                lines = source_lines(text)
            literal = literal_body(node_bytes(lines, docstring).decode('utf-8'))
            if literal is None:
                docstrings.append(Docstring(normalize_docstring(docstring.value), True))
            else:
                docstrings.append(Docstring(normalize_docstring(literal[0]), literal[1]))
            docstring.value = ''
        if isinstance(node, ast.Delete):
            targets = []
            for target in node.targets:
                targets.extend(target.elts if isinstance(target, ast.Tuple) else [target])
            node.targets = targets
    return tree_dump(tree), docstrings


DOCTEST_PROMPT = re.compile(r'^\s*(>>>|\.\.\.)( |$)')
FENCE = re.compile(r'^\s*(```+|~~~+)')
RST_DIRECTIVE = re.compile(r'^\s*\.\. \s*(?i:code-block|sourcecode)::\s*(?i:python|py|python3|py3)$')


def indentation(line):
    return len(line.expandtabs(8)) - len(line.expandtabs(8).lstrip())


def prose_and_blocks(text):
    """The lines of a docstring outside its code (doctest prompts and their
    continuations, reStructuredText literal blocks and code-block
    directives' bodies, Markdown fences' bodies), and the bodies of those
    blocks, each dedented."""
    prose, blocks = [], []
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if DOCTEST_PROMPT.match(line):
            i += 1
            continue
        fence = FENCE.match(line)
        if fence:
            prose.append(stripped)
            marker = fence.group(1)
            body = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith(marker[0] * len(marker)):
                body.append(lines[i])
                i += 1
            blocks.append(textwrap.dedent('\n'.join(body)))
            continue
        prose.append(stripped)
        i += 1
        if (stripped.endswith('::') and not stripped.startswith('.. ')) or RST_DIRECTIVE.match(line):
            opening = indentation(line)
            body = []
            while i < len(lines) and (not lines[i].strip() or indentation(lines[i]) > opening):
                body.append(lines[i])
                i += 1
            blocks.append(textwrap.dedent('\n'.join(body)).strip('\n'))
    return [line for line in prose if line], blocks


# Set by --newer-python: the CPython that judges code examples in syntax too
# new for the running one.
NEWER_PYTHON = []
NEWER_DUMP = """
import ast, json, sys
dumps = []
for text in json.load(sys.stdin):
    try:
        tree = ast.parse(text)
    except (SyntaxError, ValueError):
        dumps.append(None)
        continue
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None
    dumps.append(ast.dump(tree))
json.dump(dumps, sys.stdout)
"""


def newer_dumps(texts):
    """The tree dumps of `texts` by the CPython of --newer-python (None for
    a text it does not parse), or None when there is no such CPython."""
    if not NEWER_PYTHON:
        return None
    result = subprocess.run(NEWER_PYTHON + ['-c', NEWER_DUMP], input=json.dumps(texts), capture_output=True,
                            text=True, check=True)
    return json.loads(result.stdout)


def significant_tokens(code):
    """The tokens of `code` that a grammar reads (line structure by kind,
    comments normalised), or None when it does not tokenize."""
    try:
        tokens = []
        for token in tokenize.generate_tokens(io.StringIO(code).readline):
            if token.type in (tokenize.NL, tokenize.ENDMARKER):
                continue
            if token.type in (tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT):
                tokens.append((token.type, ''))
            elif token.type == tokenize.COMMENT:
                tokens.append((token.type, normalize_comment(token.string)))
            else:
                tokens.append((token.type, token.string))
        return tokens
    except (tokenize.TokenError, SyntaxError):
        return None


def same_code(a, b):
    """Whether two code texts are the same program: by CPython's tree (the
    running one, else the newer one); for syntax neither reads, by the same
    tokens in the same line structure, which any grammar reads alike; the
    same text when they do not tokenize."""
    try:
        return tree_dump(ast.parse(a)) == tree_dump(ast.parse(b))
    except (SyntaxError, ValueError):
        if a == b:
            return True
    dumps = newer_dumps([a, b])
    if dumps is not None and dumps[0] is not None:
        return dumps[0] == dumps[1]
    tokens = significant_tokens(a)
    return tokens is not None and tokens == significant_tokens(b)


def parse_problem(code):
    """None when CPython (the running one, or else the newer one) parses
    `code`; else CPython's complaint."""
    try:
        ast.parse(code)
        return None
    except (SyntaxError, ValueError) as error:
        dumps = newer_dumps([code])
        return None if dumps is not None and dumps[0] is not None else str(error)


def docstrings_agree(before, after):
    """None when the formatted docstring `after` keeps `before` (both
    `Docstring`s): the same value, or, with code examples formatted, the
    same doctest examples and the same lines outside code, and every changed
    code block parsing; else the reason. Code is compared as written in the
    literal, which is what the formatter formats."""
    if before.value() == after.value():
        return None
    if '--docstring-code' not in OPTIONS:
        return 'the docstring differs'
    parser = doctest.DocTestParser()
    # doctest expands tabs, at columns the formatting of an example moves:
    # tabs stand in for themselves while it reads the examples.
    tab = '\ue000'
    try:
        examples = [[e.source.replace(tab, '\t') for e in parser.get_examples(d.text.replace('\t', tab))]
                    for d in (before, after)]
    except ValueError as error:
        try:
            parser.get_examples(before.text)
        except ValueError:
            examples = [[], []]  # doctest reads neither: the lines are compared below
        else:
            return 'doctest refuses the docstring: %s' % error
    if len(examples[0]) != len(examples[1]):
        return '%d doctest examples, then %d' % (len(examples[0]), len(examples[1]))
    for a, b in zip(*examples):
        if not same_code(a, b):
            return 'a doctest example changed: %r then %r' % (a, b)
    prose_before, blocks_before = prose_and_blocks(before.text)
    prose_after, blocks_after = prose_and_blocks(after.text)
    if [before.value(line) for line in prose_before] != [after.value(line) for line in prose_after]:
        return 'the lines outside code differ'
    if len(blocks_before) != len(blocks_after):
        return '%d code blocks, then %d' % (len(blocks_before), len(blocks_after))
    for a, b in zip(blocks_before, blocks_after):
        if a != b:
            problem = parse_problem(b)
            if problem:
                return 'a reformatted code block does not parse (%s): %r' % (problem, b)
    return None


PYTHON_BLANKS = ' \t\f'


def is_suppression_comment(comment):
    """Whether a comment text is one the formatter obeys: `fmt: off`, `fmt:
    on`, `fmt: skip`, `yapf: disable`, `yapf: enable` (blanks allowed after
    the colon), or `fmt: skip` among other pragmas (`# noqa # fmt: skip`)."""
    text = comment[1:] if comment.startswith('#') else comment
    text = text.strip(PYTHON_BLANKS)
    for tool, words in (('fmt:', ('off', 'on', 'skip')), ('yapf:', ('disable', 'enable'))):
        if text.startswith(tool) and text[len(tool):].lstrip(PYTHON_BLANKS) in words:
            return True
    return any(piece.strip(PYTHON_BLANKS).startswith('fmt:')
               and piece.strip(PYTHON_BLANKS)[4:].lstrip(PYTHON_BLANKS) == 'skip' for piece in comment.split('#'))


# `=` ending a replacement field's expression: followed by blanks and then the
# conversion, the format spec or the closing brace, and not part of `==`,
# `!=`, `<=`, `>=`. Errs towards finding one, which only exempts a file.
SELF_DOCUMENTING = re.compile(r'(?<![=!<>])=\s*[}!:]')


def may_copy_source(text):
    """Whether formatting `text` may rightly copy source text: it has a
    suppression comment or an f-string with a self-documenting field."""
    for token in tokenize.generate_tokens(io.StringIO(text).readline):
        if token.type == tokenize.COMMENT and is_suppression_comment(token.string):
            return True
    for node in ast.walk(ast.parse(text)):
        if isinstance(node, ast.JoinedStr):
            segment = ast.get_source_segment(text, node)
            if segment is not None and SELF_DOCUMENTING.search(segment):
                return True
    return False


def check_file(path):
    """(path, outcome, detail, stats): outcome 'skipped', 'ok' or 'failed'."""
    data = utf8_source(path)
    if data is None:
        return path, 'skipped', '', {}
    suffix = '.pyi' if path.endswith('.pyi') else '.py'
    text = data.decode('utf-8')
    expected_dump, expected_docstrings = program_dump(text)
    expected_comments = comment_texts(text)
    for width in WIDTHS:
        result = run_pyfmt_file(data, suffix, ['--line-width', str(width)])
        if result.returncode != 0:
            kind = 'internal stop' if result.returncode == 3 else 'exit status %d' % result.returncode
            return path, 'failed', 'width %d: %s: %s' % (width, kind, result.stderr.decode('utf-8', 'replace').strip()), {}
        out = result.stdout
        try:
            dump, docstrings = program_dump(out.decode('utf-8'))
        except SyntaxError as e:
            return path, 'failed', 'width %d: the output does not parse: %s' % (width, e), {}
        if dump != expected_dump:
            return path, 'failed', 'width %d: the output is another program' % width, {}
        for i, (before, after) in enumerate(zip(expected_docstrings, docstrings)):
            problem = docstrings_agree(before, after)
            if problem:
                return path, 'failed', 'width %d: docstring %d: %s' % (width, i + 1, problem), {}
        if comment_texts(out.decode('utf-8')) != expected_comments:
            return path, 'failed', 'width %d: the comments differ' % width, {}
        again = run_pyfmt_file(out, suffix, ['--line-width', str(width), '--check'])
        if again.returncode != 0:
            return path, 'failed', 'width %d: formatting the output changes it (exit status %d)' % (
                width, again.returncode), {}
    stats = {}
    result = run_pyfmt_file(data, suffix, ['--stats'])
    for line in result.stdout.decode('utf-8').splitlines():
        name, count = line.rsplit(' ', 1)
        stats[name] = int(count)
    if stats.get('verbatim ranges', 0):
        stats['files with verbatim ranges'] = 1
        if not may_copy_source(text):
            return path, 'failed', '%d ranges copied verbatim without a suppression comment or a self-documenting ' \
                'field' % stats['verbatim ranges'], stats
    return path, 'ok', '', stats


def check_files(files, jobs, show):
    with multiprocessing.Pool(jobs) as pool:
        results = pool.map(check_file, files, chunksize=2)
    counts = {'ok': 0, 'failed': 0, 'skipped': 0}
    totals = {}
    shown = 0
    for path, outcome, detail, stats in results:
        counts[outcome] += 1
        for kind, count in stats.items():
            totals[kind] = totals.get(kind, 0) + count
        if outcome == 'failed' and shown < show:
            print('failed %s: %s' % (path, detail))
            shown += 1
    print('files: %d, checked: %d, ok: %d, failed: %d, not parsed by cpython: %d'
          % (len(files), counts['ok'] + counts['failed'], counts['ok'], counts['failed'], counts['skipped']))
    print('copied from the source: ' + ', '.join('%s %d' % (name, totals.get(name, 0)) for name in (
        'verbatim ranges', 'verbatim bytes', 'files with verbatim ranges')))
    return 0 if counts['failed'] == 0 and counts['ok'] > 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--comments', action='store_true', help='check comment placement')
    parser.add_argument('--expressions', action='store_true', help='check expression formatting')
    parser.add_argument('--files', action='store_true', help='check whole-file formatting')
    parser.add_argument('--show', type=int, default=20)
    parser.add_argument('--every', type=int, default=1)
    parser.add_argument('--dpkg', action='append', default=[])
    parser.add_argument('--widths', default='88,40', help='line widths of --files, comma-separated')
    parser.add_argument('--options', default='', help='formatter options of every pyfmt run')
    parser.add_argument('--newer-python', default='',
                        help='a newer CPython that judges docstring code the running one does not parse')
    parser.add_argument('folders', nargs='*')
    args = parser.parse_args()
    if args.comments + args.expressions + args.files != 1:
        parser.error('name one check (--comments, --expressions or --files)')
    if not os.access(PYFMT, os.X_OK):
        sys.exit('oracle.py: no pyfmt at %s (build with scripts/dev-test or set PYFMT)' % PYFMT)
    OPTIONS.extend(shlex.split(args.options))
    if args.newer_python:
        NEWER_PYTHON.append(args.newer_python)
    WIDTHS[:] = [int(w) for w in args.widths.split(',')]
    files = python_files(args.folders)
    for package in args.dpkg:
        listed = subprocess.run(['dpkg', '-L', package], capture_output=True, text=True, check=True).stdout
        files += sorted(p for p in listed.splitlines() if p.endswith(('.py', '.pyi')) and os.path.isfile(p))
    if not files:
        parser.error('no files to check')
    files = files[::max(args.every, 1)]
    jobs = int(os.environ.get('JOBS', os.cpu_count() or 2))
    if args.files:
        return check_files(files, jobs, args.show)
    if args.expressions:
        return check_expressions([f for f in files if f.endswith('.py')], jobs, args.show)
    with multiprocessing.Pool(int(os.environ.get('JOBS', os.cpu_count() or 2))) as pool:
        results = pool.map(check_comments, files, chunksize=4)
    counts = {'ok': 0, 'failed': 0, 'skipped': 0}
    shown = 0
    for path, outcome, detail in results:
        counts[outcome] += 1
        if outcome == 'failed' and shown < args.show:
            print('failed %s: %s' % (path, detail))
            shown += 1
    print('files: %d, checked: %d, ok: %d, failed: %d, not parsed by cpython: %d'
          % (len(files), counts['ok'] + counts['failed'], counts['ok'], counts['failed'], counts['skipped']))
    return 0 if counts['failed'] == 0 and counts['ok'] > 0 else 1


if __name__ == '__main__':
    sys.exit(main())
