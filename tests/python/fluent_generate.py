"""Random valid Fluent sources and their mutations, for comparing our parser
with fluent.syntax.

Sources use every production of the grammar: messages with attributes, terms
with parameters, comments of all levels (attached and detached), multi-line
patterns with mixed indents and blank lines, placeables nested up to the
nesting limit, select expressions with identifier and number keys, calls with
positional and named arguments, string literals with escapes, non-ASCII text,
and LF or CR LF line ends.
"""

import random

NESTING_LIMIT = 16
IDS = ["a", "b", "hello", "brand-name", "x_1", "Title", "menu-item", "z9"]
FUNCTIONS = ["NUMBER", "DATETIME", "F", "PLATFORM"]
WORDS = ["Hello", "world", "é", "日本語", "😀", "a.b", "[x]", "*star", "-dash", "two  spaces", '"q"', "\\", "tab\tx",
         "x\ry", "؟", "#", "$", "->", ")"]
STRINGS = ["abc", 'a\\"b', "\\\\", "\\u00e9", "\\U01F600", "é", "", "{", "}", " sp "]


class Generator:
    def __init__(self, rng: random.Random, crlf: bool):
        self.rng = rng
        self.nl = "\r\n" if crlf else "\n"
        self.crlf = crlf

    def blank(self):
        r = self.rng.random()
        if r < 0.6:
            return " "
        if r < 0.85:
            return ""
        return self.nl + " " * self.rng.randint(0, 3)

    def ident(self):
        return self.rng.choice(IDS)

    def number(self):
        n = ("-" if self.rng.random() < 0.2 else "") + str(self.rng.randint(0, 1000))
        if self.rng.random() < 0.3:
            n += "." + str(self.rng.randint(0, 99))
        return n

    def literal(self):
        if self.rng.random() < 0.5:
            return '"' + self.rng.choice(STRINGS) + '"'
        return self.number()

    def arguments(self, depth):
        if depth + 1 > NESTING_LIMIT or self.rng.random() < 0.1 * depth:
            return "()"
        positional = [self.inline(depth + 1, simple=True) for _ in range(self.rng.randint(0, 2))]
        names = self.rng.sample(IDS, self.rng.randint(0, 2))
        named = [f"{n}{self.blank()}:{self.blank()}{self.literal()}" for n in names]
        return "(" + self.blank() + ("," + self.blank()).join(positional + named) + self.blank() + ")"

    def inline(self, depth, simple=False):
        """An inline expression at `depth` levels (placeables and argument lists) already open."""
        r = self.rng.random()
        if r < 0.15:
            return '"' + self.rng.choice(STRINGS) + '"'
        if r < 0.25:
            return self.number()
        if r < 0.45:
            return "$" + self.ident()
        if r < 0.55:
            attr = "." + self.ident() if self.rng.random() < 0.4 else ""
            return self.ident() + attr
        if r < 0.7:
            args = self.arguments(depth) if self.rng.random() < 0.5 else ""
            return "-" + self.ident() + args
        if r < 0.85:
            return self.rng.choice(FUNCTIONS) + self.arguments(depth)
        if depth + 1 <= NESTING_LIMIT and not simple and self.rng.random() < 0.5:
            return self.placeable(depth + 1)
        return "$" + self.ident()

    def selector(self, depth):
        r = self.rng.random()
        if r < 0.4:
            return "$" + self.ident()
        if r < 0.6:
            return self.rng.choice(FUNCTIONS) + self.arguments(depth)
        if r < 0.75:
            return "-" + self.ident() + "." + self.ident()
        if r < 0.9:
            return self.number()
        return '"' + self.rng.choice(STRINGS) + '"'

    def placeable(self, depth):
        """`{ ... }` opening level `depth`."""
        if depth < NESTING_LIMIT and self.rng.random() < 0.3 / depth:
            indent = " " * self.rng.randint(1, 4)
            variants = []
            default = self.rng.randrange(self.rng.randint(1, 3))
            for i in range(default + 1 + self.rng.randint(0, 1)):
                key = self.ident() if self.rng.random() < 0.6 else self.number()
                mark = "*" if i == default else ""
                variants.append(indent + mark + "[" + self.blank().strip(" \r\n") + key + "]" + " "
                                + self.pattern(depth, inline_only=False, indent=indent + " "))
            return ("{" + self.blank() + self.selector(depth) + " ->" + self.nl + self.nl.join(variants) + self.nl
                    + " " * self.rng.randint(0, 2) + "}")
        return "{" + self.blank() + self.inline(depth) + self.blank() + "}"

    def line(self, depth, first):
        parts = []
        for _ in range(self.rng.randint(1, 2)):
            if self.rng.random() < 1 - 0.5 / (depth + 1) or depth >= NESTING_LIMIT:
                parts.append(self.rng.choice(WORDS) + " " * self.rng.randint(0, 1))
            else:
                parts.append(self.placeable(depth + 1))
        text = "".join(parts)
        if not first and text[0] in "[*.}":
            text = "w" + text
        return text

    def pattern(self, depth, inline_only, indent, block=False):
        lines = [self.line(depth, not block)]
        if not inline_only:
            for _ in range(self.rng.choice([0, 0, 1, 2])):
                if self.rng.random() < 0.15:
                    lines.append(" " * self.rng.randint(0, 2))  # a blank line inside the pattern
                lines.append(indent + " " * self.rng.randint(0, 4) + self.line(depth, False))
        return self.nl.join(lines)

    def value(self):
        if self.rng.random() < 0.2:
            indent = " " * self.rng.randint(1, 4)
            return " =" + self.nl + indent + self.pattern(0, False, indent, block=True)
        return " = " + self.pattern(0, False, " " * self.rng.randint(1, 4))

    def attributes(self):
        out = ""
        for _ in range(self.rng.choice([0, 0, 1, 2])):
            out += self.nl + " " * self.rng.randint(0, 4) + "." + self.ident() + self.value()
        return out

    def comment(self, hashes):
        lines = []
        for _ in range(self.rng.randint(1, 3)):
            if self.rng.random() < 0.2 and not self.crlf:
                lines.append(hashes)
            else:
                lines.append(hashes + " " + self.rng.choice(WORDS))
        return self.nl.join(lines)

    def deep(self):
        """A message whose placeables and calls nest up to the limit."""
        depth = self.rng.randint(NESTING_LIMIT - 3, NESTING_LIMIT)
        opens = ["{ "]
        for _ in range(depth - 1):
            opens.append(self.rng.choice(["{ ", "F("]))
        closes = [" }" if o == "{ " else ")" for o in reversed(opens)]
        inner = "$x" if opens[-1] == "{ " else '"x"'
        return self.ident() + " = " + "".join(opens) + inner + "".join(closes)

    def entry(self):
        if self.rng.random() < 0.05:
            return self.deep()
        r = self.rng.random()
        if r < 0.5:
            if self.rng.random() < 0.1:
                return self.ident() + " =" + self.nl + "    ." + self.ident() + self.value()
            return self.ident() + self.value() + self.attributes()
        if r < 0.75:
            return "-" + self.ident() + self.value() + self.attributes()
        if r < 0.9:
            return self.comment("#")
        return self.comment(self.rng.choice(["##", "###"]))

    def source(self):
        parts = []
        for _ in range(self.rng.randint(1, 3)):
            parts.append(self.entry())
            parts.append(self.nl * self.rng.choice([1, 1, 2]))
        return "".join(parts)


def generate(seed: int) -> str:
    rng = random.Random(seed)
    return Generator(rng, crlf=rng.random() < 0.3).source()


def mutate(source: str, rng: random.Random) -> str:
    """`source` with one character dropped, doubled, or swapped with the next."""
    i = rng.randrange(len(source))
    kind = rng.randrange(3)
    if kind == 0:
        return source[:i] + source[i + 1 :]
    if kind == 1:
        return source[:i] + source[i] + source[i:]
    if i + 1 < len(source):
        return source[:i] + source[i + 1] + source[i] + source[i + 2 :]
    return source
