// Compound statements: decorators, `def`, `class`, `async`, `if` with its
// `elif`/`else` clauses, `while`, `for` and `try` with its handlers.
//
// Every body is read by `parse_block`, which spends one unit of the nesting
// budget per indented block; these routines keep small frames because each
// level of nested blocks passes through one of them.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;

// The payload of the relaxed-decorator record (code 6): 0 for a call met
// inside the dotted chain, 1 + the `ExprKind` of the offending node, or
// kNumberPayload + 0, 1, 2 for an int, float or complex literal.
constexpr uint8_t kNumberPayload = 1 + static_cast<uint8_t>(ExprKind::IpyEscapeCommand) + 1;

uint8_t relaxed_decorator_payload(const PyExpr& node) {
  if (const ExprNumberLiteral* number = node.get_if<ExprNumberLiteral>())
    return static_cast<uint8_t>(kNumberPayload + number->value.index());
  return static_cast<uint8_t>(1 + static_cast<uint8_t>(node.kind()));
}

// Before 3.9 a decorator is a dotted name, optionally called: records the
// first node of `expression` outside that form.
void check_relaxed_decorator(PyParser& parser, const PyExpr& expression) {
  const PyExpr* node = &expression;
  if (const ExprCall* call = node->get_if<ExprCall>()) node = call->func.get();
  while (true) {
    if (node->is<ExprName>()) return;
    if (const ExprAttribute* attribute = node->get_if<ExprAttribute>()) {
      node = attribute->value.get();
      continue;
    }
    const uint8_t payload = node->is<ExprCall>() && node != &expression ? 0 : relaxed_decorator_payload(*node);
    parser.add_unsupported_syntax_error(UnsupportedSyntaxErrorKind{6, payload}, node->range());
    return;
  }
}

// Parses `: body` for `clause`.
ThinList<PyStmt> parse_clause_body(PyParser& parser, ClauseKind clause) {
  parser.expect(K::Colon);
  return parser.parse_block(clause);
}

// `else: body` when the current token is `else`; no statements otherwise.
ThinList<PyStmt> parse_optional_else(PyParser& parser) {
  if (!parser.eat(K::Else)) return {};
  return parse_clause_body(parser, ClauseKind::Else);
}

// One `except` or `except*` handler. `star` receives the `*` token's range
// for a star handler.
ExceptHandler parse_except_handler(PyParser& parser, std::optional<TextRange>& star) {
  const TextSize start = parser.node_start();
  parser.bump(K::Except);
  star.reset();
  if (parser.at(K::Star)) {
    star = parser.current_token_range();
    parser.bump(K::Star);
  }
  OptBox<PyExpr> type;
  if (parser.at_expr()) {
    type = parser.parse_expression_list(Ctx{}).expr;
    const ExprTuple* tuple = type->get_if<ExprTuple>();
    if (tuple != nullptr && !tuple->parenthesized) {
      if (parser.at(K::As))
        parser.add_error("Multiple exception types must be parenthesized when using `as`", tuple->range);
      else
        parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{18, 0}, tuple->range);
    }
  } else if (star || parser.at(K::As)) {
    parser.add_error("Expected one or more exception types", parser.current_token_range());
  }
  std::optional<Identifier> name;
  if (parser.eat(K::As)) {
    if (parser.at(K::Name) || parser.at_soft_keyword())
      name = parser.parse_identifier(Ctx{});
    else
      parser.add_error("Expected name after `as`", parser.current_token_range());
  }
  ThinList<PyStmt> body = parse_clause_body(parser, ClauseKind::Except);
  if (star) parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{2, 0}, *star);
  return ExceptHandler{
      .range = parser.node_range(start), .type = std::move(type), .name = std::move(name), .body = std::move(body)};
}

}  // namespace

