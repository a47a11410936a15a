// The comment collector, the general placement chain and the rules by kind
// of the enclosing node.
#include "vesk_python_formatter/comments/placement.h"

#include <algorithm>
#include <array>
#include <vector>

#include "vesk_python_ast/source_order.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using Decision = PlacementDecision;
using K = NodeKind;
using T = SimpleTokenKind;

TextRange range_of(NodeRef node) { return node_range(node); }
TextSize start_of(NodeRef node) { return node_range(node).start(); }
TextSize end_of(NodeRef node) { return node_range(node).end(); }

bool is_statement(NodeRef node) {
  return node.kind() >= K::StmtFunctionDef && node.kind() <= K::StmtIpyEscapeCommand;
}

bool has_line_break(std::string_view source, TextSize from, TextSize to) {
  // The end is clamped to the text, and an empty or reversed range has no line break.
  const size_t end = std::min<size_t>(to, source.size());
  if (from >= end) return false;
  return find_line_break(source, from, end) != end;
}

// Token scans over source ranges with the trivia tokenizer.
class Scan {
 public:
  Scan(std::string_view source, TextSize from, TextSize to)
      : tokenizer_(simple_tokenizer_new(source, TextRange(from, to))) {}
  Scan(std::string_view source, TextSize from)
      : tokenizer_(simple_tokenizer_starts_at(from, source)) {}

  std::optional<SimpleToken> next() { return tokenizer_.next_simple_token(); }
  /// The next token that is not trivia.
  std::optional<SimpleToken> next_non_trivia() {
    while (auto token = tokenizer_.next_simple_token())
      if (!is_trivia(token->kind)) return token;
    return std::nullopt;
  }
  /// The next token that is neither trivia nor a closing parenthesis.
  std::optional<SimpleToken> next_skipping_rparens() {
    while (auto token = next_non_trivia())
      if (token->kind != T::RParen) return token;
    return std::nullopt;
  }

 private:
  SimpleTokenizer tokenizer_;
};

// Whether a token of `kind` lies in from..to (any token, trivia included).
bool range_has(std::string_view source, TextSize from, TextSize to, T kind) {
  // An empty or reversed range is answered before a tokenizer is set up over it.
  if (from >= to) return false;
  Scan scan(source, from, to);
  while (auto token = scan.next())
    if (token->kind == kind) return true;
  return false;
}

// Reusable rules.

// Only for end-of-line comments: the comment follows the enclosing node's
// opening bracket directly.
Decision bracket_rule(const CandidateComment& c, std::string_view source) {
  if (!c.end_of_line()) return Decision::undecided();
  Scan scan(source, start_of(c.enclosing), c.start());
  // Exactly one token may stand between the node's start and the comment. `[  # c` qualifies,
  // while `[a,  # c` has more tokens and stays undecided. The token itself is not checked, so
  // callers must pass only nodes whose range begins with their bracket.
  if (!scan.next_non_trivia()) return Decision::undecided();
  if (scan.next_non_trivia()) return Decision::undecided();
  return Decision::dangling(c.enclosing);
}

// The largest run of newlines from the comment's end to `to`.
uint32_t longest_newline_run(std::string_view source, TextSize from, TextSize to) {
  // The newline ending the comment's own line counts, so 1 means that the next code or comment
  // follows directly and 2 means one empty line between. A further comment starts a new run, and
  // blanks do not interrupt one. The first other token ends the scan.
  uint32_t longest = 0, run = 0;
  if (from < to) {
    Scan scan(source, from, to);
    while (auto token = scan.next()) {
      if (token->kind == T::Newline) {
        ++run;
      } else if (token->kind == T::Whitespace) {
      } else if (token->kind == T::Comment) {
        longest = std::max(longest, run);
        run = 0;
      } else {
        break;
      }
    }
  }
  return std::max(longest, run);
}

// Keyword arguments, keyword patterns and starred expressions: undecided when
// an opening parenthesis stands between `from` and the comment.
Decision parenthesized_value_rule(const CandidateComment& c, std::string_view source, TextSize from,
                                  Decision decision) {
  // In `f(x=(  # c` the comment stands inside the value's own parentheses and belongs to what they
  // hold, not to the whole argument.
  if (range_has(source, from, c.start(), T::LParen)) return Decision::undecided();
  return decision;
}

// The parts of a string-like expression, as nodes.
std::vector<NodeRef> string_parts(NodeRef node) {
  // Parts come in source order, which the concatenation rule needs to pick the last two. Any other
  // kind of node yields an empty list and so fails that rule's minimum of two parts.
  std::vector<NodeRef> parts;
  if (const auto* s = node.get_if<ExprStringLiteral>()) {
    for (const StringLiteral& part : s->value.parts()) parts.emplace_back(part);
  } else if (const auto* b = node.get_if<ExprBytesLiteral>()) {
    for (const BytesLiteral& part : b->value.parts()) parts.emplace_back(part);
  } else if (const auto* f = node.get_if<ExprFString>()) {
    for (const FStringPart& part : f->value.parts())
      std::visit([&](const auto& p) { parts.emplace_back(p); }, part);
  } else if (const auto* t = node.get_if<ExprTString>()) {
    for (const TString& part : t->value.parts()) parts.emplace_back(part);
  }
  return parts;
}

Decision implicit_concatenation_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (!c.end_of_line() || c.preceding.is_none()) return Decision::undecided();
  const std::vector<NodeRef> parts = string_parts(c.preceding);
  if (parts.size() < 2) return Decision::undecided();
  const NodeRef last = parts.back();
  // The last part must start on a later line than the part before it ends. For `("a"`, then `"b"
  // # c` on the next line and `)` on a third, the comment trails `"b"` alone. If the `)` comes
  // before the comment, the scan below finds it and the comment is left to the later rules.
  if (!has_line_break(ps.source, end_of(parts[parts.size() - 2]), start_of(last))) return Decision::undecided();
  if (!ps.ranges->parenthesized.contains(range_of(c.preceding))) return Decision::undecided();
  if (range_has(ps.source, end_of(last), c.start(), T::RParen)) return Decision::undecided();
  return Decision::trailing(last);
}

// The operator between two operands: the first token after trivia and
// closing parentheses.
SimpleToken operator_between(std::string_view source, TextSize from, TextSize to) {
  Scan scan(source, from, to);
  auto token = scan.next_skipping_rparens();
  // Between two operands of a parsed expression an operator has to exist, so its absence means the
  // caller passed a wrong range, not that the input is unusual.
  if (!token) stop("Expected a token for the operator");
  return *token;
}

// Rules by kind of the enclosing node: one function per kind, each given the
// candidate whose `enclosing` node is of that kind, reached through
// `kEnclosedRules` below.

using EnclosedRule = Decision (*)(const CandidateComment& c, const PlacementSource& ps);

Decision module_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& module = c.enclosing.as<ModModule>();
  // With no sibling on either side there is only the module to attach to, or its last statement if
  // it has any.
  if (c.preceding.is_none() && c.following.is_none()) {
    if (module.body.empty()) return Decision::leading(c.enclosing);
    return Decision::trailing(NodeRef(module.body.back()));
  }
  if (c.own_line() && !c.preceding.is_none() && !c.following.is_none() &&
      (c.following.kind() == K::StmtFunctionDef || c.following.kind() == K::StmtClassDef)) {
    // One newline means the comment sits directly above the `def` or `class` and leads it; an
    // empty line anywhere between the two leaves it with the statement before.
    if (longest_newline_run(ps.source, c.end(), start_of(c.following)) <= 1) return Decision::leading(c.following);
    return Decision::trailing(c.preceding);
  }
  return Decision::undecided();
}

