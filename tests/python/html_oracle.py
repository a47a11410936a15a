"""Checks mark_html and transform_html on real HTML files against html.parser.

mark_html: joining the segments and placeholders and removing the spliced
root-attribute text must give the input back byte for byte.

transform_html: html.parser must read the output as the same tags,
attributes, text, comments, declarations and processing instructions as the
input, plus exactly the added attributes (the root ones on elements read at
depth 0), apart from the transform's written forms: void start tags become
empty elements and their end tags go, a doctype is written "<!DOCTYPE " plus
its content, a leading byte order mark is dropped. Files that the transform
refuses must fail with one of its tokenizer texts; files where html.parser and
the transform's tokenizer disagree on what is a tag are counted apart.

Run as a script to check every .html file on the machine and print the
counts; the test module checks a deterministic sample.
"""

import os
import re
import sys
import zlib
from html.parser import HTMLParser

VOID = frozenset("area base br col embed hr img input link meta param source track wbr".split())
# Bodies that the transform copies through without reading markup. html.parser
# agrees for script and style; inside textarea and title it reads tags, which
# the transform must then leave unchanged.
RAW_TEXT = frozenset(("script", "style", "textarea", "title"))
ROOT = ["data-zq-root"]
ALL = ["data-zq-all"]
SPLICED = ' data-zq-root=""'
MAX_BYTES = 4 << 20

TOKENIZER_ERRORS = re.compile(
    r"syntax error: (processing instruction or xml declaration not closed: `\?>`"
    r"|comment not closed: `-->`|DOCTYPE not closed: `>`|CDATA not closed: `\]\]>`"
    r"|tag not closed: `>`) not found before end of input"
    r"|syntax error: unknown or missed symbol in markup"
    r"|ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type"
    r"|ill-formed document: close tag `</.*>` does not match any open tag"
    r"|ill-formed document: expected `</.*>`, but `</.*>` was found",
    re.S,
)


def find_html_files(roots=("/",)):
    """Every regular *.html file below `roots` on their file systems, sorted."""
    found = []
    for root in roots:
        device = os.stat(root).st_dev
        for directory, subdirs, files in os.walk(root):
            subdirs[:] = [d for d in subdirs if _same_device(os.path.join(directory, d), device)]
            found.extend(os.path.join(directory, f) for f in files if f.endswith(".html"))
    return sorted(p for p in found if os.path.isfile(p) and not os.path.islink(p))


def _same_device(path, device):
    try:
        return not os.path.islink(path) and os.lstat(path).st_dev == device
    except OSError:
        return False


