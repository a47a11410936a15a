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

// `test:` of an `if`, `elif` or `while` clause.
[[gnu::noinline]] Box<PyExpr> parse_clause_test(PyParser& parser) {
  Box<PyExpr> test = parser.parse_named_expression_or_higher(Ctx{}).expr;
  parser.expect(K::Colon);
  return test;
}

// `elif test:` or `else:`, pushed on `clauses` without its body.
[[gnu::noinline]] void push_clause_header(PyParser& parser, std::vector<ElifElseClause>& clauses, bool is_else) {
  std::optional<PyExpr> test;
  if (is_else) {
    parser.bump(K::Else);
    parser.expect(K::Colon);
  } else {
    parser.bump(K::Elif);
    test = parser.parse_named_expression_or_higher(Ctx{}).expr;
    parser.expect(K::Colon);
  }
  clauses.push_back(ElifElseClause{.test = std::move(test)});
}

// `else: body` when the current token is `else`; no statements otherwise.
ThinList<PyStmt> parse_optional_else(PyParser& parser) {
  if (!parser.eat(K::Else)) return {};
  parser.expect(K::Colon);
  return parser.parse_block(ClauseKind::Else);
}

// The header of one `except` or `except*` handler up to its `:`, pushed on
// `handlers` without its body. `star` receives the `*` token's range for a
// star handler.
[[gnu::noinline]] void parse_except_header(PyParser& parser, std::vector<ExceptHandler>& handlers,
                                           std::optional<TextRange>& star) {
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
  parser.expect(K::Colon);
  handlers.push_back(ExceptHandler{.range = TextRange::empty(start), .type = std::move(type), .name = std::move(name)});
}

// `def name[params](parameters) -> returns:` after `def`.
[[gnu::noinline]] PyStmt parse_function_header(PyParser& parser, ThinList<Decorator> decorators, bool is_async) {
  Identifier name = parser.parse_identifier(Ctx{});
  OptBox<TypeParams> type_params = parser.parse_type_params();
  if (type_params)
    parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{8, 0}, type_params->range);
  Parameters parameters = parser.parse_parameters(FunctionKind::FunctionDef);
  OptBox<PyExpr> returns;
  if (parser.eat(K::Rarrow)) {
    if (parser.at_expr()) {
      returns = parser.parse_expression_list(Ctx{}).expr;
      const ExprTuple* tuple = returns->get_if<ExprTuple>();
      if (tuple != nullptr && !tuple->parenthesized)
        parser.add_error("Multiple return types must be parenthesized", tuple->range);
    } else {
      parser.add_error(ErrTag::ExpectedExpression, parser.current_token_range());
    }
  }
  parser.expect(K::Colon);
  return StmtFunctionDef{.is_async = is_async,
                         .decorator_list = std::move(decorators),
                         .name = std::move(name),
                         .type_params = std::move(type_params),
                         .parameters = std::move(parameters),
                         .returns = std::move(returns)};
}

// `class name[params](arguments):` after `class`.
[[gnu::noinline]] PyStmt parse_class_header(PyParser& parser, ThinList<Decorator> decorators) {
  Identifier name = parser.parse_identifier(Ctx{});
  OptBox<TypeParams> type_params = parser.parse_type_params();
  if (type_params)
    parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{8, 0}, type_params->range);
  OptBox<Arguments> arguments;
  if (parser.at(K::Lpar)) arguments = parser.parse_arguments(/*class_definition=*/true);
  parser.expect(K::Colon);
  return StmtClassDef{.decorator_list = std::move(decorators),
                      .name = std::move(name),
                      .type_params = std::move(type_params),
                      .arguments = std::move(arguments)};
}

// `target in iter:` after `for`.
[[gnu::noinline]] PyStmt parse_for_header(PyParser& parser, bool is_async) {
  PyExpr target = parser.parse_expression_list(Ctx{Ctx::IN_EXCLUDED | Ctx::STARRED_ALLOWED}).expr;
  set_expr_ctx(target, ExprContext::Store);
  parser.validate_assignment_target(target);
  parser.expect(K::In);
  PyExpr iter = parser.parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED}).expr;
  parser.check_starred_tuple_elements(iter, UnsupportedSyntaxErrorKind{17, 0});
  parser.expect(K::Colon);
  return StmtFor{.is_async = is_async, .target = std::move(target), .iter = std::move(iter)};
}

// The `@expression` lines before a definition.
[[gnu::noinline]] ThinList<Decorator> parse_decorators(PyParser& parser, std::vector<Decorator>& stack) {
  const size_t base = stack.size();
  ParserProgress progress;
  do {
    progress.check(parser);
    const TextSize start = parser.node_start();
    parser.bump(K::At);
    PyExpr expression = ExprNoneLiteral{};
    if (parser.at(K::Class) || parser.at(K::Def)) {
      parser.add_error("Expected an identifier", parser.current_token_range());
      expression = parser.placeholder_name();
    } else {
      expression = parser.parse_named_expression_or_higher(Ctx{}).expr;
    }
    if (parser.target_before(kPy39)) check_relaxed_decorator(parser, expression);
    stack.push_back(Decorator{.range = parser.node_range(start), .expression = std::move(expression)});
    parser.expect(K::Newline);
  } while (parser.at(K::At));
  return take_above(stack, base);
}

// Decorators followed by no definition: a nameless function holds them.
[[gnu::noinline, gnu::cold]] PyStmt missing_definition_after_decorators(PyParser& parser, ThinList<Decorator> decorators,
                                                        TextSize start) {
  parser.add_error("Expected class, function definition or async function definition after decorator",
                   parser.current_token_range());
  const TextRange empty = TextRange::empty(parser.prev_token_end());
  return StmtFunctionDef{.range = parser.node_range(start),
                         .decorator_list = std::move(decorators),
                         .name = Identifier{.range = empty},
                         .parameters = Parameters{.range = empty}};
}

}  // namespace

