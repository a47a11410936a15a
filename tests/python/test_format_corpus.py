"""format_template on samples of real pages, Jinja2 twins and generated templates.

The whole runs are tests/conformance/format_corpus.py's (see its doc string);
TOLVO_ORACLE_STEP=1 runs every page and the full counts here.
"""

import os
import sys
import zlib

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "conformance"))
import format_corpus  # noqa: E402

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
PAGE_SAMPLE = 500
MAX_SAMPLE_BYTES = 8_000  # keeps the sample's run short; the whole run takes every size


def page_sample():
    """500 pages of at most 8 KB, spread over the sorted list by a hash of
    their path (stable across runs and machines with the same files)."""
    pages = [p for p in format_corpus.html_pages() if os.path.getsize(p) <= MAX_SAMPLE_BYTES]
    pages.sort(key=lambda p: zlib.crc32(p.encode()))
    return sorted(pages[: PAGE_SAMPLE // (5 if SANITIZED else 1)])


def test_real_pages():
    pages = format_corpus.html_pages() if FULL else page_sample()
    if not pages:
        pytest.skip("no HTML pages on this machine")
    counts, failures, _ = format_corpus.run_pages(pages)
    assert not failures, failures[:5]
    assert counts["formatted"] > 0, counts


def test_jinja_reads_the_same_tree():
    pytest.importorskip("jinja2")
    counts, failures = format_corpus.run_jinja(2000 if FULL else (60 if SANITIZED else 100))
    assert not failures, failures[:3]
    # Some templates change, and some long expressions break over lines.
    assert counts["changed"] > 0 and counts["broke lines"] > 0, counts


def test_generated_templates():
    counts, failures = format_corpus.run_generated(1000 if FULL else (20 if SANITIZED else 60))
    assert not failures, failures[:3]
    assert counts["changed"] > 0 and counts["formatted"] > 0, counts


def reparse_sources():
    """The page sample, generated templates and a template of the benchmark."""
    for path in page_sample():
        with open(path, "rb") as f:
            data = f.read()
        try:
            yield path, data.decode("utf-8")
        except UnicodeDecodeError:
            continue
    generator = format_corpus.Generator(23, format_corpus.library_expressions(limit=500))
    for i in range(10 if SANITIZED else 60):
        yield f"generated #{i}", generator.template()
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
    try:
        from parse_template import generate
    finally:
        sys.path.pop(0)
    yield "benchmark 20 KB", generate(20_000, "tolvo")[0]


def test_later_parses_equal_full_parses(hooks):
    # Every pass after the first parses its text taking elements and bodies
    # over from the parse before, and plans it taking the plans of the
    # elements it moved from the plan before; each of those trees and plans
    # must be the one a parse and a plan of the text alone give.
    parses = reused = moved = 0
    for name, source in reparse_sources():
        count, taken, moved_elements, differences = hooks.reparse_check(source)
        assert not differences, (name, differences)
        parses += count
        reused += taken
        moved += moved_elements
    assert parses > 0 and reused > 0 and moved > 0, (parses, reused, moved)
