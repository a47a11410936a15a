// The Python expression language: expressions read through the safe
// evaluator, which parses them and names what they read.
#include "tolvo_template_parser/lang/python_language.h"

#include <utility>

#include "python_safe_eval/transform_source.h"
#include "tolvo_template_parser/compiler/render_python.h"

namespace tolvo::template_parser {
namespace {

Token name_token(safe_eval::NameRecord& name) {
  return Token{std::move(name.text), name.start, name.end, LineCol{name.line, name.column}};
}

Comment comment_of(safe_eval::CommentRecord& comment) {
  return Comment{Token{std::move(comment.comment), comment.start, comment.end, LineCol{comment.line, comment.column}},
                 Token{std::move(comment.content), comment.content_start, comment.content_end,
                       LineCol{comment.content_line, comment.content_column}}};
}

}  // namespace

std::expected<ParsedExpression, std::string> parse_python_expression(std::string_view text) {
  auto transformed = safe_eval::transform_source(text);
  if (!transformed) return std::unexpected(std::move(transformed.error()));
  // The rewritten expression is the evaluator's concern; the parser keeps
  // what the expression reads, binds and comments.
  ParsedExpression parsed;
  parsed.used_variables.reserve(transformed->variables.size());
  for (safe_eval::NameRecord& name : transformed->variables) parsed.used_variables.push_back(name_token(name));
  parsed.assigned_variables.reserve(transformed->assignments.size());
  for (safe_eval::NameRecord& name : transformed->assignments)
    parsed.assigned_variables.push_back(name_token(name));
  parsed.comments.reserve(transformed->comments.size());
  for (safe_eval::CommentRecord& comment : transformed->comments) parsed.comments.push_back(comment_of(comment));
  return parsed;
}

std::expected<std::string, std::string> PythonLanguage::generate_code(std::vector<CodeNode> nodes) const {
  return generate_python_module(std::move(nodes));
}

}  // namespace tolvo::template_parser
