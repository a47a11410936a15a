// One formatting run over a whole module: parse, comment placement,
// formatting and printing. Shared by pyfmt and the module benchmark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/statement/module.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace pyfmt {

/// What a module run ended with: the printed text (or the document), or the
/// message of the parse, format or print error.
struct ModuleRun {
  std::string error;
  std::string code;
  std::vector<vesk::FormatElement> document;  // with `keep_document`
  std::vector<vesk::TextRange> verbatim_ranges;  // output ranges the printer copied from the source
  bool every_comment_written = true;
};

/// Formats and prints `source` as a module (an IPython module for the
/// notebook source kind).
inline ModuleRun format_module_text(std::string_view source, const vesk::PythonFormatOptions& options,
                                    bool keep_document = false) {
  ModuleRun run;
  vesk::ParseOptions parse_options;
  parse_options.target_version = vesk::kPy315;
  parse_options.mode = options.source_kind == vesk::SourceKind::Ipython ? vesk::Mode::Ipython : vesk::Mode::Module;
  vesk::PyParsed parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, parse_options));
  if (!parsed.errors.empty()) {
    run.error = vesk::to_string(parsed.errors.front());
    return run;
  }
  const vesk::CommentAndParenRanges ranges = vesk::collect_comment_and_paren_ranges(parsed.tokens);
  vesk::PythonFormatContext context;
  context.source = source;
  context.options = options;
  context.comments = vesk::build_comments_map(vesk::NodeRef(parsed.syntax), source, ranges);
  context.comment_ranges = &ranges;
  context.tokens = parsed.tokens;
  auto formatted = vesk::format_module_source(std::move(context), parsed.syntax);
  if (!formatted) {
    run.error = vesk::display_text(formatted.error());
    return run;
  }
  const vesk::PythonFormatContext& done = formatted->context;
  if (!done.comments.empty()) {
    for (const vesk::PlacedComment& p : vesk::placed_comments(vesk::NodeRef(parsed.syntax), done.comments.map()))
      run.every_comment_written = run.every_comment_written && p.comment->formatted;
  }
  if (keep_document) {
    run.document = std::move(formatted->document);
    return run;
  }
  auto printed = vesk::print_document(formatted->document, source, options.printer_options(), source.size());
  if (!printed) {
    run.error = vesk::display_text(printed.error());
    return run;
  }
  run.code = std::move(printed->code);
  run.verbatim_ranges = std::move(printed->verbatim_ranges);
  return run;
}

}  // namespace pyfmt