// An own-line comment between the decorators and the parameters.
Decision function_definition_rule(const CandidateComment& c, const PlacementSource&) {
  if (c.own_line() && c.preceding.kind() == K::Decorator &&
      (c.following.kind() == K::Parameters || c.following.kind() == K::TypeParams))
    return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

// An own-line comment between the last decorator and the class name.
Decision class_definition_rule(const CandidateComment& c, const PlacementSource&) {
  const auto& cls = c.enclosing.as<StmtClassDef>();
  // The name is no node among the siblings, so its position is compared directly. Without the last
  // two tests a comment between two decorators would be taken as well.
  if (c.own_line() && c.start() < cls.name.range.start() && !cls.decorator_list.empty() &&
      cls.decorator_list.back().range.end() < c.start())
    return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

// Type alias and the assignments: the implicit-concatenation rule for a
// comment after the statement's value.
template <class Statement>
Decision statement_value_rule(const CandidateComment& c, const PlacementSource& ps) {
  const PyExpr* value = c.enclosing.as<Statement>().value.get();
  // The value may be null. The rule applies only when the value is the node just before the
  // comment, so a comment after a target or an annotation is left alone.
  if (value != nullptr && c.preceding == NodeRef(*value)) return implicit_concatenation_rule(c, ps);
  return Decision::undecided();
}

// An end-of-line comment between `with` and the first item.
Decision with_rule(const CandidateComment& c, const PlacementSource&) {
  const auto& with = c.enclosing.as<StmtWith>();
  if (c.end_of_line() && !with.items.empty() && c.start() > with.range.start() &&
      c.start() < with.items.front().range.start())
    return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

// An end-of-line comment before the first imported name, or a comment before
// the comma after an alias.
Decision import_from_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& import = c.enclosing.as<StmtImportFrom>();
  if (c.end_of_line() && !import.names.empty() && c.start() > import.range.start() &&
      c.start() < import.names.front().range.start())
    return Decision::dangling(c.enclosing);
  // The scan starts at the comment, which counts as trivia, so the first token found is the code
  // after it. In `import (a  # c` followed by a line `, b)` that is the comma, and the comment
  // stays with the alias `a`.
  Scan scan(ps.source, c.start());
  auto token = scan.next_non_trivia();
  if (token && token->kind == T::Comma && c.preceding.kind() == K::Alias) return Decision::dangling(c.preceding);
  return Decision::undecided();
}

// Boolean operations and comparisons: a comment before the operator trails
// the operand before it.
Decision operator_chain_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (c.preceding.is_none() || c.following.is_none()) return Decision::undecided();
  // This matters most for own-line comments, which would lead the next operand by default. For
  // `a`, then a line `# c`, then `and b`, the comment ends before `and` and trails `a`. A comment
  // after the operator is left to the default.
  if (c.end() < operator_between(ps.source, end_of(c.preceding), start_of(c.following)).start())
    return Decision::trailing(c.preceding);
  return Decision::undecided();
}

Decision named_expression_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (c.preceding.is_none() || c.following.is_none()) return Decision::undecided();
  // Splits the comments at the operator: those before `:=` trail the target, and those after it
  // stay with the whole expression.
  if (c.end() < only_token_in_range(TextRange(end_of(c.preceding), start_of(c.following)), ps.source).start())
    return Decision::trailing(c.preceding);
  return Decision::dangling(c.enclosing);
}

// A comment before the operator trails the left operand; an end-of-line
// comment after an operator standing on a line of its own is dangling.
Decision binary_operation_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (c.preceding.is_none() || c.following.is_none()) return Decision::undecided();
  const SimpleToken op = operator_between(ps.source, end_of(c.preceding), start_of(c.following));
  if (c.end() < op.start()) return Decision::trailing(c.preceding);
  // Both line breaks are required. With `a`, `+  # c` and `b` on three lines the operator is alone
  // on its line and the comment is dangling. With `a +  # c` the first test fails and the default
  // makes the comment trail `a`.
  if (c.end_of_line() && has_line_break(ps.source, end_of(c.preceding), op.start()) &&
      has_line_break(ps.source, op.end(), start_of(c.following)))
    return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

// An end-of-line comment between the operator and the operand (or the first
// opening parenthesis before it).
Decision unary_operation_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& unary = c.enclosing.as<ExprUnaryOp>();
  const TextSize operand = unary.operand->range().start();
  Scan scan(ps.source, unary.range.start(), operand);
  auto op = scan.next_non_trivia();
  // The operand's range starts inside its parentheses. In `not (  # c` the comment precedes the
  // operand yet stands within the parentheses, so the limit moves back to the first `(` and the
  // comment stays undecided. In `not  # c` followed by `(a)` it ends before the limit and is
  // dangling.
  TextSize limit = operand;
  if (op) {
    Scan rest(ps.source, op->end(), operand);
    while (auto token = rest.next()) {
      if (token->kind == T::LParen) {
        limit = token->start();
        break;
      }
    }
  }
  if (c.end_of_line() && c.end() < limit) return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

Decision lambda_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& lambda = c.enclosing.as<ExprLambda>();
  const TextSize body = lambda.body->range().start();
  if (lambda.parameters) {
    const TextRange params = lambda.parameters->range;
    // Before the parameters the position on the line decides: an own-line comment moves with the
    // parameter list, while one behind `lambda` stays with the lambda.
    if (c.start() < params.start())
      return c.own_line() ? Decision::leading(NodeRef(*lambda.parameters)) : Decision::dangling(c.enclosing);
    if (c.start() > params.end() && c.start() < body) {
      // An opening parenthesis between the parameters and the comment means that the comment is
      // already inside the body's parentheses, so it must not be pulled out in front of the body.
      if (range_has(ps.source, params.end(), c.start(), T::LParen)) return Decision::undecided();
      return Decision::dangling(c.enclosing);
    }
    return Decision::undecided();
  }
  if (c.start() < body) {
    if (range_has(ps.source, lambda.range.start(), c.start(), T::LParen)) return Decision::undecided();
    return Decision::dangling(c.enclosing);
  }
  return Decision::undecided();
}

// End-of-line comments after `if` lead the test, after `else` the else value.
Decision if_expression_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (!c.end_of_line()) return Decision::undecided();
  const auto& conditional = c.enclosing.as<ExprIf>();
  const TextRange body = conditional.body->range(), test = conditional.test->range(),
                  orelse = conditional.orelse->range();
  const SimpleToken i = only_token_in_range(TextRange(body.end(), test.start()), ps.source);
  // An end-of-line comment trails the node before it by default, which would move this one back
  // across the `if`. Only comments after the keyword are caught; one before `if` still trails the
  // body.
  if (c.start() > i.start() && c.start() < test.start()) return Decision::leading(NodeRef(*conditional.test));
  const SimpleToken el = only_token_in_range(TextRange(test.end(), orelse.start()), ps.source);
  if (c.start() > el.start() && c.start() < orelse.start()) return Decision::leading(NodeRef(*conditional.orelse));
  return Decision::undecided();
}

