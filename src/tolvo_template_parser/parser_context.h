// ParserContext: the context of one parse of template text, and how the
// positions of that text map into the complete template source.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tolvo_template_parser/grammar/line_index.h"

namespace tolvo::template_parser {

using vesk::TextSize;

/// The context of one parse. The top-level parse covers the whole source;
/// a nested parse (the value of a template-valued attribute) shares the
/// source and covers a part of it, placed by the three offsets. Every token
/// and every error of a parse is moved into source coordinates with them.
///
/// FIXME: the context also carries the caller's tag rules (a shared map from
/// tag name to `TagRules`), the expression-language handler and the shared
/// map of nested-template variables; they join this record together with the
/// syntax-tree records and the handlers.
struct ParserContext {
  /// The complete template source, shared with every nested context.
  std::shared_ptr<const std::string> source;
  /// Lines that precede the parsed text inside `source`.
  uint32_t line_offset = 0;
  /// Columns that precede the parsed text on its first line.
  uint32_t column_offset = 0;
  /// Byte offset of the parsed text inside `source`.
  TextSize byte_offset = 0;

  /// The context of a top-level parse of `text`: a copy of it as the source,
  /// all offsets 0.
  static ParserContext top_level(std::string_view text) {
    return ParserContext{std::make_shared<const std::string>(text), 0, 0, 0};
  }

  /// `relative` (an offset of the parsed text) in the source, saturating.
  TextSize source_offset(TextSize relative) const;

  /// `relative` (the line and column of a match) in the source: the line
  /// moves by `line_offset`; the column moves by `column_offset` only on the
  /// parsed text's first line.
  peg::LineCol source_line_col(peg::LineCol relative) const {
    return {relative.line + line_offset, relative.line == 1 ? relative.column + column_offset : relative.column};
  }
};

}  // namespace tolvo::template_parser
