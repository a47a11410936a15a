// String and bytes literal values: escape sequences and their errors, the
// empty invalid part that stands for a literal that cannot be decoded, and
// implicit concatenation with its mixing rules. Values are written as the
// oracle writes them: in double quotes, control bytes (and in bytes values
// every byte from 0x80) as \xHH.
#include <gtest/gtest.h>

#include <string>

#include "parse_helpers.h"
#include "test_support/allocation_counter.h"
#include "vesk_python_ast/ast.h"

namespace vesk {
namespace {

using testing::ExpressionCase;
using testing::expect_parses;
using testing::parse_expression;

TEST(ParserString, EscapeSequences) {
  const ExpressionCase cases[] = {
      // An escape Python does not know keeps its backslash.
      {R"('a\qb')", R"(Str("a\\qb")[0:6])"},
      {R"('\8\é')", R"(Str("\\8\\é")[0:7])"},
      {R"('\\ \' \" \a\b\f\n\r\t\v')", R"(Str("\\ ' \" \x07\x08\x0c\x0a\x0d\x09\x0b")[0:25])"},
      // Octal: three digits at most, up to U+01FF; in bytes the low byte.
      {R"('\101')", R"(Str("A")[0:6])"},
      {R"('\1012')", R"(Str("A2")[0:7])"},
      {R"('\0' '\08' '\777')", R"(Str("\x00\x008ǿ")[0:17])"},
      {R"(b'\777\400\x80')", R"(Bytes("\xff\x00\x80")[0:15])"},
      {R"('\x41\u00e9\U0001F600')", R"(Str("Aé😀")[0:22])"},
      // An escaped surrogate is the replacement character.
      {R"('\ud800' '\U0000DFFF')", R"(Str("��")[0:21])"},
      {R"('\N{LATIN SMALL LETTER A}\N{bullet}\N{CJK UNIFIED IDEOGRAPH-4E00}')", R"(Str("a•一")[0:66])"},
      // Bytes know no \u, \U or \N escapes.
      {R"(b'\u00e9')", R"(Bytes("\\u00e9")[0:9])"},
      {R"(b'\N{DASH}\U0')", R"(Bytes("\\N{DASH}\\U0")[0:14])"},
      {R"(b'caf\xc3')", R"(Bytes("caf\xc3")[0:10])"},
      // Raw literals are the text as written.
      {R"(r'\n' R'\x')", R"(Str("\\n\\x")[0:11])"},
      {R"(rb'\x00' bR'\N')", R"(Bytes("\\x00\\N")[0:15])"},
      {R"(u'\N{BULLET}')", R"(Str("•")[0:13])"},
      // Line continuations disappear; "\r\n" and a lone "\r" read as "\n",
      // as Python reads source text, raw and bytes literals included.
      {"'''a\\\nb'''", R"(Str("ab")[0:10])"},
      {"'''a\\\r\nb\\\rc'''", R"(Str("abc")[0:14])"},
      {"'''a\r\nb\rc\n\r'''", R"(Str("a\x0ab\x0ac\x0a\x0a")[0:14])"},
      {"r'''a\\\r\nb'''", R"(Str("a\\\x0ab")[0:12])"},
      {"b'''\r\\x41'''", R"(Bytes("\x0aA")[0:12])"},
      // An unclosed literal decodes what it holds.
      {"'abc", R"(Str("abc")[0:4])", "missing closing quote in string literal at byte range 0..4"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

TEST(ParserString, UndecodableLiteralsBecomeEmptyInvalidParts) {
  const ExpressionCase cases[] = {
      {R"('\x4')", R"(Str("")[0:5])", "Got unexpected unicode at byte range 4..4"},
      {R"('\xg0')", R"(Str("")[0:6])", "Got unexpected unicode at byte range 3..4"},
      {R"('\xé')", R"(Str("")[0:6])", "Got unexpected unicode at byte range 3..5"},
      {R"('\u12x4')", R"(Str("")[0:8])", "Got unexpected unicode at byte range 5..6"},
      {R"('\U00110000')", R"(Str("")[0:12])", "Got unexpected unicode at byte range 11..11"},
      {R"('\N{NO SUCH NAME}')", R"(Str("")[0:18])", "Got unexpected unicode at byte range 4..16"},
      {R"('\N{}')", R"(Str("")[0:6])", "Got unexpected unicode at byte range 4..4"},
      {R"('\Nx')", R"(Str("")[0:5])", "Missing `{` in Unicode escape sequence at byte range 3..3"},
      {R"('\N')", R"(Str("")[0:4])", "Missing `{` in Unicode escape sequence at byte range 3..3"},
      {R"('\N{abc')", R"(Str("")[0:8])", "Missing `}` in Unicode escape sequence at byte range 7..7"},
      {"b'café'", R"(Bytes("")[0:8])", "bytes can only contain ASCII literal characters at byte range 5..7"},
      {R"(b'\x')", R"(Bytes("")[0:5])", "Got unexpected unicode at byte range 4..4"},
      // A backslash that ends the content: only an unclosed literal has one.
      {"'abc\\", R"(Str("")[0:5])",
       "missing closing quote in string literal at byte range 0..5; Got unexpected string at byte range 5..5"},
      // Each part of a run is decoded on its own.
      {R"('\x4' 'b' '\x5')", R"(Str("b")[0:15])",
       "Got unexpected unicode at byte range 4..4; Got unexpected unicode at byte range 14..14"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);

  // The stand-in part keeps the token's range and flags, marked invalid.
  const auto parsed = parse_expression(R"(u'\x')");
  const auto& literal = parsed.body().as<ExprStringLiteral>().value.parts()[0];
  EXPECT_EQ(literal.range, TextRange(0, 5));
  EXPECT_EQ(literal.flags.bits, StringLiteralFlags::U_PREFIX | StringLiteralFlags::INVALID);
  const auto bytes = parse_expression(R"(b"\x")");
  const auto& bytes_part = bytes.body().as<ExprBytesLiteral>().value.parts()[0];
  EXPECT_EQ(bytes_part.flags.bits, BytesLiteralFlags::DOUBLE_QUOTES | BytesLiteralFlags::INVALID);
}

// Each part of a string-like value: its kind, `!` when marked invalid, and
// its range.
std::string describe_parts(const PyExpr& expr) {
  std::string out;
  auto add = [&out](const char* kind, bool invalid, TextRange range) {
    if (!out.empty()) out += ", ";
    out += kind;
    if (invalid) out += '!';
    out += ' ' + to_string(range);
  };
  if (const auto* string = expr.get_if<ExprStringLiteral>()) {
    for (const StringLiteral& part : string->value.parts()) add("Literal", part.flags.invalid(), part.range);
    out = (string->value.is_implicit_concatenated() ? "Str concatenated: " : "Str single: ") + out;
  } else if (const auto* bytes = expr.get_if<ExprBytesLiteral>()) {
    for (const BytesLiteral& part : bytes->value.parts()) add("Bytes", part.flags.invalid(), part.range);
    out = (bytes->value.is_implicit_concatenated() ? "Bytes concatenated: " : "Bytes single: ") + out;
  } else if (const auto* fstring = expr.get_if<ExprFString>()) {
    for (const FStringPart& part : fstring->value.parts()) {
      if (const auto* literal = std::get_if<StringLiteral>(&part))
        add("Literal", literal->flags.invalid(), literal->range);
      else
        add("FString", false, std::get<FString>(part).range);
    }
    out = (fstring->value.is_implicit_concatenated() ? "FString concatenated: " : "FString single: ") + out;
  } else if (const auto* tstring = expr.get_if<ExprTString>()) {
    for (const TString& part : tstring->value.parts()) add("TString", false, part.range);
    out = (tstring->value.is_implicit_concatenated() ? "TString concatenated: " : "TString single: ") + out;
  }
  return out;
}

TEST(ParserString, ImplicitConcatenation) {
  struct Case {
    std::string_view source;
    std::string_view parts;
    std::string_view errors = "";
  };
  const Case cases[] = {
      {"'a'", "Str single: Literal 0..3"},
      {"'a' 'b'", "Str concatenated: Literal 0..3, Literal 4..7"},
      {"b'a' b'b'", "Bytes concatenated: Bytes 0..4, Bytes 5..9"},
      {"'a' b'b'", "Str concatenated: Literal 0..3, Literal! 4..8",
       "Bytes literal cannot be mixed with non-bytes literals at byte range 0..8"},
      {"f'{x}' b'b'", "FString concatenated: FString 0..6, Literal! 7..11",
       "Bytes literal cannot be mixed with non-bytes literals at byte range 0..11"},
      {"f'{x}'", "FString single: FString 0..6"},
      {"t'{x}'", "TString single: TString 0..6"},
      {"t'a' t'b'", "TString concatenated: TString 0..4, TString 5..9"},
      {"t'a' 'b'", "FString concatenated: Literal! 0..4, Literal 5..8",
       "Cannot mix t-string literals with string or bytes literals at byte range 0..8"},
      {"t'{x}' f'{y}'", "FString concatenated: Literal! 0..6, FString 7..13",
       "Cannot mix t-string literals with string or bytes literals at byte range 0..13"},
      // The bytes message only: the t-string message starts at the same
      // offset.
      {"b'a' t'b'", "FString concatenated: Literal! 0..4, Literal! 5..9",
       "Bytes literal cannot be mixed with non-bytes literals at byte range 0..9"},
      {"'a' f'{x}' 'c'", "FString concatenated: Literal 0..3, FString 4..10, Literal 11..14"},
      // A part that failed to decode stays in the run.
      {R"(b'\x' b'a')", "Bytes concatenated: Bytes! 0..5, Bytes 6..10", "Got unexpected unicode at byte range 4..4"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_expression(c.source);
    EXPECT_EQ(describe_parts(parsed.body()), c.parts) << c.source;
    EXPECT_EQ(parsed.errors, c.errors) << c.source;
  }

  // A run across lines and a comment inside parentheses is one value whose
  // range covers the comment; its joined text is built on request.
  const auto run = parse_python_expression("('a'  # note\n 'b')");
  ASSERT_TRUE(run.has_value());
  const auto& value = run->syntax.body->as<ExprStringLiteral>();
  EXPECT_EQ(value.range, TextRange(1, 17));
  EXPECT_FALSE(std::get<ConcatenatedStringLiteral>(value.value.inner).has_joined_value());
  EXPECT_EQ(value.value.to_str(), "ab");
}

// Literal values cost one allocation each when they are too long to be held
// inline, whether or not they have escapes; the parts of a run add one list.
TEST(ParserString, OneAllocationPerLongValue) {
  const std::string plain = "'" + std::string(40, 'x') + "'";
  const std::string escaped = "'" + std::string(40, 'x') + "\\n\\x41'";
  for (const std::string& literal : {plain, escaped}) {
    std::string source = "[";
    for (int i = 0; i < 200; ++i) source += literal + ", ";
    source += "]";
    const long allocations = tolvo_test::allocations_during([&] {
      EXPECT_TRUE(parse_python_expression(source).has_value());
    });
    EXPECT_LE(allocations, 200 + 40) << literal;
  }
}

}  // namespace
}  // namespace vesk