Decision dict_unpacking_rule(const CandidateComment& c, std::string_view source) {
  if (c.following.is_none()) return Decision::undecided();
  const TextSize from = c.preceding.is_none() ? start_of(c.enclosing) : end_of(c.preceding);
  if (from >= c.start()) return Decision::undecided();
  Scan scan(source, from, c.start());
  auto token = scan.next_skipping_rparens();
  while (token) {
    // For `{**  # c` followed by `x}`, the scan from the opening brace reaches `**` before the
    // comment, so the comment leads `x`. Later entries are scanned from the end of the preceding
    // node, so the `**` of an earlier entry is not found again.
    if (token->kind == T::DoubleStar) return Decision::leading(c.following);
    token = scan.next();
  }
  return Decision::undecided();
}

Decision dict_key_value_rule(const CandidateComment& c, std::string_view source) {
  if (c.preceding.is_none() || c.following.is_none()) return Decision::undecided();
  // A colon between the two neighbours shows that they are a key and its value. The comment is
  // kept by the dictionary itself, on whichever side of the colon it stands.
  if (range_has(source, end_of(c.preceding), start_of(c.following), T::Colon)) return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

Decision dict_rule(const CandidateComment& c, const PlacementSource& ps) {
  // The first rule that decides wins, and each later one runs only while the comment is undecided.
  Decision d = dict_unpacking_rule(c, ps.source);
  if (!d.decided()) d = bracket_rule(c, ps.source);
  if (!d.decided()) d = dict_key_value_rule(c, ps.source);
  return d;
}

Decision dict_comprehension_rule(const CandidateComment& c, const PlacementSource& ps) {
  Decision d = dict_unpacking_rule(c, ps.source);
  if (!d.decided()) d = dict_key_value_rule(c, ps.source);
  if (!d.decided()) d = bracket_rule(c, ps.source);
  return d;
}

// Sets, lists, their comprehensions, call arguments, type parameters and
// class-pattern arguments.
Decision bracketed_rule(const CandidateComment& c, const PlacementSource& ps) { return bracket_rule(c, ps.source); }

// Tuples and generators: the bracket rule when they have parentheses of
// their own.
template <class Node>
Decision parenthesized_rule(const CandidateComment& c, const PlacementSource& ps) {
  // The flag has to be tested first. The range of a bare tuple `a, b` starts with an element, and
  // in `a  # c` the bracket rule would take `a` for the opening bracket.
  return c.enclosing.as<Node>().parenthesized ? bracket_rule(c, ps.source) : Decision::undecided();
}

// An own-line comment between the callee and the arguments.
Decision call_rule(const CandidateComment& c, const PlacementSource&) {
  // An end-of-line comment here is left to the default and trails the callee.
  if (c.own_line() && !c.preceding.is_none() && !c.following.is_none() && c.start() > end_of(c.preceding) &&
      c.end() < start_of(c.following))
    return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

Decision string_literal_rule(const CandidateComment& c, const PlacementSource&) {
  // `c.parent` is the node around the enclosing literal. A literal inside an f-string or t-string
  // hands its comments to that string; any other literal leaves them undecided.
  if (c.parent.kind() == K::FString || c.parent.kind() == K::TString) return Decision::dangling(c.parent);
  return Decision::undecided();
}

// F-string and t-string parts keep every comment inside them.
Decision interpolated_part_rule(const CandidateComment& c, const PlacementSource&) {
  return Decision::dangling(c.enclosing);
}

Decision attribute_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& attribute = c.enclosing.as<ExprAttribute>();
  const NodeRef value(*attribute.value);
  // Nothing precedes the comment, so it stands before the value, for instance inside the
  // parentheses that open around it.
  if (c.preceding.is_none()) return Decision::leading(value);
  {
    Scan scan(ps.source, end_of(value));
    std::optional<SimpleToken> last_paren;
    // Finds the last of the closing parentheses that directly follow the value. In `(a  # c`
    // followed by `).b` the comment starts before that parenthesis and trails `a`.
    while (auto token = scan.next_non_trivia()) {
      if (token->kind != T::RParen) break;
      last_paren = token;
    }
    if (last_paren && c.start() < last_paren->start()) return Decision::trailing(value);
  }
  if (c.end_of_line()) {
    // Before the dot only an end-of-line comment trails the value. An own-line comment there and
    // any comment after the dot fall through and are dangling on the attribute.
    const SimpleToken dot = only_token_in_range(TextRange(end_of(value), attribute.attr.range.start()), ps.source);
    if (c.end() < dot.start()) return Decision::trailing(value);
  }
  return Decision::dangling(c.enclosing);
}

// The rule of a slice expression `slice` (the enclosing node or the slice of
// an enclosing subscript).
Decision slice_section_rule(const CandidateComment& c, const ExprSlice& slice, const PlacementSource& ps) {
  {
    // Reads backwards from the comment to the nearest token that is not trivia. The comment ranges
    // are handed over so that earlier comments can be recognised in that direction.
    SimpleTokenizer back = simple_tokenizer_up_to(c.start(), ps.source, ps.ranges->comments);
    std::optional<SimpleToken> previous;
    while ((previous = back.next_simple_token_back()) && is_trivia(previous->kind)) {
    }
    if (previous && previous->kind == T::LBracket && c.end_of_line()) return Decision::dangling(c.enclosing);
  }
  std::optional<TextRange> lower, upper;
  if (slice.lower) lower = slice.lower->range();
  if (slice.upper) upper = slice.upper->range();
  auto colons = slice_colon_positions(ps.source, slice.range, lower, upper);
  if (!colons) stop("SyntaxError when trying to parse slice");
  const PyExpr* section = nullptr;
  // The colons divide the slice into sections. In `a:b:c` a comment before the first colon belongs
  // to `a`, one from the second colon on to `c`, and one between them to `b`. Without a second
  // colon everything after the first belongs to the upper bound.
  if (c.start() < colons->first.start()) {
    section = slice.lower.get();
  } else if (colons->second && c.start() >= colons->second->start()) {
    section = slice.step.get();
  } else {
    section = slice.upper.get();
  }
  // The section can be left out, as in `x[1:  # c` followed by `]`. There is no node to carry the
  // comment, so the slice keeps it.
  if (section == nullptr) return Decision::dangling(NodeRef(slice));
  if (c.start() < section->range().start()) return Decision::leading(NodeRef(*section));
  return Decision::trailing(NodeRef(*section));
}

Decision slice_rule(const CandidateComment& c, const PlacementSource& ps) {
  return slice_section_rule(c, c.enclosing.as<ExprSlice>(), ps);
}

// A subscript by a slice takes the slice's rule; otherwise an end-of-line
// comment right after the opening bracket is dangling.
Decision subscript_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& subscript = c.enclosing.as<ExprSubscript>();
  if (const auto* slice = subscript.slice->get_if<ExprSlice>()) return slice_section_rule(c, *slice, ps);
  const TextSize value_end = subscript.value->range().end();
  if (c.end_of_line() && c.start() > value_end) {
    Scan scan(ps.source, value_end, c.start());
    bool bracket = false;
    // Tokens before the bracket, such as closing parentheses around the value, are skipped. After
    // it only trivia may come, so `x[a  # c` stays undecided.
    while (auto token = scan.next()) {
      if (!bracket) {
        bracket = token->kind == T::LBracket;
      } else if (!is_trivia(token->kind)) {
        return Decision::undecided();
      }
    }
    if (bracket) return Decision::dangling(c.enclosing);
  }
  return Decision::undecided();
}

