// The needs-parentheses and optional-parentheses decisions. Both follow
// chains (member chains, operator chains) with loops and explicit stacks.
#include "vesk_python_formatter/expression/parentheses.h"

#include <vector>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_source_file/line_ranges.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/subtree.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using Need = ParenthesesNeed;

// An implicitly concatenated literal keeps the kind of its parts' value, so it counts here too;
// callers that must tell it apart ask `is_implicit_concatenated`.
bool is_string_like(const PyExpr& e) {
  switch (e.kind()) {
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::FString:
    case ExprKind::TString:
      return true;
    default:
      return false;
  }
}

// A string-like literal, not concatenated, spanning source lines, without comments.
bool is_multiline_literal_without_comments(const PyExpr& e, const PythonFormatContext& c) {
  return is_string_like(e) && !is_implicit_concatenated(e) && string_is_multiline(e, c) &&
         !comments_map_has_node(c, expr_as_node(e));
}

// Any bracket kind except `NoBrackets` will do, so an empty call `f()` passes as well as `[a]`; so
// does a plain name that the source encloses in parentheses.
bool has_brackets(const PyExpr& e, const PythonFormatContext& c) {
  return own_brackets_kind(e, c.comments.map()) != OwnBrackets::NoBrackets || has_source_parentheses(e, c);
}

// Looks only at the replacement fields of f- and t-strings, by testing their source range for a
// line break. Literal text between the fields and plain string parts of a concatenation are
// skipped, and other expression kinds answer false.
bool interpolation_spans_lines(const PyExpr& e, const PythonFormatContext& c) {
  auto check = [&](StringLikeParts parts) {
    for (const StringLikePart part : parts) {
      const ThinList<InterpolatedStringElement>* elements = nullptr;
      if (const auto* f = part.get_if<FString>()) elements = &f->elements;
      if (const auto* t = part.get_if<TString>()) elements = &t->elements;
      if (elements == nullptr) continue;
      for (const InterpolatedStringElement& element : *elements) {
        const auto* interpolation = std::get_if<InterpolatedElement>(&element);
        if (interpolation && contains_line_break(c.source, interpolation->range)) return true;
      }
    }
    return false;
  };
  if (const auto* f = e.get_if<ExprFString>()) return check(string_like_parts(f->value));
  if (const auto* t = e.get_if<ExprTString>()) return check(string_like_parts(t->value));
  return false;
}

// Parents under which `parentheses_need` answers `Required` for a named expression. Under every
// other parent it answers `IfMultiline`, so `if n := f():` stays bare while it fits.
bool named_requires_parentheses(NodeKind parent) {
  switch (parent) {
    case NodeKind::StmtFunctionDef:
    case NodeKind::StmtReturn:
    case NodeKind::StmtDelete:
    case NodeKind::StmtAssign:
    case NodeKind::StmtAugAssign:
    case NodeKind::StmtAnnAssign:
    case NodeKind::StmtFor:
    case NodeKind::StmtAssert:
    case NodeKind::ExprLambda:
    case NodeKind::ExprAwait:
    case NodeKind::ExprYield:
    case NodeKind::ExprYieldFrom:
    case NodeKind::ExceptHandler:
    case NodeKind::WithItem:
      return true;
    default:
      return false;
  }
}

bool is_assignment(NodeKind kind) {
  return kind == NodeKind::StmtAssign || kind == NodeKind::StmtAugAssign || kind == NodeKind::StmtAnnAssign;
}

bool has_parameters(const Parameters& p) {
  return !p.posonlyargs.empty() || !p.args.empty() || !p.kwonlyargs.empty() || p.vararg || p.kwarg;
}

}  // namespace

// False for every kind that is not string-like, so a caller may ask without testing the kind
// first.
bool is_implicit_concatenated(const PyExpr& e) {
  if (const auto* s = e.get_if<ExprStringLiteral>()) return s->value.is_implicit_concatenated();
  if (const auto* b = e.get_if<ExprBytesLiteral>()) return b->value.is_implicit_concatenated();
  if (const auto* f = e.get_if<ExprFString>()) return f->value.is_implicit_concatenated();
  if (const auto* t = e.get_if<ExprTString>()) return t->value.is_implicit_concatenated();
  return false;
}

