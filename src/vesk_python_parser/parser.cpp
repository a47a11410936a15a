// The parse entry points, the two top-level loops and the end of a parse.
#include "vesk_python_parser/parser.h"

#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;

// Merges the lexer's errors into the parser's by start offset; at equal
// starts the lexer's error is kept and the parser's dropped.
std::vector<PyParseError> merge_errors(std::vector<PyParseError> parser_errors,
                                       std::vector<LexicalError> lexer_errors) {
  // With no lexer errors the parser's list goes back as it was recorded; it is not sorted here.
  if (lexer_errors.empty()) return parser_errors;
  std::vector<PyParseError> merged;
  merged.reserve(parser_errors.size() + lexer_errors.size());
  size_t p = 0, l = 0;
  // Compares only the two heads. Parser starts 2, 5, 9 and lexer starts 5, 7 give parser 2, lexer
  // 5, lexer 7, parser 9: the parser's error at 5 gives way to the lexer's.
  while (p < parser_errors.size() && l < lexer_errors.size()) {
    const TextSize parser_start = parser_errors[p].range.start();
    const TextSize lexer_start = lexer_errors[l].range.start();
    if (parser_start < lexer_start) {
      merged.push_back(std::move(parser_errors[p++]));
    } else {
      // One lexer error displaces at most one parser error. A second parser error at the same
      // start is compared with the next lexer error and normally survives.
      if (parser_start == lexer_start) ++p;
      merged.push_back(PyParseError{PyParseErrorType::lexical(std::move(lexer_errors[l].kind)), lexer_errors[l].range});
      ++l;
    }
  }
  for (; p < parser_errors.size(); ++p) merged.push_back(std::move(parser_errors[p]));
  for (; l < lexer_errors.size(); ++l)
    merged.push_back(PyParseError{PyParseErrorType::lexical(std::move(lexer_errors[l].kind)), lexer_errors[l].range});
  return merged;
}

}  // namespace

PyMod PyParser::parse_expression_mode() {
  const TextSize start = node_start();
  ExprResult result = parse_expression_list(ExprParseContext{});
  eat(K::Newline);
  if (!at(K::EndOfFile)) {
    // Reports only the first leftover token; the loop below consumes the rest without further
    // errors, so that the end-of-file bump holds. For `a b` the error covers 2..3.
    add_error(PyParseErrorType::Tag::UnexpectedExpressionToken, current_token_range());
    ParserProgress progress;
    while (!at(K::EndOfFile)) {
      progress.check(*this);
      bump_any();
    }
  }
  bump(K::EndOfFile);
  return ModExpression{.range = node_range(start), .body = std::move(result.expr)};
}

PyMod PyParser::parse_module_mode() {
  // Only the statements pushed above this mark belong to the module; take_statements removes
  // exactly those from the shared stack.
  const size_t base = statement_stack_.size();
  parse_list(
      RecoveryContextKind{RecoveryContextKind::Tag::ModuleStatements},
      [this] { return at_ts(token_sets::kStatementStart); }, [] { return false; },
      [this] { statement_stack_.push_back(parse_statement()); });
  ThinList<PyStmt> body = take_statements(base);
  bump(K::EndOfFile);
  return ModModule{.range = TextRange(start_offset_, prev_token_end_), .body = std::move(body)};
}

PyParsed PyParser::parse() && {
  PyMod syntax = mode() == Mode::Expression || mode() == Mode::ParenthesizedExpression ? parse_expression_mode()
                                                                                         : parse_module_mode();
  // Bumping the end-of-file token leaves the parser still standing on it, so this holds after
  // either grammar function.
  if (!at(K::EndOfFile)) stop("Parser should be at the end of the file.");
  // Moves tokens_ out, so it has to follow the last look at the current token. A parser can be run
  // only once.
  auto [tokens, lexer_errors] = std::move(tokens_).finish();
  return PyParsed{std::move(syntax), std::move(tokens), merge_errors(std::move(errors_), std::move(lexer_errors)),
                  std::move(unsupported_syntax_errors_)};
}

PyParser parser_new_at(std::string_view source, TextSize offset, const ParseOptions& options) {
  return PyParser(source, offset, options);
}

PyParsed parser_parse(PyParser&& parser) { return std::move(parser).parse(); }

std::optional<PyParsedModule> parsed_into_module(PyParsed&& parsed) {
  // Taking the result into a local means that a none return frees the tree, tokens and errors here
  // instead of leaving them with the caller.
  PyParsed owned = std::move(parsed);
  ModModule* module = owned.syntax.get_if<ModModule>();
  if (module == nullptr) return std::nullopt;
  return PyParsedModule{std::move(*module), std::move(owned.tokens), std::move(owned.errors),
                        std::move(owned.unsupported_syntax_errors)};
}

std::expected<PyParsedExpression, PyParseError> parse_python_expression(std::string_view source) {
  PyParsed parsed = PyParser(source, 0, kDefaultExpressionOptions).parse();
  if (!parsed.errors.empty()) return std::unexpected(std::move(parsed.errors.front()));
  // Relies on kDefaultExpressionOptions having mode Expression; with a module mode the root would
  // not be a ModExpression. The error list is left empty because the check above has just shown
  // that it is.
  return PyParsedExpression{std::move(parsed.syntax.as<ModExpression>()), std::move(parsed.tokens), {},
                            std::move(parsed.unsupported_syntax_errors)};
}

std::expected<PyParsed, PyParseError> parse_with_options(std::string_view source, const ParseOptions& options) {
  PyParsed parsed = PyParser(source, 0, options).parse();
  // Only errors decide the outcome; a parse with unsupported-syntax records alone still succeeds
  // and returns them.
  if (!parsed.errors.empty()) return std::unexpected(std::move(parsed.errors.front()));
  return parsed;
}

}  // namespace vesk
