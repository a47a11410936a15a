// The Python expression language: expressions read through the safe
// evaluator, which parses them and names what they read.
#include "tolvo_template_parser/lang/python_language.h"

#include <cstdint>
#include <utility>
#include <vector>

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
  if (word.size() < 2 || word.size() > 8) return false;
  // Only the words that share the first letter are compared.
  switch (word[0]) {
    case 'F': return word == "False";
    case 'N': return word == "None";
    case 'T': return word == "True";
    case 'a': return word == "and" || word == "as" || word == "assert" || word == "async" || word == "await";
    case 'b': return word == "break";
    case 'c': return word == "class" || word == "continue";
    case 'd': return word == "def" || word == "del";
    case 'e': return word == "elif" || word == "else" || word == "except";
    case 'f': return word == "finally" || word == "for" || word == "from";
    case 'g': return word == "global";
    case 'i': return word == "if" || word == "import" || word == "in" || word == "is";
    case 'l': return word == "lambda";
    case 'n': return word == "nonlocal" || word == "not";
    case 'o': return word == "or";
    case 'p': return word == "pass";
    case 'r': return word == "raise" || word == "return";
    case 't': return word == "try";
    case 'w': return word == "while" || word == "with";
    case 'y': return word == "yield";
    default: return false;
  }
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

namespace {

// A bracket open in `read_simple_expression`.
struct OpenBracket {
  enum Kind : uint8_t { kGroup, kCall, kList, kSubscript };
  Kind kind;
  bool pending_else = false;  // an `if` inside it waits for its `else`
  uint8_t colons = 0;         // colons in the current subscript element
};

// Moves `at` past a string literal without prefix, backslash or line break,
// of printable ASCII, in either quote.
bool skip_quoted(std::string_view text, size_t& at) {
  const char quote = text[at];
  for (++at; at < text.size(); ++at) {
    const char c = text[at];
    if (c == quote) {
      ++at;
      return true;
    }
    if (c < ' ' || c > '~' || c == '\\') return false;
  }
  return false;
}

// The length of the arithmetic or comparison operator at `text[at]`, or 0
// (shifts, bitwise operators, `@` and augmented assignments are not read).
size_t binary_operator_length(std::string_view text, size_t at) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  switch (c) {
    case '*':
    case '/':
      return next == c ? 2 : 1;
    case '+':
    case '-':
    case '%':
      return 1;
    case '<':
    case '>':
      return next == '=' ? 2 : 1;
    case '=':
    case '!':
      return next == '=' ? 2 : 0;
    default:
      return 0;
  }
}

// Moves `at` past the name at `text[at..]`, returning it (empty when none starts there).
std::string_view take_word(std::string_view text, size_t& at) {
  const size_t start = at;
  if (at < text.size() && is_name_start(text[at]))
    while (at < text.size() && is_name_char(text[at])) ++at;
  return text.substr(start, at - start);
}

}  // namespace

