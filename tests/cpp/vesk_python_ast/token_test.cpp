// Token kinds keep their fixed numbers, names and display texts.
#include "vesk_python_ast/token.h"

#include <gtest/gtest.h>

namespace {

using vesk::PyTokenKind;

TEST(TokenKind, NumbersNamesAndDisplayTexts) {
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

TEST(TokenKind, KeywordRanges) {
  EXPECT_TRUE(vesk::is_keyword(PyTokenKind::And));
  EXPECT_TRUE(vesk::is_keyword(PyTokenKind::Yield));
  EXPECT_FALSE(vesk::is_keyword(PyTokenKind::Case));
  EXPECT_TRUE(vesk::is_soft_keyword(PyTokenKind::Lazy));
  EXPECT_FALSE(vesk::is_soft_keyword(PyTokenKind::Unknown));
}

TEST(TokenFlags, DebugTextNamesSetFlags) {
  EXPECT_EQ(vesk::debug_text(vesk::TokenFlags{}), "");
  EXPECT_EQ(vesk::debug_text(vesk::TokenFlags{vesk::TokenFlags::DOUBLE_QUOTES | vesk::TokenFlags::F_STRING}),
            "DOUBLE_QUOTES | F_STRING");
}

}  // namespace
