// The expression dispatcher, the two parenthesizing entry operations and the
// parenthesized layouts.
#include "vesk_python_formatter/expression/expression.h"

#include <algorithm>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/expression/binary_like.h"
#include "vesk_python_formatter/expression/expr_attribute.h"
#include "vesk_python_formatter/expression/expr_dict.h"
#include "vesk_python_formatter/expression/expr_if.h"
#include "vesk_python_formatter/expression/expr_lambda.h"
#include "vesk_python_formatter/expression/expr_number_literal.h"
#include "vesk_python_formatter/expression/expr_operator.h"
#include "vesk_python_formatter/expression/expr_sequence.h"
#include "vesk_python_formatter/expression/expr_slice.h"
#include "vesk_python_formatter/expression/expr_tuple.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/string/implicit.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;


// Shortens the table below. The kind in a row has to agree with `Node`, since the cast is chosen
// by the row and not by looking at `expr`.
template <class Node>
const Node& node_of(const PyExpr& expr) {
  return expr.as<Node>();
}

FormatResult write_keyword(PyFormatter& f, std::string_view keyword) {
  f.write_element(E::static_text(keyword));
  return {};
}

FormatResult format_await(PyFormatter& f, const PyExpr& expr) {
  f.write_element(E::static_text("await"));
  f.write_element(E::space());
  // The await expression itself is passed as the parent, because whether its operand needs
  // parentheses depends on where it stands.
  return parenthesize_in_position(f, expr_as_node(expr), *node_of<ExprAwait>(expr).value,
                                  ParenthesizePlacement::WhenBreakingBestFit);
}

FormatResult format_yield(PyFormatter& f, const PyExpr& expr) {
  f.write_element(E::static_text("yield"));
  const ExprYield& yield = node_of<ExprYield>(expr);
  // A bare `yield` ends here, before the space, so no trailing blank is left behind it.
  if (!yield.value) return {};
  f.write_element(E::space());
  // Unlike the operand of `await`, the value keeps parentheses found in the source: `yield (a)`
  // stays `yield (a)`.
  return parenthesize_in_position(f, expr_as_node(expr), *yield.value, ParenthesizePlacement::PreserveOrNeeded);
}

FormatResult format_yield_from(PyFormatter& f, const PyExpr& expr) {
  f.write_element(E::static_text("yield from"));
  f.write_element(E::space());
  return parenthesize_in_position(f, expr_as_node(expr), *node_of<ExprYieldFrom>(expr).value,
                                  ParenthesizePlacement::PreserveOrNeeded);
}