PyStmt PyParser::parse_decorated_statement() {
  const TextSize start = node_start();
  ThinList<Decorator> decorators = parse_decorators(*this, statement_stacks_.decorators);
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
  return missing_definition_after_decorators(*this, std::move(decorators), start);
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

// The statements below are built in their caller's slot first and get
// their bodies afterwards, so that the frames on the path of nested blocks
// hold no expressions or records of their own.

PyStmt PyParser::parse_function_definition(ThinList<Decorator> decorators, TextSize start, bool is_async) {
  bump(K::Def);
  PyStmt statement = parse_function_header(*this, std::move(decorators), is_async);
  StmtFunctionDef& definition = statement.as<StmtFunctionDef>();
  definition.body = parse_block(ClauseKind::FunctionDef);
  definition.range = node_range(start);
  return statement;
}

PyStmt PyParser::parse_class_definition(ThinList<Decorator> decorators, TextSize start) {
  bump(K::Class);
  PyStmt statement = parse_class_header(*this, std::move(decorators));
  StmtClassDef& definition = statement.as<StmtClassDef>();
  definition.body = parse_block(ClauseKind::Class);
  definition.range = node_range(start);
  return statement;
}

PyStmt PyParser::parse_if_statement() {
  const TextSize start = node_start();
  bump(K::If);
  PyStmt statement = StmtIf{.test = parse_clause_test(*this)};
  StmtIf& if_statement = statement.as<StmtIf>();
  if_statement.body = parse_block(ClauseKind::If);
  const size_t base = statement_stacks_.clauses.size();
  parse_list(
      RecoveryContextKind{RecoveryContextKind::Tag::Elif}, [this] { return at(K::Elif); }, [] { return true; },
      [this] { parse_elif_else_clause(/*is_else=*/false); });
  if (at(K::Else)) parse_elif_else_clause(/*is_else=*/true);
  if_statement.elif_else_clauses = take_above(statement_stacks_.clauses, base);
  if_statement.range = node_range(start);
  return statement;
}

void PyParser::parse_elif_else_clause(bool is_else) {
  const TextSize start = node_start();
  std::vector<ElifElseClause>& clauses = statement_stacks_.clauses;
  // Clauses of `if` statements in the body go above this one; it is found
  // again by its index.
  const size_t index = clauses.size();
  push_clause_header(*this, clauses, is_else);
  ThinList<PyStmt> body = parse_block(is_else ? ClauseKind::Else : ClauseKind::Elif);
  clauses[index].body = std::move(body);
  clauses[index].range = node_range(start);
}

PyStmt PyParser::parse_while_statement() {
  const TextSize start = node_start();
  bump(K::While);
  PyStmt statement = StmtWhile{.test = parse_clause_test(*this)};
  StmtWhile& while_statement = statement.as<StmtWhile>();
  while_statement.body = parse_block(ClauseKind::While);
  while_statement.orelse = parse_optional_else(*this);
  while_statement.range = node_range(start);
  return statement;
}

PyStmt PyParser::parse_for_statement(TextSize start, bool is_async) {
  bump(K::For);
  PyStmt statement = parse_for_header(*this, is_async);
  StmtFor& for_statement = statement.as<StmtFor>();
  for_statement.body = parse_block(ClauseKind::For);
  for_statement.orelse = parse_optional_else(*this);
  for_statement.range = node_range(start);
  return statement;
}

PyStmt PyParser::parse_try_statement() {
  const TextSize start = node_start();
  bump(K::Try);
  expect(K::Colon);
  PyStmt statement = StmtTry{.body = parse_block(ClauseKind::Try)};
  StmtTry& try_statement = statement.as<StmtTry>();
  const bool had_except = at(K::Except);

  // Each handler's header is pushed first and its body added by index, as
  // handlers of `try` statements in the body go above it. Handlers whose
  // star-ness differs from the first one's are reported after the list.
  const size_t base = statement_stacks_.handlers.size();
  std::optional<bool> first_is_star;
  std::vector<TextRange> mixed;
  parse_list(
      RecoveryContextKind{RecoveryContextKind::Tag::Except}, [this] { return at(K::Except); }, [] { return true; },
      [&] {
        const TextSize handler_start = node_start();
        std::optional<TextRange> star;
        const size_t index = statement_stacks_.handlers.size();
        parse_except_header(*this, statement_stacks_.handlers, star);
        ThinList<PyStmt> body = parse_block(ClauseKind::Except);
        if (star) add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{2, 0}, *star);
        ExceptHandler& handler = statement_stacks_.handlers[index];
        handler.body = std::move(body);
        handler.range = node_range(handler_start);
        if (!first_is_star)
          first_is_star = star.has_value();
        else if (*first_is_star != star.has_value())
          mixed.push_back(handler.range);
      });
  for (const TextRange& range : mixed) add_error("Cannot have both 'except' and 'except*' on the same 'try'", range);
  try_statement.handlers = take_above(statement_stacks_.handlers, base);
  try_statement.is_star = first_is_star.value_or(false);

  try_statement.orelse = parse_optional_else(*this);
  if (eat(K::Finally)) {
    expect(K::Colon);
    try_statement.finalbody = parse_block(ClauseKind::Finally);
    if (at(K::Else)) add_error("`else` block must come before `finally` block", current_token_range());
  } else if (!had_except) {
    add_error("Expected `except` or `finally` after `try` block", current_token_range());
  }
  try_statement.range = node_range(start);
  return statement;
}

}  // namespace vesk