PyStmt PyParser::parse_decorated_statement() {
  const TextSize start = node_start();
  std::vector<Decorator>& stack = statement_stacks_.decorators;
  const size_t base = stack.size();
  ParserProgress progress;
  do {
    progress.check(*this);
    const TextSize decorator_start = node_start();
    bump(K::At);
    PyExpr expression = ExprNoneLiteral{};
    if (at(K::Class) || at(K::Def)) {
      add_error("Expected an identifier", current_token_range());
      expression = placeholder_name();
    } else {
      expression = parse_named_expression_or_higher(Ctx{}).expr;
    }
    if (target_before(kPy39)) check_relaxed_decorator(*this, expression);
    stack.push_back(Decorator{.range = node_range(decorator_start), .expression = std::move(expression)});
    expect(K::Newline);
  } while (at(K::At));
  ThinList<Decorator> decorators = take_above(stack, base);

  switch (current_token_kind()) {
    case K::Async:
      if (peek() != K::Def) break;
      bump(K::Async);
      return parse_function_definition(std::move(decorators), start, /*is_async=*/true);
    case K::Class:
      return parse_class_definition(std::move(decorators), start);
    case K::Def:
      return parse_function_definition(std::move(decorators), start, /*is_async=*/false);
    default:
      break;
  }
  add_error("Expected class, function definition or async function definition after decorator", current_token_range());
  const TextRange empty = TextRange::empty(prev_token_end());
  return StmtFunctionDef{.range = node_range(start),
                         .decorator_list = std::move(decorators),
                         .name = Identifier{.range = empty},
                         .parameters = Parameters{.range = empty}};
}

PyStmt PyParser::parse_async_statement() {
  const TextSize start = node_start();
  bump(K::Async);
  switch (current_token_kind()) {
    case K::With:
      return parse_with_statement(start, /*is_async=*/true);
    case K::For:
      return parse_for_statement(start, /*is_async=*/true);
    case K::Def:
      return parse_function_definition(ThinList<Decorator>(), start, /*is_async=*/true);
    default:
      break;
  }
  add_error(PyParseErrorType::unexpected_token_after_async(current_token_kind()), current_token_range());
  if (can_descend()) {
    DepthGuard guard(*this);
    return parse_statement();
  }
  add_error(ErrTag::TooDeeplyNested, node_range(start));
  return StmtExpr{.range = node_range(start),
                  .value = ExprName{.range = node_range(start), .id = Name("async"), .ctx = ExprContext::Invalid}};
}

PyStmt PyParser::parse_function_definition(ThinList<Decorator> decorators, TextSize start, bool is_async) {
  bump(K::Def);
  Identifier name = parse_identifier(Ctx{});
  OptBox<TypeParams> type_params = parse_type_params();
  if (type_params) add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{8, 0}, type_params->range);
  Parameters parameters = parse_parameters(FunctionKind::FunctionDef);
  OptBox<PyExpr> returns;
  if (eat(K::Rarrow)) {
    if (at_expr()) {
      returns = parse_expression_list(Ctx{}).expr;
      const ExprTuple* tuple = returns->get_if<ExprTuple>();
      if (tuple != nullptr && !tuple->parenthesized)
        add_error("Multiple return types must be parenthesized", tuple->range);
    } else {
      add_error(ErrTag::ExpectedExpression, current_token_range());
    }
  }
  ThinList<PyStmt> body = parse_clause_body(*this, ClauseKind::FunctionDef);
  return StmtFunctionDef{.range = node_range(start),
                         .is_async = is_async,
                         .decorator_list = std::move(decorators),
                         .name = std::move(name),
                         .type_params = std::move(type_params),
                         .parameters = std::move(parameters),
                         .returns = std::move(returns),
                         .body = std::move(body)};
}

PyStmt PyParser::parse_class_definition(ThinList<Decorator> decorators, TextSize start) {
  bump(K::Class);
  Identifier name = parse_identifier(Ctx{});
  OptBox<TypeParams> type_params = parse_type_params();
  if (type_params) add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{8, 0}, type_params->range);
  OptBox<Arguments> arguments;
  if (at(K::Lpar)) arguments = parse_arguments(/*class_definition=*/true);
  ThinList<PyStmt> body = parse_clause_body(*this, ClauseKind::Class);
  return StmtClassDef{.range = node_range(start),
                      .decorator_list = std::move(decorators),
                      .name = std::move(name),
                      .type_params = std::move(type_params),
                      .arguments = std::move(arguments),
                      .body = std::move(body)};
}