// The dispatch table, in the order of `ExprKind`; each rule gets the layout
// option the dispatcher passes by default.
constexpr std::array<ExpressionRule, kExprKindCount> kExpressionRules{{
    {ExprKind::BoolOp, "format_binary_like",
     [](PyFormatter& f, const PyExpr& e) { return format_binary_like(f, BinaryLikeFlavour::BooleanOperation, e); }},
    {ExprKind::Named, "format_named_expression",
     [](PyFormatter& f, const PyExpr& e) { return format_named_expression(f, node_of<ExprNamed>(e)); }},
    {ExprKind::BinOp, "format_binary_like",
     [](PyFormatter& f, const PyExpr& e) { return format_binary_like(f, BinaryLikeFlavour::BinaryOperation, e); }},
    {ExprKind::UnaryOp, "format_unary_operation",
     [](PyFormatter& f, const PyExpr& e) { return format_unary_operation(f, node_of<ExprUnaryOp>(e)); }},
    {ExprKind::Lambda, "format_lambda",
     [](PyFormatter& f, const PyExpr& e) { return format_lambda(f, node_of<ExprLambda>(e), LambdaLayout::Plain); }},
    {ExprKind::If, "format_conditional_expression",
     [](PyFormatter& f, const PyExpr& e) {
       return format_conditional_expression(f, node_of<ExprIf>(e), ConditionalLayout::Grouped);
     }},
    {ExprKind::Dict, "format_dict", [](PyFormatter& f, const PyExpr& e) { return format_dict(f, node_of<ExprDict>(e)); }},
    {ExprKind::Set, "format_set", [](PyFormatter& f, const PyExpr& e) { return format_set(f, node_of<ExprSet>(e)); }},
    {ExprKind::ListComp, "format_list_comprehension",
     [](PyFormatter& f, const PyExpr& e) { return format_list_comprehension(f, node_of<ExprListComp>(e)); }},
    {ExprKind::SetComp, "format_set_comprehension",
     [](PyFormatter& f, const PyExpr& e) { return format_set_comprehension(f, node_of<ExprSetComp>(e)); }},
    {ExprKind::DictComp, "format_dict_comprehension",
     [](PyFormatter& f, const PyExpr& e) { return format_dict_comprehension(f, node_of<ExprDictComp>(e)); }},
    {ExprKind::Generator, "format_generator",
     [](PyFormatter& f, const PyExpr& e) {
       // Sharing a call's parentheses is not decided here; a caller wanting that has to call
       // `format_generator` itself, without the dispatcher.
       return format_generator(f, node_of<ExprGenerator>(e), GeneratorParentheses::OwnParentheses);
     }},
    {ExprKind::Await, "format_await", format_await},
    {ExprKind::Yield, "format_yield", format_yield},
    {ExprKind::YieldFrom, "format_yield_from", format_yield_from},
    {ExprKind::Compare, "format_binary_like",
     [](PyFormatter& f, const PyExpr& e) { return format_binary_like(f, BinaryLikeFlavour::Comparison, e); }},
    {ExprKind::Call, "format_call",
     [](PyFormatter& f, const PyExpr& e) {
       // Unresolved means the rule works out the chain layout itself; the same holds for
       // attributes and subscripts below.
       return format_call(f, node_of<ExprCall>(e), MemberChainLayout::unresolved());
     }},
    {ExprKind::FString, "format_f_string", format_f_string},
    {ExprKind::TString, "format_t_string", format_t_string},
    {ExprKind::StringLiteral, "format_string_literal_expression",
     [](PyFormatter& f, const PyExpr& e) { return format_string_literal_expression(f, e, false); }},
    {ExprKind::BytesLiteral, "format_bytes_literal", format_bytes_literal},
    {ExprKind::NumberLiteral, "format_number_literal",
     [](PyFormatter& f, const PyExpr& e) { return format_number_literal(f, node_of<ExprNumberLiteral>(e)); }},
    {ExprKind::BooleanLiteral, "write_keyword",
     [](PyFormatter& f, const PyExpr& e) {
       return write_keyword(f, node_of<ExprBooleanLiteral>(e).value ? "True" : "False");
     }},
    {ExprKind::NoneLiteral, "write_keyword", [](PyFormatter& f, const PyExpr&) { return write_keyword(f, "None"); }},
    {ExprKind::EllipsisLiteral, "write_keyword",
     [](PyFormatter& f, const PyExpr&) { return write_keyword(f, "..."); }},
    {ExprKind::Attribute, "format_attribute",
     [](PyFormatter& f, const PyExpr& e) {
       return format_attribute(f, node_of<ExprAttribute>(e), MemberChainLayout::unresolved());
     }},
    {ExprKind::Subscript, "format_subscript",
     [](PyFormatter& f, const PyExpr& e) {
       return format_subscript(f, node_of<ExprSubscript>(e), MemberChainLayout::unresolved());
     }},
    {ExprKind::Starred, "format_starred",
     [](PyFormatter& f, const PyExpr& e) { return format_starred(f, node_of<ExprStarred>(e)); }},
    {ExprKind::Name, "write_source_slice",
     [](PyFormatter& f, const PyExpr& e) { return write_source_slice(f, e.range()); }},
    {ExprKind::List, "format_list", [](PyFormatter& f, const PyExpr& e) { return format_list(f, node_of<ExprList>(e)); }},
    {ExprKind::Tuple, "format_tuple",
     [](PyFormatter& f, const PyExpr& e) {
       return format_tuple(f, node_of<ExprTuple>(e), TupleParentheses::AddWhenBreaking);
     }},
    {ExprKind::Slice, "format_slice",
     [](PyFormatter& f, const PyExpr& e) { return format_slice(f, node_of<ExprSlice>(e)); }},
    {ExprKind::IpyEscapeCommand, "write_source_slice",
     [](PyFormatter& f, const PyExpr& e) { return write_source_slice(f, e.range()); }},
}};

