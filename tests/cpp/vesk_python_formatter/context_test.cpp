// The contexts of the two callers of the Python formatter, field by field.
#include <gtest/gtest.h>

#include "vesk_python_formatter/context.h"

namespace {

using vesk::DocstringCode;
using vesk::DocstringQuote;
using vesk::IndentStyle;
using vesk::LineEnding;
using vesk::MagicTrailingComma;
using vesk::NestingLevel;
using vesk::PreferredQuoteStyle;
using vesk::PythonFormatContext;
using vesk::PythonFormatOptions;
using vesk::SourceKind;

// The provider passes only a source, a width, a newline, comments, ranges and tokens; the option
// values checked below that have no such argument are fixed by the factory itself. A new option
// needs an expectation both here and in the docstring test, since the two factories fill it
// differently.
TEST(PythonFormatContext, ExpressionProvider) {
  const vesk::CommentAndParenRanges ranges;
  // Three tokens rather than none, so that the size check further down can tell the caller's
  // tokens from an empty default.
  const vesk::PyTokens tokens(3);
  const PythonFormatContext c =
      PythonFormatContext::for_expression_provider("(x)", 80, "\n", vesk::SharedComments(), ranges, tokens);
  EXPECT_EQ(c.source, "(x)");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
  // the preprocessor does not treat braces as grouping.
  EXPECT_EQ(c.options.target_version, (vesk::TargetVersion{3, 10}));
  EXPECT_EQ(c.options.docstring_code_line_width, 0);
  // The caller's 80 comes out as 80 + 2 = 82. Near the top of the range the sum stops at 65535,
  // where plain 16-bit addition would turn 65535 + 2 into 1.
  EXPECT_EQ(c.options.line_width, 82);
  EXPECT_EQ(c.options.indent_width, 2);
  EXPECT_EQ(c.options.source_kind, SourceKind::Python);
  EXPECT_EQ(c.options.line_ending, LineEnding::LineFeed);
  EXPECT_EQ(c.options.quote_style, PreferredQuoteStyle::Preserve);
  EXPECT_EQ(c.options.indent_style, IndentStyle::Space);
  EXPECT_EQ(c.options.magic_trailing_comma, MagicTrailingComma::Respect);
  EXPECT_EQ(c.options.source_positions, 0);
  EXPECT_EQ(c.options.docstring_code, DocstringCode::Disabled);
  EXPECT_EQ(c.options.alternate_layout, 0);
  EXPECT_EQ(c.options.nested_quote_reuse, 0);
  EXPECT_TRUE(c.comments.empty());
  // Compared by address: the context refers to the caller's ranges instead of copying them, so the
  // ranges must outlive the context.
  EXPECT_EQ(c.comment_ranges, &ranges);
  // The same start address means that the tokens are viewed in place, which puts the same lifetime
  // duty on the caller's token list.
  EXPECT_EQ(c.tokens.data(), tokens.data());
  EXPECT_EQ(c.tokens.size(), 3u);
  EXPECT_EQ(c.node_level, NestingLevel::module_level(false));
  EXPECT_EQ(c.node_level.tag, NestingLevel::Tag::ModuleLevel);
  // The flag is stored the other way round from the factory's argument: `module_level(false)`, not
  // the last statement, gives `not_last` 1.
  EXPECT_EQ(c.node_level.not_last, 1);
  EXPECT_EQ(c.indent_level, 0);
  EXPECT_EQ(c.interpolated_string_state.kind, vesk::InterpolatedStringState::Kind::Outside);
  EXPECT_EQ(c.enclosing_docstring_quote, DocstringQuote::None);

  // The line ending follows the template's newline string.
  const struct {
    // Whole strings are compared, not first characters: "\n\r" begins with a line feed and
    // contains a carriage return, yet gives LineFeed, as does the empty string.
    const char* newline;
    LineEnding ending;
  } endings[] = {{"\r", LineEnding::CarriageReturn}, {"\r\n", LineEnding::CarriageReturnLineFeed},
                 {"\n", LineEnding::LineFeed},       {"", LineEnding::LineFeed},
                 {"\n\r", LineEnding::LineFeed}};
  for (const auto& e : endings) {
    EXPECT_EQ(PythonFormatContext::for_expression_provider("x", 10, e.newline, {}, ranges, tokens).options.line_ending,
              e.ending);
  }
  // Two columns more than the caller allows, never past the 16-bit range.
  EXPECT_EQ(PythonFormatContext::for_expression_provider("x", 65535, "\n", {}, ranges, tokens).options.line_width,
            65535);
}

// The enclosing options are carried over with three exceptions: the line width comes from the
// argument, the indent style becomes spaces, and the source positions are switched off. Each
// option set here differs from what the expression provider yields, so a factory that filled in
// those values instead of copying would fail.
TEST(PythonFormatContext, DocstringExampleCopiesTheEnclosingOptions) {
  PythonFormatOptions enclosing;
  enclosing.target_version = {3, 12};
  enclosing.docstring_code_line_width = 60;
  enclosing.line_width = 100;
  enclosing.indent_width = 8;
  enclosing.source_kind = SourceKind::Stub;
  enclosing.line_ending = LineEnding::CarriageReturnLineFeed;
  enclosing.quote_style = PreferredQuoteStyle::Single;
  enclosing.indent_style = IndentStyle::Tab;
  enclosing.magic_trailing_comma = MagicTrailingComma::Ignore;
  enclosing.source_positions = 1;
  enclosing.docstring_code = DocstringCode::Enabled;
  enclosing.alternate_layout = 1;
  enclosing.nested_quote_reuse = 1;
  const vesk::CommentAndParenRanges ranges;
  const vesk::PyTokens tokens(1);
  const PythonFormatContext c = PythonFormatContext::for_docstring_example(
      "x = 1", enclosing, 72, DocstringQuote::Single, vesk::SharedComments(), ranges, tokens);
  EXPECT_EQ(c.source, "x = 1");
  EXPECT_EQ(c.options.target_version, (vesk::TargetVersion{3, 12}));
  EXPECT_EQ(c.options.docstring_code_line_width, 60);
  // The 72 passed for the example wins over the enclosing 100.
  EXPECT_EQ(c.options.line_width, 72);
  EXPECT_EQ(c.options.indent_width, 8);
  EXPECT_EQ(c.options.source_kind, SourceKind::Stub);
  EXPECT_EQ(c.options.line_ending, LineEnding::CarriageReturnLineFeed);
  EXPECT_EQ(c.options.quote_style, PreferredQuoteStyle::Single);
  // The enclosing style is Tab, yet the example is indented with spaces; the width of 8 is still
  // copied.
  EXPECT_EQ(c.options.indent_style, IndentStyle::Space);
  EXPECT_EQ(c.options.magic_trailing_comma, MagicTrailingComma::Ignore);
  // Set to 1 in the enclosing options and reset to 0 for the example.
  EXPECT_EQ(c.options.source_positions, 0);
  EXPECT_EQ(c.options.docstring_code, DocstringCode::Enabled);
  EXPECT_EQ(c.options.alternate_layout, 1);
  EXPECT_EQ(c.options.nested_quote_reuse, 1);
  EXPECT_EQ(c.comment_ranges, &ranges);
  EXPECT_EQ(c.tokens.data(), tokens.data());
  EXPECT_EQ(c.node_level, NestingLevel::module_level(false));
  EXPECT_EQ(c.indent_level, 0);
  EXPECT_FALSE(c.interpolated_string_state.is_inside());
  EXPECT_EQ(c.enclosing_docstring_quote, DocstringQuote::Single);
}

TEST(PythonFormatOptions, TestsAndPrinterShare) {
  PythonFormatOptions o;
  o.target_version = {3, 12};
  // The comparison is strict: 3.12 is newer than 3.11 but not than 3.12 itself. The major version
  // counts first, so 4.0 is newer than 3.13 although its minor number is lower.
  EXPECT_TRUE(o.target_version.newer_than_3(11));
  EXPECT_FALSE(o.target_version.newer_than_3(12));
  EXPECT_TRUE((vesk::TargetVersion{4, 0}).newer_than_3(13));
  o.magic_trailing_comma = static_cast<MagicTrailingComma>(3);  // bit 0 decides
  EXPECT_TRUE(o.ignores_magic_trailing_comma());
  o.line_width = 120;
  o.indent_width = 2;
  o.line_ending = LineEnding::CarriageReturn;
  o.indent_style = IndentStyle::Tab;
  // The printer gets its own small set of options; these four values must arrive in it unchanged.
  const vesk::PrinterOptions p = o.printer_options();
  EXPECT_EQ(p.line_width, 120);
  EXPECT_EQ(p.indent_width, 2);
  EXPECT_EQ(p.line_ending, LineEnding::CarriageReturn);
  EXPECT_EQ(p.indent_style, IndentStyle::Tab);
}

TEST(NestingLevel, ParenthesizedLevels) {
  EXPECT_FALSE(NestingLevel::expression().is_parenthesized());
  // An expression level counts as parenthesized once it carries a group id; without one it does
  // not.
  EXPECT_TRUE(NestingLevel::expression(vesk::GroupId{4}).is_parenthesized());
  EXPECT_TRUE(NestingLevel::inside_parentheses().is_parenthesized());
  EXPECT_FALSE(NestingLevel::clause_body().is_parenthesized());
  EXPECT_TRUE(NestingLevel::module_level(true).is_last_module_statement());
  EXPECT_FALSE(NestingLevel::module_level(false).is_last_module_statement());
}

}  // namespace