Decision starred_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (c.following.is_none()) return Decision::undecided();
  // In `*  # c` followed by `x` the comment leads the whole starred expression. In `*(  # c` it is
  // inside the operand's parentheses and stays undecided.
  return parenthesized_value_rule(c, ps.source, start_of(c.enclosing), Decision::leading(c.enclosing));
}

Decision interpolated_element_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& element = c.enclosing.as<InterpolatedElement>();
  // An own-line comment would lead the following node by default, which can be the format
  // specification. Trailing the expression keeps it in front of the specification.
  if (c.own_line() && !c.preceding.is_none() && !c.following.is_none() && element.format_spec)
    return Decision::trailing(c.preceding);
  return bracket_rule(c, ps.source);
}

Decision sequence_pattern_rule(const CandidateComment& c, const PlacementSource& ps) {
  // A bare pattern such as `a, b` has no bracket of its own, and the bracket rule would mistake
  // its first token for one.
  if (sequence_pattern_kind(c.enclosing.as<PatternMatchSequence>(), ps.source) == SequencePatternKind::Bare)
    return Decision::undecided();
  return bracket_rule(c, ps.source);
}

// The bracket rule, then comments after the rest name or after a `**`.
Decision mapping_pattern_rule(const CandidateComment& c, const PlacementSource& ps) {
  Decision d = bracket_rule(c, ps.source);
  if (d.decided()) return d;
  const auto& mapping = c.enclosing.as<PatternMatchMapping>();
  // After `**rest` there is no following node, and the rest name is not offered as a preceding
  // one, so its end is compared directly.
  if (c.following.is_none() && mapping.rest) {
    if (c.start() > mapping.rest->range.end()) return Decision::dangling(c.enclosing);
  }
  const TextSize from = c.preceding.is_none() ? mapping.range.start() : end_of(c.preceding);
  if (range_has(ps.source, from, c.start(), T::DoubleStar)) return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

// A comment between the class expression and the arguments.
Decision class_pattern_rule(const CandidateComment& c, const PlacementSource&) {
  const auto& cls = c.enclosing.as<PatternMatchClass>();
  if (c.start() > cls.cls->range().end() && c.end() < cls.arguments.range.start())
    return Decision::dangling(c.enclosing);
  return Decision::undecided();
}

Decision star_pattern_rule(const CandidateComment& c, const PlacementSource&) {
  return Decision::dangling(c.enclosing);
}

// A comment before `as` trails the pattern; after it, it is dangling.
Decision as_pattern_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (c.preceding.is_none()) return Decision::undecided();
  // The scan skips the parentheses closing around the pattern, so in `(a) as b` it still reaches
  // `as`. Any other token means that this is not the place between pattern and name.
  Scan scan(ps.source, end_of(c.preceding));
  auto as = scan.next_skipping_rparens();
  if (!as || as->kind != T::As) return Decision::undecided();
  if (c.end() < as->start()) return Decision::trailing(c.preceding);
  return Decision::dangling(c.enclosing);
}

Decision keyword_pattern_rule(const CandidateComment& c, const PlacementSource& ps) {
  return parenthesized_value_rule(c, ps.source, c.enclosing.as<PatternKeyword>().attr.range.start(),
                                  Decision::leading(c.enclosing));
}

Decision comprehension_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& comp = c.enclosing.as<Comprehension>();
  const NodeRef self = c.enclosing;
  const TextRange target = comp.target.range();
  const TextRange iter = comp.iter.range();
  // In each gap only one kind of comment is dangling. Directly after `for` and after `in` it is
  // the end-of-line comment, and before `in` the own-line one. The other kind is left to the
  // default placement, which attaches it to a neighbouring expression.
  if (c.end() < target.start()) return c.end_of_line() ? Decision::dangling(self) : Decision::undecided();
  const SimpleToken in = only_token_in_range(TextRange(target.end(), iter.start()), ps.source);
  if (c.start() < in.start()) return c.own_line() ? Decision::dangling(self) : Decision::undecided();
  if (c.start() < iter.start()) return c.end_of_line() ? Decision::dangling(self) : Decision::undecided();
  TextSize last = iter.end();
  // `last` is the end of the previous condition, or of the iterable for the first, so each round
  // examines the gap before one condition. An own-line comment must come before that `if`, an
  // end-of-line comment after it.
  for (const PyExpr& condition : comp.ifs) {
    const SimpleToken f = only_token_in_range(TextRange(last, condition.range().start()), ps.source);
    // In `if  # c` followed by the condition, the second half matches; a comment on a line of its
    // own above the `if` matches the first half.
    if ((c.own_line() && c.start() > last && c.start() < f.start()) ||
        (c.end_of_line() && c.start() > f.start() && c.start() < condition.range().start()))
      return Decision::dangling(self);
    last = condition.range().end();
  }
  return Decision::undecided();
}

// Comments next to a bare `/` or `*` are dangling; otherwise the bracket rule
// for a parenthesized list.
Decision parameters_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& parameters = c.enclosing.as<Parameters>();
  auto [slash, star] = parameter_separator_scan(ps.source, parameters);
  for (const std::optional<SeparatorSpan>* separator : {&slash, &star}) {
    if (!*separator) continue;
    const SeparatorSpan& s = **separator;
    // For `(a, *,  # c` followed by `b)` the span runs from the end of `a` over `*` to the start
    // of `b`. The comment starts after the `*` and before `b`, so the parameter list keeps it
    // instead of `a` or `b` carrying it past the separator.
    if ((c.own_line() && c.start() > s.before_end && c.start() < s.token.start()) ||
        (c.end_of_line() && c.start() > s.token.end() && c.start() < s.after_start))
      return Decision::dangling(c.enclosing);
  }
  const TextRange range = parameters.range;
  // A lambda's parameters have no parentheses, so the first character of the range is looked at
  // before the bracket rule applies.
  if (!range.is_empty() && ps.source[range.start()] == '(') return bracket_rule(c, ps.source);
  return Decision::undecided();
}

Decision parameter_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& parameter = c.enclosing.as<Parameter>();
  if (parameter.annotation) {
    // Taken from the end of the name, this token has to be the colon of the annotation; anything
    // else stops the program, as the tree and the text would then disagree.
    auto token = first_non_trivia_token(parameter.name.range.end(), ps.source);
    if (!token) stop("A annotated parameter should have a colon following its name when it is valid syntax.");
    if (token->kind != T::Colon)
      stop("assertion failed: `(left == right)`\n  left: `" + std::string(debug_name(token->kind)) +
           "`,\n right: `Colon`");
    if (c.start() < token->start()) return Decision::leading(c.enclosing);
    return Decision::undecided();
  }
  if (c.start() < parameter.name.range.start()) {
    // The comment stands between `*` or `**` and the name. Equal starts mean that no parenthesis
    // opens the list before this parameter, as in a lambda, so the comment leads the whole list;
    // in a parenthesized list it leads the parameter.
    if (c.parent.kind() == K::Parameters && start_of(c.parent) == parameter.range.start())
      return Decision::leading(c.parent);
    return Decision::leading(c.enclosing);
  }
  return Decision::undecided();
}

