"""CatalogCompiler.compile of a generated project against fluent.syntax.

The project: 10 locales x 5,000 messages. The en owner source declares
parameters of the types str, int, Decimal and Slot with @param and uses
NUMBER with the request's number profiles, plural and ordinal selects,
string selects, message references, terms, attributes and multi-line
values; nine translations (de, fr, es, it, pt, nl, sv, pl, ja) with
fallbacks to en leave some messages out. Times, best of a few rounds in the
same run: a cold compile on a new CatalogCompiler (the artifact loaded into
a CompiledCatalog included), a second compile on the same object (every
catalog reused, same revision), and fluent.syntax.parse of the same sources;
prints each and the ratio of fluent.syntax to the cold compile, and every
round of the cold compile and of the peer in the order they ran, so that a
slow spell of the machine during one of them shows.

    PYTHONPATH=build/dev/stage python3 bench/i18n_compile.py [--check]
    python3 bench/i18n_compile.py --write-request PATH

With --write-request the script only writes the request JSON to PATH, for
bench/tolvo_i18n/compile_phases.cpp, which times each step of the compile.

fluent.syntax is the benchmark's peer only. With --check the script exits
non-zero when the cold compile is below 30x fluent.syntax.
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from timing import milliseconds_list, round_seconds  # noqa: E402

MESSAGES = 5000
TRANSLATIONS = ("de", "fr", "es", "it", "pt", "nl", "sv", "pl", "ja")


def owner_message(i):
    """The en source of message i: its @param lines and its entry."""
    kind = i % 10
    m = f"m{i}"
    if kind == 0:
        return f"{m} = A plain message without arguments, number {i}\n"
    if kind == 1:
        return f"# @param {{str}} $name - who\n{m} = Hello {{ $name }}, welcome back to {{ -brand }}\n"
    if kind == 2:
        return (f"# @param {{int}} $count - how many\n"
                f"{m} = {{ $count ->\n    [one] One new file\n   *[other] {{ NUMBER($count, profile: \"count\") }} new files\n}}\n")
    if kind == 3:
        return (f"# @param {{Decimal}} $amount - price\n"
                f"{m} = Total: {{ NUMBER($amount, profile: \"money\") }}\n    .title = Price of item {i}\n")
    if kind == 4:
        return (f"# @param {{int}} $place - rank\n"
                f"{m} = {{ NUMBER($place, type: \"ordinal\") ->\n    [one] {{ NUMBER($place, profile: \"count\") }}st\n"
                f"    [two] {{ NUMBER($place, profile: \"count\") }}nd\n   *[other] {{ NUMBER($place, profile: \"count\") }}th\n}} place\n")
    if kind == 5:
        return (f"# @param {{str}} $kind - what\n"
                f"{m} = {{ $kind ->\n    [file] Open the file\n    [folder] Open the folder\n   *[other] Open it\n}}\n")
    if kind == 6:
        return f"{m} = See also: {{ m{i - 6} }} and {{ m{i - 3}.title }}\n"
    if kind == 7:
        return (f"# @param {{Slot}} $link - the link\n"
                f"{m} = Read the {{ $link }} before you start\n    .aria = Guide {i}\n")
    if kind == 8:
        return f"{m} =\n    A value over\n    three lines\n    for message {i}\n"
    return f"# @param {{str}} $user - who\n{m} = {{ $user }} shared {{ -brand }} with you\n"


def translated(source, locale, i):
    """A translation of message i: the owner's pattern with a marked text."""
    lines = [line for line in source.split("\n") if not line.startswith("#")]
    text = "\n".join(lines)
    return text.replace("A plain", f"[{locale}] A plain").replace("Hello", f"[{locale}] Hallo") \
        .replace("Total", f"[{locale}] Summe").replace("Open", f"[{locale}] Offen")


def project():
    en = "-brand = Tolvo\n" + "".join(owner_message(i) for i in range(MESSAGES))
    sources = {"en": en}
    for n, locale in enumerate(TRANSLATIONS):
        # Each translation leaves out every (7 + n)-th message.
        kept = [translated(owner_message(i), locale, i) for i in range(MESSAGES) if i % (7 + n) != 3]
        sources[locale] = "-brand = Tolvo\n" + "".join(kept)
    request = {
        "schema_version": 1,
        "active_locales": ["en", *TRANSLATIONS],
        "fallbacks": {locale: ["en"] for locale in TRANSLATIONS},
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [{"path": f"app/{locale}/main.ftl", "package": "app", "layer": "base", "precedence": 0,
                      "locale": locale, "source": source} for locale, source in sources.items()],
        "formats": {"number": {"count": {}, "money": {}}},
    }
    return sources, json.dumps(request)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--write-request", metavar="PATH")
    args = parser.parse_args()
    if args.write_request:
        with open(args.write_request, "w", encoding="utf-8") as out:
            out.write(project()[1])
        return
    try:
        from fluent.syntax import parse
        from tolvo_core import i18n
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); run scripts/setup --test and set PYTHONPATH=build/dev/stage")
    sources, request = project()
    size = sum(len(s.encode()) for s in sources.values())

    catalogs = []
    cold_rounds = round_seconds(lambda _: catalogs.append(i18n.CatalogCompiler().compile(request)), [None], args.rounds)
    cold = min(cold_rounds)
    compiler = i18n.CatalogCompiler()
    first = compiler.compile(request)
    start = time.perf_counter()
    second = compiler.compile(request)
    warm = time.perf_counter() - start
    stats = json.loads(second.artifact_json())["stats"]
    assert stats["reused_catalogs"] == len(sources) and stats["parsed_catalogs"] == 0, stats
    assert second.revision == first.revision == catalogs[0].revision
    peer_rounds = round_seconds(lambda s: parse(s), list(sources.values()), max(1, args.rounds - 1))
    peer = min(peer_rounds)

    outputs = json.loads(first.artifact_json())["stats"]["linked_outputs"]
    print(f"project: {len(sources)} locales, {MESSAGES} messages each, {size / 1e6:.2f} MB, {outputs} linked outputs")
    print(f"cold compile + load  {cold * 1e3:8.1f} ms  ({size / cold / 1e6:6.2f} MB/s)")
    print(f"second compile       {warm * 1e3:8.1f} ms  (every catalog reused, same revision)")
    print(f"fluent.syntax.parse  {peer * 1e3:8.1f} ms  ({size / peer / 1e6:6.2f} MB/s)")
    print(f"ratio (cold)         {peer / cold:8.1f}x")
    print(f"rounds of the cold compile: {milliseconds_list(cold_rounds)}")
    print(f"rounds of the peer:         {milliseconds_list(peer_rounds)}")
    if args.check and peer / cold < 30:
        raise SystemExit("the cold compile is below 30x fluent.syntax")


if __name__ == "__main__":
    main()
