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

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The hard keywords and the three constants: never a variable name.
bool is_reserved_word(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "False",  "None",   "True",    "and",      "as",     "assert", "async",  "await", "break",
      "class",  "continue", "def",   "del",      "elif",   "else",   "except", "finally", "for",
      "from",   "global", "if",      "import",   "in",     "is",     "lambda", "nonlocal", "not",
      "or",     "pass",   "raise",   "return",   "try",    "while",  "with",   "yield"};
  if (word.size() < 2 || word.size() > 8) return false;
  for (std::string_view reserved : kWords)
    if (reserved[0] == word[0] && word == reserved) return true;
  return false;
}

}  // namespace

std::optional<ParsedExpression> read_name_chain(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const size_t first = at;
  size_t first_end = 0;
  while (true) {
    if (at == text.size() || !is_name_start(text[at])) return std::nullopt;
    const size_t start = at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    if (is_reserved_word(text.substr(start, at - start))) return std::nullopt;
    if (first_end == 0) first_end = at;
    if (at == text.size() || text[at] != '.') break;
    ++at;
  }
  for (size_t i = at; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') return std::nullopt;
  ParsedExpression parsed;
  parsed.used_variables.push_back(
      Token{std::string(text.substr(first, first_end - first)), first, first_end, LineCol{1, first + 1}});
  return parsed;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Moves `at` past the blanks and tabs at `text[at..]`.
void skip_blanks(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// Moves `at` past a decimal integer literal without underscores ("0" or a
// number without a leading zero); false, with `at` unspecified, when none
// starts there.
bool skip_integer(std::string_view text, size_t& at) {
  if (at == text.size() || !is_digit(text[at])) return false;
  if (text[at++] == '0') return at == text.size() || !is_digit(text[at]);
  while (at < text.size() && is_digit(text[at])) ++at;
  return true;
}

// Moves `at` past a name that is not a reserved word.
bool skip_name(std::string_view text, size_t& at) {
  if (at == text.size() || !is_name_start(text[at])) return false;
  const size_t start = at;
  while (at < text.size() && is_name_char(text[at])) ++at;
  return !is_reserved_word(text.substr(start, at - start));
}

// Moves `at` past a single-quoted string of printable ASCII without
// backslashes or quotes.
bool skip_plain_string(std::string_view text, size_t& at) {
  if (at == text.size() || text[at] != '\'') return false;
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\'') {
      ++at;
      return true;
    }
    if (c < ' ' || c > '~' || c == '\\' || c == '"') return false;
  }
  return false;
}

}  // namespace

std::optional<ParsedExpression> read_simple_postfix(std::string_view text) {
  size_t at = 0;
  skip_blanks(text, at);
  const size_t first = at;
  ParsedExpression parsed;
  if (skip_integer(text, at)) {
    skip_blanks(text, at);
    if (at != text.size()) return std::nullopt;
    return parsed;
  }
  at = first;
  if (!skip_name(text, at)) return std::nullopt;
  const size_t first_end = at;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '.') {
      ++at;
      if (!skip_name(text, at)) return std::nullopt;
    } else if (c == '(') {
      if (++at == text.size() || text[at++] != ')') return std::nullopt;
    } else if (c == '[') {
      ++at;
      if (!skip_integer(text, at) && !skip_plain_string(text, at)) return std::nullopt;
      if (at == text.size() || text[at++] != ']') return std::nullopt;
    } else {
      break;
    }
  }
  skip_blanks(text, at);
  if (at != text.size()) return std::nullopt;
  parsed.used_variables.push_back(
      Token{std::string(text.substr(first, first_end - first)), first, first_end, LineCol{1, first + 1}});
  return parsed;
}

std::expected<ParsedExpression, std::string> parse_python_expression(std::string_view text) {
  if (std::optional<ParsedExpression> chain = read_name_chain(text)) return std::move(*chain);
  if (std::optional<ParsedExpression> simple = read_simple_postfix(text)) return std::move(*simple);
  return read_python_expression_in_full(text);
}

std::expected<ParsedExpression, std::string> read_python_expression_in_full(std::string_view text) {
  // The parser keeps what the expression reads, binds and comments; the
  // rewrite itself is the evaluator's concern and is not built.
  auto transformed = safe_eval::read_source(text);
  if (!transformed) return std::unexpected(std::move(transformed.error()));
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
