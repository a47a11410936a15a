"""TextCatalog: construction checks, entries, format, argument errors, the
language packs against fluent.runtime, and inputs that must not crash."""

import itertools
import pathlib

import pytest

from tolvo_core.i18n import TextCatalog

CORPUS = pathlib.Path(__file__).resolve().parents[2] / "build" / "corpus" / "fluent"


def test_class_surface():
    assert TextCatalog.__text_signature__ == "(locale, source, origin)"
    assert TextCatalog.__doc__ == "A checked expression-free source unit kept for compatibility."
    assert [name for name in TextCatalog.__dict__ if not name.startswith("__")] == ["origin", "entries", "format"]
    assert TextCatalog.entries.__text_signature__ == "($self)"
    assert TextCatalog.format.__text_signature__ == "($self, message_id, attribute=None)"
    assert TextCatalog.origin.__doc__ is None
    with pytest.raises(TypeError):
        type("Sub", (TextCatalog,), {})


def test_entries_and_format():
    catalog = TextCatalog("en", "hello = Hello\n", "o.ftl")
    assert catalog.entries() == [("hello", True, [])]
    assert catalog.format("hello") == "Hello"
    assert catalog.origin == "o.ftl"

    catalog = TextCatalog("en", "# c\nm =\n    .title = Title\n    .label = Label\nz = Z\n", origin="o.ftl")
    assert catalog.entries() == [("m", False, ["label", "title"]), ("z", True, [])]
    assert catalog.format("m", "title") == "Title"
    assert catalog.format(message_id="m", attribute="label") == "Label"
    failures = [
        (("m",), 'message "m" has no main value'),
        (("m", None), 'message "m" has no main value'),
        (("m", "x"), 'message "m" has no attribute "x"'),
        (("x",), 'unknown Fluent message ID "x"'),
    ]
    for args, message in failures:
        with pytest.raises(ValueError) as caught:
            catalog.format(*args)
        assert str(caught.value) == message
    assert TextCatalog("en", "", "o").entries() == []
    assert TextCatalog("en", "m =\n    line one\n      line two\n", "o").format("m") == "line one\n  line two"
    assert TextCatalog("en", "m = a\u2028b\n", "o").format("m") == "a\u2028b"


@pytest.mark.parametrize(
    "source, message",
    [
        ("m = Hi { $n }\n", 'unsupported Fluent expression in o.ftl, message "m"; TextCatalog accepts only text values '
         "and attributes"),
        ('m = x\n    .title = { "s" }\n', 'unsupported Fluent expression in o.ftl, message "m".title; TextCatalog '
         "accepts only text values and attributes"),
        ("m = { $x ->\n   *[a] A\n}\n", 'unsupported Fluent expression in o.ftl, message "m"; TextCatalog accepts '
         "only text values and attributes"),
        ("m = a\n-t = T\n", 'unsupported Fluent term "t" in o.ftl; use CatalogCompiler for linked terms'),
        ("m = a\u200fb\n", 'authored bidi-control character in o.ftl, message "m"'),
        ("m = a\n    .t = \u2066x\n", 'authored bidi-control character in o.ftl, message "m".t'),
        ("m = a\nm = a\n", 'duplicate Fluent message ID "m" in o.ftl'),
        ("m = a\n    .t = 1\n    .t = 2\n", 'duplicate Fluent attribute "t" on message "m" in o.ftl'),
        ("m = }\nn = { \n", "invalid Fluent source in o.ftl: [Unbalanced closing brace, Expected an inline "
         "expression]"),
    ],
)
def test_construction_refusals(source, message):
    with pytest.raises(ValueError) as caught:
        TextCatalog("en", source, "o.ftl")
    assert str(caught.value) == message


@pytest.mark.parametrize(
    "locale, reason",
    [
        ("en_US", "The given language subtag is invalid"),
        ("", "The given language subtag is invalid"),
        ("en-u-ca-buddhist", "Parser error: Invalid subtag"),
        ("en-x-foo", "Parser error: Invalid subtag"),
        ("en--US", "Invalid subtag"),
    ],
)
def test_locale_refusals_quote_the_argument(locale, reason):
    with pytest.raises(ValueError) as caught:
        TextCatalog(locale, "m = a\n", "o")
    assert str(caught.value) == f'invalid Fluent locale "{locale}": {reason}'


def test_deprecated_and_mixed_case_locales_are_accepted():
    for locale in ("iw", "EN-us", "sr-Latn-RS"):
        assert TextCatalog(locale, "m = a\n", "o").format("m") == "a"