Decision keyword_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& keyword = c.enclosing.as<Keyword>();
  // An unpacked `**x` argument has no name, so the search for an opening parenthesis begins at the
  // argument's own start.
  const TextSize from = keyword.arg ? keyword.arg->range.start() : keyword.range.start();
  return parenthesized_value_rule(c, ps.source, from, Decision::leading(c.enclosing));
}

// A comment before `as` trails the imported name; after it, it leads the
// alias name.
Decision alias_rule(const CandidateComment& c, const PlacementSource& ps) {
  const auto& alias = c.enclosing.as<Alias>();
  if (!alias.asname) return Decision::undecided();
  Scan scan(ps.source, alias.name.range.end());
  auto as = scan.next_non_trivia();
  if (as && as->kind == T::As) {
    // The two names are used as nodes of their own here. The child walk does not reach them, which
    // is why `placed_comments` collects both separately.
    if (c.start() < as->start()) return Decision::trailing(NodeRef(alias.name));
    return Decision::leading(NodeRef(*alias.asname));
  }
  return Decision::undecided();
}

// A comment before `as` trails the context expression; after it, an own-line
// comment leads the target and an end-of-line one is dangling.
Decision with_item_rule(const CandidateComment& c, const PlacementSource& ps) {
  if (c.preceding.is_none() || c.following.is_none()) return Decision::undecided();
  const SimpleToken as = only_token_in_range(TextRange(end_of(c.preceding), start_of(c.following)), ps.source);
  // Own-line comments are the reason for this test: by default they would lead the target and so
  // move across the `as`.
  if (c.end() < as.start()) return Decision::trailing(c.preceding);
  return c.own_line() ? Decision::leading(c.following) : Decision::dangling(c.enclosing);
}

struct KindRule {
  NodeKind kind;
  EnclosedRule rule;
};

// The kinds with a rule of their own; every other kind leaves the candidate
// undecided.
constexpr KindRule kRulesByKind[] = {
    {K::ModModule, module_rule},
    {K::StmtFunctionDef, function_definition_rule},
    {K::StmtClassDef, class_definition_rule},
    {K::StmtReturn, implicit_concatenation_rule},
    {K::StmtTypeAlias, statement_value_rule<StmtTypeAlias>},
    {K::StmtAssign, statement_value_rule<StmtAssign>},
    {K::StmtAugAssign, statement_value_rule<StmtAugAssign>},
    {K::StmtAnnAssign, statement_value_rule<StmtAnnAssign>},
    {K::StmtWith, with_rule},
    {K::StmtImportFrom, import_from_rule},
    {K::ExprBoolOp, operator_chain_rule},
    {K::ExprCompare, operator_chain_rule},
    {K::ExprNamed, named_expression_rule},
    {K::ExprBinOp, binary_operation_rule},
    {K::ExprUnaryOp, unary_operation_rule},
    {K::ExprLambda, lambda_rule},
    {K::ExprIf, if_expression_rule},
    {K::ExprDict, dict_rule},
    {K::ExprDictComp, dict_comprehension_rule},
    {K::ExprSet, bracketed_rule},
    {K::ExprList, bracketed_rule},
    {K::ExprListComp, bracketed_rule},
    {K::ExprSetComp, bracketed_rule},
    {K::Arguments, bracketed_rule},
    {K::TypeParams, bracketed_rule},
    {K::PatternArguments, bracketed_rule},
    {K::ExprTuple, parenthesized_rule<ExprTuple>},
    {K::ExprGenerator, parenthesized_rule<ExprGenerator>},
    {K::ExprCall, call_rule},
    {K::StringLiteral, string_literal_rule},
    {K::FString, interpolated_part_rule},
    {K::TString, interpolated_part_rule},
    {K::ExprAttribute, attribute_rule},
    {K::ExprSubscript, subscript_rule},
    {K::ExprStarred, starred_rule},
    {K::ExprSlice, slice_rule},
    {K::InterpolatedElement, interpolated_element_rule},
    {K::PatternMatchSequence, sequence_pattern_rule},
    {K::PatternMatchMapping, mapping_pattern_rule},
    {K::PatternMatchClass, class_pattern_rule},
    {K::PatternMatchStar, star_pattern_rule},
    {K::PatternMatchAs, as_pattern_rule},
    {K::PatternKeyword, keyword_pattern_rule},
    {K::Comprehension, comprehension_rule},
    {K::Parameters, parameters_rule},
    {K::Parameter, parameter_rule},
    {K::Keyword, keyword_rule},
    {K::Alias, alias_rule},
    {K::WithItem, with_item_rule},
};

// The rule of each node kind (`NodeKind::None` included), or null.
constexpr std::array<EnclosedRule, kNodeKindCount + 1> kEnclosedRules = [] {
  // Kinds that are not listed keep a null pointer, which `enclosed_rule` reads as undecided. The
  // extra element makes room for the kind of an absent node.
  std::array<EnclosedRule, kNodeKindCount + 1> table{};
  for (const KindRule& entry : kRulesByKind) table[static_cast<size_t>(entry.kind)] = entry.rule;
  return table;
}();

constexpr bool each_kind_once() {
  // Compares each pair once at compile time. With a kind listed twice, the table would silently
  // keep only the later rule.
  for (size_t i = 0; i < std::size(kRulesByKind); ++i)
    for (size_t j = i + 1; j < std::size(kRulesByKind); ++j)
      if (kRulesByKind[i].kind == kRulesByKind[j].kind) return false;
  return true;
}
static_assert(each_kind_once(), "one rule per enclosing node kind");

// Step 4 of the chain: the rule of the enclosing node's kind.
Decision enclosed_rule(const CandidateComment& c, const PlacementSource& ps) {
  const EnclosedRule rule = kEnclosedRules[static_cast<size_t>(c.enclosing.kind())];
  return rule != nullptr ? rule(c, ps) : Decision::undecided();
}

// The general chain.

Decision parenthesis_rule(const CandidateComment& c, std::string_view source) {
  // With a neighbour missing there is no gap to search for a parenthesis on either side, so only
  // comments between two siblings are handled.
  if (c.enclosing.kind() == K::ExprFString || c.preceding.is_none() || c.following.is_none())
    return Decision::undecided();
  auto scan_for = [&](TextSize from, TextSize to, T wanted) {
    if (from >= to) return false;
    Scan scan(source, from, to);
    while (auto token = scan.next()) {
      // A parenthesis behind `as`, `class` or `def` does not simply wrap the neighbouring node, so
      // the search gives up there and leaves the comment to the later rules.
      if (token->kind == T::As || token->kind == T::Class || token->kind == T::Def) return false;
      if (token->kind == wanted) return true;
    }
    return false;
  };
  // In `a + (  # c` followed by `b)` an opening parenthesis lies before the comment, which
  // therefore leads `b`. In `(a  # c` followed by `) + b` a closing one lies after it, so it
  // trails `a`. The opening side is tested first and wins when both match.
  if (scan_for(end_of(c.preceding), c.start(), T::LParen)) return Decision::leading(c.following);
  if (scan_for(c.end(), start_of(c.following), T::RParen)) return Decision::trailing(c.preceding);
  return Decision::undecided();
}

