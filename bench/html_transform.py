"""Throughput of mark_html and transform_html against a pure-Python peer.

The corpus is a deterministic sample of about 10 MB of the machine's .html
files. The peer does transform_html's job with html.parser: it re-writes every
event, adding the root attributes at depth 0 and the others everywhere. Each
function runs over the whole corpus several times and the best run counts.

    PYTHONPATH=build/dev/stage python3 bench/html_transform.py
"""

import os
import sys
from html.parser import HTMLParser

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "python"))
import html_oracle  # noqa: E402
from timing import best_seconds  # noqa: E402
from tolvo_core import _tolvo_core  # noqa: E402

native = _tolvo_core.html_transform
ROOT = ["data-root-id"]
ALL = ["data-v-123"]
CORPUS_BYTES = 10 << 20
ROUNDS = 3


class PeerTransform(HTMLParser):
    """transform_html written with html.parser."""

    def __init__(self, root_attributes, all_attributes):
        super().__init__(convert_charrefs=False)
        self.root_text = "".join(f' {name}=""' for name in root_attributes)
        self.all_text = "".join(f' {name}=""' for name in all_attributes)
        self.out = []
        self.depth = 0

    def _write_tag(self, empty):
        text = self.get_starttag_text()
        body = text[:-2] if text.endswith("/>") else text[:-1]
        added = self.root_text + self.all_text if self.depth == 0 else self.all_text
        self.out.append(body + added + ("/>" if empty else ">"))

    def handle_starttag(self, tag, attrs):
        void = tag in html_oracle.VOID
        self._write_tag(void)
        if not void:
            self.depth += 1

    def handle_startendtag(self, tag, attrs):
        self._write_tag(True)

    def handle_endtag(self, tag):
        if tag not in html_oracle.VOID:
            self.depth -= 1
            self.out.append(f"</{tag}>")

    def handle_data(self, data):
        self.out.append(data)

    def handle_entityref(self, name):
        self.out.append(f"&{name};")

    def handle_charref(self, name):
        self.out.append(f"&#{name};")

    def handle_comment(self, data):
        self.out.append(f"<!--{data}-->")

    def handle_decl(self, decl):
        self.out.append(f"<!{decl}>")

    def handle_pi(self, data):
        self.out.append(f"<?{data}>")

    def unknown_decl(self, data):
        self.out.append(f"<![{data}]>")


def peer_transform(html):
    parser = PeerTransform(ROOT, ALL)
    parser.feed(html)
    parser.close()
    return "".join(parser.out)


def load_corpus():
    paths = html_oracle.find_html_files()
    stride = max(1, len(paths) // 2000)
    corpus, total = [], 0
    for start in range(stride):
        for path in paths[start::stride]:
            text = html_oracle.read_text(path)
            if text is None:
                continue
            corpus.append(text)
            total += len(text.encode())
            if total >= CORPUS_BYTES:
                return corpus, total
    return corpus, total


def main():
    corpus, total = load_corpus()
    accepted = []
    for text in corpus:
        try:
            native.transform_html(text, ROOT, ALL)
            accepted.append(text)
        except ValueError:
            pass
    accepted_bytes = sum(len(t.encode()) for t in accepted)
    runs = [
        ("mark_html", lambda t: native.mark_html(t, ROOT, "c-render-id"), corpus, total),
        ("transform_html", lambda t: native.transform_html(t, ROOT, ALL, False, "data-id"), accepted, accepted_bytes),
        ("html.parser peer", peer_transform, accepted, accepted_bytes),
    ]
    print(f"corpus: {len(corpus)} files, {total / 1e6:.1f} MB; transform_html accepts {len(accepted)} "
          f"({accepted_bytes / 1e6:.1f} MB)")
    speeds = {}
    for name, function, texts, size in runs:
        speeds[name] = size / best_seconds(function, texts, ROUNDS) / 1e6
        print(f"{name:18} {speeds[name]:9.1f} MB/s")
    peer = speeds["html.parser peer"]
    print(f"speed-up over the peer: mark_html {speeds['mark_html'] / peer:.0f}x, "
          f"transform_html {speeds['transform_html'] / peer:.0f}x")


if __name__ == "__main__":
    main()