def sample(paths, per_tree):
    """A deterministic subset of about `per_tree` paths from each tree (the
    first three directories of a path), chosen by their CRC-32, so that one
    big tree of generated files does not crowd out the others."""
    trees = {}
    for path in paths:
        trees.setdefault(tuple(path.split("/")[:4]), []).append(path)
    chosen = []
    for members in trees.values():
        one_in = -(-len(members) // per_tree)
        chosen.extend(p for p in members if zlib.crc32(p.encode("utf-8", "surrogateescape")) % one_in == 0)
    return sorted(chosen)


def read_text(path, max_bytes=MAX_BYTES):
    """The file as text (undecodable bytes replaced), or None when it is
    bigger than `max_bytes`, binary or unreadable."""
    try:
        with open(path, "rb") as f:
            data = f.read(max_bytes + 1)
    except OSError:
        return None
    if len(data) > max_bytes or b"\0" in data:
        return None
    return data.decode("utf-8", "replace")


class Recorder(HTMLParser):
    """The events html.parser reads, with adjacent text merged. References
    stay as written, so that a `<` in the text is one written as such."""

    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.events = []
        # Start tags whose written form ends in "/>" but that html.parser
        # reads as open (`<a href=/x/>`): the tokenizer reads an empty element.
        self.slash_ended_open_tags = 0

    def handle_starttag(self, tag, attrs):
        if self.get_starttag_text().endswith("/>"):
            self.slash_ended_open_tags += 1
        self.events.append(["start", tag, attrs])

    def handle_startendtag(self, tag, attrs):
        self.events.append(["startend", tag, attrs])

    def handle_endtag(self, tag):
        self.events.append(["end", tag])

    def handle_data(self, data):
        if self.events and self.events[-1][0] == "data":
            self.events[-1][1] += data
        else:
            self.events.append(["data", data])

    def handle_entityref(self, name):
        self.handle_data(f"&{name};")

    def handle_charref(self, name):
        self.handle_data(f"&#{name};")

    def handle_comment(self, data):
        self.events.append(["comment", data])

    def handle_decl(self, decl):
        self.events.append(["decl", decl])

    def handle_pi(self, data):
        self.events.append(["pi", data])

    def unknown_decl(self, data):
        self.events.append(["unknown_decl", data])


def read_events(text):
    parser = Recorder()
    parser.feed(text)
    parser.close()
    return parser


def _drop_void_end_tags(events):
    return [e for e in events if not (e[0] == "end" and e[1] in VOID)]


def expected_events(events, bom):
    """The events html.parser should read from the transformed input."""
    out = []
    depth = 0
    raw = None  # the textarea or title whose body html.parser reads as markup
    for event in _drop_void_end_tags(events):
        kind = event[0]
        if raw is not None:
            if kind == "end" and event[1] == raw:
                raw = None
                depth -= 1
            out.append(event)
            continue
        if kind in ("start", "startend"):
            tag, attrs = event[1], event[2]
            added = [(name, "") for name in (ROOT if depth == 0 else []) + ALL]
            empty = kind == "startend" or tag in VOID
            out.append(["startend" if empty else "start", tag, attrs + added])
            if not empty:
                depth += 1
                if tag in ("textarea", "title"):
                    raw = tag
        elif kind == "end":
            depth -= 1
            out.append(event)
        elif kind == "decl" and event[1][:7].lower() == "doctype":
            out.append(["decl", "DOCTYPE " + event[1][7:].lstrip(" \t\r\n")])
        else:
            out.append(event)
    if bom and out and out[0][0] == "data":
        out[0] = ["data", out[0][1][1:]]
        if not out[0][1]:
            out.pop(0)
    return out


def tokenizers_disagree(parser):
    """True when html.parser and the transform's tokenizer read different
    tags from the input: a `<` that html.parser takes as text (`a < b`,
    `<1>`), a processing instruction html.parser ends at a `>` before `?>`,
    a start tag ending in "/>" that html.parser reads as open, or markup
    html.parser drops (`</>`) or reads as a bogus comment."""
    if parser.slash_ended_open_tags:
        return True
    raw = None
    for event in parser.events:
        kind = event[0]
        if kind == "start" and event[1] in ("script", "style"):
            raw = event[1]
        elif kind == "end" and event[1] == raw:
            raw = None
        elif kind == "data" and raw is None and "<" in event[1]:
            return True
        elif kind == "pi" and not event[1].endswith("?"):
            return True
    return False


def check_mark(native, text):
    """None when mark_html gives `text` back, else a description."""
    segments, placeholders = native.mark_html(text, ROOT, "c-render-id")
    if len(segments) != len(placeholders) + 1:
        return "segment count"
    joined = segments[0]
    for (_, placeholder_html, _), segment in zip(placeholders, segments[1:]):
        joined += placeholder_html + segment
    if joined.replace(SPLICED, "") != text:
        return "not byte for byte"
    return None


def check_transform(native, text):
    """'refused', 'disagree' or 'same' for a good file; raises AssertionError
    with a description otherwise."""
    try:
        output, tracked = native.transform_html(text, ROOT, ALL)
    except ValueError as error:
        assert TOKENIZER_ERRORS.fullmatch(str(error)), f"unexpected error text {str(error)!r}"
        return "refused"
    assert tracked == {}
    source = read_events(text)
    if tokenizers_disagree(source):
        return "disagree"
    want = expected_events(source.events, text.startswith("\ufeff"))
    got = _drop_void_end_tags(read_events(output).events)
    if got != want:
        for i, (a, b) in enumerate(zip(got, want)):
            if a != b:
                raise AssertionError(f"event {i}: got {a!r}, want {b!r}")
        raise AssertionError(f"{len(got)} events, want {len(want)}")
    return "same"


def check_file(path):
    """(path, counts or failure text) for one file; used by the script."""
    from tolvo_core import _tolvo_core

    native = _tolvo_core.html_transform
    text = read_text(path)
    if text is None:
        return path, "skipped"
    problem = check_mark(native, text)
    if problem:
        return path, "mark_html: " + problem
    try:
        return path, check_transform(native, text)
    except AssertionError as error:
        return path, "transform_html: " + str(error)[:300]


def main(argv):
    import collections
    import multiprocessing

    paths = find_html_files()
    if argv and argv[0].startswith("--per-tree="):
        paths = sample(paths, int(argv[0].split("=", 1)[1]))
    counts = collections.Counter()
    failures = []
    total = 0
    with multiprocessing.Pool(int(os.environ.get("JOBS", "4"))) as pool:
        for path, outcome in pool.imap_unordered(check_file, paths, chunksize=64):
            if outcome in ("skipped", "refused", "disagree", "same"):
                counts[outcome] += 1
            else:
                failures.append((path, outcome))
            if outcome != "skipped":
                total += os.path.getsize(path)
    print(f"files: {len(paths)}, read: {len(paths) - counts['skipped']} ({total / 1e6:.1f} MB)")
    print(f"mark_html byte for byte and transform_html checked: {counts['same']} same as html.parser reads it, "
          f"{counts['refused']} refused with a tokenizer text, {counts['disagree']} where the tokenizers disagree, "
          f"{counts['skipped']} skipped (binary or over {MAX_BYTES >> 20} MB)")
    print(f"failures: {len(failures)}")
    for path, outcome in sorted(failures)[:40]:
        print(f"  {path}: {outcome}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