// The first statement of `body` is `node`.
template <class List>
bool starts_list(const List& body, NodeRef node) {
  // The emptiness test must come first, since an empty list has no front element to compare.
  return !body.empty() && NodeRef(body.front()) == node;
}

// Whether `following` is the first statement of one of the bodies of
// `enclosing` (its first case, for a match).
bool is_first_in_body(NodeRef following, NodeRef enclosing) {
  // Only the lists the node holds itself count. The body of an `elif` or `else` of an `if` and
  // that of an exception handler belong to the clause's own node, which is then the enclosing one.
  switch (enclosing.kind()) {
    case K::StmtFunctionDef:
      return starts_list(enclosing.as<StmtFunctionDef>().body, following);
    case K::StmtClassDef:
      return starts_list(enclosing.as<StmtClassDef>().body, following);
    case K::StmtFor: {
      const auto& s = enclosing.as<StmtFor>();
      return starts_list(s.body, following) || starts_list(s.orelse, following);
    }
    case K::StmtWhile: {
      const auto& s = enclosing.as<StmtWhile>();
      return starts_list(s.body, following) || starts_list(s.orelse, following);
    }
    case K::StmtIf:
      return starts_list(enclosing.as<StmtIf>().body, following);
    case K::StmtWith:
      return starts_list(enclosing.as<StmtWith>().body, following);
    case K::StmtMatch:
      return starts_list(enclosing.as<StmtMatch>().cases, following);
    case K::StmtTry: {
      const auto& s = enclosing.as<StmtTry>();
      return starts_list(s.body, following) || starts_list(s.orelse, following) ||
             starts_list(s.finalbody, following);
    }
    case K::ExceptHandler:
      return starts_list(enclosing.as<ExceptHandler>().body, following);
    case K::MatchCase:
      return starts_list(enclosing.as<MatchCase>().body, following);
    case K::ElifElseClause:
      return starts_list(enclosing.as<ElifElseClause>().body, following);
    default:
      return false;
  }
}

// Whether `following` is the first node of an alternate branch of `enclosing`.
bool is_first_in_alternate_branch(NodeRef following, NodeRef enclosing) {
  // Less than `is_first_in_body`: the main body is left out, as a comment before it does not stand
  // between two branches. Clauses and handlers count as first nodes here, whereas for loops and
  // the `else` and `finally` of a `try` it is the first statement.
  switch (enclosing.kind()) {
    case K::StmtFor:
      return starts_list(enclosing.as<StmtFor>().orelse, following);
    case K::StmtWhile:
      return starts_list(enclosing.as<StmtWhile>().orelse, following);
    case K::StmtIf:
      return starts_list(enclosing.as<StmtIf>().elif_else_clauses, following);
    case K::StmtTry: {
      const auto& s = enclosing.as<StmtTry>();
      return starts_list(s.handlers, following) || starts_list(s.orelse, following) ||
             starts_list(s.finalbody, following);
    }
    default:
      return false;
  }
}

Decision end_of_line_body_rule(const CandidateComment& c, std::string_view source) {
  if (!c.following.is_none() && is_first_in_body(c.following, c.enclosing)) {
    // For `if x:  # c` nothing but trivia lies between the comment and the body, so the comment
    // stays with the header. If the header goes on after the comment, say with `):`, a token is
    // found and the rule does not apply.
    Scan scan(source, c.end(), start_of(c.following));
    if (!scan.next_non_trivia()) return Decision::dangling(c.enclosing);
  }
  if (!c.preceding.is_none()) {
    NodeRef last = last_child_in_body(c.preceding);
    if (!last.is_none()) {
      // Follows the last children down to the innermost one. In `if a: b  # c` the comment starts
      // after the whole `if`, yet it has to trail `b`, the statement it stands behind.
      for (NodeRef deeper = last_child_in_body(last); !deeper.is_none(); deeper = last_child_in_body(last))
        last = deeper;
      return Decision::trailing(last);
    }
  }
  return Decision::undecided();
}

// The indentation (bytes) of the line `node` starts on; `other` when code
// precedes it on its line.
uint32_t line_indentation(NodeRef node, std::string_view source, uint32_t other) {
  const auto indentation = indentation_at_offset(start_of(node), source);
  return indentation ? static_cast<uint32_t>(indentation->size()) : other;
}

Decision between_statements_rule(const CandidateComment& c, std::string_view source) {
  if (c.following.is_none() || !is_statement(c.preceding) || !is_statement(c.following))
    return Decision::undecided();
  // With a single newline the comment sits directly above the next statement and leads it. An
  // empty line after the comment, or between it and a later comment, gives a run of 2 or more, and
  // the comment trails the statement before.
  if (longest_newline_run(source, c.end(), start_of(c.following)) <= 1) return Decision::leading(c.following);
  return Decision::trailing(c.preceding);
}

Decision after_branch_rule(const CandidateComment& c, uint32_t indentation, std::string_view source) {
  const NodeRef last = last_child_in_body(c.preceding);
  if (last.is_none()) return between_statements_rule(c, source);
  // At the column of the preceding statement the comment has left that statement's body, so it is
  // treated like a comment between two simple statements.
  if (indentation == line_indentation(c.preceding, source, 0)) return between_statements_rule(c, source);
  NodeRef current = last;
  NodeRef remembered;
  // Descends through the last children until one is indented like the comment or deeper. Say an
  // outer `if` at column 0 holds an `if` at 4, which holds `x` at 8. A comment at 4 trails the
  // inner `if`. One at 6 passes it, finds 6 < 8 and trails the remembered inner `if`. One at 12
  // reaches `x`, which has no body, and trails `x`.
  for (;;) {
    const uint32_t child = line_indentation(current, source, 0);
    if (indentation < child) {
      // Shallower than even the first child: the comment lies in no body of the preceding
      // statement.
      if (remembered.is_none()) return between_statements_rule(c, source);
      return Decision::trailing(remembered);
    }
    if (indentation == child) return Decision::trailing(current);
    const NodeRef deeper = last_child_in_body(current);
    if (deeper.is_none()) return Decision::trailing(current);
    remembered = current;
    current = deeper;
  }
}

Decision own_line_body_rule(const CandidateComment& c, std::string_view source) {
  if (c.preceding.is_none()) return Decision::undecided();
  {
    Scan scan(source, end_of(c.preceding), c.start());
    // Code between the preceding node and the comment, such as a keyword or an operator, means
    // that the comment's indentation says nothing about bodies.
    if (scan.next_non_trivia()) return Decision::undecided();
  }
  // The indentation of the own-line comments from the line after `preceding`
  // up to this one, this one included.
  const uint32_t indentation = min_own_line_comment_indentation(c.preceding, c.end(), source);
  if (!c.following.is_none() && is_first_in_alternate_branch(c.following, c.enclosing)) {
    // When code precedes the node on its line, as with `b` in `if a: b`, its column is no body
    // indentation. The substitute `indentation + 1` makes the comment count as shallower, so it
    // goes to the next branch.
    const uint32_t preceding = line_indentation(c.preceding, source, indentation + 1);
    // Deeper than the preceding node: the comment belongs somewhere inside it if it has a body,
    // else directly behind it.
    if (indentation > preceding) {
      if (!last_child_in_body(c.preceding).is_none()) return after_branch_rule(c, indentation, source);
      return Decision::trailing(c.preceding);
    }
    if (indentation == preceding) {
      // The preceding node is itself a branch at this column, so the comment stands between two
      // branches, and the enclosing statement keeps it. For an ordinary last statement the same
      // column means that the comment is still in that body.
      if (c.preceding.kind() == K::ExceptHandler || c.preceding.kind() == K::ElifElseClause)
        return Decision::dangling(c.enclosing);
      return Decision::trailing(c.preceding);
    }
    // A handler or an `elif`/`else` clause is a node and can carry the comment in front of its
    // keyword. The `else` of a loop and the `finally` of a `try` are not: leading their first
    // statement would put the comment behind the keyword, so the enclosing statement keeps it.
    if (c.following.kind() == K::ExceptHandler || c.following.kind() == K::ElifElseClause)
      return Decision::leading(c.following);
    return Decision::dangling(c.enclosing);
  }
  return after_branch_rule(c, indentation, source);
}