bool comments_map_has_node(const PythonFormatContext& context, NodeRef node) {
  return context.comments.map().has_comments(node);
}

// Identifies the annotation by its source range, not by its address. It tells the annotation of
// `x: T = v` from the value `v`, which shares the same parent statement.
bool is_annotation_slot(TextRange range, NodeRef parent) {
  if (const auto* assign = parent.get_if<StmtAnnAssign>()) return assign->annotation->range() == range;
  if (const auto* def = parent.get_if<StmtFunctionDef>()) return def->returns && def->returns->range() == range;
  return false;
}

// Walks from `expr` down its leading operand until some kind gives an answer. Each step moves
// `parent` and `e` together, so a child is judged against the expression that directly holds it.
// For `-a.b` with a chain that is not fluent, the walk goes unary, attribute, name, and the name
// answers `BestFit`.
ParenthesesNeed parentheses_need(const PyExpr& expr, NodeRef parent, const PythonFormatContext& c) {
  const CommentsMap& map = c.comments.map();
  // Rules that continue with a child loop here; the two that rewrite the
  // child's answer can only apply to the first expression.
  enum class Rewrite : uint8_t { None, YieldValue, ReturnAnnotation } rewrite = Rewrite::None;
  // Set only together with `ReturnAnnotation`, because `parent` itself has moved on by the time
  // the child's answer arrives.
  NodeRef rewrite_parent;
  // Every return of the walk passes through here, and only `BestFit` is ever changed. For `->
  // Set[int]` the name `Set` answers `BestFit`: `def f(a)` turns that into `NotNeeded`, while `def
  // f()` without comments in its parameters turns it into `IfMultiline`.
  auto finish = [&](Need need) {
    if (need != Need::BestFit) return need;
    if (rewrite == Rewrite::YieldValue) return Need::NotNeeded;
    if (rewrite == Rewrite::ReturnAnnotation) {
      const StmtFunctionDef& def = rewrite_parent.as<StmtFunctionDef>();
      if (has_parameters(*def.parameters)) return Need::NotNeeded;
      return comments_map_has_node(c, NodeRef(*def.parameters)) ? Need::NotNeeded : Need::IfMultiline;
    }
    return need;
  };
  // A member inside a chain known not to be fluent is not fluent either: its
  // own walk covers a part of the same chain.
  bool plain_chain = false;
  // Without the remembered negative answer each link would examine the rest of the chain again, at
  // a cost quadratic in its length. A positive answer needs no memory, since the callers return on
  // it at once.
  auto fluent = [&](const PyExpr& e) {
    if (plain_chain) return false;
    if (member_chain_layout(e, c).is_fluent()) return true;
    plain_chain = true;
    return false;
  };
  const PyExpr* e = &expr;
  bool first = true;
  // Each `continue` moves to a direct child, so the loop ends with the depth of the tree. `first`
  // holds only while `e` is still the caller's expression.
  for (;; first = false) {
    const bool await_parent = parent.kind() == NodeKind::ExprAwait;
    const NodeRef node = expr_as_node(*e);
    switch (e->kind()) {
      // `await` binds tighter than these, so as its operand they would parse differently without
      // parentheses: `await (a or b)` is not `await a or b`.
      case ExprKind::BoolOp:
      case ExprKind::Lambda:
      case ExprKind::If:
        return finish(await_parent ? Need::Required : Need::IfMultiline);
      case ExprKind::Named:
        return finish(named_requires_parentheses(parent.kind()) ? Need::Required : Need::IfMultiline);
      case ExprKind::BinOp: {
        if (await_parent) return finish(Need::Required);
        const ExprBinOp& op = e->as<ExprBinOp>();
        // Covers `"""..."""  % (a, b)` with a literal over several lines: the literal brings its
        // own line breaks and the right side can break inside its brackets. Comments at the
        // operator or on the right operand rule this out.
        if (is_multiline_literal_without_comments(*op.left, c) && has_brackets(*op.right, c) &&
            map.dangling_comments(node).empty() && !comments_map_has_node(c, expr_as_node(*op.right)))
          return finish(Need::NotNeeded);
        return finish(Need::IfMultiline);
      }
      case ExprKind::Compare: {
        if (await_parent) return finish(Need::Required);
        const ExprCompare& compare = e->as<ExprCompare>();
        // The emptiness test protects the index. Only the first comparator is examined, even in a
        // chained comparison.
        if (!compare.comparators.empty() && is_multiline_literal_without_comments(*compare.left, c) &&
            has_brackets(compare.comparators[0], c) && !comments_map_has_node(c, expr_as_node(compare.comparators[0])))
          return finish(Need::NotNeeded);
        return finish(Need::IfMultiline);
      }
      case ExprKind::UnaryOp: {
        const ExprUnaryOp& unary = e->as<ExprUnaryOp>();
        // Comments between the operator and its operand force the parentheses, see
        // `unary_parentheses_need`; the check precedes the next one because source parentheses
        // around the operand do not enclose such comments.
        if (await_parent || unary_parentheses_need(unary, c)) return finish(Need::Required);
        // A power operand is written in parentheses by the unary rule, so like a
        // source-parenthesized operand it already has a place to break.
        if (has_source_parentheses(*unary.operand, c) || is_power_operand(unary)) return finish(Need::NotNeeded);
        // The operand has no source parentheses here, and with leading comments
        // `unary_parentheses_need` would already have answered. This line catches the operand's
        // remaining comments.
        if (comments_map_has_node(c, expr_as_node(*unary.operand))) return finish(Need::Required);
        parent = node;
        e = unary.operand.get();
        // The flag speaks only for the member chain walked so far; the operand may begin a
        // different chain, which has to be examined afresh.
        plain_chain = false;
        continue;
      }
      // The collections break inside their own brackets, so an additional pair would gain nothing.
      case ExprKind::Dict:
      case ExprKind::Set:
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::DictComp:
      case ExprKind::List:
      case ExprKind::Tuple:
      case ExprKind::IpyEscapeCommand:
        return finish(Need::NotNeeded);
      case ExprKind::Generator:
        return finish(await_parent ? Need::Required : Need::NotNeeded);
      case ExprKind::Await: {
        // An `await` that is itself an annotation gets parentheses, as does one directly under
        // another `await`.
        if (await_parent || is_annotation_slot(e->range(), parent)) return finish(Need::Required);
        const PyExpr& value = *e->as<ExprAwait>().value;
        if (has_source_parentheses(value, c)) return finish(Need::NotNeeded);
        parent = node;
        e = &value;
        plain_chain = false;
        continue;
      }
      case ExprKind::Yield:
      case ExprKind::YieldFrom: {
        // Once the walk has taken a step, `parent` is an expression and no longer an assignment,
        // so a nested yield without source parentheses always ends here. That is why the yield
        // rewrite can only be set for the first expression.
        if (!is_assignment(parent.kind()) || is_annotation_slot(e->range(), parent)) return finish(Need::Required);
        const PyExpr* value =
            e->kind() == ExprKind::Yield ? e->as<ExprYield>().value.get() : e->as<ExprYieldFrom>().value.get();
        // A bare `yield` has no value to continue with, and must be caught before the pointer is
        // followed.
        if (value == nullptr || has_source_parentheses(*value, c)) return finish(Need::NotNeeded);
        rewrite = Rewrite::YieldValue;
        parent = node;
        e = value;
        plain_chain = false;
        continue;
      }
      case ExprKind::Call: {
        if (fluent(*e)) return finish(Need::IfMultiline);
        // Comments attached to the call itself, not to its callee, need the enclosing pair.
        // Without them the answer is that of the callee: `a.b(c)` continues with `a.b` and then
        // `a`.
        if (!map.dangling_comments(node).empty()) return finish(Need::Required);
        const PyExpr& callee = *e->as<ExprCall>().func;
        if (has_source_parentheses(callee, c)) return finish(Need::NotNeeded);
        parent = node;
        e = &callee;
        continue;
      }
      case ExprKind::Attribute: {
        if (fluent(*e)) return finish(Need::IfMultiline);
        if (!map.dangling_comments(node).empty()) return finish(Need::Required);
        const PyExpr& value = *e->as<ExprAttribute>().value;
        // The value's own parentheses are enough, unless an end-of-line comment trails the value,
        // as in `(a  # note` followed by `).b`; then the whole may need a pair when it spans
        // lines. Own-line trailing comments do not count.
        if (has_source_parentheses(value, c)) {
          for (const SourceComment& comment : map.trailing_comments_of(expr_as_node(value)))
            if (!comment.is_own_line()) return finish(Need::IfMultiline);
          return finish(Need::NotNeeded);
        }
        parent = node;
        e = &value;
        continue;
      }
      case ExprKind::Subscript: {
        if (fluent(*e)) return finish(Need::IfMultiline);
        const PyExpr& value = *e->as<ExprSubscript>().value;
        if (has_source_parentheses(value, c)) return finish(Need::NotNeeded);
        if (first) {
          // Compares addresses, so it holds only for the return annotation itself. The function
          // must be saved before `parent` is overwritten below, since `finish` reads its
          // parameters.
          if (const auto* def = parent.get_if<StmtFunctionDef>(); def && def->returns.get() == e) {
            rewrite = Rewrite::ReturnAnnotation;
            rewrite_parent = parent;
          }
        }
        parent = node;
        e = &value;
        continue;
      }
      case ExprKind::StringLiteral:
      case ExprKind::BytesLiteral:
        if (is_implicit_concatenated(*e)) return finish(Need::IfMultiline);
        // Parentheses cannot shorten a literal that already spans lines, whereas a one-line
        // literal might fit when moved to a line of its own.
        return finish(string_is_multiline(*e, c) ? Need::NotNeeded : Need::BestFit);
      case ExprKind::FString:
      case ExprKind::TString:
        if (is_implicit_concatenated(*e)) return finish(Need::IfMultiline);
        // A line break inside a replacement field counts like one in the text, so either makes the
        // f-string multiline for this decision.
        return finish(string_is_multiline(*e, c) || interpolation_spans_lines(*e, c) ? Need::NotNeeded
                                                                                     : Need::BestFit);
      // These have no point at which they could break, which leaves the choice to the best-fit
      // layout.
      case ExprKind::NumberLiteral:
      case ExprKind::BooleanLiteral:
      case ExprKind::NoneLiteral:
      case ExprKind::EllipsisLiteral:
      case ExprKind::Name:
        return finish(Need::BestFit);
      case ExprKind::Starred:
      case ExprKind::Slice:
        return finish(Need::IfMultiline);
    }
    // Every case above returns or continues, so only a value outside the enumerators gets here.
    stop("assertion failed: unknown expression kind");
  }
}

