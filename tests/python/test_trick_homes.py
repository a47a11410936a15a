"""Speed tricks and per-thread state stay in their homes: a read-ahead hint,
a vector intrinsic, a word-at-a-time mask or a `thread_local` under src/
only in a file that trick_homes.txt lists for that kind, and each entry of
that list still holds what it is listed for."""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = ROOT / "src"
HOMES = pathlib.Path(__file__).resolve().parent / "trick_homes.txt"

# What each kind looks like in a source file (comments included, as a grep
# would find it).
KINDS = {
    "prefetch": re.compile(r"__builtin_prefetch"),
    "intrinsic": re.compile(r"\b_mm(?:256|512)?_\w|\b__m(?:128|256|512)\w*"),
    "word-mask": re.compile(r"0x(?:80'?){7}80(?![0-9a-f])|0x(?:01'?){7}01(?![0-9a-f])", re.I),
    "thread_local": re.compile(r"\bthread_local\b"),
}

ENTRY = re.compile(r"^(?P<path>src/\S+)\s+(?P<kinds>[a-z_-]+(?:,[a-z_-]+)*)\s*:\s*(?P<reason>\S.*)$")


def read_homes(text):
    """The entries of an allow-list text, {path: set of kinds}; raises
    ValueError on a line that is not an entry, a comment or blank, on an
    unknown kind, on a path listed twice and on an entry without a reason."""
    homes = {}
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        match = ENTRY.match(line)
        if not match:
            raise ValueError(f"line {number}: expected 'src/<path> <kind>[,<kind>]: <reason>': {line!r}")
        kinds = set(match["kinds"].split(","))
        unknown = kinds - KINDS.keys()
        if unknown:
            raise ValueError(f"line {number}: unknown kind {sorted(unknown)}; kinds are {sorted(KINDS)}")
        if match["path"] in homes:
            raise ValueError(f"line {number}: {match['path']} is listed twice")
        homes[match["path"]] = kinds
    return homes


def found_kinds(root):
    """{path relative to the repository: {kind: first line number}} for every
    C++ source under root/src that holds one of the kinds."""
    found = {}
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc", ".c", ".inc"} or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for kind, pattern in KINDS.items():
            match = pattern.search(text)
            if match:
                line = text.count("\n", 0, match.start()) + 1
                found.setdefault(path.relative_to(root).as_posix(), {})[kind] = line
    return found


def problems(found, homes):
    """What is out of its home, and which entries hold nothing they list."""
    out = []
    for path, kinds in sorted(found.items()):
        for kind, line in sorted(kinds.items()):
            if kind not in homes.get(path, set()):
                out.append(f"{path}:{line}: {kind} outside its home (trick_homes.txt does not list it)")
    for path, kinds in sorted(homes.items()):
        for kind in sorted(kinds - found.get(path, {}).keys()):
            out.append(f"{path}: listed for {kind} but holds none (a stale entry: drop it)")
    return out


def test_every_trick_under_src_is_in_a_listed_home():
    found = found_kinds(ROOT)
    homes = read_homes(HOMES.read_text(encoding="utf-8"))
    assert found, "no source under src/ was read"
    assert problems(found, homes) == []


@pytest.mark.parametrize(
    "line, snippet, expected",
    [
        # A prefetch in a file listed only for thread_local.
        ("src/a/cache.cpp thread_local: a cache", "thread_local int x;\nvoid f(const void* p) { __builtin_prefetch(p); }\n",
         ["src/a/cache.cpp:2: prefetch outside its home (trick_homes.txt does not list it)"]),
        # A word mask, written with digit separators, in a file not listed.
        (None, "constexpr auto k = 0x0101'0101'0101'0101ull;\n",
         ["src/a/cache.cpp:1: word-mask outside its home (trick_homes.txt does not list it)"]),
        # An intrinsic type and call.
        (None, "__m256i v = _mm256_setzero_si256();\n",
         ["src/a/cache.cpp:1: intrinsic outside its home (trick_homes.txt does not list it)"]),
        # An entry whose file no longer holds its kind.
        ("src/a/cache.cpp prefetch,thread_local: the cache and its read-ahead", "thread_local int x;\n",
         ["src/a/cache.cpp: listed for prefetch but holds none (a stale entry: drop it)"]),
        # Listed and present: nothing to report; a longer mask is no mask.
        ("src/a/cache.cpp word-mask: the scan", "uint64_t m = 0x8080808080808080u, n = 0x808080808080808080;\n", []),
    ],
)
def test_the_check_finds_what_is_out_of_place(tmp_path, line, snippet, expected):
    (tmp_path / "src" / "a").mkdir(parents=True)
    (tmp_path / "src" / "a" / "cache.cpp").write_text(snippet)
    (tmp_path / "src" / "a" / "notes.md").write_text("__builtin_prefetch in a text file is not code\n")
    homes = read_homes(line or "")
    assert problems(found_kinds(tmp_path), homes) == expected


@pytest.mark.parametrize(
    "text, message",
    [
        ("src/a.cpp prefetch\n", "expected"),
        ("src/a.cpp prefetch:   \n", "expected"),
        ("src/a.cpp vector: reason\n", "unknown kind"),
        ("src/a.cpp prefetch: one\nsrc/a.cpp thread_local: two\n", "listed twice"),
    ],
)
def test_a_malformed_allow_list_is_refused(text, message):
    with pytest.raises(ValueError, match=message):
        read_homes(text)
