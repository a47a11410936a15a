// The cover grammars: expressions turned into assignment targets, binding
// patterns and arrow parameters.
#include "vesk_js_parser/parser_state.h"

namespace vesk {

using N = JsNodeKind;

namespace {

// Checks assignment targets and rewrites parsed expressions in place into patterns, changing node
// kinds rather than building a new tree. With `binding` set, names become bindings and member
// expressions are refused; otherwise names stay references and members are allowed. The two
// conversion functions call each other down through nested literals, and the first error stops the
// walk. A tree may be converted twice: in `([a] = []) => a` the inner `=` has already made a
// pattern when `=>` asks for bindings, so pattern kinds are accepted as input too.
constexpr std::string_view kInvalidTarget = "Invalid destructuring assignment target";
constexpr std::string_view kInvalidLeftHandSide = "Invalid left-hand side in assignment";
constexpr std::string_view kEvalOrArguments = "Unexpected eval or arguments in strict mode";

const JsNode* strip_parentheses(const JsNode* node) {
  while (node->kind == N::ParenthesizedExpression && node->a) node = node->a;
  return node;
}

bool is_eval_or_arguments(const JsNode* node) {
  return node->kind == N::IdentifierReference && (node->text == "eval" || node->text == "arguments");
}

}  // namespace

// Looks through parentheses, so `((a))` and `(a.b)` count, while an optional member such as `a?.b`
// does not.
bool JsParser::is_simple_target(const JsNode* node) const {
  const JsNode* inner = strip_parentheses(node);
  if (inner->kind == N::IdentifierReference) return true;
  return inner->kind == N::MemberExpression && !inner->has(kJsOptional);
}

void JsParser::check_simple_target(JsNode* node) {
  if (failed()) return;
  if (!is_simple_target(node)) {
    fail_at(node, kInvalidLeftHandSide);
  } else if (is_eval_or_arguments(strip_parentheses(node))) {
    fail_at(node, kEvalOrArguments);
  }
}

// Drops the remembered cover error once the literal holding it has become a pattern. The end is
// exclusive: for a node spanning 4 to 10, an error at 4 or 9 is cleared and one at 10 is kept.
void JsParser::clear_cover_error_within(const JsNode* node) {
  if (cover_error_ != kNone && cover_error_ >= node->start && cover_error_ < node->end) cover_error_ = kNone;
}

// Only a plain `=` can introduce a default, so `a += 1` goes on to to_pattern and fails there.
// Just the left side is converted; the default value remains an expression.
JsNode* JsParser::to_pattern_with_default(JsNode* node, bool binding) {
  if (node && node->kind == N::AssignmentExpression && node->op_token() == JsTokenKind::Eq) {
    node->kind = N::AssignmentPattern;
    node->op = 0;
    node->a = to_pattern(node->a, binding);
    return node;
  }
  return to_pattern(node, binding);
}

JsNode* JsParser::to_pattern(JsNode* node, bool binding) {
  if (failed() || !node) return node;
  // Conversion recurses once per nested pattern, so it counts against the same depth limit as
  // parsing.
  Nest nest(*this);
  if (nest.too_deep()) return node;
  switch (node->kind) {
    case N::IdentifierReference:
    case N::BindingIdentifier:
      if (node->text == "eval" || node->text == "arguments") {
        fail_at(node, kEvalOrArguments);
        return node;
      }
      if (binding) node->kind = N::BindingIdentifier;
      return node;
    case N::MemberExpression:
      if (binding || node->has(kJsOptional)) fail_at(node, binding ? kInvalidTarget : kInvalidLeftHandSide);
      return node;
    case N::ParenthesizedExpression:
      // `(a) = 1` and `[(a.b)] = c` are fine; a parenthesised pattern is not.
      if (binding || !is_simple_target(node)) {
        fail_at(node, kInvalidTarget);
      } else if (is_eval_or_arguments(strip_parentheses(node))) {
        fail_at(node, kEvalOrArguments);
      }
      return node;
    case N::ObjectExpression:
    case N::ObjectPattern: {
      // In `{...a,}` the rest element is still the last item, so the position check below would
      // let it through; the flag records the comma.
      if (node->has(kJsCommaAfterSpread)) {
        fail_at(node, "Rest element must be last element");
        return node;
      }
      node->kind = N::ObjectPattern;
      for (uint32_t i = 0; i < node->count && !failed(); ++i) {
        JsNode* item = node->items[i];
        if (item->kind == N::SpreadElement || item->kind == N::RestElement) {
          if (i + 1 != node->count) {
            fail_at(item, "Rest element must be last element");
            break;
          }
          item->kind = N::RestElement;
          // An object rest takes a name, or a member when assigning, but no nested pattern:
          // `{...{a}}` fails here. Parentheses are ignored only for this test; for a binding,
          // to_pattern still refuses `{...(a)}`.
          const JsNode* argument = strip_parentheses(item->a);
          if (argument->kind != N::IdentifierReference && argument->kind != N::BindingIdentifier &&
              (binding || argument->kind != N::MemberExpression)) {
            fail_at(item->a, "`...` must be followed by an assignable reference in assignment contexts");
            break;
          }
          item->a = to_pattern(item->a, binding);
          continue;
        }
        // Methods, getters and setters have no value that could serve as a target.
        if (item->has(kJsMethod) || item->op != static_cast<uint8_t>(JsPropertyKind::Init)) {
          fail_at(item, kInvalidTarget);
          break;
        }
        item->b = to_pattern_with_default(item->b, binding);
      }
      return node;
    }
    case N::ArrayExpression:
    case N::ArrayPattern: {
      if (node->has(kJsCommaAfterSpread)) {
        fail_at(node, "Rest element must be last element");
        return node;
      }
      node->kind = N::ArrayPattern;
      for (uint32_t i = 0; i < node->count && !failed(); ++i) {
        JsNode* item = node->items[i];
        // A null item is a hole, as in `[, a]`, and stays null.
        if (!item) continue;
        if (item->kind == N::SpreadElement || item->kind == N::RestElement) {
          if (i + 1 != node->count) {
            fail_at(item, "Rest element must be last element");
            break;
          }
          // Tested here because to_pattern accepts an AssignmentPattern and would let `[...a = 1]`
          // through. Unlike an object rest, a nested pattern such as `[...[a, b]]` is allowed.
          if (item->a->kind == N::AssignmentExpression || item->a->kind == N::AssignmentPattern) {
            fail_at(item->a, "Rest elements cannot have a default value");
            break;
          }
          item->kind = N::RestElement;
          item->a = to_pattern(item->a, binding);
          continue;
        }
        node->items[i] = to_pattern_with_default(item, binding);
      }
      return node;
    }
    // Already converted earlier; the target is walked again so that the rules for `binding` are
    // applied to it.
    case N::AssignmentPattern:
      node->a = to_pattern(node->a, binding);
      return node;
    case N::RestElement:
      node->a = to_pattern(node->a, binding);
      return node;
    default:
      fail_at(node, binding ? kInvalidTarget : kInvalidLeftHandSide);
      return node;
  }
}

}  // namespace vesk