// `format_rule` indexes the table by kind without comparing, so a row out of place would format
// one kind with another kind's rule. Swapping two rows, or leaving one out of the middle, puts a
// kind at the wrong index and makes this false.
constexpr bool table_in_kind_order() {
  for (size_t i = 0; i < kExpressionRules.size(); ++i)
    if (static_cast<size_t>(kExpressionRules[i].kind) != i) return false;
  return true;
}
static_assert(table_in_kind_order(), "one rule per expression kind, in the order of ExprKind");

// The rule of `expr`'s kind, without its own leading and trailing comments.
// `context` is `f`'s.
inline FormatResult format_rule(PyFormatter& f, PythonFormatContext& context, const PyExpr& expr) {
  // The scope has to live until the rule returns, because nested expressions come back through
  // this function and are counted while it is open.
  ExpressionDepthScope depth(context);
  // Nesting is refused with an ordinary error before the rule runs, instead of letting the
  // recursion use up the stack.
  if (depth.too_deep()) [[unlikely]]
    return std::unexpected(nested_too_deeply());
  return kExpressionRules[static_cast<size_t>(expr.kind())].format(f, expr);
}

// `format_expression_kind` with `f`'s context in hand; inlined into the
// dispatcher's entries so that each expression costs one frame less.
[[gnu::always_inline]] inline FormatResult format_with_comments(PyFormatter& f, PythonFormatContext& context,
                                                                const PyExpr& expr) {
  // Without comments the lookup by node is skipped altogether.
  if (context.comments.empty()) return format_rule(f, context, expr);
  // The dangling part is not written here: where it goes depends on the syntax, so the rules fetch
  // it themselves.
  const LeadingDanglingTrailing comments = context.comments->leading_dangling_trailing(expr_as_node(expr));
  TOLVO_TRY_VOID(format_leading_comments(f, comments.leading));
  TOLVO_TRY_VOID(format_rule(f, context, expr));
  return format_trailing_comments(f, comments.trailing);
}

}  // namespace

// The span refers to a constant table with static storage, so it remains valid for the whole run.
std::span<const ExpressionRule, kExprKindCount> expression_rules() { return kExpressionRules; }

FormatError nested_too_deeply() {
  return FormatError::syntax_error("Expression is nested too deeply to be formatted");
}

// Writes a reference to the source instead of a copy, which suits names and other text that is
// kept as written.
FormatResult write_source_slice(PyFormatter& f, TextRange range) {
  const PythonFormatContext& context = f.context();
  const SourceCodeSlice slice = source_code_slice(context.source, range);
  // The width is measured on the slice's own bounds, so it describes exactly the text that will be
  // printed.
  const std::string_view text = context.source.substr(slice.start, slice.end - slice.start);
  f.write_element(E::source_code_slice(slice, short_text_width(text, context.options.indent_width)));
  return {};
}

bool has_source_parentheses(const PyExpr& expr, const PythonFormatContext& context) {
  // Without recorded ranges there is nothing to look the pair up in, and the expression counts as
  // bare.
  if (context.comment_ranges == nullptr) return false;
  const TextRange range = expr.range();
  // A parenthesized expression is the first token after its "(", with only
  // blanks, line breaks and comments between them. Blanks are read back
  // here: any other byte than "(" or a line break rules the parentheses out
  // without a search.
  const std::string_view source = context.source;
  // Such a start cannot be used to index the text below, so the quick check is passed over and the
  // recorded ranges decide.
  if (range.start() > source.size()) return is_parenthesized_range(context.comment_ranges->parenthesized, range);
  TextSize at = range.start();
  while (at > 0 && (source[at - 1] == ' ' || source[at - 1] == '\t' || source[at - 1] == '\f')) --at;
  // Only blanks, or nothing, stand before the expression, so no parenthesis can open there.
  if (at == 0) return false;
  const char before = source[at - 1];
  // In `f(a, b)` the walk back from `b` stops at the comma and answers at once. A line break has
  // to go on to the search, since a `(` may stand on an earlier line, possibly with a comment
  // behind it.
  if (before != '(' && before != '\n' && before != '\r') return false;
  // A `(` in front is not proof: in `f(b)` it belongs to the call. The recorded ranges tell the
  // two cases apart.
  return is_parenthesized_range(context.comment_ranges->parenthesized, range);
}

