"""Our Fluent parser against fluent.syntax: the browser language packs'
catalogs, generated valid sources and their one-character mutations."""

import pathlib
import random
import re

import pytest

import fluent_generate
import fluent_oracle

CORPUS = pathlib.Path(__file__).resolve().parents[2] / "build" / "corpus" / "fluent"
SOURCES = 20_000

pytest.importorskip("fluent.syntax", reason="fluent.syntax is installed by scripts/setup --test")


def corpus_files():
    return sorted(CORPUS.rglob("*.ftl")) if CORPUS.is_dir() else []


@pytest.mark.skipif(not corpus_files(), reason="the Fluent corpus is unpacked by scripts/setup --test")
def test_language_pack_catalogs_parse_as_fluent_syntax_does(hooks):
    files = corpus_files()
    assert len(files) > 800
    for path in files:
        source = path.read_text(encoding="utf-8")
        ours = fluent_oracle.parse_ours(hooks, source)
        assert ours["errors"] == [], path
        normal = fluent_oracle.normalise_ours(ours)
        assert normal == fluent_oracle.normalise_peer(fluent_oracle.parse_peer(source)), path
        assert all(entry[0] != "Junk" for entry in normal), path
    assert fluent_oracle.assert_slices_match_source(ours, source) > 0


def test_generated_sources_parse_as_fluent_syntax_does(hooks):
    for seed in range(SOURCES):
        source = fluent_generate.generate(seed)
        ours = fluent_oracle.parse_ours(hooks, source)
        assert ours["errors"] == [], (seed, source)
        expected = fluent_oracle.normalise_peer(fluent_oracle.parse_peer(source))
        assert fluent_oracle.normalise_ours(ours) == expected, (seed, source)
        if seed % 50 == 0:
            fluent_oracle.assert_slices_match_source(ours, source)


def known_divergence(source, ours, peer):
    """Where we follow the grammar (or a decision) and fluent.syntax does not."""
    return (
        any(e["text"] == "Expressions are nested too deeply" for e in ours["errors"])
        # A comment line of bare hashes at the end of the source without a line
        # break, spaces at the end of the source, and a bare "#" line with CR LF
        # inside a comment are valid Fluent; fluent.syntax makes junk of the first
        # two and drops a comment in the third.
        or re.search(r"(^|\n)#{1,3}\Z", source)
        or re.search(r"(^|\n) +\Z", source)
        or re.search(r"\n#{1,3}\r\n", source)
    )


@pytest.mark.parametrize("callee", ["F", "NUMBER", "F1_-X", "fun", "PLATFORM0a", "Fun", "-t", "t.a", "$x"])
def test_callees_are_refused_where_fluent_syntax_refuses_them(hooks, callee):
    source = f"a = {{ {callee}() }}\nb = ok\n"
    ours = fluent_oracle.parse_ours(hooks, source)
    assert fluent_oracle.normalise_ours(ours) == fluent_oracle.normalise_peer(fluent_oracle.parse_peer(source))
    if ours["errors"]:
        assert ours["errors"][0]["text"] == "Callee is not allowed here"


def test_mutated_sources_become_junk_where_fluent_syntax_says(hooks):
    rng = random.Random(55)
    compared = 0
    for seed in range(SOURCES):
        source = fluent_generate.mutate(fluent_generate.generate(seed), rng)
        ours = fluent_oracle.parse_ours(hooks, source)
        peer = fluent_oracle.parse_peer(source)
        if fluent_oracle.normalise_ours(ours) != fluent_oracle.normalise_peer(peer):
            assert known_divergence(source, ours, peer), (seed, source)
        else:
            compared += 1
        junk = sum(1 for entry in ours["entries"] if entry["type"] == "Junk")
        assert len(ours["errors"]) == junk
        if seed % 50 == 0:
            fluent_oracle.assert_slices_match_source(ours, source)
    assert compared > SOURCES * 0.99


def test_mutations_break_some_sources(hooks):
    # The mutation test means something only if mutants do become junk.
    rng = random.Random(55)
    broken = sum(
        1
        for seed in range(500)
        if fluent_oracle.parse_ours(hooks, fluent_generate.mutate(fluent_generate.generate(seed), rng))["errors"]
    )
    assert broken > 50
