// Functions, classes, property keys and binding patterns.
#include "vesk_js_parser/parser_state.h"

namespace vesk {

using K = JsTokenKind;
using N = JsNodeKind;

namespace {

constexpr std::string_view kEvalOrArguments = "Unexpected eval or arguments in strict mode";

// Names that may be mentioned but not bound. check_binding_name applies this on top of
// check_reference_name, which by itself lets `eval` through.
bool is_eval_or_arguments(std::string_view name) { return name == "eval" || name == "arguments"; }

}  // namespace

// Returns false only after reporting an error. It consumes nothing on success, so the token can be
// the current one or a copy saved earlier, as parse_object_binding passes for a shorthand key.
bool JsParser::check_reference_name(const JsToken& token) {
  if (token.kind != K::Identifier) {
    unexpected();
    return false;
  }
  if (is_reserved_in_module(token.word)) {
    // Reported at the word itself; afterwards the current token is Eof.
    if (!failed()) tok_ = token;
    unexpected();
    return false;
  }
  // parse_class_member sets the flag for field initializers and static blocks. parse_function and
  // parse_method_function clear it, so `arguments` is accepted again in functions nested inside an
  // initializer.
  if (context_.in_class_field && token.value == "arguments") {
    fail(token.start, token.end, "'arguments' is not allowed in class field initializer or static initialization block");
    return false;
  }
  return true;
}

bool JsParser::check_binding_name(const JsToken& token) {
  if (!check_reference_name(token)) return false;
  if (is_eval_or_arguments(token.value)) {
    fail(token.start, token.end, kEvalOrArguments);
    return false;
  }
  return true;
}

// The name is checked before the token is consumed, and a rejected name yields an error node, so
// callers store the result without testing it.
JsNode* JsParser::parse_binding_identifier() {
  if (!check_binding_name(tok_)) return error_node();
  JsNode* node = make_name(N::BindingIdentifier, tok_);
  next();
  return node;
}

// `...target` of a parameter list or array pattern, which must close it.
JsNode* JsParser::parse_binding_rest(JsTokenKind closing, std::string_view message) {
  JsNode* rest = make(N::RestElement, tok_.start);
  next();
  // Takes a target, not an element, so a default is refused: in `[...a = 1]` the target is `a`,
  // the current token is then `=`, and the closing check below reports it.
  rest->a = parse_binding_target();
  finish(rest);
  // The closing token is only tested here and the caller consumes it. A trailing comma, as in
  // `(...a,)`, fails this test too.
  if (!at(closing)) fail(tok_.start, tok_.end, message);
  return rest;
}

JsNode* JsParser::parse_binding_target() {
  // Nested patterns all come back through this method, so this one guard bounds the recursion for
  // input such as `[[[[`.
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  if (at(K::LBracket)) return parse_array_binding();
  if (at(K::LBrace)) return parse_object_binding();
  return parse_binding_identifier();
}

JsNode* JsParser::parse_binding_element() {
  // Taken before the target so that an AssignmentPattern covers the target as well as its default.
  const uint32_t start = tok_.start;
  JsNode* target = parse_binding_target();
  if (!at(K::Eq)) return target;
  next();
  JsNode* node = make(N::AssignmentPattern, start);
  node->a = target;
  node->b = parse_assignment();
  return finish(node);
}

JsNode* JsParser::parse_array_binding() {
  JsNode* pattern = make(N::ArrayPattern, tok_.start);
  next();
  // Marks where this pattern's entries begin. Nested patterns push and take their own entries
  // while this list is open, so every way out of the loop must reach take_list with this mark.
  const size_t mark = list_mark();
  // The Eof test ends the loop on unterminated input and also after an error, since a failure
  // leaves Eof as the current token.
  while (!at(K::RBracket) && !at(K::Eof)) {
    if (at(K::Comma)) {
      next();
      // A comma where an element could start is a hole, stored as null. `[a,,b]` gives a, null, b,
      // because the first comma is consumed after `a`; `[a,]` gives just a. Readers of the list
      // must allow for null entries.
      push(nullptr);
      continue;
    }
    if (at(K::Ellipsis)) {
      push(parse_binding_rest(K::RBracket, "Rest element must be last element"));
      break;
    }
    push(parse_binding_element());
    if (!at(K::RBracket)) expect(K::Comma);
  }
  take_list(pattern, mark);
  expect(K::RBracket);
  return finish(pattern);
}

JsNode* JsParser::parse_object_binding() {
  JsNode* pattern = make(N::ObjectPattern, tok_.start);
  next();
  const size_t mark = list_mark();
  while (!at(K::RBrace) && !at(K::Eof)) {
    const uint32_t start = tok_.start;
    if (at(K::Ellipsis)) {
      JsNode* rest = make(N::RestElement, start);
      next();
      // Only a plain identifier may follow `...` here, so `{...{a}}` is rejected, while the array
      // form accepts a nested pattern.
      rest->a = parse_binding_identifier();
      push(finish(rest));
      if (!at(K::RBrace)) fail(tok_.start, tok_.end, "Rest element must be last element");
      break;
    }
    // parse_property_key consumes the key, but a shorthand property needs the same token again as
    // its binding name.
    const JsToken key_token = tok_;
    bool computed = false;
    JsNode* property = make(N::Property, start);
    property->a = parse_property_key(&computed, false);
    if (computed) property->flags |= kJsComputed;
    if (eat(K::Colon)) {
      property->b = parse_binding_element();
    } else if (key_token.kind == K::Identifier && !computed) {
      // As a key any word is allowed, so the binding rules are applied only once the key turns out
      // to be shorthand too: a reserved word passes before a colon and fails alone. Breaking out
      // still reaches take_list below.
      if (!check_binding_name(key_token)) break;
      property->flags |= kJsShorthand;
      JsNode* value = make_name(N::BindingIdentifier, key_token);
      if (eat(K::Eq)) {
        // `{a = 1}` becomes a shorthand Property whose key is `a` and whose value is an
        // AssignmentPattern of `a` and `1`.
        JsNode* with_default = make(N::AssignmentPattern, key_token.start);
        with_default->a = value;
        with_default->b = parse_assignment();
        value = finish(with_default);
      }
      property->b = value;
    } else {
      // A string, number or computed key names no variable, so it must be followed by a colon.
      unexpected();
      break;
    }
    push(finish(property));
    if (!at(K::RBrace)) expect(K::Comma);
  }
  take_list(pattern, mark);
  expect(K::RBrace);
  return finish(pattern);
}

// Always writes *computed, and sets it to true only for the bracketed form. Private names are
// accepted only when allow_private is set, which class members do and object patterns do not.
JsNode* JsParser::parse_property_key(bool* computed, bool allow_private) {
  *computed = false;
  JsNode* key = nullptr;
  switch (tok_.kind) {
    case K::LBracket:
      *computed = true;
      next();
      key = parse_assignment();
      expect(K::RBracket);
      // Returns early because expect has already moved past the bracket; the shared next() below
      // would swallow one token too many.
      return key;
    case K::Identifier:
      key = property_name_node(tok_);
      break;
    case K::String:
      key = make(N::StringLiteral, tok_.start);
      key->text = tok_.value;
      key->end = tok_.end;
      break;
    case K::Number:
    case K::BigInt:
      key = make(at(K::Number) ? N::NumericLiteral : N::BigIntLiteral, tok_.start);
      key->text = tok_.value;
      key->end = tok_.end;
      break;
    case K::PrivateName:
      if (allow_private) {
        key = make(N::PrivateName, tok_.start);
        key->text = tok_.value;
        key->end = tok_.end;
        break;
      }
      [[fallthrough]];
    default:
      unexpected();
      return error_node();
  }
  next();
  return key;
}

// Expects `function` as the current token. The caller supplies start, so the node can begin
// earlier, for instance at a preceding `async`.
JsNode* JsParser::parse_function(bool declaration, bool is_async, uint32_t start, bool name_optional) {
  JsNode* function = make(declaration ? N::FunctionDeclaration : N::FunctionExpression, start);
  next();  // `function`
  const bool generator = eat(K::Star);
  if (is_async) function->flags |= kJsAsync;
  if (generator) function->flags |= kJsGenerator;
  if (at(K::Identifier)) {
    function->a = parse_binding_identifier();
  } else if (!name_optional) {
    unexpected();
    return error_node();
  }
  // The whole context is saved and put back, so nothing set for this function leaks into the code
  // around it. Await and yield follow this function's own kind, not the enclosing one.
  const Context saved = context_;
  context_.await_allowed = is_async;
  context_.yield_allowed = generator;
  context_.return_allowed = true;
  // A plain function has no home object, so `super` is refused even when the function sits inside
  // a method.
  context_.super_property = false;
  context_.super_call = false;
  context_.new_target = true;
  context_.in_class_field = false;
  parse_parameters_and_body(function);
  context_ = saved;
  return finish(function);
}

void JsParser::parse_parameters(JsNode* function) {
  expect(K::LParen);
  // Restored to the earlier value rather than to false, because this function may itself stand in
  // a default value within another parameter list.
  const bool saved = context_.in_parameters;
  context_.in_parameters = true;
  const size_t mark = list_mark();
  while (!at(K::RParen) && !at(K::Eof)) {
    if (at(K::Ellipsis)) {
      push(parse_binding_rest(K::RParen, "Rest parameter must be last formal parameter"));
      break;
    }
    push(parse_binding_element());
    if (!at(K::RParen)) expect(K::Comma);
  }
  take_list(function, mark);
  expect(K::RParen);
  context_.in_parameters = saved;
}

void JsParser::parse_function_body(JsNode* function, bool simple_parameters) {
  Nest nest(*this);
  if (nest.too_deep()) return;
  // Put back at the end, so that what the body adds to the count is not taken for the enclosing
  // code's.
  const uint32_t saved_yield_await = yield_await_count_;
  JsNode* body = make(N::BlockStatement, tok_.start);
  expect(K::LBrace);
  const size_t mark = list_mark();
  // The directive prologue: "use strict" needs simple parameters.
  bool in_prologue = true;
  while (!at(K::RBrace) && !at(K::Eof)) {
    // Must be read before the statement is parsed, since parsing moves past the string token.
    const bool directive_candidate = in_prologue && at(K::String);
    const JsToken first = tok_;
    JsNode* statement = parse_statement_list_item();
    push(statement);
    // Starting with a string is not enough: `"a" + b` is an expression of another kind and ends
    // the prologue. After that, a later "use strict" is an ordinary statement.
    if (!directive_candidate || statement->kind != N::ExpressionStatement || statement->a->kind != N::StringLiteral) {
      in_prologue = false;
      continue;
    }
    // Compares the source between the quotes, not the decoded value, so a spelling with escapes
    // does not count. A literal spanning 40 to 52 gives substr(41, 10), the ten characters of `use
    // strict`.
    const std::string_view raw = lexer_.source().substr(first.start + 1, first.end - first.start - 2);
    if (raw == "use strict" && !simple_parameters && !failed()) {
      fail(first.start, first.end, "Illegal 'use strict' directive in function with non-simple parameter list");
    }
  }
  take_list(body, mark);
  expect(K::RBrace);
  function->b = finish(body);
  yield_await_count_ = saved_yield_await;
}

// The caller's context decides `super` and `new.target`; the flags that depend on the function
// itself are overwritten here.
JsNode* JsParser::parse_method_function(uint32_t start, bool is_async, bool generator, Context context) {
  JsNode* function = make(N::FunctionExpression, start);
  if (is_async) function->flags |= kJsAsync;
  if (generator) function->flags |= kJsGenerator;
  const Context saved = context_;
  context_ = context;
  context_.await_allowed = is_async;
  context_.yield_allowed = generator;
  context_.return_allowed = true;
  context_.in_parameters = false;
  context_.in_class_field = false;
  parse_parameters_and_body(function);
  context_ = saved;
  return finish(function);
}

JsNode* JsParser::parse_class(bool declaration, bool name_optional) {
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  JsNode* node = make(declaration ? N::ClassDeclaration : N::ClassExpression, tok_.start);
  next();  // `class`
  // `extends` arrives as an Identifier token, so without the second test `class extends B {}`
  // would take it as the class name.
  if (at(K::Identifier) && !at_word(JsWord::Extends)) {
    node->a = parse_binding_identifier();
  } else if (!name_optional) {
    unexpected();
    return error_node();
  }
  if (eat_word(JsWord::Extends)) node->b = parse_left_hand_side();
  expect(K::LBrace);
  const size_t mark = list_mark();
  // Shared by all members of this class, so that a second constructor is noticed.
  bool seen_constructor = false;
  while (!at(K::RBrace) && !at(K::Eof)) {
    if (eat(K::Semicolon)) continue;
    push(parse_class_member(&seen_constructor, node->b != nullptr));
  }
  take_list(node, mark);
  expect(K::RBrace);
  return finish(node);
}

JsNode* JsParser::parse_class_member(bool* seen_constructor, bool has_superclass) {
  const uint32_t start = tok_.start;
  // Whether the token after the current one starts an element name, so that
  // the current one is a modifier rather than the name itself.
  auto name_follows = [&](bool allow_star) {
    // Peeking leaves the current token in place, so a word that proves to be the name can still be
    // parsed as the key.
    const JsToken after = lexer_.peek();
    switch (after.kind) {
      case K::Identifier: case K::String: case K::Number: case K::BigInt: case K::LBracket: case K::PrivateName:
        return true;
      case K::Star:
        return allow_star;
      default:
        return false;
    }
  };
  bool is_static = false;
  if (at_word(JsWord::Static)) {
    const JsToken after = lexer_.peek();
    if (after.kind == K::LBrace) {
      next();
      Nest nest(*this);
      if (nest.too_deep()) return error_node();
      JsNode* block = make(N::StaticBlock, start);
      expect(K::LBrace);
      // A static block is neither a function body nor part of the enclosing one: `return`, `await`
      // and `yield` are off whatever surrounds the class, while `super.x` and `new.target` are on.
      const Context saved = context_;
      context_.await_allowed = false;
      context_.yield_allowed = false;
      context_.return_allowed = false;
      context_.super_property = true;
      context_.super_call = false;
      context_.new_target = true;
      context_.in_parameters = false;
      context_.in_class_field = true;
      parse_statements_until_brace(block);
      context_ = saved;
      return finish(block);
    }
    // In `static x` the word is a modifier; in `static() {}` or `static = 1` no name follows, so
    // it stays current and becomes the key.
    if (name_follows(true)) {
      is_static = true;
      next();
    }
  }
  bool is_async = false, generator = false;
  JsMethodKind kind = JsMethodKind::Method;
  // `async` must share a line with what follows. With a line break after it, it is read as a field
  // named `async`.
  if (at_word(JsWord::Async) && name_follows(true) && !lexer_.peek().newline_before) {
    is_async = true;
    next();
  }
  if (at(K::Star)) {
    generator = true;
    next();
  }
  // No star is allowed after `get` or `set`, and neither word is a modifier after `async` or `*`:
  // `*get() {}` is a generator named `get`.
  if (!is_async && !generator && (at_word(JsWord::Get) || at_word(JsWord::Set)) && name_follows(false)) {
    kind = at_word(JsWord::Get) ? JsMethodKind::Get : JsMethodKind::Set;
    next();
  }
  bool computed = false;
  JsNode* key = parse_property_key(&computed, true);
  if (failed()) return error_node();
  // A quoted "constructor" counts like the bare word, but `["constructor"]` does not, as a
  // computed key is unknown until run time.
  const bool named_constructor =
      !computed && (key->kind == N::PropertyName || key->kind == N::StringLiteral) && key->text == "constructor";
  const bool named_prototype =
      !computed && (key->kind == N::PropertyName || key->kind == N::StringLiteral) && key->text == "prototype";
  if (key->kind == N::PrivateName && key->text == "#constructor") {
    fail_at(key, "Classes may not have a private field named '#constructor'");
    return error_node();
  }
  if (is_static && named_prototype) {
    fail_at(key, "Classes may not have a static property named 'prototype'");
    return error_node();
  }
  // A copy made after the key is parsed, so computed keys are read in the context around the
  // class. Methods and field initializers both start from it.
  Context member_context = context_;
  member_context.super_property = true;
  member_context.super_call = false;
  member_context.new_target = true;
  member_context.in_parameters = false;
  // Once a modifier other than `static` has been seen, only a method can follow, so `async x = 1`
  // comes here and fails for want of a parenthesis.
  if (at(K::LParen) || is_async || generator || kind != JsMethodKind::Method) {
    JsNode* method = make(N::MethodDefinition, start);
    // `static constructor() {}` skips this block and is an ordinary method, which neither counts
    // as the constructor nor permits `super()`.
    if (!is_static && named_constructor) {
      if (kind != JsMethodKind::Method || is_async || generator) {
        fail_at(key, "Class constructor may not be an accessor, a generator or async");
        return error_node();
      }
      if (*seen_constructor) {
        fail_at(key, "A class may only have one constructor");
        return error_node();
      }
      *seen_constructor = true;
      kind = JsMethodKind::Constructor;
      member_context.super_call = has_superclass;
    }
    method->op = static_cast<uint8_t>(kind);
    if (is_static) method->flags |= kJsStatic;
    if (computed) method->flags |= kJsComputed;
    method->a = key;
    // The function node starts at the parameter list, while the MethodDefinition around it starts
    // at the first modifier or the key.
    method->b = parse_method_function(tok_.start, is_async, generator, member_context);
    const uint32_t parameters = method->b->count;
    // The failure test keeps an earlier error from being replaced. The count is tested before
    // items[0] is read, so an empty setter list is never indexed. `set x(v = 1)` passes and `set
    // x(...v)` does not.
    if (!failed() && ((kind == JsMethodKind::Get && parameters != 0) ||
                      (kind == JsMethodKind::Set && (parameters != 1 || method->b->items[0]->kind == N::RestElement)))) {
      fail_at(method->b, kind == JsMethodKind::Get ? "Getter must not have any formal parameters."
                                                   : "Setter must have exactly one formal parameter.");
    }
    return finish(method);
  }
  // Unlike the method rule, this covers static fields as well.
  if (named_constructor) {
    fail_at(key, "Classes may not have a field named 'constructor'");
    return error_node();
  }
  JsNode* field = make(N::PropertyDefinition, start);
  if (is_static) field->flags |= kJsStatic;
  if (computed) field->flags |= kJsComputed;
  field->a = key;
  if (eat(K::Eq)) {
    // Only the initializer runs under the member context. Await and yield are off in it even when
    // the class stands inside an async function or generator. A field without `=` keeps no
    // initializer.
    const Context saved = context_;
    context_ = member_context;
    context_.await_allowed = false;
    context_.yield_allowed = false;
    context_.return_allowed = false;
    context_.in_class_field = true;
    field->b = parse_assignment();
    context_ = saved;
  }
  semicolon();
  return finish(field);
}

// The parameter list, then the body, which must know whether every
// parameter is a plain identifier.
void JsParser::parse_parameters_and_body(JsNode* function) {
  // Parameters come first because their list decides whether the body may contain "use strict".
  parse_parameters(function);
  // An empty list counts as simple. `(a, b)` does too, while `(a = 1)`, `({a})` and `(...a)` each
  // produce another node kind and do not.
  bool simple = true;
  for (const JsNode* parameter : function->list())
    if (parameter->kind != N::BindingIdentifier) simple = false;
  parse_function_body(function, simple);
}

}  // namespace vesk
