// The `with` statement. After `with (` the tokens may be a parenthesized
// list of items (`with (a as b, c):`) or the start of one item's expression
// (`with (a, b) as c:`, `with (yield x):`): the list reading is tried first
// and abandoned without a trace when the tokens do not fit it.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;
using Tag = RecoveryContextKind::Tag;

// Which list of items is read, by the `WithItems` sub-kind.
enum class ItemList : uint8_t { Parenthesized = 0, ParenthesizedExpression = 1, Unparenthesized = 2 };

// One item; with `parenthesized` (inside the list's own parentheses) the
// expression may be a named or yield expression or starred.
void parse_with_item(PyParser& parser, StatementStacks& stacks, bool parenthesized) {
  const TextSize start = parser.node_start();
  ExprResult context = parenthesized ? parser.parse_named_expression_or_higher(Ctx{Ctx::STARRED_ALLOWED |
                                                                                   Ctx::STARRED_RESTRICTED |
                                                                                   Ctx::YIELD_ALLOWED})
                                     : parser.parse_conditional_expression(Ctx{});
  OptBox<PyExpr> target;
  if (parser.eat(K::As)) {
    target = parser.parse_conditional_expression(Ctx{Ctx::STARRED_ALLOWED}).expr;
    parser.validate_assignment_target(*target);
    set_expr_ctx(*target, ExprContext::Store);
  }
  stacks.with_items.push_back(WithItem{
      .range = parser.node_range(start), .context_expr = std::move(context.expr), .optional_vars = std::move(target)});
  stacks.with_items_in_parentheses.push_back(context.in_parentheses);
}

// Reads items until the list's end; returns whether it ended with a comma.
bool parse_with_items(PyParser& parser, StatementStacks& stacks, ItemList list) {
  return parser.parse_comma_separated_list(
      RecoveryContextKind{Tag::WithItems, static_cast<uint8_t>(list)}, [&] { return parser.at_expr(); },
      [&] {
        switch (list) {
          case ItemList::Parenthesized: return parser.at(K::Rpar);
          case ItemList::ParenthesizedExpression: return parser.at(K::Colon);
          case ItemList::Unparenthesized: return parser.at(K::Colon) || parser.at(K::Newline);
        }
        return false;
      },
      [&] { parse_with_item(parser, stacks, list == ItemList::Parenthesized); });
}

// An item expression that only the parenthesized-expression reading admits
// when no item has a target: `with (a := b):` or `with (yield):`.
bool is_bare_item_expression(const PyExpr& expr, bool in_parentheses) {
  return !in_parentheses &&
         (expr.is<ExprNamed>() || expr.is<ExprYield>() || expr.is<ExprYieldFrom>() || expr.is<ExprStarred>());
}

// `with (`: tries the parenthesized list of items; on failure rewinds and
// reads the items with the `(` opening the first one's expression.
[[gnu::noinline]] void parse_parenthesized_with_items(PyParser& parser, StatementStacks& stacks, size_t base) {
  const ParserCheckpoint checkpoint = parser.checkpoint();
  const TextRange lpar = parser.current_token_range();
  parser.bump(K::Lpar);
  const bool trailing_comma = parse_with_items(parser, stacks, ItemList::Parenthesized);
  const size_t count = stacks.with_items.size() - base;
  bool has_target = false;
  bool has_bare_expression = false;
  for (size_t i = base; i < stacks.with_items.size(); ++i) {
    const WithItem& item = stacks.with_items[i];
    has_target |= static_cast<bool>(item.optional_vars);
    has_bare_expression |= is_bare_item_expression(item.context_expr, stacks.with_items_in_parentheses[i]);
  }
  bool accept = has_target;
  if (!accept && parser.at(K::Rpar) && count > 0 && !has_bare_expression) {
    const PyTokenKind next = parser.peek();
    accept = next == K::Colon || next == K::Newline;
  }
  if (!accept) {
    parser.rewind(checkpoint);
    stacks.with_items.erase(stacks.with_items.begin() + static_cast<std::ptrdiff_t>(base), stacks.with_items.end());
    stacks.with_items_in_parentheses.resize(base);
    parse_with_items(parser, stacks, ItemList::ParenthesizedExpression);
    return;
  }
  if (has_target) {
    for (size_t i = base; i < stacks.with_items.size(); ++i) {
      const PyExpr& expr = stacks.with_items[i].context_expr;
      if (stacks.with_items_in_parentheses[i]) continue;
      if (expr.is<ExprYield>() || expr.is<ExprYieldFrom>())
        parser.add_error(ErrTag::YieldNotAllowed, expr.range());
      else if (expr.is<ExprNamed>())
        parser.add_error(ErrTag::UnparenthesizedNamedExpression, expr.range());
      else if (expr.is<ExprStarred>())
        parser.add_error(ErrTag::StarredNotAllowed, expr.range());
    }
  }
  if (count > 1 || trailing_comma)
    parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{13, 0}, lpar);
  parser.expect(K::Rpar);
}

// The items after `with` and the `:`.
[[gnu::noinline]] ThinList<WithItem> parse_with_header(PyParser& parser, StatementStacks& stacks) {
  const size_t base = stacks.with_items.size();
  if (!parser.at_expr())
    parser.add_error("Expected the start of an expression after `with` keyword", parser.current_token_range());
  else if (parser.at(K::Lpar))
    parse_parenthesized_with_items(parser, stacks, base);
  else
    parse_with_items(parser, stacks, ItemList::Unparenthesized);
  stacks.with_items_in_parentheses.resize(base);
  ThinList<WithItem> items = take_above(stacks.with_items, base);
  parser.expect(K::Colon);
  return items;
}

}  // namespace

PyStmt PyParser::parse_with_statement(TextSize start, bool is_async) {
  bump(K::With);
  PyStmt statement = StmtWith{.is_async = is_async, .items = parse_with_header(*this, statement_stacks_)};
  StmtWith& with_statement = statement.as<StmtWith>();
  with_statement.body = parse_block(ClauseKind::With);
  with_statement.range = node_range(start);
  return statement;
}

}  // namespace vesk