bool is_collection_through_starred(const PyExpr& expr) {
  // Steps through the stars first, so `*[1, 2]` is judged by its list and counts as a collection,
  // while `*a` ends at a name and does not.
  const PyExpr* e = &expr;
  while (const auto* starred = e->get_if<ExprStarred>()) e = starred->value.get();
  switch (e->kind()) {
    case ExprKind::List:
    case ExprKind::Tuple:
    case ExprKind::Set:
    case ExprKind::Dict:
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
      return true;
    default:
      // Generators land here as well, although they too are written in brackets.
      return false;
  }
}

bool can_hug_brackets(const PyExpr& expr, const PythonFormatContext& context) {
  // Both are required: a collection under the default layout still gets the ordinary indented
  // block.
  return context.options.uses_alternate_layout() && is_collection_through_starred(expr);
}

// Writes the expression with its comments but adds no parentheses and leaves the nesting level
// alone; that is the work of `maybe_parenthesize_expression`.
FormatResult format_expression_kind(PyFormatter& f, const PyExpr& expr) {
  return format_with_comments(f, f.context_mut(), expr);
}

// For callers that already split the comments around the parentheses. It goes to `format_rule`
// directly, because `format_with_comments` would look up and write the full set again.
FormatResult expression_inside_own_parentheses(PyFormatter& f, const PyExpr& expr,
                                               std::span<const SourceComment> leading,
                                               std::span<const SourceComment> trailing) {
  TOLVO_TRY_VOID(format_leading_comments(f, leading));
  TOLVO_TRY_VOID(format_rule(f, f.context_mut(), expr));
  return format_trailing_comments(f, trailing);
}

namespace {

// The parenthesized path of `maybe_parenthesize_expression` for an
// expression with comments: the comments are distributed around the
// parentheses. Kept out of line so that the frames of the common path stay
// small (formatting recursion follows bracket nesting).
[[gnu::noinline]] FormatResult parenthesize_with_comments(PyFormatter& f, const PyExpr& expr,
                                                          const LeadingDanglingTrailing& comments) {
  const PythonFormatContext& context = f.context();
  // The outermost parentheses around the expression that hold nothing else.
  std::optional<TextRange> outermost;
  ParenthesesAroundExpr around = parentheses_around_expr(expr, NodeRef(), context.tokens);
  // Each pair overwrites the one before, so the last one found remains: for `((x))` that is the
  // outer pair. Where the source has none, as when the mode is `Always`, `outermost` stays empty.
  while (std::optional<TextRange> pair = around.next()) {
    if (pair->start() > pair->end()) stop("assertion failed: start.raw <= end.raw");
    outermost = pair;
  }
  std::span<const SourceComment> outer_leading;
  std::span<const SourceComment> inner_leading = comments.leading;
  std::span<const SourceComment> inner_trailing = comments.trailing;
  std::span<const SourceComment> outer_trailing;
  // Without a source pair there is no boundary to compare with, so the defaults above place the
  // comments inside the new parentheses.
  if (outermost) {
    // Comments starting before the opening parenthesis stay in front of it; later ones move
    // inside. Both searches rely on source order.
    const auto leading_split = std::partition_point(comments.leading.begin(), comments.leading.end(),
                                                    [&](const SourceComment& c) { return c.slice.start < outermost->start(); });
    outer_leading = comments.leading.first(static_cast<size_t>(leading_split - comments.leading.begin()));
    inner_leading = comments.leading.subspan(outer_leading.size());
    // Here the boundary is the closing parenthesis: in `(x  # a` followed by `)  # b`, comment `a`
    // stays inside and `b` is written after the pair.
    const auto trailing_split = std::partition_point(comments.trailing.begin(), comments.trailing.end(),
                                                     [&](const SourceComment& c) { return c.slice.start < outermost->end(); });
    inner_trailing = comments.trailing.first(static_cast<size_t>(trailing_split - comments.trailing.begin()));
    outer_trailing = comments.trailing.subspan(inner_trailing.size());
  }
  std::span<const SourceComment> open_comment;
  // In `(  # c` with `x` on the next line, `c` leads `x` but shares the line of the parenthesis.
  // It is passed as the opening comment so that it remains there instead of dropping to a line
  // above `x`.
  if (!inner_leading.empty() && !inner_leading.front().is_own_line()) {
    open_comment = inner_leading.first(1);
    inner_leading = inner_leading.subspan(1);
  } else {
    inner_leading = comments.leading;
  }
  TOLVO_TRY_VOID(format_leading_comments(f, outer_leading));
  auto content = [&](PyFormatter& inner) {
    return expression_inside_own_parentheses(inner, expr, inner_leading, inner_trailing);
  };
  TOLVO_TRY_VOID(write_in_parentheses(f, "(", open_comment, content, ")", false));
  // Written after the closing parenthesis, so these comments keep their place outside the pair.
  return format_trailing_comments(f, outer_trailing);
}

// The parenthesized path of `maybe_parenthesize_expression`, out of line so
// that the bare path, taken by most expressions, keeps a small frame.
[[gnu::noinline]] FormatResult parenthesized_expression(PyFormatter& f, const PyExpr& expr) {
  const PythonFormatContext& context = f.context();
  const LeadingDanglingTrailing comments = context.comments->leading_dangling_trailing(expr_as_node(expr));
  // Dangling comments do not matter for this choice: the expression's own rule writes them either
  // way.
  if (comments.leading.empty() && comments.trailing.empty()) {
    auto content = [&](PyFormatter& inner) { return format_expression_kind(inner, expr); };
    // Hugging is possible only on this path; the one with comments passes false.
    return write_in_parentheses(f, "(", {}, content, ")", can_hug_brackets(expr, context));
  }
  return parenthesize_with_comments(f, expr, comments);
}

}  // namespace

