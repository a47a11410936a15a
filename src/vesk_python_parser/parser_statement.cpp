// Statements.
//
// FIXME: stand-in until the statement grammar lands. Every statement is
// parsed as an expression statement ended by a newline or `;`, and an IPython
// escape command in expression position keeps its text after the escape
// characters. Only `parse_statement` and `parse_ipython_escape_expression`
// are called from the rest of the parser.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;

}  // namespace

PyStmt PyParser::parse_statement() {
  const TextSize start = node_start();
  PyExpr value = parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::YIELD_ALLOWED}).expr;
  const TextRange range = node_range(start);
  if (!eat(K::Semi)) eat(K::Newline);
  return StmtExpr{.range = range, .value = std::move(value)};
}

PyExpr PyParser::parse_ipython_escape_expression() {
  const TextSize start = node_start();
  const std::string_view text = src_text(current_token_range());
  const IpyEscapeKind kind = !text.empty() && text[0] == '%' ? IpyEscapeKind::Magic : IpyEscapeKind::Shell;
  bump(K::IpyEscapeCommand);
  if (mode() != Mode::Ipython) add_error(PyParseErrorType::Tag::IpythonEscapeCommandNotAllowed, node_range(start));
  return ExprIpyEscapeCommand{.range = node_range(start), .kind = kind, .value = Text(text.substr(text.empty() ? 0 : 1))};
}

}  // namespace vesk