// Python's tree is the same for `-a**b` and `-(a**b)`, so both answer true; whether the source has
// the parentheses is a separate question for `has_source_parentheses`.
bool is_power_operand(const ExprUnaryOp& unary) {
  const auto* binary = unary.operand->get_if<ExprBinOp>();
  return binary != nullptr && binary->op == BinaryOperator::Pow;
}

// Decides whether a comment stands between the operator and the operand, outside all the operand's
// parentheses. In `not (  # c` the parenthesis is at offset 4 and the comment at 7, so the comment
// is inside and the answer is false. In `not  # c` with `(a)` on the next line the comment starts
// at 5, before the parenthesis at 10, and the answer is true.
bool unary_parentheses_need(const ExprUnaryOp& unary, const PythonFormatContext& context) {
  const PyExpr& operand = *unary.operand;
  const std::span<const SourceComment> leading = context.comments->leading_comments(expr_as_node(operand));
  if (leading.empty()) return false;
  if (!has_source_parentheses(operand, context)) return true;
  std::optional<TextSize> outermost;
  ParenthesesAroundExpr around = parentheses_around_expr(operand, NodeRef(unary), context.tokens);
  while (std::optional<TextRange> pair = around.next()) {
    if (pair->start() > pair->end()) stop("assertion failed: start.raw <= end.raw");
    // Each pair overwrites the one before, so the start of the last pair delivered remains.
    outermost = pair->start();
  }
  // With no pair found, the comments cannot be shown to lie inside one, so they count as outside.
  if (!outermost) return true;
  for (const SourceComment& comment : leading)
    if (comment.slice.start < *outermost) return true;
  return false;
}

