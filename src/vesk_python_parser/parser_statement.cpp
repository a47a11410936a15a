// Statements.
//
// FIXME: stand-in until the statement grammar lands. Every statement is
// parsed as an expression statement ended by a newline or `;`, and an IPython
// escape command is read as `!` or `%` and the text after that one character.
// Only `parse_statement` and `take_ipy_escape_command` are called from the
// rest of the parser.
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

PyParser::IpyEscapeCommand PyParser::take_ipy_escape_command(bool /*statement_form*/) {
  const std::string_view text = src_text(current_token_range());
  const IpyEscapeKind kind = !text.empty() && text[0] == '%' ? IpyEscapeKind::Magic : IpyEscapeKind::Shell;
  bump(K::IpyEscapeCommand);
  return IpyEscapeCommand{kind, Text(text.substr(text.empty() ? 0 : 1))};
}

}  // namespace vesk
