// The formatting context of Python formatting runs: the options of a run and
// the record every formatting rule reads through the formatter's state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "vesk_formatter/buffer.h"
#include "vesk_formatter/group_id.h"
#include "vesk_formatter/printer_options.h"
#include "vesk_python_ast/token.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/map.h"

namespace vesk {

/// The Python version whose rules apply.
struct TargetVersion {
  uint8_t major = 3;
  uint8_t minor = 10;

  /// Newer than 3.`minor_of_3`: major above 3, or 3 with a larger minor.
  constexpr bool newer_than_3(uint8_t minor_of_3) const {
    return major > 3 || (major == 3 && minor > minor_of_3);
  }
  friend constexpr bool operator==(TargetVersion, TargetVersion) = default;
};

/// 1 selects the compact empty-line rules of type stubs; 2 parses docstring
/// code examples in the parser's Ipython mode.
enum class SourceKind : uint8_t { Python = 0, Stub = 1, Ipython = 2 };

/// The `QuoteStyle` option: preferred quotes of string literals (the syntax
/// tree's `QuoteStyle` is the quote a literal has).
enum class PreferredQuoteStyle : uint8_t { Single = 0, Double = 1, Preserve = 2 };

/// Whether a trailing comma written in the source keeps a bracketed sequence
/// expanded (bit 0 set means `Ignore`).
enum class MagicTrailingComma : uint8_t { Respect = 0, Ignore = 1 };

/// Whether code examples inside docstrings are formatted (bit 0 is tested).
enum class DocstringCode : uint8_t { Disabled = 0, Enabled = 1 };

/// The quote of the docstring whose code example is being formatted.
enum class DocstringQuote : uint8_t { Single = 0, Double = 1, None = 2 };

/// The settings of one formatting run, fixed for the whole run.
struct PythonFormatOptions {
  TargetVersion target_version;
  uint16_t docstring_code_line_width = 0;  // 0: dynamic
  uint16_t line_width = 88;                // display columns
  uint8_t indent_width = 4;                // spaces per level, columns of a tab
  SourceKind source_kind = SourceKind::Python;
  LineEnding line_ending = LineEnding::LineFeed;
  PreferredQuoteStyle quote_style = PreferredQuoteStyle::Double;
  IndentStyle indent_style = IndentStyle::Space;
  MagicTrailingComma magic_trailing_comma = MagicTrailingComma::Respect;
  uint8_t source_positions = 0;  // 1: write `SourceMarker` elements at nodes
  DocstringCode docstring_code = DocstringCode::Disabled;
  uint8_t alternate_layout = 0;    // bit 0: the alternative layout rules
  uint8_t nested_quote_reuse = 0;  // 1: nested strings keep the preferred quotes

  bool ignores_magic_trailing_comma() const { return (static_cast<uint8_t>(magic_trailing_comma) & 1) != 0; }
  bool formats_docstring_code() const { return (static_cast<uint8_t>(docstring_code) & 1) != 0; }
  bool uses_alternate_layout() const { return (alternate_layout & 1) != 0; }

  /// The printer's share of the options.
  PrinterOptions printer_options() const { return {line_width, indent_width, line_ending, indent_style}; }
  friend bool operator==(const PythonFormatOptions&, const PythonFormatOptions&) = default;
};

/// Where in the tree the current rule works. The empty-lines rule reads it,
/// the parenthesizing rules read the enclosing group.
struct NestingLevel {
  enum class Tag : uint8_t {
    ModuleLevel = 0,        // a statement of the module
    ClauseBodyLevel = 1,    // a statement of a compound statement's body
    Expression = 2,         // inside an expression
    InsideParentheses = 3,  // inside an expression's parentheses
  };

  Tag tag = Tag::ModuleLevel;
  uint8_t not_last = 1;           // `ModuleLevel`: 1 while the statement is not the module's last
  GroupId group = GroupId::None;  // `Expression`: the enclosing optional-parentheses or best-fit group

  static constexpr NestingLevel module_level(bool last) { return {Tag::ModuleLevel, uint8_t(last ? 0 : 1), {}}; }
  static constexpr NestingLevel clause_body() { return {Tag::ClauseBodyLevel, 0, {}}; }
  static constexpr NestingLevel expression(GroupId group = GroupId::None) { return {Tag::Expression, 0, group}; }
  static constexpr NestingLevel inside_parentheses() { return {Tag::InsideParentheses, 0, {}}; }

  bool is_last_module_statement() const { return tag == Tag::ModuleLevel && not_last == 0; }
  /// Inside parentheses, or inside an expression with an enclosing group.
  bool is_parenthesized() const {
    return tag == Tag::InsideParentheses || (tag == Tag::Expression && group != GroupId::None);
  }
  friend constexpr bool operator==(NestingLevel, NestingLevel) = default;
};

/// Whether the current rule works inside a replacement field of an f-string
/// or t-string, and the enclosing part's flags when it does.
struct InterpolatedStringState {
  enum class Kind : uint16_t {
    InsideElement = 0,        // in a field of a string not itself inside one
    NestedInsideElement = 1,  // in a field of a string that stands in one
    Outside = 2,
  };

  Kind kind = Kind::Outside;
  uint16_t enclosing_flags = 0;  // the enclosing part's flags (inside only)
  uint8_t layout = 0;            // bit 0: line breaks are allowed (inside only)

  bool is_inside() const { return kind != Kind::Outside; }
  bool allows_line_breaks() const { return is_inside() && (layout & 1) != 0; }
  friend constexpr bool operator==(InterpolatedStringState, InterpolatedStringState) = default;
};

/// Everything a rule reaches through the formatter's state. The source, the
/// comment ranges and the tokens are borrowed from the caller's parse and must
/// outlive the run.
struct PythonFormatContext {
  /// The context the template formatter's expression provider formats a
  /// wrapped expression under: `allowed_width` is the width the caller
  /// allows (the printer gets two more columns), `newline` the template's
  /// line break ("\r" and "\r\n" select those endings, anything else "\n").
  static PythonFormatContext for_expression_provider(std::string_view wrapper, uint16_t allowed_width,
                                                     std::string_view newline, SharedComments comments,
                                                     const CommentAndParenRanges& comment_ranges,
                                                     std::span<const PyToken> tokens);

  /// The context a code example of a docstring is formatted under: the
  /// enclosing run's options with the example's line width, spaces for
  /// indentation and no source positions.
  static PythonFormatContext for_docstring_example(std::string_view code, const PythonFormatOptions& enclosing,
                                                   uint16_t line_width, DocstringQuote quote,
                                                   SharedComments comments,
                                                   const CommentAndParenRanges& comment_ranges,
                                                   std::span<const PyToken> tokens);

  std::string_view source;  // the whole parsed source
  PythonFormatOptions options;
  SharedComments comments;
  const CommentAndParenRanges* comment_ranges = nullptr;  // comment ranges and parenthesized ranges
  std::span<const PyToken> tokens;
  NestingLevel node_level = NestingLevel::module_level(false);
  uint16_t indent_level = 0;  // suites the current statement is nested in (saturating)
  InterpolatedStringState interpolated_string_state;
  DocstringQuote enclosing_docstring_quote = DocstringQuote::None;
  uint32_t expression_depth = 0;  // expressions the dispatcher is inside of
};

using PyFormatState = FormatState<PythonFormatContext>;
using PyFormatter = Formatter<PythonFormatContext>;
using PyElementBuffer = ElementBuffer<PythonFormatContext>;

}  // namespace vesk