// Classifies the brackets that belong to the expression's syntax; parentheses merely placed around
// it are the business of `has_source_parentheses`.
OwnBrackets own_brackets_kind(const PyExpr& expr, const CommentsMap& comments) {
  auto filled_or_empty = [&](bool has_items) {
    // A comment is content too: `[]` holding only a comment counts as filled.
    if (has_items || !comments.dangling_comments(expr_as_node(expr)).empty()) return OwnBrackets::FilledBrackets;
    return OwnBrackets::EmptyBrackets;
  };
  switch (expr.kind()) {
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
    case ExprKind::Subscript:
      return OwnBrackets::FilledBrackets;
    case ExprKind::Dict:
      return filled_or_empty(!expr.as<ExprDict>().items.empty());
    case ExprKind::Set:
      return filled_or_empty(!expr.as<ExprSet>().elts.empty());
    case ExprKind::List:
      return filled_or_empty(!expr.as<ExprList>().elts.empty());
    case ExprKind::Call: {
      const Arguments& arguments = expr.as<ExprCall>().arguments;
      return filled_or_empty(!arguments.args.empty() || !arguments.keywords.empty());
    }
    case ExprKind::Tuple: {
      const ExprTuple& tuple = expr.as<ExprTuple>();
      // A tuple such as `a, b` without parentheses offers no brackets of its own, whatever its
      // elements contain.
      if (!tuple.parenthesized) return OwnBrackets::NoBrackets;
      return filled_or_empty(!tuple.elts.empty());
    }
    case ExprKind::Generator:
      // A generator that is the sole argument of a call, `f(x for x in y)`, borrows the call's
      // parentheses and has none itself.
      return expr.as<ExprGenerator>().parenthesized ? OwnBrackets::FilledBrackets : OwnBrackets::NoBrackets;
    default:
      return OwnBrackets::NoBrackets;
  }
}

