"""The format registry against a Python model of its canonical form, and the
browser parser artifact writers on symbols from Babel's CLDR data."""

import hashlib
import json
import random
import unicodedata

import pytest

KINDS = ["number", "percent", "currency", "date", "time", "datetime", "relative_time", "list", "unit"]
EMPTY_TEXT = ('{"number":{},"percent":{},"currency":{},"date":{},"time":{},"datetime":{},'
              '"relative_time":{},"list":{},"unit":{}}')
MISSING = object()


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


class Maker:
    """Random profiles: each as (input JSON text in some accepted form, canonical value)."""

    def __init__(self, rng):
        self.rng = rng

    def text(self, value):
        indent = self.rng.choice([None, None, 1])
        return json.dumps(value, ensure_ascii=self.rng.random() < 0.5, indent=indent)

    def enum(self, values):
        value = self.rng.choice(values)
        return ({value: None} if self.rng.random() < 0.2 else value), value

    def record(self, fields):
        """fields: (name, input value or MISSING); optional fields come last."""
        if self.rng.random() < 0.3:
            values = [value for _, value in fields]
            while values and values[-1] is MISSING:
                values.pop()
            assert MISSING not in values
            return values
        present = [(name, value) for name, value in fields if value is not MISSING]
        self.rng.shuffle(present)
        return dict(present)

    def optional(self, make, allow_null=True):
        roll = self.rng.random()
        if roll < 0.3:
            return MISSING, None
        if roll < 0.45 and allow_null:
            return None, None
        return make()

    def year_input(self):
        mode_in, mode = self.enum(["strict_text", "segments"])
        year_in, year = self.optional(lambda: (self.rng.randint(1, 9900),) * 2)
        return (self.record([("mode", mode_in), ("two_digit_year_start", year_in)]),
                {"mode": mode, "two_digit_year_start": year})

    def profile(self, kind):
        rng = self.rng
        if kind == "number":
            notation_in, notation = self.optional(lambda: self.enum(["decimal", "decimal_or_scientific"]),
                                                  allow_null=False)
            input_in = MISSING if rng.random() < 0.3 else self.record([("notation", notation_in)])
            if input_in is MISSING:
                notation = None
            return self.record([("input", input_in)]), {"input": {"notation": notation or "decimal"}}
        if kind == "percent":
            affix_in, affix = self.enum(["required", "omit"])
            return self.record([("input", self.record([("affix", affix_in)]))]), {"input": {"affix": affix}}
        if kind == "currency":
            return rng.choice([{}, []]), {}
        if kind in ("date", "time", "datetime"):
            length_in, length = self.enum(["short", "medium", "long"])
            fields = [("length", length_in)]
            value = {"length": length}
            if kind == "datetime":
                zone_in, zone = self.enum(["none", "short", "long"])
                fields.append(("time_zone_name", zone_in))
                value["time_zone_name"] = zone
            if kind == "time":
                def make():
                    mode_in, mode = self.enum(["strict_text", "segments"])
                    return self.record([("mode", mode_in)]), {"mode": mode}
            else:
                make = self.year_input
            input_in, input_value = self.optional(make)
            fields.append(("input", input_in))
            value["input"] = input_value
            return self.record(fields), value
        if kind == "relative_time":
            unit_in, unit = self.enum(["day"])
            return self.record([("unit", unit_in)]), {"unit": unit}
        if kind == "list":
            kind_in, kind_value = self.enum(["and", "or"])
            length_in, length = self.enum(["wide", "short", "narrow"])
            return self.record([("kind", kind_in), ("length", length_in)]), {"kind": kind_value, "length": length}
        width_in, width = self.enum(["long", "short", "narrow"])
        return self.record([("width", width_in)]), {"width": width}

    def name(self):
        alphabet = "ABZabz019-_"
        return "".join(self.rng.choice(alphabet) for _ in range(self.rng.randint(1, 5)))

    def registry(self):
        """(input text, normalised value)."""
        rng = self.rng
        kinds = {}
        texts = {}
        for kind in KINDS:
            if rng.random() < 0.5:
                continue
            profiles = {}
            members = []
            for _ in range(rng.randint(0, 4)):
                name = self.name()
                profile_in, profile = self.profile(kind)
                members.append(json.dumps(name) + rng.choice([":", " : "]) + self.text(profile_in))
                profiles[name] = profile  # a repeated name keeps the later profile
            texts[kind] = "{" + rng.choice([",", ", ", ",\n"]).join(members) + "}"
            kinds[kind] = profiles
        if rng.random() < 0.3:
            last = max((KINDS.index(kind) for kind in texts), default=-1)
            text = "[" + ",".join(texts.get(kind, "{}") for kind in KINDS[:last + 1]) + "]"
        else:
            order = list(texts)
            rng.shuffle(order)
            text = "{" + ",".join(json.dumps(kind) + ":" + texts[kind] for kind in order) + "}"
        normalised = {
            kind: {name: kinds.get(kind, {})[name] for name in sorted(kinds.get(kind, {}), key=lambda n: n.encode())}
            for kind in KINDS
        }
        return text, normalised


