// What the formatter's tests share: a parse with its comments map and a
// formatting context over it, and formatting one expression end to end.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/statement/expression_module.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace format_test {

struct Options {
  uint16_t width = 88;
  bool alternate = false;
  bool ignore_magic_comma = false;
};

// A parse of `source` (module or expression mode) with its comments map and
// a formatting context over it.
struct Parsed {
  Parsed(std::string text, vesk::Mode mode, Options options = {}, uint16_t nesting_budget = 202)
      : source(std::move(text)) {
    vesk::ParseOptions parse_options;
    parse_options.target_version = vesk::kPy315;
    parse_options.mode = mode;
    parse_options.nesting_budget = nesting_budget;
    parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, parse_options));
    if (!parsed->errors.empty()) {
      error = vesk::to_string(parsed->errors.front());
      return;
    }
    ranges = vesk::collect_comment_and_paren_ranges(parsed->tokens);
    context.source = source;
    context.options.line_width = options.width;
    context.options.alternate_layout = options.alternate ? 1 : 0;
    context.options.magic_trailing_comma =
        options.ignore_magic_comma ? vesk::MagicTrailingComma::Ignore : vesk::MagicTrailingComma::Respect;
    context.comments = vesk::build_comments_map(vesk::NodeRef(parsed->syntax), source, ranges);
    context.comment_ranges = &ranges;
    context.tokens = parsed->tokens;
  }

  const vesk::PyStmt& statement(size_t i = 0) const { return parsed->syntax.get_if<vesk::ModModule>()->body[i]; }

  std::string source;
  std::optional<vesk::PyParsed> parsed;
  std::string error;
  vesk::CommentAndParenRanges ranges;
  vesk::PythonFormatContext context;
};

// Prints the document written into `buffer`, after checking that every
// comment of the parse was written: the text, or "error: " and the error.
inline std::string print_written(const Parsed& p, vesk::PyFormatState& state, vesk::PyElementBuffer& buffer) {
  for (const vesk::PlacedComment& placed :
       vesk::placed_comments(vesk::NodeRef(p.parsed->syntax), state.context.comments.map()))
    EXPECT_TRUE(placed.comment->formatted) << "comment not written in " << p.source;
  std::vector<vesk::FormatElement> document = buffer.take_elements();
  vesk::propagate_expand(document);
  auto printed = vesk::print_document(document, p.source, p.context.options.printer_options(), 0);
  return printed ? printed->code : "error: " + vesk::display_text(printed.error());
}

// Formats `source` as one expression: the printed text, or "error: " and
// the parse or format error.
inline std::string format(const std::string& source, Options options = {}, uint16_t nesting_budget = 202) {
  Parsed p(source, vesk::Mode::Expression, options, nesting_budget);
  if (!p.error.empty()) return "error: " + p.error;
  vesk::PyFormatState state(p.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  if (auto result = vesk::format_expression_module(f, *p.parsed->syntax.get_if<vesk::ModExpression>()); !result)
    return "error: " + vesk::display_text(result.error());
  return print_written(p, state, buffer);
}

struct FormatCase {
  const char* source;
  const char* formatted;
  Options options = {};
};

inline void expect_formats(std::initializer_list<FormatCase> cases) {
  for (const FormatCase& c : cases) EXPECT_EQ(format(c.source, c.options), c.formatted) << c.source;
}

inline std::string repeated(std::string_view head, std::string_view unit, size_t count, std::string_view tail = "") {
  std::string out(head);
  out.reserve(head.size() + unit.size() * count + tail.size());
  for (size_t i = 0; i < count; ++i) out += unit;
  out += tail;
  return out;
}

}  // namespace format_test