namespace {

/// Records where an expression could split: the loosest split point, how
/// often it occurs, whether any part has brackets, and the first and last
/// parts. Walks with an explicit stack of steps.
class SplitPointVisitor {
 public:
  explicit SplitPointVisitor(const PythonFormatContext& context) : context_(context) {}

  // Starts with `Walk` instead of `Visit`, so source parentheses around the root are ignored and a
  // root without parts leaves first and last unset. The results accumulate, so each expression
  // needs a new visitor.
  void walk_root(const PyExpr& root) {
    push(Step::Walk, &root);
    run();
  }

  bool any_parenthesized() const { return any_parenthesized_; }
  uint32_t count() const { return count_; }
  uint8_t highest() const { return highest_; }
  // Null also when the expression opens with an operator or keyword, as in `not a`, since no part
  // then stands at its very beginning.
  const PyExpr* first_expression() const { return first_is_token_ ? nullptr : first_; }
  const PyExpr* last() const { return last_; }
  // The power operand of a unary operation, which the unary rule writes in
  // parentheses, when one was seen.
  const PyExpr* parenthesized_power() const { return parenthesized_power_; }

 private:
  // The stack is last in, first out, so work meant to follow a child's walk is pushed before that
  // walk. `Visit` enters a part and respects its source parentheses; `Walk` looks inside
  // regardless of them; the other three are such deferred work.
  enum class Step : uint8_t { Visit, Walk, FirstIfNone, SetLast, AttributeSplit };
  struct Item {
    Step step;
    const PyExpr* expr;
  };

