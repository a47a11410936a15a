"""TextCatalog against fluent.runtime: construction of a 1 MB text-only source,
and format per call.

Construction: `TextCatalog(locale, source, origin)` against fluent.runtime
`FluentBundle(["en"], use_isolating=False).add_resource(FluentResource(source))`;
format: `TextCatalog.format(id)` (and an attribute every fourth call) against
`format_pattern` of the same value or attribute; best of a few rounds, same run.

    PYTHONPATH=build/dev/stage python3 bench/text_catalog.py

fluent.runtime is the benchmark's peer only.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402


def source_of(size):
    """Plain-text messages, some multi-line and some with attributes, up to `size` bytes."""
    lines, i, total = [], 0, 0
    while total < size:
        if i % 5 == 0:
            line = f"message-{i} =\n    First line of message {i}, with some words.\n    Second line, é ü 日本.\n"
        elif i % 4 == 0:
            line = f"message-{i} = Value {i}\n    .title = Title of {i}\n    .label = Label {i}\n"
        else:
            line = f"message-{i} = A plain message number {i} with a few more words in it.\n"
        lines.append(line)
        total += len(line.encode())
        i += 1
    return "".join(lines), i


def main():
    try:
        from fluent.runtime import FluentBundle, FluentResource
        from tolvo_core.i18n import TextCatalog
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); run scripts/setup --test and set PYTHONPATH=build/dev/stage")
    source, count = source_of(1_000_000)

    def build_peer(text):
        bundle = FluentBundle(["en"], use_isolating=False)
        bundle.add_resource(FluentResource(text))
        return bundle

    ours_build = best_seconds(lambda s: TextCatalog("en", s, "bench.ftl"), [source], rounds=5)
    peer_build = best_seconds(build_peer, [source], rounds=3)
    print(f"construction of {len(source.encode()) / 1e6:.2f} MB ({count} messages): TextCatalog "
          f"{ours_build * 1e3:.1f} ms, fluent.runtime {peer_build * 1e3:.1f} ms, ratio {peer_build / ours_build:.0f}x")

    catalog = TextCatalog("en", source, "bench.ftl")
    bundle = build_peer(source)
    calls = [(f"message-{i}", "title" if i % 20 == 4 else None) for i in range(count)]
    peer_calls = []
    for mid, attr in calls:
        message = bundle.get_message(mid)
        peer_calls.append(message.attributes[attr] if attr else message.value)
    ours = best_seconds(lambda c: catalog.format(c[0], c[1]), calls, rounds=5) / len(calls)
    peer = best_seconds(lambda p: bundle.format_pattern(p), peer_calls, rounds=5) / len(calls)
    print(f"format per call: TextCatalog {ours * 1e6:.3f} µs, fluent.runtime {peer * 1e6:.3f} µs, "
          f"ratio {peer / ours:.1f}x")


if __name__ == "__main__":
    main()
