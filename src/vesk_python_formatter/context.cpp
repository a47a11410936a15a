// The contexts of the two callers of the Python formatter.
#include "vesk_python_formatter/context.h"

namespace vesk {

PythonFormatContext PythonFormatContext::for_expression_provider(std::string_view wrapper, uint16_t allowed_width,
                                                                 std::string_view newline, SharedComments comments,
                                                                 const CommentAndParenRanges& comment_ranges,
                                                                 std::span<const PyToken> tokens) {
  PythonFormatOptions options;
  options.target_version = {3, 10};
  options.docstring_code_line_width = 0;
  options.line_width = allowed_width > UINT16_MAX - 2 ? UINT16_MAX : static_cast<uint16_t>(allowed_width + 2);
  options.indent_width = 2;
  options.source_kind = SourceKind::Python;
  options.line_ending = newline == "\r"     ? LineEnding::CarriageReturn
                        : newline == "\r\n" ? LineEnding::CarriageReturnLineFeed
                                            : LineEnding::LineFeed;
  options.quote_style = PreferredQuoteStyle::Preserve;
  options.indent_style = IndentStyle::Space;
  options.magic_trailing_comma = MagicTrailingComma::Respect;
  options.source_positions = 0;
  options.docstring_code = DocstringCode::Disabled;
  options.alternate_layout = 0;
  options.nested_quote_reuse = 0;
  PythonFormatContext context;
  context.source = wrapper;
  context.options = options;
  context.comments = comments;
  context.comment_ranges = &comment_ranges;
  context.tokens = tokens;
  return context;
}

PythonFormatContext PythonFormatContext::for_docstring_example(std::string_view code,
                                                               const PythonFormatOptions& enclosing,
                                                               uint16_t line_width, DocstringQuote quote,
                                                               SharedComments comments,
                                                               const CommentAndParenRanges& comment_ranges,
                                                               std::span<const PyToken> tokens) {
  PythonFormatOptions options = enclosing;
  options.line_width = line_width;
  options.indent_style = IndentStyle::Space;
  options.source_positions = 0;
  PythonFormatContext context;
  context.source = code;
  context.options = options;
  context.comments = comments;
  context.comment_ranges = &comment_ranges;
  context.tokens = tokens;
  context.enclosing_docstring_quote = quote;
  return context;
}

}  // namespace vesk