  void push(Step step, const PyExpr* expr) { stack_.push_back({step, expr}); }
  // Keeps only the loosest point. In `a + b * c + d` the two additions (5) give a count of 2 and
  // the multiplication (4) is dropped; a looser point found later restarts the count.
  void add(uint8_t point, uint32_t occurrences) {
    if (point == highest_) {
      count_ += occurrences;
    } else if (point > highest_) {
      highest_ = point;
      count_ = occurrences;
    }
  }
  // The beginning can be claimed once, either by a token or by an expression; later calls change
  // nothing.
  void first_is_token() {
    if (first_ == nullptr && !first_is_token_) first_is_token_ = true;
  }
  bool first_set() const { return first_ != nullptr || first_is_token_; }
  // Children are pushed in reverse so that they are visited in source order.
  template <class List>
  void visit_all(const List& list) {
    // Testing before decrementing lets the unsigned index stop after 0, and an empty list pushes
    // nothing.
    for (size_t i = list.size(); i-- > 0;) push(Step::Visit, &list[i]);
  }

  // One scale shared with `walk`: a larger number binds more loosely. Attributes use 1, `~` 3,
  // comparisons 10, boolean operators 11 and conditionals 12, so new values must keep this order
  // and the threshold of 2 in `can_drop_optional_parentheses`.
  static uint8_t operator_point(BinaryOperator op) {
    switch (op) {
      case BinaryOperator::Pow:
        return 2;
      case BinaryOperator::Mult:
      case BinaryOperator::MatMult:
      case BinaryOperator::Div:
      case BinaryOperator::Mod:
      case BinaryOperator::FloorDiv:
        return 4;
      case BinaryOperator::Add:
      case BinaryOperator::Sub:
        return 5;
      case BinaryOperator::LShift:
      case BinaryOperator::RShift:
        return 6;
      case BinaryOperator::BitAnd:
        return 7;
      case BinaryOperator::BitXor:
        return 8;
      case BinaryOperator::BitOr:
        return 9;
    }
    return 0;
  }

  void run() {
    while (!stack_.empty()) {
      const Item item = stack_.back();
      stack_.pop_back();
      switch (item.step) {
        case Step::Visit:
          last_ = item.expr;
          // Lies beneath the walk, so the leftmost inner part claims the beginning first: for `a.b
          // + c` that is `a`, not `a.b`.
          push(Step::FirstIfNone, item.expr);
          // Operators inside source parentheses are not split points of the outer expression, so
          // nothing in there is walked: `(a + b) * c` records one multiplication only.
          if (has_source_parentheses(*item.expr, context_)) {
            any_parenthesized_ = true;
          } else {
            push(Step::Walk, item.expr);
          }
          break;
        case Step::Walk:
          walk(*item.expr);
          break;
        case Step::FirstIfNone:
          if (!first_set()) first_ = item.expr;
          break;
        case Step::SetLast:
          last_ = item.expr;
          break;
        case Step::AttributeSplit: {
          const PyExpr& value = *item.expr->as<ExprAttribute>().value;
          // Only an attribute after brackets is a place to split: `f(x).a` counts, `a.b` does not.
          if (own_brackets_kind(value, context_.comments.map()) != OwnBrackets::NoBrackets ||
              has_source_parentheses(value, context_))
            add(1, 1);
          break;
        }
      }
    }
  }