// The common way to write a child expression. `Never` skips the source check, so a caller that has
// already decided can write the expression bare and drop redundant parentheses. In the
// parenthesized case the nesting level is set by `write_in_parentheses_open` instead of here.
FormatResult maybe_parenthesize_expression(PyFormatter& f, const PyExpr& expr, ParenthesesMode mode) {
  PythonFormatContext& context = f.context_mut();
  const bool parenthesize = mode == ParenthesesMode::Always ||
                            (mode == ParenthesesMode::AsInSource && has_source_parentheses(expr, context));
  if (!parenthesize) {
    const NestingLevel saved = context.node_level;
    // Only statement levels are replaced. A parenthesized level, or an expression level carrying a
    // group, has to survive, because brackets further down read it to choose their layout.
    if (saved.tag == NestingLevel::Tag::ModuleLevel || saved.tag == NestingLevel::Tag::ClauseBodyLevel)
      context.node_level = NestingLevel::expression();
    // The result is stored rather than returned straight away so that the level is restored on
    // failure too.
    FormatResult result = format_with_comments(f, context, expr);
    context.node_level = saved;
    return result;
  }
  return parenthesized_expression(f, expr);
}

FormatResult parenthesize_in_position(PyFormatter& f, NodeRef parent, const PyExpr& expr,
                                      ParenthesizePlacement placement) {
  const PythonFormatContext& context = f.context();
  // The other placements do not look at source parentheses, so a redundant pair there disappears
  // unless a later step asks for one.
  if (placement == ParenthesizePlacement::PreserveOrNeeded && has_source_parentheses(expr, context))
    return maybe_parenthesize_expression(f, expr, ParenthesesMode::Always);
  const LeadingDanglingTrailing comments = context.comments->leading_dangling_trailing(expr_as_node(expr));
  // An end-of-line trailing comment can follow a bare expression; one on its own line needs a line
  // break that Python accepts only inside brackets.
  const bool own_line_trailing = std::any_of(comments.trailing.begin(), comments.trailing.end(),
                                             [](const SourceComment& c) { return c.is_own_line(); });
  // Decided before the need is computed, since such comments call for parentheses whatever the
  // expression is.
  if (!comments.leading.empty() || own_line_trailing)
    return maybe_parenthesize_expression(f, expr, ParenthesesMode::Always);
  const ParenthesesNeed need = parentheses_need(expr, parent, context);
  if (need == ParenthesesNeed::Required) return maybe_parenthesize_expression(f, expr, ParenthesesMode::Always);
  // `Never` matters here: with `AsInSource` a source pair would be written again inside the one
  // the group may add.
  auto bare = [&](PyFormatter& inner) { return maybe_parenthesize_expression(inner, expr, ParenthesesMode::Never); };
  // Enclosing brackets already allow line breaks, so further parentheses would only serve the look
  // of the nested placement.
  if (context.node_level.is_parenthesized()) {
    if (placement == ParenthesizePlacement::WhenBreakingNested)
      return breaking_parentheses_group(f, bare, !can_hug_brackets(expr, context));
    return bare(f);
  }
  auto optional_parentheses = [&]() -> FormatResult {
    // Chooses between two groups: the omissible one may leave the parentheses out although
    // brackets inside the expression break, the other adds them when its content breaks.
    if (can_drop_optional_parentheses(expr, context)) return omissible_parentheses_group(f, bare);
    return breaking_parentheses_group(f, bare, true);
  };
  switch (need) {
    case ParenthesesNeed::IfMultiline:
      // `Required` has returned above, so an expression that would merely benefit from parentheses
      // when split is written bare under this placement.
      if (placement == ParenthesizePlacement::WhenRequired) return bare(f);
      return optional_parentheses();
    case ParenthesesNeed::BestFit:
      switch (placement) {
        case ParenthesizePlacement::WhenBreaking:
        case ParenthesizePlacement::WhenBreakingNested:
          return optional_parentheses();
        case ParenthesizePlacement::WhenBreakingBestFit: {
          // Own-line trailing comments have returned above, so what remains is a comment at the
          // end of the line; the expression then gets its parentheses outright instead of a
          // best-fit choice.
          if (!comments.trailing.empty()) return maybe_parenthesize_expression(f, expr, ParenthesesMode::Always);
          const GroupId group = next_group_id(f.state_mut());
          // The level and the best-fit writer must name the same group: brackets inside `bare` tie
          // their fits-expanded condition to it. The scope has to stay open until the content is
          // written.
          NodeLevelScope level(f, NestingLevel::expression(group));
          return best_fit_parenthesize(f, bare, group);
        }
        default:
          return bare(f);
      }
    // Reached for an expression that asks for no parentheses; `Required` cannot arrive here.
    default:
      return bare(f);
  }
}