namespace {

// `read_simple_expression`, where a conditional expression outside every
// bracket is refused unless `conditional` (a comprehension's iterable is a
// disjunction: an `if` there starts a condition clause).
std::optional<ParsedExpression> read_simple(std::string_view text, bool conditional) {
  ParsedExpression parsed;
  std::vector<OpenBracket> open;  // explicit: nesting costs no C stack
  OpenBracket outermost{OpenBracket::kGroup};
  // What the last token allows next.
  bool operand_next = true;       // an operand (or a prefix of one) must come
  bool inversion_allowed = true;  // `not` may start that operand
  bool after_integer = false;     // the operand before is an integer literal
  bool after_open = false, after_comma = false, after_colon = false;
  size_t at = 0;
  for (;;) {
    skip_blanks(text, at);
    if (at == text.size()) break;
    const char c = text[at];
    OpenBracket& bracket = open.empty() ? outermost : open.back();
    const bool subscript = bracket.kind == OpenBracket::kSubscript;
    const bool opened = std::exchange(after_open, false), comma = std::exchange(after_comma, false),
               colon = std::exchange(after_colon, false);
    const bool walrus = at + 1 < text.size() && text[at + 1] == '=';
    if (operand_next) {
      if (is_name_start(c)) {
        const size_t start = at;
        const std::string_view word = take_word(text, at);
        if (word == "not") {
          if (!inversion_allowed) return std::nullopt;
          continue;
        }
        if (word != "None" && word != "True" && word != "False") {
          if (is_reserved_word(word)) return std::nullopt;
          parsed.used_variables.push_back(Token{std::string(word), start, at, LineCol{1, start + 1}});
        }
        after_integer = false;
      } else if (is_digit(c)) {
        if (!skip_integer(text, at) || (at < text.size() && (is_name_char(text[at]) || text[at] == '.')))
          return std::nullopt;
        after_integer = true;
      } else if (c == '\'' || c == '"') {
        if (!skip_quoted(text, at)) return std::nullopt;
        after_integer = false;
      } else if (c == '-' || c == '+') {
        ++at;
        inversion_allowed = false;
        continue;
      } else if (c == '(' || c == '[') {
        ++at;
        open.push_back(OpenBracket{c == '(' ? OpenBracket::kGroup : OpenBracket::kList});
        inversion_allowed = after_open = true;
        continue;
      } else if (c == ':' && subscript && bracket.colons < 2 && (opened || comma || colon) && !walrus) {
        // A slice bound left out.
        ++at;
        ++bracket.colons;
        inversion_allowed = after_colon = true;
        continue;
      } else if (c == ',' && subscript && colon) {
        ++at;
        bracket.colons = 0;
        inversion_allowed = after_comma = true;
        continue;
      } else if ((c == ')' || c == ']') && !open.empty() && !bracket.pending_else &&
                 (subscript ? comma || colon : opened || comma)) {
        // An empty bracket, or one after a trailing comma or a slice's last colon.
        const bool round = bracket.kind == OpenBracket::kGroup || bracket.kind == OpenBracket::kCall;
        if ((c == ')') != round) return std::nullopt;
        ++at;
        open.pop_back();
        after_integer = false;
      } else {
        return std::nullopt;
      }
      operand_next = false;
      continue;
    }
    // After an operand: a trailer, a closing bracket, a separator or an operator.
    if (c == '.' || c == '(' || c == '[') {
      if (after_integer) return std::nullopt;
      ++at;
      if (c == '.') {
        if (!skip_name(text, at)) return std::nullopt;
        continue;
      }
      open.push_back(OpenBracket{c == '(' ? OpenBracket::kCall : OpenBracket::kSubscript});
      operand_next = inversion_allowed = after_open = true;
      continue;
    }
    after_integer = false;
    if (c == ')' || c == ']') {
      if (open.empty() || bracket.pending_else) return std::nullopt;
      const bool round = bracket.kind == OpenBracket::kGroup || bracket.kind == OpenBracket::kCall;
      if ((c == ')') != round) return std::nullopt;
      ++at;
      open.pop_back();
      continue;
    }
    if (c == ',' || c == ':') {
      if (open.empty() || bracket.pending_else) return std::nullopt;
      if (c == ':') {
        if (!subscript || bracket.colons == 2 || walrus) return std::nullopt;
        ++bracket.colons;
        after_colon = true;
      } else {
        bracket.colons = 0;
        after_comma = true;
      }
      ++at;
      operand_next = inversion_allowed = true;
      continue;
    }
    operand_next = true;
    inversion_allowed = false;
    if (const size_t length = binary_operator_length(text, at)) {
      at += length;
      continue;
    }
    const std::string_view word = take_word(text, at);
    if (word == "and" || word == "or") {
      inversion_allowed = true;
    } else if (word == "if" || word == "else") {
      if (bracket.pending_else != (word == "else") || (!conditional && open.empty())) return std::nullopt;
      bracket.pending_else = word == "if";
      inversion_allowed = true;
    } else if (word == "not") {
      skip_blanks(text, at);
      if (take_word(text, at) != "in") return std::nullopt;
    } else if (word == "is") {
      // `is` or `is not`.
      size_t after = at;
      skip_blanks(text, after);
      if (take_word(text, after) == "not") at = after;
    } else if (word != "in") {
      return std::nullopt;
    }
  }
  if (operand_next || !open.empty() || outermost.pending_else) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<ParsedExpression> read_simple_expression(std::string_view text) { return read_simple(text, true); }

std::optional<LoopVariables> read_simple_loop(std::string_view each) {
  LoopVariables loop;
  size_t at = 0;
  for (;;) {
    skip_blanks(each, at);
    const size_t start = at;
    if (!skip_name(each, at)) return std::nullopt;
    loop.loop_variables.push_back(
        Token{std::string(each.substr(start, at - start)), start, at, LineCol{1, start + 1}});
    skip_blanks(each, at);
    if (at == each.size() || each[at] != ',') break;
    ++at;
  }
  const size_t keyword = at;
  if (!each.substr(at).starts_with("in") || (at + 2 < each.size() && is_name_char(each[at + 2])) ||
      (keyword > 0 && is_name_char(each[keyword - 1])))
    return std::nullopt;
  const size_t iterable = at + 2;
  std::optional<ParsedExpression> read = read_simple(each.substr(iterable), false);
  if (!read) return std::nullopt;
  loop.used_variables = std::move(read->used_variables);
  for (Token& token : loop.used_variables) {
    token.start_index += iterable;
    token.end_index += iterable;
    token.line_col.column += iterable;
  }
  return loop;
}

std::expected<ParsedExpression, std::string> parse_python_expression(std::string_view text) {
  if (std::optional<ParsedExpression> chain = read_name_chain(text)) return std::move(*chain);
  if (std::optional<ParsedExpression> simple = read_simple_postfix(text)) return std::move(*simple);
  if (std::optional<ParsedExpression> simple = read_simple_expression(text)) return std::move(*simple);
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
