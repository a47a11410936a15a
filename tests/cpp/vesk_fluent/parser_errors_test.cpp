// The parser's errors: texts, positions, ranges and the junk they leave.
#include <gtest/gtest.h>

#include "test_util.h"

namespace vesk::fluent {
namespace {

using testing::parse;

// One broken source with the full text and the start of its first error. The start counts bytes
// from the beginning of the source, so a character of several bytes before the error moves it by
// all of them.
struct ErrorCase {
  const char* source;
  const char* text;
  uint64_t start;
};

TEST(FluentParserErrors, FirstErrorTextAndStart) {
  // Some errors start past their cause, because an item is read before it is judged: in "a = {
  // F(x: 1, x: 2) }" the second x is at 14, but the error starts at 18, after its value. A callee
  // is refused over its name instead, so "a = { F(x: 1, y(1)) }" fails at 14, where y stands,
  // while with Y the whole call is read first and the start is 18.
  const ErrorCase cases[] = {
      {"a =\n", "Expected a message field for \"a\"", 3},
      {"-t =\n", "Expected a term field for \"t\"", 4},
      {"a = { $x ->\n  [one] x\n}\n", "The select expression must have a default variant", 22},
      {"a = { $x ->\n}\n", "The select expression must have a default variant", 12},
      {"a = { $x ->\n *[one] x\n *[two] y\n}\n", "A select expression can only have one default variant", 23},
      {"a = { \"abc }\n", "Unterminated string literal", 12},
      {"a = { \"abc", "Unterminated string literal", 10},
      {"a = { \"ab\r\n", "Unterminated string literal", 9},
      {"a = { \"\\q\" }\n", "Unknown escape sequence", 8},
      {"a = { \"\\u00zz\" }\n", "Invalid unicode escape sequence, \"\\u00z\"", 11},
      {"a = { \"\\U00é\" }\n", "Invalid unicode escape sequence, \"\\U00é\"", 11},
      {"a = { F(x: 1, 2) }\n", "Positional arguments must come before named arguments", 15},
      {"a = { F(x: 1, x: 2) }\n", "The \"x\" argument appears twice", 18},
      {"a = }\n", "Unbalanced closing brace", 4},
      {"a = { }\n", "Expected an inline expression", 6},
      {"a = { b ->\n *[x] y\n}\n", "Message references can't be used as a selector", 8},
      {"a = { -b ->\n *[x] y\n}\n", "Term references can't be used as a selector", 9},
      {"a = { b.c ->\n *[x] y\n}\n", "Message attributes can't be used as a selector", 10},
      {"a = x\n    .title =\n", "Expected a value", 18},
      {"a = { $x ->\n *[x]\n}\n", "Expected a value", 17},
      {"a = { { $x } ->\n *[x] y\n}\n", "Expected a simple expression as selector", 13},
      {"a = { F(x: $y) }\n", "Expected a string or number literal", 11},
      {"a = { $x() }\n", "Callee is not allowed here", 8},
      {"a = { \"s\" (1) }\n", "Callee is not allowed here", 10},
      {"a = { b.c() }\n", "Callee is not allowed here", 9},
      {"a = { fun() }\n", "Callee is not allowed here", 6},
      {"a = { PLATFORM0a() }\n", "Callee is not allowed here", 6},
      {"a = { _F() }\n", "Expected an inline expression", 6},
      {"a = { F($x, g()) }\n", "Callee is not allowed here", 12},
      {"a = { -t.attr }\n", "Term attributes can't be used as a placeable", 14},
      {"a x\n", "Expected a token starting with \"=\"", 2},
      {"a = { $x\n", "Expected a token starting with \"}\"", 9},
      {"a = { $x -> *[a] b\n}\n", "Expected a token starting with \"\n\"", 12},
      {"#x\n", "Expected a token starting with \" \"", 1},
      {"1 = x\n", "Expected one of \"a-zA-Z\"", 0},
      {"  a = x\n", "Expected one of \"a-zA-Z\"", 0},
      {"a = { 1. }\n", "Expected one of \"0-9\"", 8},
      {"a = { F(b.c: 1) }\n", "Expected a token starting with \")\"", 11},
      {"a = { F(-t: 1) }\n", "Expected a token starting with \")\"", 10},
      {"a = { F($x: 1) }\n", "Expected a token starting with \")\"", 10},
      {"a = { F(x: 1, y) }\n", "Positional arguments must come before named arguments", 15},
      {"a = { F(x: 1, Y(1)) }\n", "Positional arguments must come before named arguments", 18},
      {"a = { F(x: 1, y(1)) }\n", "Callee is not allowed here", 14},
      {"a = { F(x\n : 1, x) }\n", "Positional arguments must come before named arguments", 17},
  };
  // Only the first error of a row is compared, so a row may give further errors without failing
  // here.
  for (const ErrorCase& c : cases) {
    ParseResult result = parse(c.source);
    // Index 0 below needs an error to exist. A failed ASSERT leaves the whole test, so the rows
    // after it don't run, while a failed EXPECT lets the loop go on.
    ASSERT_FALSE(result.errors.empty()) << c.source;
    EXPECT_EQ(result.errors[0].text(), c.text) << c.source;
    EXPECT_EQ(result.errors[0].start, c.start) << c.source;
  }
}

TEST(FluentParserErrors, RangeCoversOneCharacterOrNoneAtTheEnd) {
  ParseResult ascii = parse("a = { }\n");
  EXPECT_EQ(ascii.errors[0].end, ascii.errors[0].start + 1);
  // The euro sign takes bytes 6 to 8 in UTF-8, so the range must end at 9; a step of one byte
  // would end inside the character.
  ParseResult wide = parse("a = { € }\n");
  EXPECT_EQ(wide.errors[0].start, 6u);
  EXPECT_EQ(wide.errors[0].end, 9u);
  // This source is 8 bytes long and lacks its closing brace, so there is no character to cover and
  // the range is empty at 8.
  ParseResult at_end = parse("a = { $x");
  EXPECT_EQ(at_end.errors[0].start, 8u);
  EXPECT_EQ(at_end.errors[0].end, 8u);
}

TEST(FluentParserErrors, ACalleeNotInUpperCaseIsRefusedOverItsName) {
  // Upper-case letters, digits, "_" and "-" after a first upper-case letter.
  for (const char* source : {"a = { F() }\n", "a = { F1_-X() }\n", "a = { NUMBER ( 1 ) }\n"}) {
    EXPECT_TRUE(parse(source).errors.empty()) << source;
  }
  // The blank before the parenthesis doesn't stop this from being read as a call. The range is the
  // whole name, bytes 6 to 9 with the end left out, not the single character that other errors
  // cover.
  ParseResult lower = parse("a = { Fun () }\nb = ok\n");
  ASSERT_EQ(lower.errors.size(), 1u);
  EXPECT_EQ(lower.errors[0].start, 6u);
  EXPECT_EQ(lower.errors[0].end, 9u);
  EXPECT_EQ(std::get<Junk>(lower.resource.entries[0].value).content.text(), "a = { Fun () }\n");
  EXPECT_TRUE(std::holds_alternative<Message>(lower.resource.entries[1].value));
}

// "continues" is indented, so it can't start an entry and stays in the junk; "next" at the start
// of its line ends it. The junk begins at 7 because "ok = 1" and its line feed take bytes 0 to 6.
TEST(FluentParserErrors, BrokenEntryBecomesJunkUpToTheNextEntryStart) {
  ParseResult result = parse("ok = 1\nbad = { \n  $x\n  continues\nnext = 2\n# c\n");
  ASSERT_EQ(result.errors.size(), 1u);
  ASSERT_EQ(result.resource.entries.size(), 4u);
  const auto& junk = std::get<Junk>(result.resource.entries[1].value);
  EXPECT_EQ(junk.content.text(), "bad = { \n  $x\n  continues\n");
  EXPECT_EQ(junk.content.start(), 7u);
  EXPECT_EQ(std::get<Message>(result.resource.entries[2].value).id.name.text(), "next");
  EXPECT_TRUE(std::holds_alternative<CommentEntry>(result.resource.entries[3].value));
}

TEST(FluentParserErrors, ErrorPastTheJunkMovesToItsEnd) {
  // The placeable breaks at "c" on the second line, which starts an entry:
  // the junk ends before that line and the error is put at its end.
  ParseResult result = parse("a = {\nb c }\n");
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(std::get<Junk>(result.resource.entries[0].value).content.text(), "a = {\n");
  // The junk is bytes 0 to 5 and the "c" is at 8, so the start is pulled back to 6. The second
  // line is then parsed as an entry of its own, whose missing "=" is reported at 8.
  EXPECT_EQ(result.errors[0].start, 6u);
  EXPECT_EQ(result.errors[1].text(), "Expected a token starting with \"=\"");
  EXPECT_EQ(result.errors[1].start, 8u);
}

TEST(FluentParserErrors, EveryErrorMakesOneJunkInSourceOrder) {
  ParseResult result = parse("a\nb = ok\nc = }\n-d\n# fine\n");
  ASSERT_EQ(result.errors.size(), 3u);
  size_t junk = 0;
  for (const Entry& entry : result.resource.entries) junk += std::holds_alternative<Junk>(entry.value);
  EXPECT_EQ(junk, 3u);
  EXPECT_LT(result.errors[0].start, result.errors[1].start);
  EXPECT_LT(result.errors[1].start, result.errors[2].start);
}

TEST(FluentParserErrors, OffsetsAreAbsoluteInASliceOfALargerSource) {
  SharedSourceSlice whole = source_slice_from_str("prefix a = { }\n");
  // The slice starts at byte 7 of its buffer. The same entry parsed alone fails at 6, so here the
  // error is at 7 + 6 = 13 and the junk starts at 7, not 0.
  ParseResult result = parse_resource(whole.sub(7, whole.end()));
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].start, 13u);
  EXPECT_EQ(std::get<Junk>(result.resource.entries[0].value).content.start(), 7u);
}

}  // namespace
}  // namespace vesk::fluent