def test_argument_errors():
    cases = [
        (lambda: TextCatalog(1, "", "o"), "argument 'locale': "),
        (lambda: TextCatalog("en", None, "o"), "argument 'source': "),
        (lambda: TextCatalog("en", "m = a\n", "o").format(5), "argument 'message_id': "),
        (lambda: TextCatalog("en", "m = a\n", "o").format("m", 5), "argument 'attribute': "),
    ]
    for call, start in cases:
        with pytest.raises(TypeError) as caught:
            call()
        assert str(caught.value).startswith(start)
    with pytest.raises(TypeError):
        TextCatalog("en", "")
    with pytest.raises(TypeError):
        TextCatalog.format(object(), "m")


def test_hostile_inputs_construct_or_refuse():
    big = "".join(f"m{i} = {'x' * 90}\n" for i in range(100_000))
    assert len(TextCatalog("en", big, "o").entries()) == 100_000
    with pytest.raises(ValueError):
        TextCatalog("en", "m = " + "{" * 100_000 + "\n", "o")
    many = "m = v\n" + "".join(f"    .a{i} = x\n" for i in range(100_000))
    catalog = TextCatalog("en", many, "o")
    assert len(catalog.entries()[0][2]) == 100_000 and catalog.format("m", "a99999") == "x"
    alphabet = ["m", " ", "=", "{", "}", ".", "-", "\n", "\u200f"]
    for length in range(5):
        for chars in itertools.product(alphabet, repeat=length):
            try:
                TextCatalog("en", "".join(chars), "o")
            except ValueError:
                pass


def plain_and_first_refusal(source):
    """The plain-text messages of `source` written as one source, their
    expected entries and texts, and the refusal the whole source deserves."""
    from fluent.syntax import FluentSerializer, ast, parse

    bidi = set("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")
    resource = parse(source)
    kept, refusal = [], None

    def offence(pattern, mid, attr):
        suffix = f".{attr}" if attr else ""
        for element in pattern.elements:
            if not isinstance(element, ast.TextElement):
                return f'unsupported Fluent expression in o.ftl, message "{mid}"{suffix}; TextCatalog accepts only ' \
                       "text values and attributes"
            if bidi & set(element.value):
                return f'authored bidi-control character in o.ftl, message "{mid}"{suffix}'
        return None

    for entry in resource.body:
        if isinstance(entry, ast.Term):
            refusal = refusal or f'unsupported Fluent term "{entry.id.name}" in o.ftl; use CatalogCompiler for ' \
                                 "linked terms"
        elif isinstance(entry, ast.Message):
            parts = ([(entry.value, None)] if entry.value else []) + [(a.value, a.id.name) for a in entry.attributes]
            problems = [offence(p, entry.id.name, name) for p, name in parts]
            found = next((p for p in problems if p), None)
            refusal = refusal or found
            if found is None:
                kept.append(entry)
    return FluentSerializer().serialize(ast.Resource(kept)), kept, refusal


@pytest.mark.skipif(not CORPUS.is_dir(), reason="the Fluent corpus is unpacked by scripts/setup --test")
def test_language_pack_messages_as_fluent_runtime_formats_them():
    from fluent.runtime import FluentBundle, FluentResource

    files = sorted(CORPUS.rglob("*.ftl"))
    assert len(files) > 800
    formatted = refused = 0
    for path in files:
        language = path.relative_to(CORPUS).parts[0]
        source = path.read_text(encoding="utf-8")
        plain, kept, refusal = plain_and_first_refusal(source)
        if refusal is not None:
            with pytest.raises(ValueError) as caught:
                TextCatalog(language, source, "o.ftl")
            assert str(caught.value) == refusal, path
            refused += 1
        catalog = TextCatalog(language, plain, "o.ftl")
        expected = sorted((m.id.name, m.value is not None, sorted(a.id.name for a in m.attributes)) for m in kept)
        assert catalog.entries() == expected, path
        bundle = FluentBundle([language], use_isolating=False)
        bundle.add_resource(FluentResource(plain))
        for m in kept:
            message = bundle.get_message(m.id.name)
            if m.value is not None:
                assert catalog.format(m.id.name) == bundle.format_pattern(message.value)[0], (path, m.id.name)
                formatted += 1
            for a in m.attributes:
                text = bundle.format_pattern(message.attributes[a.id.name])[0]
                assert catalog.format(m.id.name, a.id.name) == text, (path, m.id.name, a.id.name)
                formatted += 1
    assert formatted > 10_000 and refused > 100