  // Pushes the steps of a member (call, subscript or attribute) whose inner
  // expression is `inner`.
  void member(const PyExpr& e, const PyExpr& inner, bool attribute) {
    last_ = &inner;
    // Pushed first, so it runs last. The walk of `inner` moves the last part to pieces further
    // inside; this restores it to the whole member, making `f(x)` the last part of `a + f(x)`.
    push(Step::SetLast, &e);
    if (attribute) push(Step::AttributeSplit, &e);
    push(Step::FirstIfNone, &inner);
    if (has_source_parentheses(inner, context_)) {
      // Calls and subscripts have set the flag in `walk` already, for their own brackets.
      if (attribute) any_parenthesized_ = true;
    } else {
      push(Step::Walk, &inner);
    }
  }

  void walk(const PyExpr& e) {
    switch (e.kind()) {
      case ExprKind::BoolOp: {
        const ExprBoolOp& op = e.as<ExprBoolOp>();
        // There is one operator fewer than values, so `a and b and c` adds 2; the guard keeps the
        // unsigned subtraction from wrapping on an empty list.
        add(11, op.values.empty() ? 0 : static_cast<uint32_t>(op.values.size() - 1));
        visit_all(op.values);
        break;
      }
      case ExprKind::BinOp: {
        const ExprBinOp& op = e.as<ExprBinOp>();
        add(operator_point(op.op), 1);
        push(Step::Visit, op.right.get());
        push(Step::Visit, op.left.get());
        break;
      }
      case ExprKind::Compare: {
        const ExprCompare& compare = e.as<ExprCompare>();
        add(10, static_cast<uint32_t>(compare.ops.size()));
        visit_all(compare.comparators);
        push(Step::Visit, compare.left.get());
        break;
      }
      case ExprKind::If: {
        const ExprIf& conditional = e.as<ExprIf>();
        // Counts `if` and `else` separately, so a single conditional already reaches the limit of
        // two in `can_drop_optional_parentheses`.
        add(12, 2);
        push(Step::Visit, conditional.orelse.get());
        push(Step::Visit, conditional.test.get());
        push(Step::Visit, conditional.body.get());
        break;
      }
      case ExprKind::UnaryOp: {
        const ExprUnaryOp& unary = e.as<ExprUnaryOp>();
        // Among the unary operators only `~` is a split point; `-`, `+` and `not` add none.
        if (unary.op == UnaryOperator::Invert) add(3, 1);
        first_is_token();
        if (is_power_operand(unary)) {
          // Written in parentheses: seen as a source-parenthesized part.
          last_ = unary.operand.get();
          parenthesized_power_ = last_;
          any_parenthesized_ = true;
        } else {
          push(Step::Visit, unary.operand.get());
        }
        break;
      }
      case ExprKind::Lambda: {
        const ExprLambda& lambda = e.as<ExprLambda>();
        first_is_token();
        // Pushed before the parameters, so the body is visited after them and ends up as the last
        // part.
        push(Step::Visit, lambda.body.get());
        if (lambda.parameters) {
          std::vector<const PyExpr*> parts;
          ParametersInSourceOrder parameters = parameters_in_source_order(*lambda.parameters);
          while (std::optional<AnyParameterRef> p = parameters.next()) {
            if (p->parameter().annotation) parts.push_back(p->parameter().annotation.get());
            if (p->with_default() && p->with_default()->default_) parts.push_back(p->with_default()->default_.get());
          }
          for (size_t i = parts.size(); i-- > 0;) push(Step::Visit, parts[i]);
        }
        break;
      }
      case ExprKind::Await:
      case ExprKind::Yield:
      case ExprKind::YieldFrom:
      case ExprKind::Starred: {
        // A keyword or operator token, then the operand (none for a bare yield).
        first_is_token();
        const PyExpr* operand = e.kind() == ExprKind::Await   ? e.as<ExprAwait>().value.get()
                                : e.kind() == ExprKind::Yield ? e.as<ExprYield>().value.get()
                                : e.kind() == ExprKind::YieldFrom ? e.as<ExprYieldFrom>().value.get()
                                                                  : e.as<ExprStarred>().value.get();
        if (operand != nullptr) push(Step::Visit, operand);
        break;
      }
      case ExprKind::Named:
        push(Step::Visit, e.as<ExprNamed>().value.get());
        push(Step::Visit, e.as<ExprNamed>().target.get());
        break;
      // Contents are enclosed by the brackets and cannot split the outer expression, so they are
      // not visited.
      case ExprKind::Dict:
      case ExprKind::Set:
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::DictComp:
      case ExprKind::List:
        any_parenthesized_ = true;
        break;
      case ExprKind::Tuple: {
        const ExprTuple& tuple = e.as<ExprTuple>();
        if (tuple.parenthesized) {
          any_parenthesized_ = true;
        } else {
          // The elements are visited as parts of the outer expression; the commas add no split
          // point.
          visit_all(tuple.elts);
        }
        break;
      }
      case ExprKind::Generator: {
        const ExprGenerator& generator = e.as<ExprGenerator>();
        if (generator.parenthesized) {
          any_parenthesized_ = true;
          break;
        }
        // Collected in source order first, then pushed in reverse, so that the element is visited
        // first and the last clause last.
        std::vector<const PyExpr*> parts{generator.elt.get()};
        for (const Comprehension& clause : generator.generators) {
          parts.push_back(&clause.target);
          parts.push_back(&clause.iter);
          for (const PyExpr& condition : clause.ifs) parts.push_back(&condition);
        }
        for (size_t i = parts.size(); i-- > 0;) push(Step::Visit, parts[i]);
        break;
      }
      // Only the callee is followed; the arguments lie inside the brackets.
      case ExprKind::Call:
        any_parenthesized_ = true;
        member(e, *e.as<ExprCall>().func, false);
        break;
      case ExprKind::Subscript:
        any_parenthesized_ = true;
        member(e, *e.as<ExprSubscript>().value, false);
        break;
      case ExprKind::Attribute:
        member(e, *e.as<ExprAttribute>().value, true);
        break;
      default:
        break;
    }
  }

