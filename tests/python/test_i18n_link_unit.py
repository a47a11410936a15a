"""Link units against Python's json and hashlib: exact bytes, the revision,
and round trips over the Fluent corpus and generated sources."""

import hashlib
import json
import pathlib
import random

import pytest

from fluent_generate import generate
from fluent_oracle import assert_slices_match_source

CORPUS = pathlib.Path(__file__).resolve().parents[2] / "build" / "corpus" / "fluent"


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def request(catalogs, packages=None):
    return compact({
        "schema_version": 1,
        "active_locales": ["en"],
        "packages": packages or [{"name": "pkg", "source_locale": "en"}],
        "catalogs": [
            {"path": path, "package": "pkg", "layer": "app", "precedence": 0, "locale": "en", "source": source}
            for path, source in catalogs
        ],
    })


def python_revision(unit):
    return hashlib.sha256(compact(["0.1.0", unit["packages"], unit["catalogs"]]).encode()).hexdigest()


def test_exact_unit_bytes_and_revision(hooks):
    text = hooks.link_unit_json(request([("main.ftl", "hello = Hello\n")]))
    assert text == (
        '{"schema_version":1,"compiler_version":"0.1.0",'
        '"revision":"2a55711a0c1e6f18b6ad33724a831632b0b64ea9b050507507179cde3fd22cc1",'
        '"packages":[{"name":"pkg","source_locale":"en","exports":[]}],"catalogs":[{"path":"main.ftl","package":"pkg",'
        '"locale":"en","source_digest":"03e74497da7567b24e1b4f5b8d0203b67527b698141c669749b2e9656ca2c422",'
        '"diagnostic_layout":"             \\n","missing_param_type":"warning","parsed":{"digest":'
        '"03e74497da7567b24e1b4f5b8d0203b67527b698141c669749b2e9656ca2c422","messages":{"hello":{"id":{"name":'
        '["hello",0,5]},"value":{"elements":[{"type":"TextElement","value":["Hello",8,13]}]},"attributes":[],'
        '"comment":null}},"terms":{}}}]}')
    assert python_revision(json.loads(text)) == json.loads(text)["revision"]
    assert hooks.reread_link_unit_json(text) == text


def corpus_files():
    return sorted(CORPUS.rglob("*.ftl")) if CORPUS.is_dir() else []


def accepted(hooks, sources):
    """The sources that intake takes (it refuses bidi controls and repeated ids)."""
    kept = []
    for source in sources:
        try:
            hooks.parsed_catalog_json(source)
        except ValueError as error:
            assert error.code in ("I18N_BIDI_CONTROL_CATALOG", "I18N_DUPLICATE_MESSAGE", "I18N_DUPLICATE_TERM")
            continue
        kept.append(source)
    return kept


def round_trip(hooks, sources):
    """One unit of `sources`: written, read back identical, slices and revision checked."""
    text = hooks.link_unit_json(request([(f"c{i}.ftl", source) for i, source in enumerate(sources)]))
    unit = json.loads(text)
    assert python_revision(unit) == unit["revision"]
    assert hooks.reread_link_unit_json(text) == text
    for source, catalog in zip(sources, unit["catalogs"]):
        digest = hashlib.sha256(source.encode()).hexdigest()
        assert catalog["source_digest"] == digest == catalog["parsed"]["digest"]
        assert_slices_match_source(catalog["parsed"], source)
        parsed = hooks.parsed_catalog_json(source)
        assert hooks.reread_parsed_catalog_json(parsed) == parsed
        assert json.loads(parsed) == catalog["parsed"]
    return text




def test_corpus_units_round_trip(hooks):
    files = corpus_files()
    if not files:
        pytest.skip("the Fluent corpus is unpacked by scripts/setup --test")
    by_language = {}
    for path in files:
        by_language.setdefault(path.relative_to(CORPUS).parts[0], []).append(path.read_text(encoding="utf-8"))
    for sources in by_language.values():
        round_trip(hooks, accepted(hooks, sources))


def test_generated_sources_round_trip(hooks):
    sources = accepted(hooks, [generate(seed) for seed in range(5000)])
    assert len(sources) > 1000
    for start in range(0, len(sources), 250):
        round_trip(hooks, sources[start:start + 250])


def test_one_changed_character_changes_digests_and_revision(hooks):
    source = "hello = Hello { $name }\n-brand = Tolvo\n"
    changed = source.replace("Hello", "Hallo")
    first = json.loads(hooks.link_unit_json(request([("a.ftl", source), ("b.ftl", "x = y\n")])))
    second = json.loads(hooks.link_unit_json(request([("a.ftl", changed), ("b.ftl", "x = y\n")])))
    assert first["catalogs"][0]["source_digest"] != second["catalogs"][0]["source_digest"]
    assert first["catalogs"][0]["parsed"]["digest"] != second["catalogs"][0]["parsed"]["digest"]
    assert first["revision"] != second["revision"]
    assert first["catalogs"][1] == second["catalogs"][1]
    again = json.loads(hooks.link_unit_json(request([("a.ftl", source), ("b.ftl", "x = y\n")])))
    assert again == first


def test_large_unit_reads(hooks):
    rng = random.Random(60)
    sources = accepted(hooks, [generate(rng.randrange(1 << 30)) for _ in range(400)])[:200]
    text = hooks.link_unit_json(request([(f"c{i}.ftl", sources[i % 200]) for i in range(22000)]))
    assert len(text) > 50_000_000
    assert hooks.reread_link_unit_json(text) == text


def test_refusals_keep_the_reader_text(hooks):
    with pytest.raises(ValueError, match=r"^invalid length 4, expected struct LinkUnit with 5 elements at line 1 "):
        hooks.reread_link_unit_json('[1,"0.1.0","r",[]]')
    with pytest.raises(ValueError, match=r"^recursion limit exceeded at line 1 column \d+$"):
        hooks.reread_link_unit_json(
            '{"schema_version":1,"compiler_version":"0.1.0","revision":"r","packages":[],"catalogs":[{"path":"p",'
            '"package":"k","locale":"en","source_digest":"d","diagnostic_layout":"","missing_param_type":"ignore",'
            '"parsed":{"digest":"d","messages":{},"terms":{},"x":' + "[" * 1_000_000)