Decision default_placement(const CandidateComment& c) {
  // Own-line comments look forward first and end-of-line comments look back first. This always
  // decides: with no neighbour on either side the enclosing node takes the comment, so
  // `decide_placement` cannot end undecided.
  if (c.own_line()) {
    if (!c.following.is_none()) return Decision::leading(c.following);
    if (!c.preceding.is_none()) return Decision::trailing(c.preceding);
    return Decision::dangling(c.enclosing);
  }
  if (!c.preceding.is_none()) return Decision::trailing(c.preceding);
  if (!c.following.is_none()) return Decision::leading(c.following);
  return Decision::dangling(c.enclosing);
}

// The walk.

thread_local size_t g_visited_nodes = 0;

class Collector {
 public:
  // Keeps references to the text and the ranges, so both must outlive the collector. It is good
  // for one run, since `run` moves the map out and the position in the comments does not go back.
  Collector(std::string_view source, const CommentAndParenRanges& ranges)
      : source_(source), comments_(ranges.comments), placement_{source, &ranges} {}

  // Walks the tree in source order with an explicit stack instead of recursion, so deeply nested
  // code does not use up the call stack. Each node goes through `open_node`, then its children,
  // then `close_node`. All comments are placed on the way, in source order, as `CommentsMap`
  // expects.
  CommentsMap run(NodeRef root) {
    g_visited_nodes = 0;
    if (comments_.empty()) return std::move(map_);
    // Each comment goes to one node, so there are at most as many entries as comments and the
    // table does not have to grow during the walk.
    map_.reserve(comments_.size());
    struct Frame {
      NodeRef node;
      size_t begin, next, end;  // its children in `children`
    };
    // The children of all open frames share this vector like a stack. A frame owns the positions
    // from `begin` to `end`, and closing it cuts the vector back to `begin`.
    std::vector<NodeRef> children;
    std::vector<Frame> frames;
    auto push = [&](NodeRef node) {
      const size_t begin = children.size();
      append_child_nodes(node, children);
      frames.push_back({node, begin, begin, children.size()});
    };
    if (open_node(root)) {
      push(root);
    } else {
      close_node(root);
      return std::move(map_);
    }
    while (!frames.empty()) {
      Frame& frame = frames.back();
      // Once the last comment is placed, the remaining children are not visited; the open frames
      // are only closed.
      if (frame.next == frame.end || next_ == comments_.size()) {
        const NodeRef node = frame.node;
        children.resize(frame.begin);
        frames.pop_back();
        close_node(node);
        continue;
      }
      // Copied out before `push`, which can reallocate both vectors and leave `frame` dangling.
      // Nothing below uses `frame` after that.
      const NodeRef child = children[frame.next++];
      // A child that ends before the next comment holds none: visiting it only
      // makes it the preceding node.
      if (comments_[next_].start() >= end_of(child)) {
        preceding_ = child;
        continue;
      }
      // False means that the next comment does not start inside the child, so its children need no
      // visit. It must still be closed, because `open_node` has put it on `open_`.
      if (open_node(child)) {
        push(child);
      } else {
        close_node(child);
      }
    }
    return std::move(map_);
  }

 private:
  // Describes the comment at `next_`. The caller supplies the nodes around it, while the preceding
  // sibling comes from the state of the walk.
  CandidateComment candidate(NodeRef enclosing, NodeRef following, NodeRef parent) const {
    const TextRange range = comments_[next_];
    CandidateComment c;
    c.enclosing = enclosing;
    c.preceding = preceding_;
    c.following = following;
    c.parent = parent;
    c.slice = source_code_slice(source_, range);
    c.line_position = comment_line_position(source_, range.start());
    return c;
  }

  void place(const CandidateComment& c) {
    const PlacementDecision decision = decide_placement(c, placement_);
    const SourceComment comment{c.slice, c.line_position, false};
    switch (decision.kind) {
      case PlacementDecision::Kind::Leading:
        map_.add_leading(decision.node, comment);
        break;
      case PlacementDecision::Kind::Trailing:
        map_.add_trailing(decision.node, comment);
        break;
      default:
        map_.add_dangling(decision.node, comment);
        break;
    }
    // The only place where the position advances, so both loops that call this function end once
    // their range condition fails or the comments run out.
    ++next_;
  }

  bool open_node(NodeRef node) {
    ++g_visited_nodes;
    // For the root nothing is open yet, so a comment before it gets the root as both its enclosing
    // and its following node.
    const NodeRef enclosing = open_.empty() ? node : open_.back();
    const NodeRef parent = open_.size() >= 2 ? open_[open_.size() - 2] : NodeRef();
    const TextRange range = range_of(node);
    // These comments lie between the previous sibling and this node. They must be placed before
    // `preceding_` is cleared, as it still names that sibling; inside the node no sibling has been
    // seen yet.
    while (next_ < comments_.size() && comments_[next_].end() <= range.start())
      place(candidate(enclosing, node, parent));
    preceding_ = NodeRef();
    open_.push_back(node);
    return next_ < comments_.size() && comments_[next_].start() < range.end();
  }

  void close_node(NodeRef node) {
    open_.pop_back();
    const NodeRef parent = open_.empty() ? NodeRef() : open_.back();
    const TextRange range = range_of(node);
    // Takes the comments after the node's last child, which therefore have no following node. When
    // the root closes, `open_` is empty and all remaining comments are taken, even those beyond
    // its range, so none is lost.
    while (next_ < comments_.size() && (open_.empty() || comments_[next_].start() < range.end()))
      place(candidate(node, NodeRef(), parent));
    // From here on the closed node is the preceding sibling for whatever comes next in its parent.
    preceding_ = node;
  }

  std::string_view source_;
  const CommentRanges& comments_;
  PlacementSource placement_;
  size_t next_ = 0;  // the next comment to place
  std::vector<NodeRef> open_;
  NodeRef preceding_;
  CommentsMap map_;
};

}  // namespace

LinePosition comment_line_position(std::string_view source, TextSize start) {
  // Looks back over blanks only. A line break or the start of the text means that the comment is
  // alone on its line; any other character is code in front of it.
  for (TextSize at = start; at > 0; --at) {
    const char c = source[at - 1];
    if (c == ' ' || c == '\t' || c == '\f') continue;
    return c == '\n' || c == '\r' ? LinePosition::OwnLine : LinePosition::EndOfLine;
  }
  return LinePosition::OwnLine;
}

