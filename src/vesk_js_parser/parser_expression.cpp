// Expressions: assignment, conditional, binary (precedence climbing over an
// explicit stack), unary, calls and members, and the primary forms.
#include "vesk_js_parser/parser_state.h"

namespace vesk {

using K = JsTokenKind;
using N = JsNodeKind;

namespace {

// Parses expressions by recursive descent from parse_assignment through conditional, binary,
// unary, postfix and subscripts to the primary forms. Object and array literals and parenthesised
// lists are read as expressions first and turned into patterns when `=` or `=>` follows; errors
// that hold only if they stay expressions wait in cover_error_ until that is known.
// potential_arrow_at_ marks the one offset where an arrow function may begin. Nested calls share
// scratch_ and binary_stack_, each working above the level it found. After a failure the methods
// still return a node, and the current token is Eof.
constexpr std::string_view kPrivateNameAlone = "Unexpected private name: only '#x in obj' may use it alone";

// Precedence of the binary operator `token` (0 when it is none).
uint8_t binary_precedence(const JsToken& token, bool no_in, K* op) {
  *op = token.kind;
  switch (token.kind) {
    case K::PipePipe: case K::QuestionQuestion: return 1;
    case K::AmpAmp: return 2;
    case K::Pipe: return 3;
    case K::Caret: return 4;
    case K::Amp: return 5;
    case K::EqEq: case K::NotEq: case K::EqEqEq: case K::NotEqEq: return 6;
    case K::Lt: case K::Gt: case K::LtEq: case K::GtEq: return 7;
    case K::Shl: case K::Shr: case K::UShr: return 8;
    case K::Plus: case K::Minus: return 9;
    case K::Star: case K::Slash: case K::Percent: return 10;
    case K::StarStar: return 11;
    case K::Identifier:
      // A keyword spelled with an escape is no operator. The expression ends before it, and the
      // caller meets the token.
      if (token.escaped) return 0;
      if (token.word == JsWord::Instanceof) {
        *op = K::Instanceof;
        return 7;
      }
      // In a `for` head, `in` has to end the expression so that `for (x in y)` is seen as a loop
      // over keys.
      if (token.word == JsWord::In && !no_in) {
        *op = K::In;
        return 7;
      }
      return 0;
    default:
      return 0;
  }
}

bool is_logical(K op) { return op == K::PipePipe || op == K::AmpAmp || op == K::QuestionQuestion; }

// Lets `delete ((x))` be judged like `delete x`. It stops at a sequence, so `delete (a, b)` is not
// taken for a bare name.
const JsNode* strip_parentheses(const JsNode* node) {
  while (node->kind == N::ParenthesizedExpression && node->a) node = node->a;
  return node;
}

}  // namespace

// There is one slot, and the error nearest the start of the source wins. Code that must judge a
// nested construct on its own saves the slot, clears it and restores it afterwards.
void JsParser::record_cover_error(uint32_t position, std::string_view message) {
  if (cover_error_ == kNone || position < cover_error_) {
    cover_error_ = position;
    cover_message_ = message;
  }
}

// Tells parse_yield whether an operand follows: `yield )` and `yield in x` have none. A slash
// counts, since in operand position it starts a regular expression.
bool JsParser::starts_expression() const {
  switch (tok_.kind) {
    case K::Identifier:
      return !(tok_.word == JsWord::In || tok_.word == JsWord::Of || tok_.word == JsWord::Instanceof) ||
             tok_.escaped;
    case K::PrivateName: case K::Number: case K::BigInt: case K::String: case K::Template: case K::RegExp:
    case K::LBrace: case K::LParen: case K::LBracket: case K::Plus: case K::Minus: case K::Bang:
    case K::Tilde: case K::PlusPlus: case K::MinusMinus: case K::Slash: case K::SlashEq:
      return true;
    default:
      return false;
  }
}

JsNode* JsParser::parse_expression(bool no_in) {
  const uint32_t start = tok_.start;
  JsNode* first = parse_assignment(no_in);
  // A lone expression is returned unwrapped; `a, b, c` becomes one flat sequence of three.
  if (!at(K::Comma)) return first;
  JsNode* sequence = make(N::SequenceExpression, start);
  const size_t mark = list_mark();
  push(first);
  while (eat(K::Comma)) push(parse_assignment(no_in));
  take_list(sequence, mark);
  return finish(sequence);
}

// Without `defer_cover` this call settles the cover errors met inside it: it clears the slot,
// fails if an error is left at the end, then restores the outer one. With it, the errors are left
// to the caller, which will see whether the enclosing brackets become a pattern.
JsNode* JsParser::parse_assignment(bool no_in, bool defer_cover) {
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  if (at_word(JsWord::Yield) && context_.yield_allowed) return parse_yield(no_in);
  const uint32_t saved_cover = cover_error_;
  const std::string_view saved_message = cover_message_;
  if (!defer_cover) cover_error_ = kNone;
  const uint32_t start = tok_.start;
  // A primary form may become an arrow function only at this offset. In `a + b => c` the mark is
  // at `a`, so `b` is not taken as a parameter.
  potential_arrow_at_ = start;
  JsNode* left = parse_conditional(no_in);
  // An arrow function is no assignment target: in `() => {} = 1` the `=` is left for the caller to
  // reject.
  if (is_assignment_operator(tok_.kind) && !failed() && left->kind != N::ArrowFunctionExpression) {
    const K op = tok_.kind;
    if (op == K::Eq && (left->kind == N::ObjectExpression || left->kind == N::ArrayExpression)) {
      const uint32_t literal_start = left->start, literal_end = left->end;
      left = to_pattern(left, false);
      // Becoming a pattern settles the errors inside this literal and no others. In `[{a = 1}, {b
      // = 2} = c]` the error from the first element lies outside the second literal, so it goes on
      // waiting for the outer array.
      if (cover_error_ != kNone && cover_error_ >= literal_start && cover_error_ < literal_end) cover_error_ = kNone;
    } else {
      // Compound operators come here even with a literal on the left, since `[a] += 1` cannot
      // destructure.
      check_simple_target(left);
    }
    next();
    JsNode* node = make(N::AssignmentExpression, start);
    node->op = static_cast<uint8_t>(op);
    node->a = left;
    // Recursing on the right makes `a = b = c` group as `a = (b = c)`. The right side settles its
    // own cover errors, as it can no longer become part of the pattern on the left.
    node->b = parse_assignment(no_in);
    left = finish(node);
  }
  if (!defer_cover) {
    // Nothing turned the literal into a pattern, so the waiting error is real: parsing the right
    // side of `x = {a = 1}` fails at the inner `=`, range [7, 8).
    if (cover_error_ != kNone) fail(cover_error_, cover_error_ + 1, cover_message_);
    cover_error_ = saved_cover;
    cover_message_ = saved_message;
  }
  return left;
}

JsNode* JsParser::parse_yield(bool no_in) {
  if (context_.in_parameters) {
    fail(tok_.start, tok_.end, "Yield expression not allowed in formal parameter");
    return error_node();
  }
  JsNode* node = make(N::YieldExpression, tok_.start);
  // Parenthesised lists compare this counter before and after their contents, which tells them of
  // a yield or await without walking the nodes.
  ++yield_await_count_;
  next();
  // A line break ends the expression: in `yield` followed by `x` on the next line, `x` is not the
  // operand. After `*` the operand is required, so nothing is tested before parsing it.
  if (!tok_.newline_before) {
    if (eat(K::Star)) {
      node->flags |= kJsDelegate;
      node->a = parse_assignment(no_in);
    } else if (starts_expression()) {
      node->a = parse_assignment(no_in);
    }
  }
  return finish(node);
}

JsNode* JsParser::parse_conditional(bool no_in) {
  const uint32_t start = tok_.start;
  JsNode* test = parse_binary(no_in);
  // An arrow function takes no `?` after it; the token is left for the caller.
  if (!at(K::Question) || test->kind == N::ArrowFunctionExpression) return test;
  next();
  JsNode* node = make(N::ConditionalExpression, start);
  node->a = test;
  // The middle branch lies between `?` and `:`, so `in` is an operator there even in a `for` head.
  // The last branch has no closing token and inherits no_in.
  node->b = parse_assignment(false);
  expect(K::Colon);
  node->c = parse_assignment(no_in);
  return finish(node);
}

JsNode* JsParser::reduce_binary(const BinaryFrame& frame, JsNode* right) {
  JsNode* left = frame.left;
  // `#x` may stand only on the left of `in`, so on the right it is an error whatever the operator.
  if (right->kind == N::PrivateName || (left->kind == N::PrivateName && frame.op != K::In)) {
    fail_at(right->kind == N::PrivateName ? right : left, kPrivateNameAlone);
    return error_node();
  }
  JsNode* node = make(is_logical(frame.op) ? N::LogicalExpression : N::BinaryExpression, left->start);
  node->op = static_cast<uint8_t>(frame.op);
  node->a = left;
  node->b = right;
  node->end = right->end;
  // `??` does not mix with `&&` or `||` without parentheses.
  if (is_logical(frame.op)) {
    const bool coalesce = frame.op == K::QuestionQuestion;
    for (const JsNode* operand : {left, right}) {
      if (operand->kind != N::LogicalExpression) continue;
      const bool operand_coalesce = operand->op_token() == K::QuestionQuestion;
      if (coalesce != operand_coalesce) {
        fail_at(node, "Unexpected token: '\?\?' cannot be mixed with '||' or '&&' without parentheses");
        return error_node();
      }
    }
  }
  return node;
}

// Operators wait on the stack until one that binds no tighter arrives. In `a + b * c - d` both `+`
// and `*` are pushed; `-` then reduces `b * c` and after it `a + ...`, and the loop at the end
// reduces the `-`. For `a ** b ** c` the equal level does not reduce, so the right pair is built
// first.
JsNode* JsParser::parse_binary(bool no_in) {
  // Nested calls, as for the brackets in `a + (b * c)`, push onto the same stack, so each call may
  // pop only the frames above its own base.
  const size_t base = binary_stack_.size();
  JsNode* left = parse_unary();
  if (left->kind == N::ArrowFunctionExpression) return left;
  for (;;) {
    K op;
    const uint8_t precedence = binary_precedence(tok_, no_in, &op);
    if (precedence == 0 || failed()) break;
    // `**` groups to the right; everything else to the left.
    while (binary_stack_.size() > base) {
      const BinaryFrame& top = binary_stack_.back();
      if (top.precedence < precedence || (top.precedence == precedence && op == K::StarStar)) break;
      // Copied first, because pop_back() leaves the reference `top` dangling.
      BinaryFrame frame = top;
      binary_stack_.pop_back();
      left = reduce_binary(frame, left);
    }
    // `-a ** b` is rejected, while `(-a) ** b` passes because its left side is a parenthesised
    // node. The `break` leads to the loop below, which still removes this call's frames from the
    // shared stack.
    if (op == K::StarStar && (left->kind == N::UnaryExpression || left->kind == N::AwaitExpression)) {
      fail(tok_.start, tok_.end,
           "Unary operator used immediately before exponentiation expression. Parenthesis must be used to "
           "disambiguate operator precedence");
      break;
    }
    binary_stack_.push_back({left, op, precedence});
    next();
    left = parse_unary();
  }
  while (binary_stack_.size() > base) {
    BinaryFrame frame = binary_stack_.back();
    binary_stack_.pop_back();
    left = reduce_binary(frame, left);
  }
  // No operator took the name, so `#x` stands alone here.
  if (left->kind == N::PrivateName && !failed()) fail_at(left, kPrivateNameAlone);
  return left;
}

JsNode* JsParser::parse_unary() {
  const uint32_t start = tok_.start;
  // Eof stands for "no prefix operator"; it cannot be confused with one, and the code after the
  // switch then goes on to parse_postfix.
  K op = K::Eof;
  switch (tok_.kind) {
    case K::Bang: case K::Tilde: case K::Plus: case K::Minus:
      op = tok_.kind;
      break;
    case K::PlusPlus: case K::MinusMinus: {
      // Prefix operators recurse without passing through parse_assignment, so each level has to
      // count its own nesting or `- - - a` could go as deep as the source is long.
      Nest nest(*this);
      if (nest.too_deep()) return error_node();
      JsNode* node = make(N::UpdateExpression, start);
      node->op = static_cast<uint8_t>(tok_.kind);
      node->flags |= kJsPrefix;
      next();
      node->a = parse_unary();
      check_simple_target(node->a);
      return finish(node);
    }
    case K::Identifier:
      if (tok_.escaped) break;
      if (tok_.word == JsWord::Typeof) op = K::Typeof;
      if (tok_.word == JsWord::Void) op = K::Void;
      if (tok_.word == JsWord::Delete) op = K::Delete;
      // Where await is not allowed, control falls through to parse_postfix and the word is judged
      // as an ordinary name.
      if (tok_.word == JsWord::Await && context_.await_allowed) {
        if (context_.in_parameters) {
          fail(tok_.start, tok_.end, "Illegal await-expression in formal parameters of async function");
          return error_node();
        }
        Nest nest(*this);
        if (nest.too_deep()) return error_node();
        JsNode* node = make(N::AwaitExpression, start);
        ++yield_await_count_;
        next();
        node->a = parse_unary();
        return finish(node);
      }
      break;
    // Returned bare, without postfix or subscripts; parse_binary and reduce_binary decide whether
    // its place is allowed.
    case K::PrivateName: {
      JsNode* name = make(N::PrivateName, start);
      name->text = tok_.value;
      next();
      return finish(name);
    }
    default:
      break;
  }
  if (op == K::Eof) return parse_postfix();
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  JsNode* node = make(N::UnaryExpression, start);
  node->op = static_cast<uint8_t>(op);
  node->flags |= kJsPrefix;
  next();
  node->a = parse_unary();
  // Checked once the operand is complete, since its form decides: `delete x` and `delete a.#b`
  // fail, `delete a.b` passes.
  if (op == K::Delete && !failed()) {
    const JsNode* target = strip_parentheses(node->a);
    if (target->kind == N::IdentifierReference) {
      fail_at(node, "Delete of an unqualified identifier in strict mode.");
    } else if (target->kind == N::MemberExpression && target->b && target->b->kind == N::PrivateName) {
      fail_at(node, "Private fields can not be deleted");
    }
  }
  return finish(node);
}

JsNode* JsParser::parse_postfix() {
  const uint32_t start = tok_.start;
  JsNode* operand = parse_left_hand_side();
  if (operand->kind == N::ArrowFunctionExpression) return operand;
  // With a line break before it, `++` belongs to what follows: `a`, a new line, then `++b` leaves
  // `a` untouched here.
  if ((at(K::PlusPlus) || at(K::MinusMinus)) && !tok_.newline_before) {
    check_simple_target(operand);
    JsNode* node = make(N::UpdateExpression, start);
    node->op = static_cast<uint8_t>(tok_.kind);
    node->a = operand;
    next();
    return finish(node);
  }
  return operand;
}

JsNode* JsParser::parse_left_hand_side() {
  // Handed on to parse_subscripts so that each link of `a.b.c` starts at `a` and not at its own
  // dot.
  const uint32_t start = tok_.start;
  JsNode* base;
  if (at_word(JsWord::New)) {
    base = parse_new();
  } else if (at_word(JsWord::Super)) {
    base = parse_super();
  } else if (at_word(JsWord::Import)) {
    base = parse_import_expression_or_meta();
  } else {
    base = parse_primary();
  }
  // An arrow function takes no subscripts, so in `a => {}(1)` the `(` is not read as a call.
  if (base->kind == N::ArrowFunctionExpression) return base;
  return parse_subscripts(base, start, false);
}

// Wraps `base` once per link, so `a.b(c)[d]` becomes a member of a call of a member. With
// `no_call` a `(` ends the loop, which leaves the arguments of `new a.b(c)` to parse_new.
JsNode* JsParser::parse_subscripts(JsNode* base, uint32_t start, bool no_call) {
  bool chain = false;
  // The length test rules out `async` spelled with escapes: its decoded text is the same, but it
  // takes more than five bytes of source.
  const bool maybe_async_arrow = base->kind == N::IdentifierReference && base->text == "async" &&
                                 base->end - base->start == 5 && base->start == potential_arrow_at_;
  bool first_link = true;
  for (;;) {
    if (failed()) break;
    JsNode* node = nullptr;
    if (at(K::Dot) || at(K::QuestionDot)) {
      const bool optional = at(K::QuestionDot);
      next();
      if (optional) {
        if (no_call) {
          fail(tok_.start, tok_.end, "Invalid optional chain from new expression");
          break;
        }
        // Stays set for the later links, so `a?.b.c` gets one wrapper around the whole chain and a
        // template after it is rejected.
        chain = true;
        if (at(K::LParen)) {
          node = make(N::CallExpression, start);
          node->flags |= kJsOptional;
          node->a = base;
          parse_arguments(node, false);
          base = finish(node);
          first_link = false;
          continue;
        }
        if (at(K::LBracket)) {
          next();
          node = make(N::MemberExpression, start);
          node->flags |= kJsOptional | kJsComputed;
          node->a = base;
          node->b = parse_expression();
          expect(K::RBracket);
          base = finish(node);
          first_link = false;
          continue;
        }
        if (at(K::Template)) {
          fail(tok_.start, tok_.end, "Invalid tagged template on optional chain");
          break;
        }
      }
      node = make(N::MemberExpression, start);
      if (optional) node->flags |= kJsOptional;
      node->a = base;
      if (at(K::PrivateName)) {
        JsNode* name = make(N::PrivateName, tok_.start);
        name->text = tok_.value;
        next();
        node->b = finish(name);
      } else if (at(K::Identifier)) {
        // Reserved words are Identifier tokens as well, so `a.if` is accepted. The node is built
        // before next() replaces tok_.
        node->b = property_name_node(tok_);
        next();
      } else {
        unexpected();
        break;
      }
      base = finish(node);
    } else if (at(K::LBracket)) {
      next();
      node = make(N::MemberExpression, start);
      node->flags |= kJsComputed;
      node->a = base;
      node->b = parse_expression();
      expect(K::RBracket);
      base = finish(node);
    } else if (at(K::LParen) && !no_call) {
      // Only a `(` directly after `async` on the same line can open arrow parameters; in
      // `async(x)(y)` the second list is a plain call.
      const bool cover = first_link && maybe_async_arrow && !tok_.newline_before;
      node = make(N::CallExpression, start);
      node->a = base;
      if (!cover) {
        parse_arguments(node, false);
        base = finish(node);
      } else {
        // `async(...)`: a call, or the parameters of an async arrow.
        const uint32_t saved_cover = cover_error_;
        const std::string_view saved_message = cover_message_;
        cover_error_ = kNone;
        const uint32_t yield_await_before = yield_await_count_;
        parse_arguments(node, true);
        finish(node);
        // The `=>` decides: from here the arguments are parameters, and what a call allows but
        // parameters do not has to be rejected.
        if (at(K::Arrow) && !tok_.newline_before && !failed()) {
          if (yield_await_count_ != yield_await_before) {
            fail_at(node, "Yield or await expression not allowed in formal parameters");
            break;
          }
          // `async(...a, b)` is a valid call, so the flag was only noted while parsing and becomes
          // an error here.
          if (node->has(kJsCommaAfterSpread)) {
            fail_at(node, "Rest parameter must be last formal parameter");
            break;
          }
          // parse_arguments already moved the arguments off scratch_. They are converted and
          // pushed again, because make_arrow takes its parameters from there.
          const size_t mark = list_mark();
          for (JsNode* argument : node->list()) {
            if (argument->kind == N::SpreadElement) {
              argument->kind = N::RestElement;
              argument->a = to_pattern(argument->a, true);
              push(argument);
            } else {
              push(to_pattern_with_default(argument, true));
            }
          }
          // Errors waiting from the arguments are dropped, since `async({a = 1}) => a` is valid as
          // parameters; the outer ones come back.
          cover_error_ = saved_cover;
          cover_message_ = saved_message;
          return make_arrow(start, mark, true);
        }
        // No arrow followed, so this is a call and a waiting error such as `async({a = 1})` holds.
        if (cover_error_ != kNone) fail(cover_error_, cover_error_ + 1, cover_message_);
        cover_error_ = saved_cover;
        cover_message_ = saved_message;
        base = node;
      }
    } else if (at(K::Template)) {
      if (chain) {
        fail(tok_.start, tok_.end, "Invalid tagged template on optional chain");
        break;
      }
      node = make(N::TaggedTemplate, start);
      node->a = base;
      node->b = parse_template(base, tok_.start);
      base = finish(node);
    } else {
      break;
    }
    first_link = false;
  }
  if (chain) {
    // One wrapper marks how far the short circuit of `?.` reaches: to the end of the links parsed
    // here.
    JsNode* wrapper = make(N::ChainExpression, start);
    wrapper->a = base;
    wrapper->end = base->end;
    return wrapper;
  }
  return base;
}

// `...expression` of an argument list, array or object literal.
JsNode* JsParser::parse_spread(bool defer_cover) {
  JsNode* spread = make(N::SpreadElement, tok_.start);
  next();
  // Passed on because `[...{a = 1}] = b` may yet turn the operand into a pattern.
  spread->a = parse_assignment(false, defer_cover);
  return finish(spread);
}

// `cover` defers the errors of each argument, for lists that may turn out to be parameters. A
// trailing comma is accepted: `f(a,)` has one argument.
void JsParser::parse_arguments(JsNode* call, bool cover) {
  expect(K::LParen);
  const size_t mark = list_mark();
  while (!at(K::RParen) && !at(K::Eof)) {
    if (at(K::Ellipsis)) {
      push(parse_spread(cover));
      // Set for `...a,` too, as a rest parameter allows no comma after it even when nothing
      // follows.
      if (at(K::Comma)) call->flags |= kJsCommaAfterSpread;
    } else {
      push(parse_assignment(false, cover));
    }
    if (!at(K::RParen)) expect(K::Comma);
  }
  take_list(call, mark);
  expect(K::RParen);
}

JsNode* JsParser::parse_new() {
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  const uint32_t start = tok_.start;
  next();
  if (at(K::Dot)) {
    next();
    if (!at_word(JsWord::Target)) {
      unexpected();
      return error_node();
    }
    if (!context_.new_target) {
      fail(start, tok_.end, "new.target expression is not allowed here");
      return error_node();
    }
    next();
    JsNode* meta = make(N::MetaProperty, start);
    meta->text = "new.target";
    return finish(meta);
  }
  const uint32_t callee_start = tok_.start;
  JsNode* callee;
  // Recursion pairs each `new` with the nearest argument list: in `new new A(1)(2)` the inner one
  // takes `(1)` and the outer one `(2)`.
  if (at_word(JsWord::New)) {
    callee = parse_new();
  } else if (at_word(JsWord::Super)) {
    callee = parse_super();
  } else if (at_word(JsWord::Import)) {
    // `new import.meta.X()` is allowed and `new import(x)` is not; the token after `import` tells
    // them apart before anything is consumed.
    const JsToken after = lexer_.peek();
    if (after.kind != K::Dot) {
      fail(tok_.start, tok_.end, "Cannot use new with import");
      return error_node();
    }
    callee = parse_import_expression_or_meta();
  } else {
    callee = parse_primary();
  }
  // Calls are barred here, otherwise the argument list would be read as a call of the callee and
  // `new` would get none.
  callee = parse_subscripts(callee, callee_start, true);
  JsNode* node = make(N::NewExpression, start);
  node->a = callee;
  if (at(K::LParen)) parse_arguments(node, false);
  return finish(node);
}

// Looks at the token after `super` without consuming it, so parse_subscripts builds the call or
// member. Calls and member accesses depend on separate context flags, and anything else after it,
// `?.` included, is an error.
JsNode* JsParser::parse_super() {
  JsNode* node = make(N::Super, tok_.start);
  next();
  finish(node);
  if (at(K::LParen)) {
    if (!context_.super_call) {
      fail_at(node, "'super' keyword unexpected here");
      return error_node();
    }
  } else if (at(K::Dot) || at(K::LBracket)) {
    if (!context_.super_property) {
      fail_at(node, "'super' keyword unexpected here");
      return error_node();
    }
  } else {
    fail_at(node, "'super' keyword unexpected here");
    return error_node();
  }
  return node;
}

JsNode* JsParser::parse_import_expression_or_meta() {
  const uint32_t start = tok_.start;
  next();
  if (eat(K::Dot)) {
    if (!at_word(JsWord::Meta)) {
      unexpected();
      return error_node();
    }
    next();
    JsNode* meta = make(N::MetaProperty, start);
    meta->text = "import.meta";
    return finish(meta);
  }
  JsNode* node = make(N::ImportExpression, start);
  expect(K::LParen);
  node->a = parse_assignment();
  // The comma may be a trailing one, as in `import(a,)`, which leaves `b` null; a second argument
  // may have its own trailing comma.
  if (eat(K::Comma) && !at(K::RParen)) {
    node->b = parse_assignment();
    eat(K::Comma);
  }
  expect(K::RParen);
  return finish(node);
}

JsNode* JsParser::property_name_node(const JsToken& token) {
  return make_name(N::PropertyName, token);
}

JsNode* JsParser::parse_identifier_reference() {
  if (!check_reference_name(tok_)) return error_node();
  JsNode* node = make_name(N::IdentifierReference, tok_);
  next();
  return node;
}

JsNode* JsParser::parse_primary() {
  const uint32_t start = tok_.start;
  const bool can_be_arrow = start == potential_arrow_at_;
  switch (tok_.kind) {
    case K::Identifier: {
      if (!tok_.escaped) {
        switch (tok_.word) {
          case JsWord::This:
            next();
            return finish(make(N::ThisExpression, start));
          case JsWord::Null:
            next();
            return finish(make(N::NullLiteral, start));
          case JsWord::True:
          case JsWord::False: {
            JsNode* node = make(N::BooleanLiteral, start);
            node->text = tok_.value;
            next();
            return finish(node);
          }
          case JsWord::Function:
            return parse_function(false, false, start, true);
          case JsWord::Class:
            return parse_class(false, true);
          case JsWord::Async: {
            // Tells apart `async function`, `async x =>` and a plain name `async`. A line break
            // after the word forces the plain name, and `async(...)` is settled later by
            // parse_subscripts.
            const JsToken after = lexer_.peek();
            if (after.newline_before) break;
            if (after.kind == K::Identifier && after.word == JsWord::Function && !after.escaped) {
              next();
              return parse_function(false, true, start, true);
            }
            // In `async in obj` and `async instanceof C` the word is an operand, not the start of
            // an arrow function.
            if (can_be_arrow && after.kind == K::Identifier && after.word != JsWord::In &&
                after.word != JsWord::Instanceof) {
              next();
              const size_t mark = list_mark();
              push(parse_binding_identifier());
              if (!at(K::Arrow) || tok_.newline_before) {
                // Takes the parameter back off the shared stack, or the list being gathered by a
                // caller would pick it up.
                scratch_.resize(mark);
                unexpected();
                return error_node();
              }
              return make_arrow(start, mark, true);
            }
            break;
          }
          default:
            break;
        }
      }
      JsNode* reference = parse_identifier_reference();
      // A lone name before `=>` on the same line is the single parameter, so the reference just
      // made is converted to a binding.
      if (can_be_arrow && at(K::Arrow) && !tok_.newline_before && !failed()) {
        const size_t mark = list_mark();
        push(to_pattern(reference, true));
        return make_arrow(start, mark, false);
      }
      return reference;
    }
    case K::Number:
    case K::BigInt: {
      JsNode* node = make(at(K::Number) ? N::NumericLiteral : N::BigIntLiteral, start);
      node->text = tok_.value;
      next();
      return finish(node);
    }
    case K::String: {
      JsNode* node = make(N::StringLiteral, start);
      node->text = tok_.value;
      next();
      return finish(node);
    }
    case K::Template:
      return parse_template(nullptr, start);
    // The scanner returns a plain slash token; reaching here means an operand is due, so it has to
    // open a regular expression. A division is taken by parse_binary and does not get this far.
    case K::Slash:
    case K::SlashEq:
      return parse_regexp();
    case K::LParen:
      return parse_parenthesized_or_arrow();
    case K::LBracket:
      return parse_array_literal();
    case K::LBrace:
      return parse_object_literal();
    default:
      break;
  }
  // error_node() reports the current token unless an earlier error exists.
  return error_node();
}

JsNode* JsParser::parse_regexp() {
  // Replaces the slash with the whole literal, so this has to happen while the slash is still the
  // current token.
  tok_ = lexer_.rescan_regexp(tok_);
  if (failed()) return error_node();
  JsNode* node = make(N::RegExpLiteral, tok_.start);
  node->text = tok_.value;
  next();
  return finish(node);
}

// Text parts and expressions alternate in the list, beginning and ending with text: a template
// with text `a`, the substitution `b` and text `c` gives three entries.
JsNode* JsParser::parse_template(JsNode* tag, uint32_t start) {
  JsNode* literal = make(N::TemplateLiteral, start);
  const size_t mark = list_mark();
  for (;;) {
    if (!at(K::Template)) {
      unexpected();
      break;
    }
    JsNode* element = make(N::TemplateElement, tok_.start);
    element->end = tok_.end;
    element->text = tok_.value;
    // A tagged template may hold an invalid escape, which is only flagged on its element; without
    // a tag it is an error.
    if (tok_.invalid_escape) {
      if (!tag) {
        fail(tok_.start, tok_.end, "Invalid escape sequence in template");
        break;
      }
      element->flags |= kJsInvalidEscape;
    }
    push(element);
    // Read before next() replaces the token that holds it.
    const bool tail = tok_.template_tail;
    next();
    if (tail) break;
    push(parse_expression());
    if (!at(K::RBrace)) {
      unexpected();
      break;
    }
    // The `}` must be rescanned, not stepped over with next(), or the template text after it would
    // be split into ordinary tokens.
    tok_ = lexer_.rescan_template(tok_);
  }
  take_list(literal, mark);
  return finish(literal);
}

JsNode* JsParser::make_arrow(uint32_t start, size_t parameters_mark, bool is_async) {
  JsNode* arrow = make(N::ArrowFunctionExpression, start);
  if (is_async) arrow->flags |= kJsAsync;
  bool simple = true;
  // Counted before take_list empties the stack. `(a, b)` is simple; one default, pattern or rest
  // element makes the list not simple.
  for (size_t i = parameters_mark; i < scratch_.size(); ++i)
    if (scratch_[i]->kind != N::BindingIdentifier) simple = false;
  take_list(arrow, parameters_mark);
  if (!at(K::Arrow) || tok_.newline_before) {
    unexpected();
    return error_node();
  }
  next();
  Nest nest(*this);
  if (nest.too_deep()) return error_node();
  // Await, yield, return and parameter state are set for the body. The `super` and `new.target`
  // permissions are left as they are, since an arrow function shares them with the code around it.
  const Context saved = context_;
  context_.await_allowed = is_async;
  context_.yield_allowed = false;
  context_.return_allowed = true;
  context_.in_parameters = false;
  // A `{` after `=>` always opens a function body; an object literal there needs parentheses.
  if (at(K::LBrace)) {
    parse_function_body(arrow, simple);
  } else {
    arrow->flags |= kJsExpressionBody;
    arrow->b = parse_assignment();
  }
  context_ = saved;
  return finish(arrow);
}

JsNode* JsParser::parse_parenthesized_or_arrow() {
  const uint32_t start = tok_.start;
  // Read before the contents are parsed, because each nested parse_assignment moves the mark.
  const bool can_be_arrow = start == potential_arrow_at_;
  next();
  const uint32_t saved_cover = cover_error_;
  const std::string_view saved_message = cover_message_;
  cover_error_ = kNone;
  const uint32_t yield_await_before = yield_await_count_;
  const size_t mark = list_mark();
  bool arrow_only = false;
  // `()`, a trailing comma and a rest element make sense only as parameters, so without an `=>`
  // they are an error further down.
  if (at(K::RParen)) arrow_only = true;
  while (!at(K::RParen) && !at(K::Eof)) {
    if (at(K::Ellipsis)) {
      push(parse_binding_rest(K::RParen, "Rest parameter must be last formal parameter"));
      arrow_only = true;
      break;
    }
    push(parse_assignment(false, true));
    if (!eat(K::Comma)) break;
    if (at(K::RParen)) arrow_only = true;
  }
  expect(K::RParen);
  const uint32_t end = prev_end_;
  if (can_be_arrow && at(K::Arrow) && !tok_.newline_before && !failed()) {
    if (yield_await_count_ != yield_await_before) {
      fail(start, end, "Yield or await expression not allowed in formal parameters");
      return error_node();
    }
    // Converted in place on the stack, where make_arrow will take them. A rest element was parsed
    // as a binding already and is left alone.
    for (size_t i = mark; i < scratch_.size(); ++i) {
      if (scratch_[i]->kind != N::RestElement) scratch_[i] = to_pattern_with_default(scratch_[i], true);
    }
    cover_error_ = saved_cover;
    cover_message_ = saved_message;
    return make_arrow(start, mark, false);
  }
  // No arrow follows, so errors deferred from the contents have to be reported before the outer
  // slot is restored.
  if (cover_error_ != kNone) fail(cover_error_, cover_error_ + 1, cover_message_);
  cover_error_ = saved_cover;
  cover_message_ = saved_message;
  if (arrow_only || failed()) {
    scratch_.resize(mark);
    if (!failed()) unexpected();
    return error_node();
  }
  JsNode* paren = make(N::ParenthesizedExpression, start);
  if (scratch_.size() - mark == 1) {
    paren->a = scratch_.back();
    scratch_.pop_back();
  } else {
    // The sequence covers its items and the outer node the brackets: in `(a, b)` the outer node is
    // [0, 6) and the sequence [1, 5). The list is not empty here, because `()` was rejected above.
    JsNode* sequence = make(N::SequenceExpression, scratch_[mark]->start);
    take_list(sequence, mark);
    sequence->end = sequence->items[sequence->count - 1]->end;
    paren->a = sequence;
  }
  paren->end = end;
  return paren;
}

JsNode* JsParser::parse_array_literal() {
  JsNode* array = make(N::ArrayExpression, tok_.start);
  next();
  const size_t mark = list_mark();
  while (!at(K::RBracket) && !at(K::Eof)) {
    // A comma where an element is due is a hole, stored as null. `[a,,b]` gives a, null, b, while
    // `[a,]` gives one element because its comma is consumed after the element.
    if (at(K::Comma)) {
      next();
      push(nullptr);
      continue;
    }
    if (at(K::Ellipsis)) {
      push(parse_spread(true));
      // The literal is valid with this comma, but in a pattern a rest element must be last.
      if (at(K::Comma)) array->flags |= kJsCommaAfterSpread;
    } else {
      push(parse_assignment(false, true));
    }
    if (!at(K::RBracket)) expect(K::Comma);
  }
  take_list(array, mark);
  expect(K::RBracket);
  return finish(array);
}

JsNode* JsParser::parse_object_literal() {
  JsNode* object = make(N::ObjectExpression, tok_.start);
  next();
  const size_t mark = list_mark();
  bool seen_proto = false;
  while (!at(K::RBrace) && !at(K::Eof)) {
    JsNode* member = parse_object_member();
    push(member);
    // Only `__proto__: v` with a name or string key counts; shorthand, computed and method members
    // do not. The kind is tested first because `member` may be a spread or an error node.
    if (member->kind == N::Property && !member->has(kJsComputed) && !member->has(kJsShorthand) &&
        !member->has(kJsMethod) && member->op == static_cast<uint8_t>(JsPropertyKind::Init) &&
        (member->a->kind == N::PropertyName || member->a->kind == N::StringLiteral) &&
        member->a->text == "__proto__") {
      // A second `__proto__: v` is an error unless the literal becomes a pattern.
      if (seen_proto) record_cover_error(member->a->start, "Duplicate __proto__ fields are not allowed in object literals");
      seen_proto = true;
    }
    if (!at(K::RBrace)) {
      if (member->kind == N::SpreadElement && at(K::Comma)) object->flags |= kJsCommaAfterSpread;
      expect(K::Comma);
    } else if (member->kind == N::SpreadElement) {
      // a rest element last is fine
    }
  }
  take_list(object, mark);
  expect(K::RBrace);
  return finish(object);
}

JsNode* JsParser::parse_object_member() {
  const uint32_t start = tok_.start;
  if (at(K::Ellipsis)) return parse_spread(true);
  // `get`, `set` and `async` are modifiers only when a key follows: `{get x() {}}` has one, while
  // in `{get: 1}`, `{get() {}}` and `{get}` the word is the key itself.
  auto is_modifier = [&] {
    const JsToken after = lexer_.peek();
    switch (after.kind) {
      case K::Comma: case K::Colon: case K::LParen: case K::RBrace: case K::Eq: case K::Eof:
        return false;
      default:
        return true;
    }
  };
  bool is_async = false, generator = false;
  JsPropertyKind kind = JsPropertyKind::Init;
  if (at_word(JsWord::Async) && is_modifier() && !lexer_.peek().newline_before) {
    is_async = true;
    next();
  }
  if (at(K::Star)) {
    generator = true;
    next();
  }
  // After `async` or `*` the word is a plain key, so `{*get() {}}` defines a generator named
  // `get`.
  if (!is_async && !generator && (at_word(JsWord::Get) || at_word(JsWord::Set)) && is_modifier()) {
    kind = at_word(JsWord::Get) ? JsPropertyKind::Get : JsPropertyKind::Set;
    next();
  }
  // Copied because parsing the key consumes the token, and a shorthand member needs it again for
  // its value.
  const JsToken key_token = tok_;
  bool computed = false;
  JsNode* property = make(N::Property, start);
  property->op = static_cast<uint8_t>(kind);
  property->a = parse_property_key(&computed, false);
  if (computed) property->flags |= kJsComputed;
  // A method starts afresh for await, yield and return, may use `super.x` and `new.target`, but
  // may not call `super()` even inside a constructor that can.
  Context method_context = context_;
  method_context.await_allowed = is_async;
  method_context.yield_allowed = generator;
  method_context.return_allowed = true;
  method_context.super_property = true;
  method_context.super_call = false;
  method_context.new_target = true;
  method_context.in_parameters = false;
  method_context.in_class_field = false;
  if (kind != JsPropertyKind::Init) {
    property->b = parse_method_function(tok_.start, false, false, method_context);
    const uint32_t parameters = property->b->count;
    // Skipped after a failure, when the parameter list may be cut short and a count would mean
    // nothing.
    if (!failed() && ((kind == JsPropertyKind::Get && parameters != 0) ||
                      (kind == JsPropertyKind::Set && (parameters != 1 || property->b->items[0]->kind == N::RestElement)))) {
      fail_at(property->b, kind == JsPropertyKind::Get ? "Getter must not have any formal parameters."
                                                       : "Setter must have exactly one formal parameter.");
    }
  } else if (is_async || generator || at(K::LParen)) {
    property->flags |= kJsMethod;
    property->b = parse_method_function(tok_.start, is_async, generator, method_context);
  } else if (eat(K::Colon)) {
    // Deferred, since in `({a: {b = 1}} = c)` the value becomes part of a pattern.
    property->b = parse_assignment(false, true);
  } else if (key_token.kind == K::Identifier && !computed && !failed()) {
    // A reserved word is fine as a key but not as a reference: `{if: 1}` passes this member parser
    // and `{if}` does not.
    if (!check_reference_name(key_token)) return error_node();
    property->flags |= kJsShorthand;
    JsNode* value = make_name(N::IdentifierReference, key_token);
    if (at(K::Eq)) {
      // `{a = 1}` is valid only as a pattern, so the error waits at the `=` while the default is
      // parsed and stored in pattern form at once.
      record_cover_error(tok_.start, "Invalid shorthand property initializer");
      next();
      JsNode* with_default = make(N::AssignmentPattern, key_token.start);
      with_default->a = value;
      with_default->b = parse_assignment();
      value = finish(with_default);
    }
    property->b = value;
  } else {
    // A number, string or computed key has no shorthand form, so `{1}` and `{"a"}` end here.
    unexpected();
    return error_node();
  }
  return finish(property);
}

}  // namespace vesk