namespace detail {

// First half of `write_in_parentheses`. It returns the level found on entry, which the caller must
// pass back to `write_in_parentheses_close` once the content is written.
std::expected<NestingLevel, FormatError> write_in_parentheses_open(PyFormatter& f, std::string_view left,
                                                                   std::span<const SourceComment> dangling,
                                                                   bool hug) {
  const NestingLevel saved = f.context().node_level;
  // Inside brackets line breaks are free, so nested expressions see this level and do not add
  // parentheses just to be able to split.
  f.context_mut().node_level = NestingLevel::inside_parentheses();
  f.write_element(E::static_text(left));
  // Applies when an enclosing group may still add parentheses of its own. While that group is
  // flat, the content here may spread over several lines and still count as fitting, so `x =
  // f(...)` can break inside the call without gaining an outer pair.
  if (saved.tag == NestingLevel::Tag::Expression && saved.group != GroupId::None)
    f.write_element(E::start_fits_expanded(Condition{saved.group, PrintMode::Flat}, false));
  // A hugged collection gets no group, but comments behind the bracket bring it back. The
  // `grouped` argument of the closing half has to repeat this condition, or the tags no longer
  // pair up.
  if (!dangling.empty() || !hug) f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  for (const SourceComment& comment : dangling) {
    // The flag keeps a comment that was already written elsewhere from being printed twice.
    if (comment.formatted) continue;
    TOLVO_TRY_VOID(trailing_end_of_line_comment(f, comment));
    comment.mark_formatted();
  }
  return saved;
}

void write_in_parentheses_close(PyFormatter& f, NestingLevel saved, std::string_view right, bool grouped) {
  // The ends mirror the starts in reverse: the group was opened last, so it closes first, and the
  // bracket stands outside both just as the left one does.
  if (grouped) f.write_element(E::end(TagKind::Group));
  // Tests the saved level, not the current one, which is the parenthesized level for as long as
  // the bracket is open.
  if (saved.tag == NestingLevel::Tag::Expression && saved.group != GroupId::None)
    f.write_element(E::end(TagKind::FitsExpanded));
  f.write_element(E::static_text(right));
  f.context_mut().node_level = saved;
}

NestingLevel omissible_parentheses_open(PyFormatter& f) {
  const GroupId group = next_group_id(f.state_mut());
  const NestingLevel saved = f.context().node_level;
  // Brackets in the content find this group in the saved level and may expand while it stays flat;
  // this is how the parentheses can be left out of a multi-line result.
  f.context_mut().node_level = NestingLevel::expression(group);
  const Condition expanded{GroupId::None, PrintMode::Expanded};
  f.write_element(E::start_group(group, GroupMode::Flat));
  // The parenthesis prints only in expanded mode. Flat, `a and b` appears as it is, because the
  // soft lines print nothing; expanded, it stands indented between `(` and `)` on lines of their
  // own.
  f.write_element(E::start_conditional_content(expanded));
  f.write_element(E::static_text("("));
  f.write_element(E::end(TagKind::ConditionalContent));
  // The indent names the group, so the content moves in only together with the parentheses and the
  // breaks.
  f.write_element(E::start_indent_if_group_breaks(group));
  f.write_element(E::line(LineMode::Soft));
  return saved;
}

void omissible_parentheses_close(PyFormatter& f, NestingLevel saved) {
  const Condition expanded{GroupId::None, PrintMode::Expanded};
  // Closes in the reverse order of the opening; the soft line comes after the indent has ended, so
  // `)` returns to the outer column.
  f.write_element(E::end(TagKind::IndentIfGroupBreaks));
  f.write_element(E::line(LineMode::Soft));
  f.write_element(E::start_conditional_content(expanded));
  f.write_element(E::static_text(")"));
  f.write_element(E::end(TagKind::ConditionalContent));
  f.write_element(E::end(TagKind::Group));
  // `saved` must be the value from the matching open call, otherwise later expressions would still
  // refer to the group that has just ended.
  f.context_mut().node_level = saved;
}

}  // namespace detail