def test_empty_registry_forms(hooks):
    for text in ["{}", "[]", EMPTY_TEXT, " { } "]:
        canonical, revision = hooks.format_registry(text)
        assert canonical == EMPTY_TEXT
        assert revision == hashlib.sha256(EMPTY_TEXT.encode()).hexdigest()
        assert revision == "76fea0a6e5ec9b50e86e2442808194247ae49094aaefa7e3233336b1e69ee57b"


def test_generated_registries_match_the_model(hooks):
    maker = Maker(random.Random(54))
    for _ in range(2000):
        text, normalised = maker.registry()
        canonical, revision = hooks.format_registry(text)
        expected = compact(normalised)
        assert canonical == expected, text
        assert revision == hashlib.sha256(expected.encode()).hexdigest()
        assert hooks.format_registry(canonical) == (canonical, revision)


def test_refusals_are_reader_and_validation_errors(hooks):
    with pytest.raises(ValueError, match=r"^duplicate field `number` at line 1 column 21$"):
        hooks.format_registry('{"number":{},"number":{}}')
    with pytest.raises(ValueError) as info:
        hooks.format_registry('{"number":{"x\\ty":{}}}')
    assert info.value.code == "I18N_FORMAT_PROFILE_NAME"
    assert str(info.value) == 'number format profile name "x\\ty" must use only ASCII letters, digits, \'-\' and \'_\''
    assert json.loads(info.value.diagnostic_json)["path"] is None


# The zero of each numbering system of Babel's default numbering systems:
# decimal digits are ten consecutive code points.
DIGIT_ZERO = {
    "latn": "DIGIT ZERO", "arab": "ARABIC-INDIC DIGIT ZERO", "arabext": "EXTENDED ARABIC-INDIC DIGIT ZERO",
    "deva": "DEVANAGARI DIGIT ZERO", "adlm": "ADLAM DIGIT ZERO", "beng": "BENGALI DIGIT ZERO",
    "hmnp": "NYIAKENG PUACHUE HMONG DIGIT ZERO", "olck": "OL CHIKI DIGIT ZERO", "cakm": "CHAKMA DIGIT ZERO",
    "tibt": "TIBETAN DIGIT ZERO", "nkoo": "NKO DIGIT ZERO", "mymr": "MYANMAR DIGIT ZERO",
    "mtei": "MEETEI MAYEK DIGIT ZERO",
}


def locale_symbols(locale):
    system = locale.default_numbering_system
    symbols = locale.number_symbols[system]
    zero = ord(unicodedata.lookup(DIGIT_ZERO[system]))
    number = {
        "decimal": symbols.get("decimal", "."),
        "digits": [chr(zero + i) for i in range(10)],
        "grouping": symbols.get("group", ","),
        "minus_prefix": symbols.get("minusSign", "-"),
        "minus_suffix": "",
        "notation": "decimal",
        "plus_prefix": symbols.get("plusSign", "+"),
        "plus_suffix": "",
        "primary_group": 3,
        "secondary_group": 2 if system == "deva" else 3,
    }
    percent_sign = symbols.get("percentSign", "%")
    percent = {
        "affix": "required",
        "numbers": number,
        "patterns": [
            {"negative": True, "prefix": number["minus_prefix"], "suffix": percent_sign},
            {"negative": False, "prefix": number["plus_prefix"], "suffix": percent_sign},
            {"negative": False, "prefix": "", "suffix": percent_sign},
        ],
    }
    return number, percent


def test_browser_parser_artifacts_from_babel_symbols(hooks):
    babel = pytest.importorskip("babel")
    from babel import Locale, localedata

    formats_revision = hashlib.sha256(EMPTY_TEXT.encode()).hexdigest()
    count = 0
    for identifier in localedata.locale_identifiers():
        locale = Locale.parse(identifier)
        number, percent = locale_symbols(locale)
        scientific = dict(number, notation="decimal_or_scientific")
        omit = dict(percent, affix="omit")
        number_map = {"default": number, "B": scientific}
        percent_map = {"share": percent, "loose": omit}
        artifact = hooks.browser_parser_artifact(identifier, formats_revision, compact(number_map),
                                                 compact(percent_map))
        read = json.loads(artifact)
        assert list(read) == ["formats_revision", "locale", "number", "percent", "revision", "schema_version"]
        assert read["number"] == number_map and read["percent"] == percent_map
        assert list(read["number"]) == ["B", "default"] and list(read["percent"]) == ["loose", "share"]
        assert read["locale"] == identifier and read["schema_version"] == 1
        ordered_number = {name: number_map[name] for name in sorted(number_map, key=str.encode)}
        ordered_percent = {name: percent_map[name] for name in sorted(percent_map, key=str.encode)}
        array = compact([1, identifier, formats_revision, ordered_number, ordered_percent])
        assert read["revision"] == hashlib.sha256(array.encode()).hexdigest()
        assert artifact == compact(dict(read))
        count += 1
    assert count > 500
    assert babel.__version__
