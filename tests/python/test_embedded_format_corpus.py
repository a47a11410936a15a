"""The embedded-format protocol on a sample of real pages against esprima-fork
and tinycss2; the whole run is tests/conformance/embedded_format_corpus.py's
(TOLVO_ORACLE_STEP=1 runs every page here)."""

import os
import sys
import zlib

import pytest

pytest.importorskip("esprima")
pytest.importorskip("tinycss2")

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "conformance"))
import embedded_format_corpus  # noqa: E402
import format_corpus  # noqa: E402

FULL = os.environ.get("TOLVO_ORACLE_STEP") == "1"
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
SAMPLE = 300
MAX_SAMPLE_BYTES = 8_000


def page_sample():
    """Up to 300 pages of at most 8 KB, spread by a hash of their path."""
    pages = [p for p in format_corpus.html_pages() if os.path.getsize(p) <= MAX_SAMPLE_BYTES]
    pages.sort(key=lambda p: zlib.crc32(p.encode()))
    return sorted(pages[: SAMPLE // (5 if SANITIZED else 1)])


def test_real_pages():
    pages = format_corpus.html_pages() if FULL else page_sample()
    if not pages:
        pytest.skip("no HTML pages on this machine")
    counts, failures = embedded_format_corpus.run(pages)
    assert not failures, failures[:5]
    assert counts["pages"] > 0, counts
