// The contexts of the two callers of the Python formatter.
#include "vesk_python_formatter/context.h"

namespace vesk {
namespace {

// Builds the settings record for two kinds of formatting run: a wrapped expression and a code
// example inside a docstring. Each entry point first fixes its options, then hands them to one
// shared builder together with the source, comments, ranges and tokens, which should all come from
// the same parse. The ranges are kept as a pointer, so the caller's object must outlive the
// context. Whatever the builder does not set keeps its default, so a run starts at module level,
// at indent 0 and outside any interpolated string.
PythonFormatContext fresh_context(std::string_view source, const PythonFormatOptions& options,
                                  SharedComments comments, const CommentAndParenRanges& comment_ranges,
                                  std::span<const PyToken> tokens) {
  PythonFormatContext context;
  context.source = source;
  context.options = options;
  context.comments = comments;
  context.comment_ranges = &comment_ranges;
  context.tokens = tokens;
  return context;
}

}  // namespace

PythonFormatContext PythonFormatContext::for_expression_provider(std::string_view wrapper, uint16_t allowed_width,
                                                                 std::string_view newline, SharedComments comments,
                                                                 const CommentAndParenRanges& comment_ranges,
                                                                 std::span<const PyToken> tokens) {
  PythonFormatOptions options;
  options.target_version = {3, 10};
  options.docstring_code_line_width = 0;
  // The sum saturates: 80 gives 82, while 65534 gives 65535, because 65534 + 2 would wrap to 0 in
  // 16 bits.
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
  return fresh_context(wrapper, options, comments, comment_ranges, tokens);
}

PythonFormatContext PythonFormatContext::for_docstring_example(std::string_view code,
                                                               const PythonFormatOptions& enclosing,
                                                               uint16_t line_width, DocstringQuote quote,
                                                               SharedComments comments,
                                                               const CommentAndParenRanges& comment_ranges,
                                                               std::span<const PyToken> tokens) {
  // Starting from a copy lets settings not overridden below, such as target version and quote
  // style, follow the enclosing run.
  PythonFormatOptions options = enclosing;
  options.line_width = line_width;
  options.indent_style = IndentStyle::Space;
  options.source_positions = 0;
  PythonFormatContext context = fresh_context(code, options, comments, comment_ranges, tokens);
  // Set after the build, since fresh_context leaves this at None.
  context.enclosing_docstring_quote = quote;
  return context;
}

}  // namespace vesk
