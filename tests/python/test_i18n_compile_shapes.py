"""What compile selects in the shapes that grow one way: long fallback
chains and graphs (against a model of the candidate order), many catalogs
of one locale, and one message with many attributes."""

import json
import random

from tolvo_core import i18n


def compile_manifest(locales, catalogs, fallbacks=None):
    request = {
        "schema_version": 1,
        "active_locales": locales,
        "fallbacks": fallbacks or {},
        "packages": [{"name": "app", "source_locale": "en", "exports": []}],
        "catalogs": [{"package": "app", "layer": "base", "precedence": 0, **c} for c in catalogs],
    }
    return json.loads(i18n.CatalogCompiler().compile(json.dumps(request)).artifact_json())["manifest"]


def candidates(requested, fallbacks):
    """The requested locale, then its fallbacks depth first, each once."""
    order = [requested]
    stack = [iter(fallbacks.get(requested, []))]
    while stack:
        target = next(stack[-1], None)
        if target is None:
            stack.pop()
        elif target not in order:
            order.append(target)
            stack.append(iter(fallbacks.get(target, [])))
    return order + ([] if "en" in order else ["en"])


def test_fallback_graphs_select_the_first_complete_candidate():
    # Random graphs over up to 40 locales (edges go to earlier locales, so
    # none has a cycle), long chains among them; each locale defines a few
    # of the messages, and `b` references `a`, so that a locale defining
    # `b` without `a` is incomplete for `b`.
    rng = random.Random(15)
    for round_ in range(30):
        count = rng.choice([3, 12, 40])
        locales = ["en"] + [f"en-x-p{i}" for i in range(1, count)]
        fallbacks = {}
        for i in range(1, count):
            if round_ % 3 == 0:
                targets = [locales[i - 1]]  # one chain
            else:
                targets = rng.sample(locales[:i], min(i, rng.randint(0, 3)))
            if targets:
                fallbacks[locales[i]] = targets
        defined = {"en": {"a", "b", "c"}}
        for locale in locales[1:]:
            defined[locale] = {m for m in ("a", "b", "c") if rng.random() < 0.15}
        bodies = {"a": "a = A {0}\n", "b": "b = B {0} {{ a }}\n", "c": "c = C {0}\n"}
        catalogs = [{"path": f"app/{locale}/main.ftl", "locale": locale,
                     "source": "".join(bodies[m].format(locale) for m in sorted(messages))}
                    for locale, messages in defined.items() if messages]
        manifest = compile_manifest(locales, catalogs, fallbacks)
        for locale in locales:
            for message in ("a", "b", "c"):
                needs = {"a", "b"} if message == "b" else {message}
                expected = next(c for c in candidates(locale, fallbacks) if needs <= defined[c])
                assert manifest[locale][message]["bundle_locale"] == expected, (round_, locale, message)


def test_chain_with_every_candidate_incomplete_reports_the_last():
    # Another package's catalog in en outranks the owner's and lacks the
    # private term it references: every candidate is incomplete, and the
    # error is that of the last one, en, for short and long chains alike.
    for count in (3, 20):
        locales = ["en"] + [f"en-x-p{i}" for i in range(1, count)]
        request = {
            "schema_version": 1, "active_locales": locales,
            "fallbacks": {locales[i]: [locales[i - 1]] for i in range(1, count)},
            "packages": [{"name": "app", "source_locale": "en", "exports": []},
                         {"name": "other", "source_locale": "de", "exports": []}],
            "catalogs": [{"path": "app/en/main.ftl", "package": "app", "layer": "base", "precedence": 0,
                          "locale": "en", "source": "b = B\n"},
                         {"path": "other/en/main.ftl", "package": "other", "layer": "base", "precedence": 1,
                          "locale": "en", "source": "b = O { -t }\n"}],
        }
        try:
            i18n.CatalogCompiler().compile(json.dumps(request))
        except i18n.I18nCompileError as error:
            assert (error.code, str(error)) == ("I18N_CANDIDATE_INCOMPLETE", "locale en layer base is missing private term -t")
        else:
            raise AssertionError("compiled without its private term")


def test_many_catalogs_of_one_locale():
    # 30 catalogs; m{i} is defined in catalog i, and the even ones again in
    # an override of greater precedence, which wins.
    catalogs = [{"path": f"app/en/c{i:02}.ftl", "locale": "en", "source": f"m{i} = M{i}\n    .t = T\n"}
                for i in range(30)]
    catalogs += [{"path": f"app/en/o{i:02}.ftl", "locale": "en", "precedence": 1, "source": f"m{i} = O{i}\n"}
                 for i in range(0, 30, 2)]
    manifest = compile_manifest(["en"], catalogs)["en"]
    assert sorted(manifest) == sorted([f"m{i}" for i in range(30)] + [f"m{i}.t" for i in range(30)])
    for i in range(30):
        value, attribute = manifest[f"m{i}"], manifest[f"m{i}.t"]
        winner = f"app/en/o{i:02}.ftl" if i % 2 == 0 else f"app/en/c{i:02}.ftl"
        assert value["definition_path"] == value["selected_path"] == winner
        assert attribute["definition_path"] == attribute["selected_path"] == f"app/en/c{i:02}.ftl"


def test_one_message_with_many_attributes():
    # Names out of order, the first of a repeated name defines it.
    names = [f"a{i * 7 % 41}" for i in range(1, 41)]
    source = "m = V\n" + "".join(f"    .{name} = {n}\n" for n, name in enumerate(names + ["a5"]))
    manifest = compile_manifest(["en"], [{"path": "app/en/main.ftl", "locale": "en", "source": source}])["en"]
    assert sorted(manifest) == sorted(["m"] + [f"m.{name}" for name in names])
    for name in names:
        start = source.index(f"    .{name} = ") + 5
        assert (manifest[f"m.{name}"]["definition_start"], manifest[f"m.{name}"]["definition_end"]) == \
            (start, start + len(name))