FormatResult format_dangling_comments(PyFormatter& f, std::span<const SourceComment> comments) {
  bool first = true;
  for (const SourceComment& comment : comments) {
    if (comment.formatted) continue;
    if (first) {
      // Only the first comment written is set off from what precedes it: a new line, or the two
      // spaces customary before a comment at the end of a line.
      if (comment.is_own_line()) {
        f.write_element(E::line(LineMode::Hard));
      } else {
        f.write_element(E::space());
        f.write_element(E::space());
      }
      first = false;
    }
    TOLVO_TRY_VOID(format_comment(f, comment));
    // Keeps blank lines that follow the comment in the source, counted from its end.
    TOLVO_TRY_VOID(empty_lines(f, lines_after(comment.slice.end, f.context().source)));
    comment.mark_formatted();
  }
  return {};
}

FormatResult format_dangling_comments(PyFormatter& f, NodeRef node) {
  if (f.context().comments.empty()) return {};
  // Holds its own handle while the span is in use, because writing goes through `f` in the
  // meantime.
  const SharedComments comments = f.context().comments;
  return format_dangling_comments(f, comments->dangling_comments(node));
}

FormatResult format_empty_parenthesized(PyFormatter& f, std::string_view left,
                                        std::span<const SourceComment> comments, std::string_view right) {
  // Comments on the line of the opening bracket come first in the source, so one split is enough:
  // in `[  # a` with `# b` on the next line, `a` falls in the first run and `b` in the second.
  const auto split = std::partition_point(comments.begin(), comments.end(),
                                          [](const SourceComment& c) { return !c.is_own_line(); });
  const std::span<const SourceComment> end_of_line = comments.first(static_cast<size_t>(split - comments.begin()));
  const std::span<const SourceComment> own_line = comments.subspan(end_of_line.size());
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  f.write_element(E::static_text(left));
  TOLVO_TRY_VOID(format_trailing_comments(f, end_of_line));
  // Puts what follows on a new line; otherwise the closing bracket would end up inside the
  // comment.
  if (!end_of_line.empty()) f.write_element(E::line(LineMode::Hard));
  auto dangling = [&](PyFormatter& inner) { return format_dangling_comments(inner, own_line); };
  // Without own-line comments the block would write nothing and leave nothing.
  if (!own_line.empty()) TOLVO_TRY_VOID(indented_block(f, dangling, IndentBreaks::Soft));
  f.write_element(E::static_text(right));
  f.write_element(E::end(TagKind::Group));
  return {};
}

}  // namespace vesk
