// Statements and declarations.
#include "vesk_js_parser/parser_state.h"

namespace vesk {

using K = JsTokenKind;
using N = JsNodeKind;

// Parses JavaScript statements by recursive descent, turning tokens into JsNode trees under strict
// module rules. Statement lists go through parse_statement_list_item, which takes declarations
// itself and hands the rest to parse_statement. Single bodies, such as an `if` branch, call
// parse_statement directly, and there the same declarations are refused. The methods share the
// current token `tok_` and expect it to stand on the first token of their construct. Children are
// pushed after a list_mark and handed to their node by take_list, so an inner list must be taken
// before the outer one goes on.
JsNode* JsParser::parse_statement_list_item() {
  if (tok_.kind == K::Identifier && !tok_.escaped) {
    switch (tok_.word) {
      case JsWord::Import: {
        const JsToken after = lexer_.peek();
        // `import(` and `import.` begin expressions, so they leave the switch and go on to
        // parse_statement, which makes the same test again.
        if (after.kind == K::LParen || after.kind == K::Dot) break;
        fail(tok_.start, tok_.end, "Cannot use import statement outside the module's top level");
        return error_node();
      }
      case JsWord::Export:
        fail(tok_.start, tok_.end, "Unexpected token 'export'");
        return error_node();
      case JsWord::Function:
        return parse_function(true, false, tok_.start, false);
      case JsWord::Class:
        return parse_class(true, false);
      case JsWord::Let:
      case JsWord::Const: {
        JsNode* declaration =
            parse_variable_declaration(tok_.word == JsWord::Let ? JsVariableKind::Let : JsVariableKind::Const, false);
        semicolon();
        return finish(declaration);
      }
      case JsWord::Async: {
        const JsToken after = lexer_.peek();
        // `async` opens a function only with `function` on the same line. With a line break
        // between them, `async` is a plain identifier expression and the function a separate
        // declaration.
        if (after.kind == K::Identifier && after.word == JsWord::Function && !after.escaped && !after.newline_before) {
          // Read before next() moves on to `function`, so that the function starts at `async`.
          const uint32_t start = tok_.start;
          next();
          return parse_function(true, true, start, false);
        }
        break;
      }
      default:
        break;
    }
  }
  return parse_statement();
}

// Looks only at the first token to decide whether a nesting level is needed. Labels are not in the
// list, since a label is known only once its colon is reached;
// parse_expression_or_labeled_statement takes that level itself.
JsNode* JsParser::parse_statement() {
  // Statements that hold statements take a level; the others nest only
  // through their expressions.
  bool compound = at(K::LBrace);
  if (at(K::Identifier) && !tok_.escaped) {
    switch (tok_.word) {
      case JsWord::If: case JsWord::For: case JsWord::While: case JsWord::Do: case JsWord::Switch:
      case JsWord::Try:
        compound = true;
        break;
      default:
        break;
    }
  }
  if (!compound) return parse_statement_unguarded();
  // The guard is a local, so it lives until the whole statement, bodies included, has been parsed.
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  return parse_statement_unguarded();
}

// Dispatches on the first token. Each `break` below ends at the last line, so a word that opens no
// statement is parsed as an expression or a label.
JsNode* JsParser::parse_statement_unguarded() {
  const uint32_t start = tok_.start;
  switch (tok_.kind) {
    case K::LBrace:
      return parse_block();
    case K::Semicolon:
      next();
      return finish(make(N::EmptyStatement, start));
    case K::Identifier:
      // A keyword spelled with an escape does not count as a keyword, so it opens no statement
      // here.
      if (tok_.escaped) break;
      switch (tok_.word) {
        case JsWord::Var: {
          // `var` is allowed as a lone body, as in `if (a) var b;`, and is therefore parsed here
          // and not in parse_statement_list_item.
          JsNode* declaration = parse_variable_declaration(JsVariableKind::Var, false);
          semicolon();
          return finish(declaration);
        }
        case JsWord::If: return parse_if();
        case JsWord::For: return parse_for();
        case JsWord::While: return parse_while();
        case JsWord::Do: return parse_do_while();
        case JsWord::Switch: return parse_switch();
        case JsWord::Try: return parse_try();
        case JsWord::Return: return parse_return();
        case JsWord::Break: return parse_jump(N::BreakStatement);
        case JsWord::Continue: return parse_jump(N::ContinueStatement);
        case JsWord::Throw: return parse_throw();
        case JsWord::Debugger:
          next();
          semicolon();
          return finish(make(N::DebuggerStatement, start));
        case JsWord::With:
          fail(tok_.start, tok_.end, "Strict mode code may not include a with statement");
          return error_node();
        // parse_statement_list_item takes `function`, `class`, `const` and `let` before they get
        // this far, so here they stand where a single statement is required.
        case JsWord::Function:
          fail(tok_.start, tok_.end,
               "In strict mode code, functions can only be declared at top level or inside a block.");
          return error_node();
        case JsWord::Class:
        case JsWord::Const:
        case JsWord::Let:
          fail(tok_.start, tok_.end, "Lexical declaration cannot appear in a single-statement context");
          return error_node();
        case JsWord::Import: {
          const JsToken after = lexer_.peek();
          // Needed for bodies that skip the list step: `if (a) import(b);` is a valid expression
          // statement.
          if (after.kind == K::LParen || after.kind == K::Dot) break;
          fail(tok_.start, tok_.end, "Cannot use import statement outside the module's top level");
          return error_node();
        }
        case JsWord::Export:
          fail(tok_.start, tok_.end, "Unexpected token 'export'");
          return error_node();
        case JsWord::Async: {
          const JsToken after = lexer_.peek();
          if (after.kind == K::Identifier && after.word == JsWord::Function && !after.newline_before) {
            fail(tok_.start, after.end, "Async functions can only be declared at the top level or inside a block.");
            return error_node();
          }
          break;
        }
        default:
          break;
      }
      break;
    default:
      break;
  }
  return parse_expression_or_labeled_statement();
}

JsNode* JsParser::parse_block() {
  JsNode* block = make(N::BlockStatement, tok_.start);
  expect(K::LBrace);
  parse_statements_until_brace(block);
  return finish(block);
}

// Expects the opening brace to be consumed already, and consumes the closing one. The end of input
// also stops the loop; otherwise an unclosed block would never finish, and expect then finds the
// brace missing.
void JsParser::parse_statements_until_brace(JsNode* owner) {
  const size_t mark = list_mark();
  while (!at(K::RBrace) && !at(K::Eof)) push(parse_statement_list_item());
  take_list(owner, mark);
  expect(K::RBrace);
}

// Starts on the keyword and leaves the semicolon to the caller, because a `for` head has none
// after `for (const x of y)`. With `in_for` set, a missing initialiser is not reported here:
// whether it is an error depends on the `of` or `in` that may follow, which only parse_for sees.
JsNode* JsParser::parse_variable_declaration(JsVariableKind kind, bool in_for) {
  JsNode* declaration = make(N::VariableDeclaration, tok_.start);
  declaration->op = static_cast<uint8_t>(kind);
  next();
  const size_t mark = list_mark();
  do {
    JsNode* declarator = make(N::VariableDeclarator, tok_.start);
    declarator->a = parse_binding_target();
    if (eat(K::Eq)) {
      // The flag is passed on because in a `for` head an `in` after the declaration belongs to the
      // loop.
      declarator->b = parse_assignment(in_for);
    } else if (!in_for && !failed()) {
      // After an earlier failure this is skipped, so a target that did not parse gets no second
      // message.
      if (kind == JsVariableKind::Const) {
        fail(declarator->a->start, declarator->a->end, "Missing initializer in const declaration");
      } else if (declarator->a->kind != N::BindingIdentifier) {
        fail(declarator->a->start, declarator->a->end, "Missing initializer in destructuring declaration");
      }
    }
    push(finish(declarator));
  } while (eat(K::Comma));
  take_list(declaration, mark);
  return finish(declaration);
}

// An `else` goes to the innermost `if`, since the inner call tries to eat it before returning: in
// `if (a) if (b) c; else d;` it belongs to `if (b)`. Without an `else`, `c` stays unset.
JsNode* JsParser::parse_if() {
  JsNode* node = make(N::IfStatement, tok_.start);
  next();
  expect(K::LParen);
  node->a = parse_expression();
  expect(K::RParen);
  node->b = parse_statement();
  if (eat_word(JsWord::Else)) node->c = parse_statement();
  return finish(node);
}

// The loop form is known only after the first part of the head is parsed: a following `of` or `in`
// leads to finish_in_of, anything else makes that part the initialiser of a classic loop. The
// child slots differ by form: in/of loops hold target, source and body in `a`, `b`, `c`; classic
// loops hold initialiser, test, update and body in `a` to `d`.
JsNode* JsParser::parse_for() {
  const uint32_t start = tok_.start;
  next();
  bool is_await = false;
  if (at_word(JsWord::Await)) {
    if (!context_.await_allowed || context_.in_parameters) {
      unexpected();
      return error_node();
    }
    is_await = true;
    next();
  }
  expect(K::LParen);
  JsNode* init = nullptr;
  // Shared by the declaration and the expression branch. It must be called while the current token
  // is still `of` or `in`, as that token picks the node kind.
  auto finish_in_of = [&](JsNode* left) -> JsNode* {
    const bool is_of = at_word(JsWord::Of);
    // `for await` exists only with `of`, so `in` is refused here.
    if (is_await && !is_of) {
      unexpected();
      return error_node();
    }
    JsNode* node = make(is_of ? N::ForOfStatement : N::ForInStatement, start);
    if (is_await) node->flags |= kJsAwait;
    next();
    node->a = left;
    // The source of for-of is a single assignment expression, so `for (x of a, b)` fails at the
    // comma, while `for (x in a, b)` takes the whole sequence.
    node->b = is_of ? parse_assignment() : parse_expression();
    expect(K::RParen);
    node->c = parse_statement();
    return finish(node);
  };
  if (at(K::Semicolon)) {
    // The classic loop without an initialiser.
  } else if (at_word(JsWord::Var) || at_word(JsWord::Let) || at_word(JsWord::Const)) {
    const JsVariableKind kind = at_word(JsWord::Var) ? JsVariableKind::Var
                                : at_word(JsWord::Let) ? JsVariableKind::Let
                                                       : JsVariableKind::Const;
    JsNode* declaration = parse_variable_declaration(kind, true);
    if (at_word(JsWord::Of) || at_word(JsWord::In)) {
      // The count is tested first, so items[0] is read only when there is exactly one declarator.
      // `for (let a, b of c)` and `for (let a = 1 of c)` are both refused.
      if (declaration->count != 1 || declaration->items[0]->b) {
        fail(declaration->start, declaration->end,
             "for-in or for-of loop variable declaration may not have an initializer or several bindings.");
        return error_node();
      }
      return finish_in_of(declaration);
    }
    // Now that the loop is known to be classic, the checks postponed by `in_for` are made: `for
    // (const x;;)` is refused and `for (let x;;)` passes.
    for (const JsNode* declarator : declaration->list()) {
      if (failed() || declarator->b) continue;
      if (kind == JsVariableKind::Const) {
        fail_at(declarator->a, "Missing initializer in const declaration");
      } else if (declarator->a->kind != N::BindingIdentifier) {
        fail_at(declarator->a, "Missing initializer in destructuring declaration");
      }
    }
    init = declaration;
  } else {
    // The cover error marks something that is wrong in an expression but may be right in a
    // pattern, such as `{a = 1}`. An enclosing expression may have one pending, so it is set aside
    // and the field cleared to see only what this head adds.
    const uint32_t saved_cover = cover_error_;
    const std::string_view saved_message = cover_message_;
    cover_error_ = kNone;
    const uint32_t expression_start = tok_.start;
    JsNode* expression = parse_assignment(true, true);
    if ((at_word(JsWord::Of) || at_word(JsWord::In)) && !failed()) {
      // `for (async of x)` is refused; `for await (async of x)` is not.
      if (!is_await && at_word(JsWord::Of) && expression->kind == N::IdentifierReference &&
          expression->text == "async" && expression->end - expression->start == 5) {
        // The span of 5 means `async` was spelled plainly. An escaped spelling has the same text
        // but a longer span, and is let through.
        fail_at(expression, "The left-hand side of a for-of loop may not be 'async'.");
        return error_node();
      }
      // The expression proves to be an assignment target, so its cover error is dropped before the
      // outer one is put back.
      JsNode* left = to_pattern(expression, false);
      clear_cover_error_within(expression);
      cover_error_ = saved_cover;
      cover_message_ = saved_message;
      return finish_in_of(left);
    }
    // No `of` or `in` followed, so the head stays an expression and its pending error becomes a
    // real one. This has to happen before the saved values overwrite it.
    if (cover_error_ != kNone) fail(cover_error_, cover_error_ + 1, cover_message_);
    cover_error_ = saved_cover;
    cover_message_ = saved_message;
    // Only one assignment expression was parsed above, so that `of` or `in` could be tested right
    // after it. The rest of a comma sequence, as in `for (i = 0, j = 1;;)`, is therefore gathered
    // by hand.
    if (at(K::Comma)) {
      JsNode* sequence = make(N::SequenceExpression, expression_start);
      const size_t mark = list_mark();
      push(expression);
      while (eat(K::Comma)) push(parse_assignment(true));
      take_list(sequence, mark);
      expression = finish(sequence);
    }
    init = expression;
  }
  // Both in/of paths have returned by now, so an `await` here belongs to a classic loop, which has
  // no such form.
  if (is_await) {
    unexpected();
    return error_node();
  }
  JsNode* node = make(N::ForStatement, start);
  node->a = init;
  expect(K::Semicolon);
  // Test and update may each be left out; `for (;;)` leaves `a`, `b` and `c` null.
  if (!at(K::Semicolon)) node->b = parse_expression();
  expect(K::Semicolon);
  if (!at(K::RParen)) node->c = parse_expression();
  expect(K::RParen);
  node->d = parse_statement();
  return finish(node);
}

JsNode* JsParser::parse_while() {
  JsNode* node = make(N::WhileStatement, tok_.start);
  next();
  expect(K::LParen);
  node->a = parse_expression();
  expect(K::RParen);
  node->b = parse_statement();
  return finish(node);
}

// The slots follow source order: the body is `a` and the condition `b`, the reverse of
// parse_while.
JsNode* JsParser::parse_do_while() {
  JsNode* node = make(N::DoWhileStatement, tok_.start);
  next();
  node->a = parse_statement();
  expect_word(JsWord::While);
  expect(K::LParen);
  node->b = parse_expression();
  expect(K::RParen);
  // The semicolon after do-while is always optional.
  eat(K::Semicolon);
  return finish(node);
}

JsNode* JsParser::parse_switch() {
  JsNode* node = make(N::SwitchStatement, tok_.start);
  next();
  expect(K::LParen);
  node->a = parse_expression();
  expect(K::RParen);
  expect(K::LBrace);
  const size_t mark = list_mark();
  bool seen_default = false;
  while (!at(K::RBrace) && !at(K::Eof)) {
    // A clause whose `a` stays unset is the default clause.
    JsNode* clause = make(N::SwitchCase, tok_.start);
    if (eat_word(JsWord::Case)) {
      clause->a = parse_expression();
    } else if (at_word(JsWord::Default)) {
      if (seen_default) {
        fail(tok_.start, tok_.end, "More than one default clause in switch statement");
        // Leaves only the loop, so the clauses gathered so far are still taken off the list below.
        break;
      }
      seen_default = true;
      next();
    } else {
      unexpected();
      break;
    }
    expect(K::Colon);
    // The clause's statements are taken before the clause itself is pushed, which keeps the two
    // nested lists apart.
    const size_t case_mark = list_mark();
    // A clause has no end mark of its own, so the next `case`, `default`, closing brace or end of
    // input ends it.
    while (!at(K::RBrace) && !at(K::Eof) && !at_word(JsWord::Case) && !at_word(JsWord::Default))
      push(parse_statement_list_item());
    take_list(clause, case_mark);
    push(finish(clause));
  }
  take_list(node, mark);
  expect(K::RBrace);
  return finish(node);
}

JsNode* JsParser::parse_try() {
  JsNode* node = make(N::TryStatement, tok_.start);
  next();
  node->a = parse_block();
  if (at_word(JsWord::Catch)) {
    JsNode* handler = make(N::CatchClause, tok_.start);
    next();
    // The binding is optional: `catch {` leaves the handler's `a` unset.
    if (eat(K::LParen)) {
      handler->a = parse_binding_target();
      expect(K::RParen);
    }
    handler->b = parse_block();
    node->b = finish(handler);
  }
  if (eat_word(JsWord::Finally)) node->c = parse_block();
  // One of the two parts is enough. An earlier failure may be why both are absent, so it is not
  // reported again.
  if (!node->b && !node->c && !failed()) {
    fail(tok_.start, tok_.end, "Missing catch or finally after try");
    return error_node();
  }
  return finish(node);
}

JsNode* JsParser::parse_return() {
  if (!context_.return_allowed) {
    fail(tok_.start, tok_.end, "Illegal return statement");
    return error_node();
  }
  JsNode* node = make(N::ReturnStatement, tok_.start);
  next();
  // `return` with its value on the next line is a bare return, and the value becomes a statement
  // of its own.
  if (!at(K::Semicolon) && !can_insert_semicolon()) node->a = parse_expression();
  semicolon();
  return finish(node);
}

// Serves `break` and `continue`. A label counts only on the same line; after a line break the name
// starts the next statement.
JsNode* JsParser::parse_jump(JsNodeKind kind) {
  JsNode* node = make(kind, tok_.start);
  next();
  if (at(K::Identifier) && !tok_.newline_before) {
    if (!check_reference_name(tok_)) return error_node();
    JsNode* label = make(N::LabelIdentifier, tok_.start);
    label->text = tok_.value;
    next();
    node->a = finish(label);
  }
  semicolon();
  return finish(node);
}

JsNode* JsParser::parse_throw() {
  JsNode* node = make(N::ThrowStatement, tok_.start);
  next();
  // Unlike `return`, `throw` has no form without a value, so a line break here is an error and not
  // an inserted semicolon.
  if (tok_.newline_before) {
    fail(tok_.start, tok_.end, "Illegal newline after throw");
    return error_node();
  }
  node->a = parse_expression();
  semicolon();
  return finish(node);
}

// Parses an expression first and decides afterwards: a lone identifier followed by a colon is
// turned into a label.
JsNode* JsParser::parse_expression_or_labeled_statement() {
  const uint32_t start = tok_.start;
  // Noted before the tokens are consumed, so that `(a): b` is not taken for a label.
  const bool identifier_first = at(K::Identifier);
  JsNode* expression = parse_expression();
  if (identifier_first && expression->kind == N::IdentifierReference && at(K::Colon) && !failed()) {
    next();
    // Labels can be chained, as in `a: b: c: d`, and each recurses through parse_statement, so
    // each takes a level.
    Nest nest(*this);
    if (nest.too_deep()) return error_node();
    // The reference node is reused as the label. Its name number is reset because a label refers
    // to no variable.
    expression->kind = N::LabelIdentifier;
    expression->name = kJsNoName;
    JsNode* node = make(N::LabeledStatement, start);
    node->a = expression;
    node->b = parse_statement();
    return finish(node);
  }
  JsNode* node = make(N::ExpressionStatement, start);
  node->a = expression;
  semicolon();
  return finish(node);
}

}  // namespace vesk
