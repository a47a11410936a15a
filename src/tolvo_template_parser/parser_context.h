// ParserContext: the context of one parse of template text, and how the
// positions of that text map into the complete template source.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "vesk_source_file/line_index.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/tag_rules.h"

namespace tolvo::template_parser {

using vesk::TextSize;

class ExpressionLanguage;
struct ExpressionMemo;

/// The variables introduced inside the nested template of each
/// template-valued attribute, keyed by the (start_index, end_index) of the
/// attribute's token in the complete source.
using NestedTemplateVariables = std::map<std::pair<uint64_t, uint64_t>, std::vector<Token>>;

/// The context of one parse. The top-level parse covers the whole source;
/// a nested parse (the value of a template-valued attribute) shares the
/// rules, the handler, the source and the nested-variable map with its
/// parent and covers a part of the source, placed by the three offsets.
/// Every token and every error of a parse is moved into source coordinates
/// with them. Contexts are passed by const reference; the nested-variable
/// map is the one thing a parse writes through them.
struct ParserContext {
  /// The caller's tag rules (never null; empty when the caller gave none).
  std::shared_ptr<const TagRulesMap> user_rules;
  /// Reads every expression text of the template (never null).
  std::shared_ptr<const ExpressionLanguage> expression_language;
  /// The complete template source (never null).
  std::shared_ptr<const std::string> source;
  /// Written by attribute parsing, read by variable scoping; one map for a
  /// parse and all its nested parses (never null).
  std::shared_ptr<NestedTemplateVariables> nested_template_variables;
  /// Lines that precede the parsed text inside `source`.
  uint32_t line_offset = 0;
  /// Columns that precede the parsed text on its first line.
  uint32_t column_offset = 0;
  /// Byte offset of the parsed text inside `source`.
  TextSize byte_offset = 0;
  /// What the handler found in each distinct expression text met so far,
  /// shared like the nested-variable map (null: every text is read anew).
  std::shared_ptr<ExpressionMemo> expression_memo;
  /// `source` as the block that token texts refer into (null: every token
  /// text is a copy).
  BlockRef<const TextBlock> source_text;

  /// The context of a top-level parse of `text`: a copy of it as the source,
  /// `language` as the handler, `user_rules` (a new empty map when null), a
  /// new empty nested-variable map, `memo` as the expression memo (a new
  /// empty one when null), all offsets 0.
  static ParserContext top_level(std::string_view text, std::shared_ptr<const ExpressionLanguage> language,
                                 std::shared_ptr<const TagRulesMap> user_rules = nullptr,
                                 std::shared_ptr<ExpressionMemo> memo = nullptr);
  /// The same with `source` itself (not null) as the source, shared rather
  /// than copied.
  static ParserContext top_level(std::shared_ptr<const std::string> source,
                                 std::shared_ptr<const ExpressionLanguage> language,
                                 std::shared_ptr<const TagRulesMap> user_rules = nullptr,
                                 std::shared_ptr<ExpressionMemo> memo = nullptr);

  /// The context of a nested parse of the text of `token`, a token of the
  /// complete source: the shared parts of this context, and offsets taken
  /// from the token's own (already absolute) place.
  ParserContext nested(const Token& token) const;

  /// `relative` (an offset of the parsed text) in the source, saturating.
  TextSize source_offset(TextSize relative) const { return saturating_offset(relative, byte_offset); }

  /// `relative` (the line and column of a match) in the source: the line
  /// moves by `line_offset`; the column moves by `column_offset` only on the
  /// parsed text's first line.
  vesk::LineCol source_line_col(vesk::LineCol relative) const {
    return {relative.line + line_offset, relative.line == 1 ? relative.column + column_offset : relative.column};
  }
};

}  // namespace tolvo::template_parser
