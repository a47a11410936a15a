"""Time per call of CompiledCatalog.format against fluent.runtime on the same messages.

Builds 2,000 messages with 0 to 3 arguments (every fourth also referencing
another message), compiles them with CatalogCompiler and formats each with
typed arguments through `format`, then formats the same messages with
fluent.runtime (`FluentBundle(["en"], use_isolating=False)`,
`format_pattern` with the same argument values), best of a few rounds in the
same run; prints µs per call of each and the ratio, for all messages and for
those with arguments. The integer `count` goes through NUMBER on both sides:
with the catalog's number profile in ours, with fluent.runtime's own NUMBER
in the peer's.

    PYTHONPATH=build/dev/stage python3 bench/i18n_messages.py

fluent.runtime is the benchmark's peer only.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from timing import best_seconds  # noqa: E402

MESSAGES = 2000
VALUES = {"name": "Ann", "count": "42", "place": "Lisbon"}
TYPES = {"name": "str", "count": "int", "place": "str"}


def messages():
    """(id, Fluent source line with its @param comment, argument names) per message."""
    out = []
    for i in range(MESSAGES):
        kind = i % 4
        if kind == 0:
            names, body = [], f"A plain message without arguments, number {i}"
        elif kind == 1:
            names, body = ["name"], "Hello { $name }, welcome back"
        elif kind == 2:
            names, body = ["count", "name"], "{ $name } has { COUNT } new messages"
        else:
            names, body = ["count", "name", "place"], f"{{ $name }} sent {{ COUNT }} photos from {{ $place }}: {{ message-{i - 3} }}"
        params = "".join(f"# @param {{{TYPES[n]}}} ${n} - {n}\n" for n in names)
        out.append((f"message-{i}", f"{params}message-{i} = {body}\n", names))
    return out


def main():
    try:
        from fluent.runtime import FluentBundle, FluentResource
        from tolvo_core import i18n
    except ImportError as error:
        raise SystemExit(f"cannot import ({error}); run scripts/setup --test and set PYTHONPATH=build/dev/stage")
    table = messages()
    source = "".join(line for _, line, _ in table)
    ours_source = source.replace("COUNT", 'NUMBER($count, profile: "count")')
    peer_source = source.replace("COUNT", "NUMBER($count)")
    request = json.dumps({
        "schema_version": 1, "active_locales": ["en"],
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [{"path": "app/en/main.ftl", "package": "app", "layer": "base", "precedence": 0,
                      "locale": "en", "source": ours_source}],
        "formats": {"number": {"count": {}}},
    })
    catalog = i18n.CatalogCompiler().compile(request)
    calls = [(mid, json.dumps({n: {"type": TYPES[n], "value": VALUES[n]} for n in names}), names)
             for mid, _, names in table]
    bundle = FluentBundle(["en"], use_isolating=False)
    bundle.add_resource(FluentResource(peer_source))
    peer_value = lambda n: int(VALUES[n]) if TYPES[n] == "int" else VALUES[n]
    peer_calls = [(bundle.get_message(mid).value, {n: peer_value(n) for n in names}, names) for mid, _, names in calls]
    for pattern, arguments, _ in peer_calls:
        assert not bundle.format_pattern(pattern, arguments)[1], "the peer formats every message without errors"

    for label, keep in (("all", lambda names: True), ("with arguments", lambda names: bool(names))):
        ours = [c for c in calls if keep(c[2])]
        peer = [c for c in peer_calls if keep(c[2])]
        ours_s = best_seconds(lambda c: catalog.format("en", c[0], c[1]), ours, rounds=5) / len(ours)
        peer_s = best_seconds(lambda c: bundle.format_pattern(c[0], c[1]), peer, rounds=5) / len(peer)
        print(f"{label:15} format {ours_s * 1e6:6.2f} µs   fluent.runtime {peer_s * 1e6:6.2f} µs   "
              f"ratio {peer_s / ours_s:5.1f}x")


if __name__ == "__main__":
    main()
