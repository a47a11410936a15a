// One formatting run over a text parsed as a single expression: parse,
// comment placement, formatting, expand propagation and printing. Shared by
// pyfmt and the expression benchmark.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_formatter/document_storage.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/statement/expression_module.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace pyfmt {

/// What a run ended with: the document and the state, or the message of the
/// parse or format error.
struct ExpressionRun {
  std::string error;
  std::vector<vesk::FormatElement> document;
  bool every_comment_written = true;
};

/// Formats `source` (which must outlive the document) into a document.
inline ExpressionRun format_expression_document(std::string_view source, const vesk::PythonFormatOptions& options) {
  ExpressionRun run;
  vesk::ParseOptions parse_options = vesk::kDefaultExpressionOptions;
  parse_options.target_version = vesk::kPy315;
  vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, parse_options));
  if (!parsed.errors.empty()) {
    run.error = vesk::to_string(parsed.errors.front());
    return run;
  }
  const vesk::ModExpression* module = parsed.syntax.get_if<vesk::ModExpression>();
  if (module == nullptr) {
    run.error = "not an expression";
    return run;
  }
  const vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(parsed.tokens);
  vesk::PythonFormatContext context;
  context.source = source;
  context.options = options;
  context.comments = vesk::build_comments_map(vesk::NodeRef(*module), source, ranges);
  context.comment_ranges = &ranges;
  context.tokens = parsed.tokens;
  vesk::PyFormatState state(context);
  // About one element per source byte: no allocation for most documents.
  vesk::PyElementBuffer buffer(state, vesk::take_document_storage(source.size() + 8));
  vesk::PyFormatter f(buffer);
  if (auto result = vesk::format_expression_module(f, *module); !result) {
    run.error = vesk::display_text(result.error());
    return run;
  }
  if (!state.context.comments.empty()) {
    for (const vesk::PlacedComment& p : vesk::placed_comments(vesk::NodeRef(*module), state.context.comments.map()))
      run.every_comment_written = run.every_comment_written && p.comment->formatted;
  }
  run.document = buffer.take_elements();
  vesk::propagate_expand(run.document);
  return run;
}

/// Formats and prints `source`: the text, or the error message.
inline std::expected<std::string, std::string> format_expression_text(std::string_view source,
                                                                      const vesk::PythonFormatOptions& options) {
  ExpressionRun run = format_expression_document(source, options);
  if (!run.error.empty()) return std::unexpected(std::move(run.error));
  auto printed = vesk::print_document(run.document, source, options.printer_options(), source.size() + 16);
  vesk::recycle_document_storage(std::move(run.document));
  if (!printed) return std::unexpected(vesk::display_text(printed.error()));
  return std::move(printed->code);
}

}  // namespace pyfmt