PyStmt PyParser::parse_if_statement() {
  const TextSize start = node_start();
  bump(K::If);
  PyExpr test = parse_named_expression_or_higher(Ctx{}).expr;
  ThinList<PyStmt> body = parse_clause_body(*this, ClauseKind::If);
  std::vector<ElifElseClause>& clauses = statement_stacks_.clauses;
  const size_t base = clauses.size();
  parse_list(
      RecoveryContextKind{RecoveryContextKind::Tag::Elif}, [this] { return at(K::Elif); }, [] { return true; },
      [this] { statement_stacks_.clauses.push_back(parse_elif_else_clause(/*is_else=*/false)); });
  if (at(K::Else)) clauses.push_back(parse_elif_else_clause(/*is_else=*/true));
  return StmtIf{.range = node_range(start),
                .test = std::move(test),
                .body = std::move(body),
                .elif_else_clauses = take_above(clauses, base)};
}

ElifElseClause PyParser::parse_elif_else_clause(bool is_else) {
  const TextSize start = node_start();
  std::optional<PyExpr> test;
  if (is_else) {
    bump(K::Else);
  } else {
    bump(K::Elif);
    test = parse_named_expression_or_higher(Ctx{}).expr;
  }
  ThinList<PyStmt> body = parse_clause_body(*this, is_else ? ClauseKind::Else : ClauseKind::Elif);
  return ElifElseClause{.range = node_range(start), .test = std::move(test), .body = std::move(body)};
}

PyStmt PyParser::parse_while_statement() {
  const TextSize start = node_start();
  bump(K::While);
  PyExpr test = parse_named_expression_or_higher(Ctx{}).expr;
  ThinList<PyStmt> body = parse_clause_body(*this, ClauseKind::While);
  ThinList<PyStmt> orelse = parse_optional_else(*this);
  return StmtWhile{
      .range = node_range(start), .test = std::move(test), .body = std::move(body), .orelse = std::move(orelse)};
}

PyStmt PyParser::parse_for_statement(TextSize start, bool is_async) {
  bump(K::For);
  PyExpr target = parse_expression_list(Ctx{Ctx::IN_EXCLUDED | Ctx::STARRED_ALLOWED}).expr;
  set_expr_ctx(target, ExprContext::Store);
  validate_assignment_target(target);
  expect(K::In);
  PyExpr iter = parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED}).expr;
  check_starred_tuple_elements(iter, UnsupportedSyntaxErrorKind{17, 0});
  ThinList<PyStmt> body = parse_clause_body(*this, ClauseKind::For);
  ThinList<PyStmt> orelse = parse_optional_else(*this);
  return StmtFor{.range = node_range(start),
                 .is_async = is_async,
                 .target = std::move(target),
                 .iter = std::move(iter),
                 .body = std::move(body),
                 .orelse = std::move(orelse)};
}

PyStmt PyParser::parse_try_statement() {
  const TextSize start = node_start();
  bump(K::Try);
  ThinList<PyStmt> body = parse_clause_body(*this, ClauseKind::Try);
  const bool had_except = at(K::Except);

  // Handlers whose star-ness differs from the first one's are reported
  // after the list; their ranges wait above the stack's base meanwhile.
  std::vector<ExceptHandler>& handlers = statement_stacks_.handlers;
  const size_t base = handlers.size();
  std::optional<bool> first_is_star;
  std::vector<TextRange> mixed;
  parse_list(
      RecoveryContextKind{RecoveryContextKind::Tag::Except}, [this] { return at(K::Except); }, [] { return true; },
      [&] {
        std::optional<TextRange> star;
        ExceptHandler handler = parse_except_handler(*this, star);
        if (!first_is_star)
          first_is_star = star.has_value();
        else if (*first_is_star != star.has_value())
          mixed.push_back(handler.range);
        statement_stacks_.handlers.push_back(std::move(handler));
      });
  for (const TextRange& range : mixed) add_error("Cannot have both 'except' and 'except*' on the same 'try'", range);
  ThinList<ExceptHandler> handler_list = take_above(handlers, base);

  ThinList<PyStmt> orelse = parse_optional_else(*this);
  ThinList<PyStmt> finalbody;
  if (eat(K::Finally)) {
    finalbody = parse_clause_body(*this, ClauseKind::Finally);
    if (at(K::Else)) add_error("`else` block must come before `finally` block", current_token_range());
  } else if (!had_except) {
    add_error("Expected `except` or `finally` after `try` block", current_token_range());
  }
  return StmtTry{.range = node_range(start),
                 .body = std::move(body),
                 .handlers = std::move(handler_list),
                 .orelse = std::move(orelse),
                 .finalbody = std::move(finalbody),
                 .is_star = first_is_star.value_or(false)};
}

}  // namespace vesk