  const PythonFormatContext& context_;
  std::vector<Item> stack_;
  const PyExpr* first_ = nullptr;
  bool first_is_token_ = false;
  const PyExpr* last_ = nullptr;
  const PyExpr* parenthesized_power_ = nullptr;  // the last power operand of a unary operation seen
  uint32_t count_ = 0;
  bool any_parenthesized_ = false;
  // Zero means that no split point was seen.
  uint8_t highest_ = 0;
};

// Accepts null, which answers false. Empty brackets have nothing to break around, so `f()` fails
// where `f(x)` passes, and a subscript is refused even with source parentheses.
bool brackets_at_end(const PyExpr* e, const PythonFormatContext& context) {
  return e != nullptr && e->kind() != ExprKind::Subscript &&
         (own_brackets_kind(*e, context.comments.map()) == OwnBrackets::FilledBrackets ||
          has_source_parentheses(*e, context));
}

}  // namespace

// True when the brackets within the expression can take the line breaks, so that an enclosing pair
// is not needed. `a + f(x)` passes by its last part and `[a] + b` by its first; `f(x) + a` fails,
// because its first part is the name `f` and not the call.
bool can_drop_optional_parentheses(const PyExpr& expr, const PythonFormatContext& context) {
  SplitPointVisitor visitor(context);
  visitor.walk_root(expr);
  if (!visitor.any_parenthesized()) return false;
  // With two or more equally loose operators, as in `a + b + f(x)`, breaking inside one bracket
  // would leave the other operators unsplit.
  if (visitor.count() >= 2) return false;
  // At most a single attribute after brackets remains, and no operator, as in `f(x).a`.
  if (visitor.highest() < 2) return true;
  // The null test keeps two missing parts from matching. In `a * -b**c` the last part is `b**c`,
  // for which the unary rule supplies the parentheses.
  if (visitor.last() != nullptr && visitor.last() == visitor.parenthesized_power()) return true;
  if (brackets_at_end(visitor.last(), context)) return true;
  return brackets_at_end(visitor.first_expression(), context);
}

}  // namespace vesk
