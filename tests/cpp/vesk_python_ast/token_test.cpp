// Token kinds keep their fixed numbers, names and display texts.
#include "vesk_python_ast/token.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vesk::PyTokenKind;

TEST(TokenKind, NumbersNamesAndDisplayTexts) {
  // The numbers are written out so that inserting or reordering a kind fails here. Operators and
  // keywords display in backticks and other kinds as plain words, while kinds such as
  // `FStringStart` display their own name. `CircumFlex` and `CircumflexEqual` differ in
  // capitalisation, and the table pins both spellings.
  struct Case {
    PyTokenKind kind;
    int number;
    std::string_view name;
    std::string_view display;
  } cases[] = {
      {PyTokenKind::Name, 0, "Name", "name"},
      {PyTokenKind::FStringStart, 5, "FStringStart", "FStringStart"},
      {PyTokenKind::IpyEscapeCommand, 11, "IpyEscapeCommand", "IPython escape command"},
      {PyTokenKind::Comment, 12, "Comment", "comment"},
      {PyTokenKind::NonLogicalNewline, 14, "NonLogicalNewline", "NonLogicalNewline"},
      {PyTokenKind::EndOfFile, 17, "EndOfFile", "end of file"},
      {PyTokenKind::Lpar, 20, "Lpar", "`(`"},
      {PyTokenKind::Rpar, 21, "Rpar", "`)`"},
      {PyTokenKind::Vbar, 31, "Vbar", "`|`"},
      {PyTokenKind::CircumFlex, 45, "CircumFlex", "`^`"},
      {PyTokenKind::VbarEqual, 56, "VbarEqual", "`|=`"},
      {PyTokenKind::CircumflexEqual, 57, "CircumflexEqual", "`^=`"},
      {PyTokenKind::And, 67, "And", "`and`"},
      {PyTokenKind::Yield, 101, "Yield", "`yield`"},
      {PyTokenKind::Lazy, 103, "Lazy", "`lazy`"},
      {PyTokenKind::Unknown, 106, "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.number) << c.name;
    EXPECT_EQ(vesk::debug_name(c.kind), c.name);
    EXPECT_EQ(vesk::display_text(c.kind), c.display);
  }
}

// Hard and soft keywords are told apart: `Case` does not count as a keyword here. `Lazy` (103) is
// still a soft keyword, but `Unknown` (106), further up, is not.
TEST(TokenKind, KeywordRanges) {
  EXPECT_TRUE(vesk::is_keyword(PyTokenKind::And));
  EXPECT_TRUE(vesk::is_keyword(PyTokenKind::Yield));
  EXPECT_FALSE(vesk::is_keyword(PyTokenKind::Case));
  EXPECT_TRUE(vesk::is_soft_keyword(PyTokenKind::Lazy));
  EXPECT_FALSE(vesk::is_soft_keyword(PyTokenKind::Unknown));
}

TEST(TokenFlags, DebugTextNamesSetFlags) {
  using vesk::TokenFlags;
  EXPECT_EQ(vesk::debug_text(TokenFlags{}), "");
  // Set flags are joined with " | ", and an empty set gives an empty text rather than a
  // placeholder.
  EXPECT_EQ(vesk::debug_text(TokenFlags{TokenFlags::DOUBLE_QUOTES | TokenFlags::F_STRING}), "DOUBLE_QUOTES | F_STRING");
  // Both raw bits are named singly; their combined name adds nothing.
  EXPECT_EQ(vesk::debug_text(TokenFlags{TokenFlags::RAW_STRING}), "RAW_STRING_LOWERCASE | RAW_STRING_UPPERCASE");
}

// The flags part appears only when a flag is set, so a plain name prints just its kind and range.
// An empty range is still printed in full, as in `Dedent 3..3`.
TEST(PyToken, DebugTextNamesKindRangeAndFlags) {
  using vesk::TokenFlags;
  EXPECT_EQ(vesk::debug_text(vesk::PyToken{vesk::TextRange(4, 7), {}, PyTokenKind::Name}), "Name 4..7");
  EXPECT_EQ(vesk::debug_text(vesk::PyToken{vesk::TextRange(0, 9),
                                           {TokenFlags::DOUBLE_QUOTES | TokenFlags::RAW_STRING_UPPERCASE},
                                           PyTokenKind::String}),
            "String 0..9 (flags = DOUBLE_QUOTES | RAW_STRING_UPPERCASE)");
  EXPECT_EQ(vesk::debug_text(vesk::PyToken{vesk::TextRange(3, 3), {}, PyTokenKind::Dedent}), "Dedent 3..3");
}

// Display texts bring their own backticks, so a message inserts them as they are; adding quotes
// around them would double those of `)` and wrongly quote "end of file".
TEST(TokenKind, MessagesQuoteDisplayTexts) {
  // The views are turned into strings first because `+` is used to join them with string literals.
  std::string message = "Expected " + std::string(vesk::display_text(PyTokenKind::Rpar)) + ", found " +
                        std::string(vesk::display_text(PyTokenKind::EndOfFile));
  EXPECT_EQ(message, "Expected `)`, found end of file");
  EXPECT_EQ(vesk::display_text(PyTokenKind::Ellipsis), "`...`");
  EXPECT_EQ(vesk::display_text(PyTokenKind::Rarrow), "`->`");
  EXPECT_EQ(vesk::display_text(PyTokenKind::None), "`None`");
  EXPECT_EQ(vesk::display_text(PyTokenKind::Newline), "newline");
  EXPECT_EQ(vesk::display_text(PyTokenKind::Indent), "indent");
}

}  // namespace
