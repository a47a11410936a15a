// F-strings and t-strings: literal text and replacement fields, debug text,
// conversions, nested format specs, the errors of broken fields (with the
// lexer's repairs), element ranges, and the records of syntax newer than the
// target version. Trees are written in the oracle's form: the values of an
// f-string as CPython joins them, Lit("text") and Fmt(expression,conversion,
// spec), without positions inside the string.
#include <gtest/gtest.h>

#include <string>

#include "parse_helpers.h"
#include "vesk_python_ast/ast.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using testing::ExpressionCase;
using testing::expect_parses;
using testing::parse_expression;

TEST(ParserInterpolatedString, Elements) {
  const ExpressionCase cases[] = {
      {"f''", "FString[0:3]()"},
      {"f'{{x}}'", R"(FString[0:8](Lit("{x}")))"},
      {"f'a}}b'", R"(FString[0:7](Lit("a}b")))"},
      {"f'a{x}b'", R"(FString[0:8](Lit("a"),Fmt(Name(x,Load),-,-),Lit("b")))"},
      {"f'{x=!r:>10}'", R"(FString[0:13](Lit("x="),Fmt(Name(x,Load),r,Spec(Lit(">10")))))"},
      {"f'{x:{width}.{precision}}'",
       R"(FString[0:26](Fmt(Name(x,Load),-,Spec(Fmt(Name(width,Load),-,-),Lit("."),Fmt(Name(precision,Load),-,-)))))"},
      {"f'{x:}'", "FString[0:7](Fmt(Name(x,Load),-,Spec()))"},
      {"f'{x!s}{y!a}'", "FString[0:13](Fmt(Name(x,Load),s,-),Fmt(Name(y,Load),a,-))"},
      {"f'{a, *b}'", "FString[0:10](Fmt(Tuple(Load,Name(a,Load),Starred(Name(b,Load),Load)),-,-))"},
      {"f'{yield}'", "FString[0:10](Fmt(Yield(-),-,-))"},
      {"f'{(lambda x: x)}'", "FString[0:18](Fmt(Lambda(Params(;x;-;;-),Name(x,Load)),-,-))"},
      {"f'{f\"{x}\"}'", "FString[0:11](Fmt(FString(Fmt(Name(x,Load),-,-)),-,-))"},
      // Escapes in literal text; a backslash left before a field or a
      // doubled brace, and every one in a raw string, stands for itself.
      {R"(f'\{x}')", R"(FString[0:7](Lit("\\"),Fmt(Name(x,Load),-,-)))"},
      {R"(f'\{{x')", R"(FString[0:7](Lit("\\{x")))"},
      {R"(rf'\n{x}')", R"(FString[0:9](Lit("\\n"),Fmt(Name(x,Load),-,-)))"},
      {R"(f'\N{EM DASH}\x41\q')", R"(FString[0:20](Lit("—A\\q")))"},
      {R"(f'{x:\n}')", R"(FString[0:9](Fmt(Name(x,Load),-,Spec(Lit("\x0a")))))"},
      {"t'a{x!r}'", "TString[0:9](Lit(\"a\"),Fmt(Name(x,Load),r,-))"},
      // Line breaks read as "\n", as Python reads source text.
      {"f'''a\r\n{x}\rb'''", R"(FString[0:15](Lit("a\x0a"),Fmt(Name(x,Load),-,-),Lit("\x0ab")))"},
      {"rf'''\\\r\n'''", R"(FString[0:11](Lit("\\\x0a")))"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);
}

TEST(ParserInterpolatedString, BrokenFields) {
  const ExpressionCase cases[] = {
      {"f'{x! r}'", "FString[0:9](Fmt(Name(x,Load),r,-))",
       "f-string: conversion type must come right after the exclamation mark at byte range 5..6"},
      {"f'{x!z}'", "FString[0:8](Fmt(Name(x,Load),-,-))", "f-string: invalid conversion character at byte range 5..6"},
      // The `}` is taken for the conversion; the field then lacks its own.
      {"f'{x!}'", "FString[0:7](Fmt(Name(x,Load),-,-))",
       "f-string: invalid conversion character at byte range 5..6; f-string: expecting `}` at byte range 6..7"},
      // `!r'` read as an unclosed raw string gives the conversion back.
      {"f\"{x!r'}\"", "FString[0:9](Fmt(Name(x,Load),r,-))", "missing closing quote in string literal at byte range 6..9; "
                          "f-string: unterminated string at byte range 9..9"},
      // The quote at the end of the line ends the string.
      {"f'{x'", "FString[0:5](Fmt(Name(x,Load),-,-))", "f-string: expecting `}` at byte range 4..5"},
      {"f'{x!r:'", "FString[0:8](Fmt(Name(x,Load),r,Spec()))", "f-string: expecting `}` at byte range 7..8"},
      {"f'{}'", "FString[0:5](Fmt(Name(,Invalid),-,-))", "Expected an expression at byte range 3..4"},
      // Only the lexer's error remains for a single `}`.
      {"f'}'", "FString[0:4]()", "f-string: single `}` is not allowed at byte range 2..3"},
      {"f'abc", R"(FString[0:5](Lit("abc")))",
       "f-string: unterminated string at byte range 2..5; Expected FStringEnd, found newline at byte range 5..5"},
      {R"(f'\N{DASH}')", "FString[0:11]()", "Got unexpected unicode at byte range 5..9"},
      {R"(f'{x}\x4')", "FString[0:9](Fmt(Name(x,Load),-,-))", "Got unexpected unicode at byte range 8..8"},
  };
  for (const ExpressionCase& c : cases) expect_parses(c);

  // The field keeps an unparenthesized lambda; its body runs into the format specifier.
  for (const auto& [source, prefix] : {std::pair{"f'{lambda x: x}'", "f-string: "}, {"t'{lambda x: x}'", "t-string: "}}) {
    const std::string errors = parse_expression(source).errors;
    EXPECT_NE(errors.find(std::string(prefix) +
                          "lambda expressions are not allowed without parentheses at byte range 3..12"),
              std::string::npos)
        << errors;
  }

  // A string without its end token is marked unclosed.
  const auto unclosed = parse_expression("f'{x}");
  EXPECT_TRUE(std::get<FString>(unclosed.body().as<ExprFString>().value.parts()[0]).flags.unclosed());
  const auto closed = parse_expression("f'{x}'");
  EXPECT_FALSE(std::get<FString>(closed.body().as<ExprFString>().value.parts()[0]).flags.unclosed());
}

const InterpolatedElement& first_field(const PyExpr& expr) {
  const FString& fstring = std::get<FString>(expr.as<ExprFString>().value.parts()[0]);
  for (const InterpolatedStringElement& element : fstring.elements)
    if (const auto* field = std::get_if<InterpolatedElement>(&element)) return *field;
  ADD_FAILURE() << "no replacement field";
  std::abort();
}

TEST(ParserInterpolatedString, DebugText) {
  struct Case {
    std::string_view source;
    std::string_view leading, expression, trailing;
  };
  const Case cases[] = {
      {"f'{x=}'", "", "x", "="},
      {"f'{ x = }'", " ", "x", " = "},
      {"f'{a + b=!r}'", "", "a + b", "="},
      {"f'{x = :>3}'", "", "x", " = "},
      // Whatever lies before the next token belongs to the text.
      {"f'''{x=\n}'''", "", "x", "=\n"},
      {"f'''{x=  # c\n}'''", "", "x", "=  # c\n"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_expression(c.source);
    EXPECT_EQ(parsed.errors, "") << c.source;
    const InterpolatedElement& field = first_field(parsed.body());
    ASSERT_TRUE(field.debug_text.has_value()) << c.source;
    EXPECT_EQ(field.debug_text->leading(), c.leading) << c.source;
    EXPECT_EQ(field.debug_text->expression(), c.expression) << c.source;
    EXPECT_EQ(field.debug_text->trailing(), c.trailing) << c.source;
  }
  EXPECT_FALSE(first_field(parse_expression("f'{x==y}'").body()).debug_text.has_value());
}

TEST(ParserInterpolatedString, ElementRanges) {
  const auto parsed = parse_expression("f'a{x!r:>{w}}b' 'c'");
  const FString& fstring = std::get<FString>(parsed.body().as<ExprFString>().value.parts()[0]);
  EXPECT_EQ(fstring.range, TextRange(0, 15));
  ASSERT_EQ(fstring.elements.size(), 3u);
  EXPECT_EQ(std::get<InterpolatedStringLiteralElement>(fstring.elements[0]).range, TextRange(2, 3));
  const auto& field = std::get<InterpolatedElement>(fstring.elements[1]);
  EXPECT_EQ(field.range, TextRange(3, 13));
  EXPECT_EQ(field.expression->range(), TextRange(4, 5));
  ASSERT_TRUE(field.format_spec);
  EXPECT_EQ(field.format_spec->range, TextRange(8, 12));
  ASSERT_EQ(field.format_spec->elements.size(), 2u);
  EXPECT_EQ(std::get<InterpolatedElement>(field.format_spec->elements[1]).range, TextRange(9, 12));
  EXPECT_EQ(std::get<InterpolatedStringLiteralElement>(fstring.elements[2]).range, TextRange(13, 14));
}

TEST(ParserInterpolatedString, SyntaxNewerThanTheTarget) {
  struct Case {
    std::string_view source;
    std::string_view records;
  };
  // Code 12 with payload 0 backslash, 1 comment, 2 line break, 3 nested
  // quote; code 19 a t-string.
  const Case cases[] = {
      {"t'{x!r}'", "19,0@0..8"},
      {"f'{x[\"a\"]}'", ""},
      {"f'{x['a']}'", "12,3@5..6"},
      {"f'''{x[''' ''']}'''", "12,3@7..10"},
      {R"(f'{"\n".join(x)}')", "12,0@4..5"},
      {"f'''{x # c\n}'''", "12,1@7..10"},
      {"f'{x\n}'", "12,2@2..3"},
      {"f'''{x\n}'''", ""},
      // Only the text before a format spec is examined.
      {R"(f'{x:\n}')", ""},
      {R"(f'{"\\"}')", "12,0@4..5; 12,0@5..6"},
      // A t-string's fields are never examined.
      {R"(t'{"\n"}')", "19,0@0..9"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_expression(c.source).unsupported, c.records) << c.source;

  // A target that knows the syntax records nothing.
  ParseOptions options = kDefaultExpressionOptions;
  options.target_version = {3, 14};
  for (const std::string_view source : {"t'{x!r}'", "f'{x['a']}'", R"(f'{"\n"}')"}) {
    const PyParsed parsed = parser_parse(parser_new_at(source, 0, options));
    EXPECT_TRUE(parsed.unsupported_syntax_errors.empty()) << source;
    EXPECT_TRUE(parsed.errors.empty()) << source;
  }
}

}  // namespace
}  // namespace vesk
