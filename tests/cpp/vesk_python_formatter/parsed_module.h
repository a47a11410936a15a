// A module parse (parse errors kept, not fatal) with a formatting context over
// it, for tests that format whole modules or parts of them.
#pragma once

#include <optional>
#include <string>

#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/context.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace tolvo_test {

struct ParsedModule {
  explicit ParsedModule(std::string text, const vesk::PythonFormatOptions& options = {}) : source(std::move(text)) {
    vesk::ParseOptions parse_options;
    parse_options.target_version = vesk::kPy315;
    parse_options.mode = vesk::Mode::Module;
    parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, parse_options));
    ranges = vesk::collect_comment_and_paren_ranges(parsed->tokens);
    context.source = source;
    context.options = options;
    context.comments = vesk::build_comments_map(vesk::NodeRef(parsed->syntax), source, ranges);
    context.comment_ranges = &ranges;
    context.tokens = parsed->tokens;
  }

  const vesk::ModModule& module() const { return *parsed->syntax.get_if<vesk::ModModule>(); }

  std::string source;
  std::optional<vesk::PyParsed> parsed;
  vesk::CommentAndParenRanges ranges;
  vesk::PythonFormatContext context;
};

}  // namespace tolvo_test