PlacementDecision decide_placement(const CandidateComment& c, const PlacementSource& ps) {
  // The order is the priority. Parentheses come first, as a comment inside them must not leave
  // them. Then bodies and indentation are tried, then the rule of the enclosing kind, and last the
  // default, which decides whatever is left.
  Decision d = parenthesis_rule(c, ps.source);
  if (!d.decided() && c.end_of_line()) d = end_of_line_body_rule(c, ps.source);
  if (!d.decided() && c.own_line()) d = own_line_body_rule(c, ps.source);
  if (!d.decided()) d = enclosed_rule(c, ps);
  if (!d.decided()) d = default_placement(c);
  return d;
}

SharedComments build_comments_map(NodeRef root, std::string_view source, const CommentAndParenRanges& ranges) {
  Collector collector(source, ranges);
  CommentsMap map = collector.run(root);
  // A source without comments needs no shared record.
  if (map.empty()) return SharedComments();
  return SharedComments(std::move(map));
}

size_t comments_walk_visited_nodes() { return g_visited_nodes; }

std::vector<PlacedComment> placed_comments(NodeRef root, const CommentsMap& map) {
  std::vector<PlacedComment> placed;
  auto collect = [&](NodeRef node) {
    const LeadingDanglingTrailing all = map.leading_dangling_trailing(node);
    // The results point into the map, so it must outlive them and must not be added to while they
    // are in use.
    for (const SourceComment& c : all.leading) placed.push_back({&c, PlacementDecision::Kind::Leading, node});
    for (const SourceComment& c : all.dangling) placed.push_back({&c, PlacementDecision::Kind::Dangling, node});
    for (const SourceComment& c : all.trailing) placed.push_back({&c, PlacementDecision::Kind::Trailing, node});
  };
  std::vector<NodeRef> stack{root};
  while (!stack.empty()) {
    const NodeRef node = stack.back();
    stack.pop_back();
    collect(node);
    if (const auto* alias = node.get_if<Alias>()) {
      collect(NodeRef(alias->name));
      if (alias->asname) collect(NodeRef(*alias->asname));
    }
    append_child_nodes(node, stack);
  }
  // The stack yields the nodes out of source order, so the list is sorted by position at the end.
  // Each comment is stored under one node, so no two entries compare equal.
  std::sort(placed.begin(), placed.end(), [](const PlacedComment& a, const PlacedComment& b) {
    return a.comment->slice.start < b.comment->slice.start;
  });
  return placed;
}

SequencePatternKind sequence_pattern_kind(const PatternMatchSequence& pattern, std::string_view source) {
  const TextSize s = pattern.range.start();
  const TextSize f = pattern.patterns.empty() ? pattern.range.end() : pattern.patterns.front().range().start();
  // Nothing stands before the first element, so there is no delimiter of the pattern's own. This
  // also covers `[a], b`, where the bracket belongs to the first element.
  if (s == f) return SequencePatternKind::Bare;
  if (source[s] == '[') return SequencePatternKind::Bracketed;
  if (source[s] != '(') return SequencePatternKind::Bare;
  if (pattern.patterns.empty()) return SequencePatternKind::Parenthesized;
  // An opening parenthesis may belong to the first element. In `(a), b` one opens before `a` and
  // one closes before the comma, so the pattern is bare. In `((a), b)` two open and one closes, so
  // one is left over for the pattern itself.
  int opening = 0, closing = 0;
  {
    Scan scan(source, s, f);
    while (auto token = scan.next_non_trivia())
      if (token->kind == T::LParen) ++opening;
  }
  {
    Scan scan(source, pattern.patterns.front().range().end(), pattern.range.end());
    while (auto token = scan.next_non_trivia()) {
      if (token->kind == T::Comma) break;
      if (token->kind == T::RParen) ++closing;
    }
  }
  return opening > closing ? SequencePatternKind::Parenthesized : SequencePatternKind::Bare;
}

std::pair<std::optional<SeparatorSpan>, std::optional<SeparatorSpan>> parameter_separator_scan(
    std::string_view source, const Parameters& parameters) {
  auto token_after = [&](Scan& scan) {
    auto token = scan.next_non_trivia();
    if (!token) stop("The function definition can't end here");
    return *token;
  };
  const TextSize end = parameters.range.end();
  std::optional<SeparatorSpan> slash, star;
  if (!parameters.posonlyargs.empty()) {
    const TextSize before = parameters.posonlyargs.back().range.end();
    Scan scan(source, before, end);
    token_after(scan);  // the comma
    const SimpleToken token = token_after(scan);
    // The 0 is filled in below, because the end of this span can depend on the position of the
    // `*`.
    slash = SeparatorSpan{before, token.range, 0};
  }
  // A bare `*` is present exactly when there are keyword-only parameters without a `*args` before
  // them.
  if (!parameters.vararg && !parameters.kwonlyargs.empty()) {
    TextSize before;
    SimpleToken token;
    if (!parameters.args.empty() || slash) {
      // Starts after the last ordinary parameter, or after the `/` if there is none. For `(a, /,
      // *, b)` the scan begins behind `/`, reads the comma and then the `*`.
      before = !parameters.args.empty() ? parameters.args.back().range.end() : slash->token.end();
      Scan scan(source, before, end);
      token_after(scan);  // the comma
      token = token_after(scan);
    } else {
      before = parameters.range.start();
      Scan scan(source, before, end);
      token = token_after(scan);
      // The list of a function opens with a parenthesis and that of a lambda does not, so the
      // first token is already the `*` or the one before it.
      if (token.kind == T::LParen) token = token_after(scan);
    }
    star = SeparatorSpan{before, token.range, parameters.kwonlyargs.front().range.start()};
  }
  if (slash) {
    // Whatever comes next after `/` ends its span, tried in the order in which the grammar allows
    // it. With nothing after it the span reaches the end of the list.
    TextSize after = end;
    if (!parameters.args.empty()) {
      after = parameters.args.front().range.start();
    } else if (parameters.vararg) {
      after = parameters.vararg->range.start();
    } else if (star) {
      after = star->token.start();
    } else if (parameters.kwarg) {
      after = parameters.kwarg->range.start();
    }
    slash->after_start = after;
  }
  return {slash, star};
}

std::expected<SliceColons, FormatError> slice_colon_positions(std::string_view source, TextRange range,
                                                              std::optional<TextRange> lower,
                                                              std::optional<TextRange> upper) {
  SliceColons colons;
  {
    // Starting behind the lower bound avoids colons inside it, such as that of a lambda or a
    // dictionary. Parentheses closing around the bound are skipped, so `(a):b` finds its colon.
    Scan scan(source, lower ? lower->end() : range.start(), range.end());
    auto token = scan.next_skipping_rparens();
    if (!token) return std::unexpected(FormatError::syntax_error("Didn't find any token for slice first colon"));
    if (token->kind != T::Colon)
      return std::unexpected(FormatError::syntax_error("Slice first colon token was not a colon"));
    colons.first = token->range;
  }
  Scan scan(source, upper ? upper->end() : colons.first.end(), range.end());
  auto token = scan.next_skipping_rparens();
  // No token is the normal case of a slice with one colon: for `a:b` only the end is left behind
  // `b`, and `second` stays empty.
  if (token) {
    if (token->kind != T::Colon)
      return std::unexpected(FormatError::syntax_error("Expected a colon for the second colon token"));
    colons.second = token->range;
  }
  return colons;
}

}  // namespace vesk
