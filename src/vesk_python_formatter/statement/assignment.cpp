// Assignment-like statements and the layout of their value.
#include "vesk_python_formatter/statement/assignment.h"

#include <algorithm>
#include <string_view>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expr_lambda.h"
#include "vesk_python_formatter/expression/expr_tuple.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_formatter/other/interpolated_string_element.h"
#include "vesk_python_formatter/other/type_params.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/verbatim.h"
#include "vesk_python_formatter/string/implicit.h"
#include "vesk_python_formatter/subtree.h"

namespace vesk {
namespace {

using E = FormatElement;

// Formats assignments of all forms, type aliases, del and return, and settles how a long value is
// split. A statement rule either writes everything up to the operator and asks
// format_assignment_value for the value alone, or hands over its last target so that both are laid
// out together. value_traits classifies the value; special values are offered to the printer as
// several variants built from memoized content. The formatted marks on comments are shared state:
// they are set while the value is written, and cleared before the comments are written behind it
// or the layout falls back.
constexpr std::string_view kAugmentedText[] = {"+=", "-=",  "*=",  "@=", "/=", "%=", "**=",
                                               "<<=", ">>=", "|=", "^=", "&=", "//="};

// The enum value is the index into the table, so the table has to keep the order of the
// enumerators. Its 13 texts cover 0 to 12; a value from 13 on gives the plain "=".
std::string_view operator_text(AssignmentOperator op) {
  const auto index = static_cast<size_t>(op);
  return index < std::size(kAugmentedText) ? kAugmentedText[index] : std::string_view("=");
}

// The end-of-line comments at the front of a node's trailing comments.
std::span<const SourceComment> end_of_line_prefix(std::span<const SourceComment> trailing) {
  // This is a binary search, so it is correct only if the end-of-line comments all come before the
  // first one on its own line.
  const auto own_line = std::partition_point(trailing.begin(), trailing.end(),
                                             [](const SourceComment& c) { return !c.is_own_line(); });
  return trailing.first(static_cast<size_t>(own_line - trailing.begin()));
}

// The end-of-line comments of the value and of the statement, written as
// line suffixes after the value.
struct InlineComments {
  std::span<const SourceComment> value;
  std::span<const SourceComment> statement;

  bool empty() const { return value.empty() && statement.empty(); }
  // Sets the marks of the value's comments from outside. With true they count as done while the
  // value is written, so the value does not write them itself; false gives them back to the
  // ordinary rules.
  void mark_value(bool formatted) const {
    for (const SourceComment& c : value) c.formatted = formatted;
  }
  FormatResult fmt(PyFormatter& f) const {
    // The same comments are written once per layout variant, so the marks left by an earlier
    // variant, or by mark_value, are cleared first. Without this a later variant could lose its
    // comments.
    mark_value(false);
    for (const SourceComment& c : statement) c.formatted = false;
    TOLVO_TRY_VOID(format_trailing_comments(f, value));
    return format_trailing_comments(f, statement);
  }
};

// Comments on their own lines are left out on purpose; a value that has them is put in parentheses
// before these spans are used.
InlineComments inline_comments_of(const PythonFormatContext& context, const PyExpr& value, NodeRef statement) {
  const CommentsMap& map = context.comments.map();
  return {end_of_line_prefix(map.trailing_comments_of(NodeRef(value))),
          end_of_line_prefix(map.trailing_comments_of(statement))};
}

// The single f-string or t-string part of `value`, or null when the value is
// of another kind or an implicit concatenation.
std::span<const InterpolatedStringElement> single_interpolated_part(const PyExpr& value, bool& found) {
  // The flag is needed besides the span, because an f-string without any content also has no
  // elements and must not look like a value of another kind.
  found = false;
  if (value.kind() != ExprKind::FString && value.kind() != ExprKind::TString) return {};
  const StringLikeParts parts = string_like_parts_of(value);
  if (parts.size() != 1) return {};
  if (const auto* part = parts[0].get_if<FString>()) {
    found = true;
    return part->elements;
  }
  if (const auto* part = parts[0].get_if<TString>()) {
    found = true;
    return part->elements;
  }
  return {};
}

// What decides the layout of a value: whether end-of-line comments may follow
// it on its line, its implicit concatenation joined into one literal, and
// whether it is a single-line f-string or t-string whose replacement fields
// span lines (and keep that layout of their own).
struct ValueTraits {
  // At most one of the three traits is set by value_traits.
  bool inline_comments = false;
  std::optional<JoinedString> joined;
  bool fstring_layout = false;

  // False means that the value needs no special treatment and goes through the ordinary layouts.
  bool any() const { return inline_comments || joined || fstring_layout; }
  bool interpolated() const {
    return joined && (joined->expr->kind() == ExprKind::FString || joined->expr->kind() == ExprKind::TString);
  }
};

// Sorts a value by what its text allows. Kinds other than simple names, literals and strings come
// back without traits.
ValueTraits value_traits(const PyExpr& value, const PythonFormatContext& context) {
  ValueTraits traits;
  switch (value.kind()) {
    case ExprKind::Name:
    case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NoneLiteral:
      // These values are single tokens with no place to split inside, so all that can be chosen is
      // where their comments go.
      traits.inline_comments = true;
      return traits;
    case ExprKind::StringLiteral:
    case ExprKind::BytesLiteral:
    case ExprKind::FString:
    case ExprKind::TString:
      break;
    default:
      return traits;
  }
  const bool multiline = string_is_multiline(value, context);
  if (!is_implicit_concatenated(value)) {
    bool single = false;
    const std::span<const InterpolatedStringElement> fields = single_interpolated_part(value, single);
    // A literal that spans lines in the source cannot be moved onto one line without changing it,
    // so it gets no trait.
    if (multiline) return traits;
    if (!single) {
      traits.inline_comments = value.kind() == ExprKind::StringLiteral || value.kind() == ExprKind::BytesLiteral;
    } else if (interpolation_layout_multiline(fields, context)) {
      traits.fstring_layout = true;
    } else {
      traits.inline_comments = true;
    }
    return traits;
  }
  // The result may be empty if the parts cannot be joined. Then no trait is set and the
  // concatenation takes the ordinary route.
  traits.joined = join_implicit_concatenation(value, context);
  return traits;
}

// An error and an empty result both count as not breaking, so callers have to test for the error
// themselves; an error would otherwise look like a value that fits.
bool will_break(const MemoizedResult& result) {
  if (!result || !*result) return false;
  return forces_break(std::span<const FormatElement>(&**result, 1));
}

FormatResult write_value_by_mode(PyFormatter& f, const PyExpr& value, NodeRef statement) {
  // A lambda gets a layout in which its body may expand inside the parentheses. With leading
  // comments it takes the general route below, which deals with the comments too.
  if (const auto* lambda = value.get_if<ExprLambda>();
      lambda != nullptr && f.context().comments->leading_comments(NodeRef(value)).empty()) {
    return breaking_parentheses_group(
        f,
        [&](PyFormatter& inner) -> FormatResult {
          return format_lambda_value(inner, *lambda, true);
        },
        true);
  }
  return parenthesize_in_position(f, statement, value, ParenthesizePlacement::WhenBreakingBestFit);
}

// Whether the value of a target-and-value layout is one that the printer
// lays out best by trying the variants of a call, attribute or subscript.
bool is_best_fit_value(const PyExpr& value, NodeRef statement, const PythonFormatContext& context) {
  switch (value.kind()) {
    case ExprKind::Attribute:
      return parentheses_need(value, statement, context) == ParenthesesNeed::BestFit;
    case ExprKind::Subscript:
      return parentheses_need(value, statement, context) == ParenthesesNeed::BestFit;
    // A call qualifies only if it is not laid out as a fluent chain, has no dangling comments, and
    // its callee is unparenthesized and itself best fitting. The callee is judged with the call as
    // its parent, not the statement.
    case ExprKind::Call: {
      const auto& call = *value.get_if<ExprCall>();
      return !member_chain_layout(value, context).is_fluent() &&
             context.comments->dangling_comments(NodeRef(value)).empty() &&
             !has_source_parentheses(*call.func, context) &&
             parentheses_need(*call.func, NodeRef(value), context) == ParenthesesNeed::BestFit;
    }
    default:
      return false;
  }
}

bool has_value_comments_forcing_parentheses(const PythonFormatContext& context, const PyExpr& value) {
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(NodeRef(value));
  // A leading comment, or a trailing one on its own line, puts a line break next to the value.
  // Outside parentheses that break would end the statement, so such a value is always
  // parenthesized.
  return !own.leading.empty() ||
         std::any_of(own.trailing.begin(), own.trailing.end(), [](const SourceComment& c) { return c.is_own_line(); });
}

// Writes `content` with its soft line breaks removed: an f-string or t-string
// kept on one line.
template <class Content>
FormatResult write_flat(PyFormatter& f, const Content& content) {
  FlatContentBuffer<PythonFormatContext> flat(f);
  PyFormatter flat_f(flat);
  FormatResult result = flat_f.write_fmt(content);
  // The cache is released after a failed write as well, which is why the result is held back and
  // not returned directly.
  flat.release_soft_line_cache();
  return result;
}

// A soft block: the content indented between soft line breaks.
template <class Content>
FormatResult soft_block(PyFormatter& f, const Content& content) {
  return indented_block(f, content, IndentBreaks::Soft);
}

// A group printed expanded, with id `group` (or none).
template <class Content>
FormatResult expanded_group(PyFormatter& f, const Content& content, GroupId group = GroupId::None) {
  // The id lets elements elsewhere ask whether this group is expanded; it is needed where the
  // breaks between string parts or conditional comments depend on the group.
  f.write_element(E::start_group(group, GroupMode::Expand));
  TOLVO_TRY_VOID(f.write_fmt(content));
  f.write_element(E::end(TagKind::Group));
  return {};
}

// The parts of the concatenation `value` one per line, the breaks between
// them tied to the expanded group `group`.
FormatResult write_expanded_parts(PyFormatter& f, const PyExpr& value, GroupId group) {
  if (!is_implicit_concatenated(value)) stop("assertion failed: string.is_implicit_concatenated()");
  // The scope sets the nesting level that the parts read while they are written, so it has to last
  // until the call below returns.
  NodeLevelScope level(f, NestingLevel::expression(group));
  return write_concatenation_parts(f, value, ConcatenationLayout::MayJoin);
}

// The joined form of `traits`, an f-string or t-string one on one line.
FormatResult write_joined_value(PyFormatter& f, const ValueTraits& traits) {
  if (!traits.interpolated()) return write_joined_string(f, *traits.joined);
  // Replacement fields may contain soft line breaks, which would split the literal across lines; a
  // plain joined string has none and is written directly.
  return write_flat(f, [&](PyFormatter& flat) -> FormatResult { return write_joined_string(flat, *traits.joined); });
}

// "(", a soft block of `content` then the inline comments, ")".
template <class Content>
FormatResult wrapped_in_parentheses(PyFormatter& f, const Content& content, const InlineComments& comments) {
  // The comments go inside the parentheses, so they stay on the line of the value and not behind
  // the ")". Both groups of callers rely on this when they offer the wrapped variant.
  f.write_element(E::static_text("("));
  TOLVO_TRY_VOID(soft_block(f, [&](PyFormatter& block) -> FormatResult {
    TOLVO_TRY_VOID(block.write_fmt(content));
    return block.write_fmt(comments);
  }));
  f.write_element(E::static_text(")"));
  return {};
}

// The value-only layout of a joined implicit concatenation: joined on the
// line, joined in added parentheses, or one part per line in parentheses.
FormatResult format_joined_value_only(PyFormatter& f, const AssignmentValueLayout& layout, const ValueTraits& traits,
                                      const InlineComments& comments, GroupId group) {
  const PyExpr& value = *layout.value;
  // The comments are marked before any value content is written, since each variant appends them
  // itself. Without the mark they could appear twice.
  comments.mark_value(true);
  auto joined_content = [&](PyFormatter& inner) -> FormatResult { return write_joined_value(inner, traits); };
  // The memoized content is formatted once and then reused by the variants that contain it.
  const PyMemoizedContent<decltype(joined_content)> joined(joined_content);
  if (traits.interpolated()) {
    // Formatting the joined form ahead shows whether it contains a forced break. If it does, one
    // line is impossible, so the marks are cleared and the concatenation is written by the
    // ordinary rule, which then also writes the comments.
    const MemoizedResult& result = memoized_format(f, joined);
    if (!result) return std::unexpected(result.error());
    if (will_break(result)) {
      comments.mark_value(false);
      return parenthesize_in_position(f, layout.statement, value, ParenthesizePlacement::WhenBreakingBestFit);
    }
  }
  // The parts refer to the same group id that their surrounding expanded group carries below,
  // which makes the breaks between them real.
  auto parts_content = [&](PyFormatter& inner) -> FormatResult { return write_expanded_parts(inner, value, group); };
  const PyMemoizedContent<decltype(parts_content)> expanded_parts(parts_content);
  auto joined_line = [&](PyFormatter& inner) -> FormatResult { return inner.write_fmt(joined, comments); };
  auto joined_in_parentheses = [&](PyFormatter& inner) -> FormatResult {
    return expanded_group(
        inner, [&](PyFormatter& g) -> FormatResult { return wrapped_in_parentheses(g, joined, comments); }, group);
  };
  auto parts_in_parentheses = [&](PyFormatter& inner) -> FormatResult {
    TOLVO_TRY_VOID(expanded_group(
        inner,
        [&](PyFormatter& g) -> FormatResult {
          g.write_element(E::static_text("("));
          TOLVO_TRY_VOID(indented_block(g, expanded_parts, IndentBreaks::Hard));
          g.write_element(E::static_text(")"));
          return FormatResult{};
        },
        group));
    // Here the comments follow the ")", because no single part inside the parentheses stands for
    // the whole value.
    return inner.write_fmt(comments);
  };
  // The order is the order of preference. For "aaa" "bbb" that is "aaabbb" on the line, then
  // "aaabbb" on a line of its own in parentheses, then "aaa" and "bbb" on separate lines in
  // parentheses. The last one is the fallback when no earlier variant fits.
  return format_best_fitting(f, BestFittingMode::EveryLineFits, joined_line, joined_in_parentheses,
                             parts_in_parentheses);
}

// The value-only layout of an f-string or t-string whose replacement fields
// span lines: on the line, in added parentheses, or in its own layout.
FormatResult format_fstring_value_only(PyFormatter& f, const AssignmentValueLayout& layout,
                                       const InlineComments& comments, GroupId group) {
  const PyExpr& value = *layout.value;
  comments.mark_value(true);
  // The first two variants share this content, in which the soft breaks of the replacement fields
  // are removed.
  auto flat_content = [&](PyFormatter& inner) -> FormatResult {
    return write_flat(inner, [&](PyFormatter& flat) { return format_string_like_expression(flat, value, false); });
  };
  const PyMemoizedContent<decltype(flat_content)> joined_fstring(flat_content);
  const MemoizedResult& result = memoized_format(f, joined_fstring);
  if (!result) return std::unexpected(result.error());
  // A forced break survives the removal of soft breaks, so the flat form cannot be used. The
  // comments are released and the value takes the ordinary route.
  if (will_break(result)) {
    comments.mark_value(false);
    return parenthesize_in_position(f, layout.statement, value, ParenthesizePlacement::WhenBreakingBestFit);
  }
  auto fstring_line = [&](PyFormatter& inner) -> FormatResult { return inner.write_fmt(joined_fstring, comments); };
  auto fstring_in_parentheses = [&](PyFormatter& inner) -> FormatResult {
    return expanded_group(
        inner, [&](PyFormatter& g) -> FormatResult { return wrapped_in_parentheses(g, joined_fstring, comments); },
        group);
  };
  // This content stands in one variant only, so it is not memoized but written a single time.
  const auto fstring_own_lines = py_format_once([&](PyFormatter& inner) -> FormatResult {
    TOLVO_TRY_VOID(format_string_like_expression(inner, value, false));
    return inner.write_fmt(comments);
  });
  return format_best_fitting(f, BestFittingMode::EveryLineFits, fstring_line, fstring_in_parentheses,
                             fstring_own_lines);
}

FormatResult format_value_only(PyFormatter& f, const AssignmentValueLayout& layout) {
  const PyExpr& value = *layout.value;
  const PythonFormatContext& context = f.context();
  const ValueTraits traits = value_traits(value, context);
  // The tests go from general to special: values without traits leave first, then those whose
  // comments need parentheses. After that the end-of-line comments are the only ones left to
  // place.
  if (!traits.any()) return write_value_by_mode(f, value, layout.statement);
  if (has_value_comments_forcing_parentheses(context, value))
    return maybe_parenthesize_expression(f, value, ParenthesesMode::Always);
  const InlineComments comments = inline_comments_of(context, value, layout.statement);
  const GroupId group = next_group_id(f.state_mut());
  if (traits.joined) return format_joined_value_only(f, layout, traits, comments, group);
  if (traits.fstring_layout) return format_fstring_value_only(f, layout, comments, group);
  // The printer adds the parentheses of this element itself if the value does not fit. The group
  // id is attached so that the comments can be made to depend on that choice after the element has
  // ended.
  f.write_element(E::start_best_fit_parenthesize(group));
  comments.mark_value(true);
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, value, ParenthesesMode::Never));
  // The comments are written twice under opposite conditions, and one of the two is printed.
  // Inside the element they appear if it breaks, so they stand before the ")"; behind the end tag
  // they appear if the group with this id stays flat.
  if (!comments.empty()) TOLVO_TRY_VOID(write_if_group_breaks(f, comments, GroupId::None, true));
  f.write_element(E::end(TagKind::BestFitParenthesize));
  if (!comments.empty()) TOLVO_TRY_VOID(write_if_group_breaks(f, comments, group, false));
  return {};
}

// Writes the left part, the operator and the value as one decision, so that the printer can choose
// whether the target or the value is the one to split.
FormatResult format_target_and_value(PyFormatter& f, const AssignmentValueLayout& layout) {
  const PyExpr& value = *layout.value;
  const LeftPart& left = layout.left_part;
  const PythonFormatContext& context = f.context();
  const std::string_view op = operator_text(layout.op);
  auto write_operator = [&](PyFormatter& inner) -> FormatResult {
    inner.write_fmt(E::space(), E::static_text(op), E::space());
    return FormatResult{};
  };
  const ValueTraits traits = value_traits(value, context);
  // Names and simple literals cannot be best fitting, so the check is skipped for them.
  const bool best_fit_value = !traits.inline_comments && is_best_fit_value(value, layout.statement, context);
  // An ordinary value needs no variants: target, operator and value follow one another and each
  // splits by its own rules.
  if (!traits.any() && !best_fit_value) {
    TOLVO_TRY_VOID(assignment_layout_part(f, left));
    TOLVO_TRY_VOID(write_operator(f));
    return write_value_by_mode(f, value, layout.statement);
  }
  if (has_value_comments_forcing_parentheses(context, value)) {
    TOLVO_TRY_VOID(assignment_layout_part(f, left));
    TOLVO_TRY_VOID(write_operator(f));
    return maybe_parenthesize_expression(f, value, ParenthesesMode::Always);
  }
  // For a best-fitting value without traits this stays empty, and the value writes its own
  // comments as usual.
  InlineComments comments;
  if (traits.any()) {
    comments = inline_comments_of(context, value, layout.statement);
    comments.mark_value(true);
  }
  auto left_content = [&](PyFormatter& inner) -> FormatResult { return assignment_layout_part(inner, left); };
  // The value as it is meant to stand on one line; the variants that keep or wrap it share this
  // content. A concatenation is joined, an f-string is flattened, and other values are written
  // without parentheses.
  auto value_content = [&](PyFormatter& inner) -> FormatResult {
    if (traits.joined) return write_joined_value(inner, traits);
    if (traits.fstring_layout)
      return write_flat(inner, [&](PyFormatter& flat) { return format_string_like_expression(flat, value, false); });
    return maybe_parenthesize_expression(inner, value, ParenthesesMode::Never);
  };
  const PyMemoizedContent<decltype(left_content)> last_target(left_content);
  const PyMemoizedContent<decltype(value_content)> formatted_value(value_content);
  // The target is formatted before any variant is built, because the set of variants depends on
  // whether it contains a forced break.
  const MemoizedResult& target = memoized_format(f, last_target);
  if (!target) return std::unexpected(target.error());
  const bool target_breaks = will_break(target);
  const bool plain_value = !traits.joined && !traits.fstring_layout;
  // Each shape is the left part, as it is or in an expanded group, then a
  // tail from the operator on.
  auto shape = [&](bool break_left, const auto& tail) {
    // The tail is captured by address, so it has to be a named object that outlives the shape.
    // Passing a temporary lambda would leave a dangling pointer.
    return [&last_target, break_left, tail = &tail](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(break_left ? expanded_group(inner, last_target) : inner.write_fmt(last_target));
      return (*tail)(inner);
    };
  };
  auto value_tail = [&](PyFormatter& inner) -> FormatResult {
    TOLVO_TRY_VOID(write_operator(inner));
    TOLVO_TRY_VOID(inner.write_fmt(formatted_value));
    return inner.write_fmt(comments);
  };
  // The value's "(" and ")" stand outside its expanded group.
  auto wrap_value_tail = [&](PyFormatter& inner) -> FormatResult {
    TOLVO_TRY_VOID(write_operator(inner));
    inner.write_element(E::static_text("("));
    TOLVO_TRY_VOID(expanded_group(inner, [&](PyFormatter& block) -> FormatResult {
      return soft_block(block, [&](PyFormatter& content) -> FormatResult {
        TOLVO_TRY_VOID(content.write_fmt(formatted_value));
        return content.write_fmt(comments);
      });
    }));
    inner.write_element(E::static_text(")"));
    return FormatResult{};
  };
  const auto one_line = shape(false, value_tail);
  const auto wrap_value = shape(false, wrap_value_tail);
  const auto break_target = shape(true, value_tail);
  // If the target is already split over several lines, the operator follows its closing line, and
  // further variants for a plain value are not offered.
  if (plain_value && target_breaks) return f.write_fmt(one_line);
  if (plain_value) {
    // Leaves the value without parentheses but expands it in its own brackets, so that for a call
    // the arguments move to indented lines.
    auto open_value_tail = [&](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(write_operator(inner));
      return expanded_group(inner, formatted_value);
    };
    const auto open_value = shape(false, open_value_tail);
    switch (value.kind()) {
      case ExprKind::Call:
      case ExprKind::Attribute:
      case ExprKind::Subscript:
        // Calls, attributes and subscripts have brackets that can open, so they get the extra
        // variant as second choice. Wrapping the value comes next, and breaking the target is the
        // last resort. Only the first line is measured, as the lines after it come from breaks
        // inside the value or the target.
        return format_best_fitting(f, BestFittingMode::FirstLineFits, one_line, open_value, wrap_value, break_target);
      default:
        // Names, numbers and strings have no brackets to open, so that variant is left out.
        return format_best_fitting(f, BestFittingMode::FirstLineFits, one_line, wrap_value, break_target);
    }
  }
  // Replacement fields can contain forced breaks, which rule out the one-line variants. The target
  // is reused from its memo, and the comments are released so that the ordinary rule writes them
  // with the value.
  if (traits.interpolated() || traits.fstring_layout) {
    const MemoizedResult& result = memoized_format(f, formatted_value);
    if (!result) return std::unexpected(result.error());
    if (will_break(result)) {
      comments.mark_value(false);
      TOLVO_TRY_VOID(f.write_fmt(last_target));
      TOLVO_TRY_VOID(write_operator(f));
      return parenthesize_in_position(f, layout.statement, value, ParenthesizePlacement::WhenBreakingBestFit);
    }
  }
  // A joined concatenation and an f-string of its own layout differ only in
  // their third way of writing the value (`third_tail`).
  const auto break_target_wrap_value = shape(true, wrap_value_tail);
  // Combines the ways of writing the value with an intact or an expanded target. If the target
  // breaks anyway, the three intact ones are dropped; otherwise six shapes are offered, with the
  // three that keep the target intact first.
  auto offer_shapes = [&](const auto& third_tail) -> FormatResult {
    const auto break_target_third = shape(true, third_tail);
    if (target_breaks)
      return format_best_fitting(f, BestFittingMode::EveryLineFits, break_target, break_target_wrap_value,
                                 break_target_third);
    return format_best_fitting(f, BestFittingMode::EveryLineFits, one_line, wrap_value, shape(false, third_tail),
                               break_target, break_target_wrap_value, break_target_third);
  };
  if (traits.joined) {
    // The id has to exist before the parts are written, because both the parts and their
    // surrounding group refer to it.
    const GroupId group = next_group_id(f.state_mut());
    auto parts_content = [&](PyFormatter& inner) -> FormatResult { return write_expanded_parts(inner, value, group); };
    // The parts are memoized since the third tail occurs in two shapes, with the target intact and
    // with it expanded.
    const PyMemoizedContent<decltype(parts_content)> expanded_parts(parts_content);
    auto wrap_parts_tail = [&](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(write_operator(inner));
      inner.write_element(E::static_text("("));
      TOLVO_TRY_VOID(expanded_group(
          inner, [&](PyFormatter& block) -> FormatResult { return soft_block(block, expanded_parts); }, group));
      inner.write_element(E::static_text(")"));
      // The comments follow the ")", as in the value-only layout of the same concatenation.
      return inner.write_fmt(comments);
    };
    return offer_shapes(wrap_parts_tail);
  }
  // The comments are part of the memoized content here, as both shapes that use it place them
  // right behind the literal.
  auto own_layout_content = [&](PyFormatter& inner) -> FormatResult {
    TOLVO_TRY_VOID(format_string_like_expression(inner, value, false));
    return inner.write_fmt(comments);
  };
  const PyMemoizedContent<decltype(own_layout_content)> own_layout_fstring(own_layout_content);
  auto own_layout_tail = [&](PyFormatter& inner) -> FormatResult {
    TOLVO_TRY_VOID(write_operator(inner));
    return inner.write_fmt(own_layout_fstring);
  };
  return offer_shapes(own_layout_tail);
}

// A tuple counts even if the source wrote it without parentheses, because it can be given a pair
// to split in.
bool is_tuple_or_own_parentheses(const PyExpr& expr, const PythonFormatContext& context) {
  return expr.kind() == ExprKind::Tuple ||
         own_brackets_kind(expr, context.comments.map()) != OwnBrackets::NoBrackets;
}

// Whether the statement's semicolon after `node` is the next token.
bool semicolon_follows(NodeRef node, std::string_view source) { return semicolon_after(node, source).has_value(); }

}  // namespace

// The cast is valid only as long as both enums number their operators alike, which also ties
// BinaryOperator to the order of kAugmentedText.
AssignmentOperator augmented_operator(BinaryOperator op) { return static_cast<AssignmentOperator>(op); }

// Calls format_lambda directly to be able to choose the layout, so the comments around the lambda
// have to be written here.
FormatResult format_lambda_value(PyFormatter& f, const ExprLambda& lambda, bool body_fits_expanded) {
  const LeadingDanglingTrailing own = f.context().comments->leading_dangling_trailing(NodeRef(lambda));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(format_lambda(f, lambda, body_fits_expanded ? LambdaLayout::FitsExpandedBody : LambdaLayout::Plain));
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_assignment_value(PyFormatter& f, const AssignmentValueLayout& layout) {
  // The value-only form reads neither the left part nor the operator of the layout; the caller has
  // written both by then. The other form writes them itself, and a caller that had done so as well
  // would repeat them.
  if (layout.form == AssignmentValueLayout::Form::ValueOnly) return format_value_only(f, layout);
  return format_target_and_value(f, layout);
}

// Follows a chain of attributes inwards until it finds something with brackets. "a.b.c" ends at
// the name a and gives false; "a.b[0]" is a subscript and gives true. A call counts if it has
// arguments, since empty parentheses offer no place to split.
bool splits_inside_brackets(const PyExpr& expr, const PythonFormatContext& context) {
  const PyExpr* current = &expr;
  while (const auto* attribute = current->get_if<ExprAttribute>()) {
    const PyExpr& object = *attribute->value;
    if (own_brackets_kind(object, context.comments.map()) != OwnBrackets::NoBrackets ||
        has_source_parentheses(object, context))
      return true;
    current = &object;
  }
  if (current->kind() == ExprKind::Subscript) return true;
  if (const auto* call = current->get_if<ExprCall>())
    return !call->arguments.args.empty() || !call->arguments.keywords.empty();
  return false;
}

FormatResult assignment_layout_part(PyFormatter& f, const LeftPart& part) {
  // Type parameters take precedence, and the expression may then be null. If there are none, the
  // expression has to be set.
  if (part.type_params != nullptr) return format_type_params(f, *part.type_params);
  const PyExpr& left = *part.expression;
  const PythonFormatContext& context = f.context();
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(NodeRef(left));
  // With comments on the target the parentheses are kept as the source has them, because the
  // comments may depend on them for their line breaks.
  if (!own.leading.empty() || !own.trailing.empty())
    return maybe_parenthesize_expression(f, left, ParenthesesMode::AsInSource);
  // The target can split within its own brackets, so extra parentheses are dropped.
  if (is_tuple_or_own_parentheses(left, context) || splits_inside_brackets(left, context))
    return maybe_parenthesize_expression(f, left, ParenthesesMode::Never);
  auto bare = [&](PyFormatter& inner) -> FormatResult { return maybe_parenthesize_expression(inner, left, ParenthesesMode::Never); };
  if (can_drop_optional_parentheses(left, context)) return omissible_parentheses_group(f, bare);
  // No brackets are available to split in, so the target is given parentheses of its own, printed
  // if it has to break.
  return breaking_parentheses_group(f, bare, true);
}

// Walks from the annotation to its inner expression until a kind gives a clear answer. "int" and
// "a.b" end at a name and give false, while "list[int]" reaches the default and gives true. An
// empty collection gives false, as there is nothing to put on separate lines.
bool annotation_can_split(const PyExpr& expr, const PythonFormatContext& context) {
  const PyExpr* current = &expr;
  for (;;) {
    const PyExpr* inner = nullptr;
    switch (current->kind()) {
      case ExprKind::Named:
      case ExprKind::NumberLiteral:
      case ExprKind::BooleanLiteral:
      case ExprKind::NoneLiteral:
      case ExprKind::EllipsisLiteral:
      case ExprKind::Name:
      case ExprKind::Slice:
      case ExprKind::IpyEscapeCommand:
        return false;
      case ExprKind::UnaryOp:
        // A unary operator goes straight on to its operand and skips the parentheses test at the
        // end of the loop.
        current = current->get_if<ExprUnaryOp>()->operand.get();
        continue;
      case ExprKind::Lambda:
        inner = current->get_if<ExprLambda>()->body.get();
        break;
      case ExprKind::Starred:
        inner = current->get_if<ExprStarred>()->value.get();
        break;
      case ExprKind::Attribute:
        inner = current->get_if<ExprAttribute>()->value.get();
        break;
      case ExprKind::Dict:
        return !current->get_if<ExprDict>()->items.empty();
      case ExprKind::Set:
        return !current->get_if<ExprSet>()->elts.empty();
      case ExprKind::List:
        return !current->get_if<ExprList>()->elts.empty();
      case ExprKind::Tuple:
        return !current->get_if<ExprTuple>()->elts.empty();
      case ExprKind::Yield:
        return static_cast<bool>(current->get_if<ExprYield>()->value);
      case ExprKind::Call: {
        const auto& call = *current->get_if<ExprCall>();
        if (!call.arguments.args.empty() || !call.arguments.keywords.empty()) return true;
        // Without arguments the call has nothing of its own to split, so it depends on whether the
        // callee stands in parentheses.
        return has_source_parentheses(*call.func, context);
      }
      case ExprKind::StringLiteral:
      case ExprKind::BytesLiteral:
      case ExprKind::FString:
      case ExprKind::TString:
        return is_implicit_concatenated(*current);
      default:
        return true;
    }
    // Parentheses in the source allow a break at this point, whatever the inner expression is.
    // Without them the search goes on one level deeper.
    if (has_source_parentheses(*inner, context)) return true;
    current = inner;
  }
}

FormatResult format_assign(PyFormatter& f, const StmtAssign& statement) {
  const auto targets = statement.targets.span();
  // The code below takes the first and the last target, so an empty list is turned into an error
  // up front.
  if (targets.empty()) return std::unexpected(FormatError::syntax_error("Expected at least on assignment target"));
  const PythonFormatContext& context = f.context();
  const NodeRef self(statement);
  const PyExpr& first = targets.front();
  if (targets.size() == 1) {
    // A target that cannot split by itself, or that keeps its source parentheses, is written at
    // once and only the value is left to lay out. A bare tuple or bracketed target goes along with
    // the value, so that splitting the target can be weighed against splitting the value.
    if ((!is_tuple_or_own_parentheses(first, context)) || has_source_parentheses(first, context)) {
      TOLVO_TRY_VOID(maybe_parenthesize_expression(f, first, ParenthesesMode::AsInSource));
      f.write_fmt(E::space(), E::static_text("="), E::space());
      TOLVO_TRY_VOID(format_assignment_value(f, {AssignmentValueLayout::Form::ValueOnly, {},
                                                 AssignmentOperator::Assign, statement.value.get(), self}));
    } else {
      TOLVO_TRY_VOID(format_assignment_value(f, {AssignmentValueLayout::Form::TargetAndValue, {&first},
                                                 AssignmentOperator::Assign, statement.value.get(), self}));
    }
  } else {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, first, ParenthesesMode::AsInSource));
    f.write_fmt(E::space(), E::static_text("="), E::space());
    // The first target is written above and the last one goes with the value, so this covers those
    // in between. For "a = b = c = 1" there are 3 targets and the span takes 1 from index 1, which
    // is b; with 2 targets its length is 0 and the loop does not run.
    for (const PyExpr& target : targets.subspan(1, targets.size() - 2)) {
      const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(NodeRef(target));
      if (!own.leading.empty() || !own.trailing.empty()) {
        TOLVO_TRY_VOID(maybe_parenthesize_expression(f, target, ParenthesesMode::AsInSource));
      } else if (is_tuple_or_own_parentheses(target, context) || splits_inside_brackets(target, context)) {
        TOLVO_TRY_VOID(maybe_parenthesize_expression(f, target, ParenthesesMode::Never));
      } else {
        // A target without brackets or comments gets parentheses if it is too long, since a line
        // cannot be broken at "=" without them.
        TOLVO_TRY_VOID(breaking_parentheses_group(
            f, [&](PyFormatter& inner) -> FormatResult { return maybe_parenthesize_expression(inner, target, ParenthesesMode::Never); },
            true));
      }
      f.write_fmt(E::space(), E::static_text("="), E::space());
    }
    TOLVO_TRY_VOID(format_assignment_value(f, {AssignmentValueLayout::Form::TargetAndValue, {&targets.back()},
                                               AssignmentOperator::Assign, statement.value.get(), self}));
  }
  keep_notebook_semicolon(f, self, targets.size() == 1 && first.kind() == ExprKind::Name);
  return {};
}

FormatResult format_aug_assign(PyFormatter& f, const StmtAugAssign& statement) {
  const PythonFormatContext& context = f.context();
  const NodeRef self(statement);
  const PyExpr& target = *statement.target;
  const AssignmentOperator op = augmented_operator(statement.op);
  // The same choice as for a single plain target, but the operator text comes from the table, for
  // example "+=".
  if (!is_tuple_or_own_parentheses(target, context) || has_source_parentheses(target, context)) {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, target, ParenthesesMode::AsInSource));
    f.write_fmt(E::space(), E::static_text(operator_text(op)), E::space());
    TOLVO_TRY_VOID(format_assignment_value(
        f, {AssignmentValueLayout::Form::ValueOnly, {}, op, statement.value.get(), self}));
  } else {
    TOLVO_TRY_VOID(format_assignment_value(
        f, {AssignmentValueLayout::Form::TargetAndValue, {&target}, op, statement.value.get(), self}));
  }
  keep_notebook_semicolon(f, self, target.kind() == ExprKind::Name);
  return {};
}

FormatResult format_ann_assign(PyFormatter& f, const StmtAnnAssign& statement) {
  const PythonFormatContext& context = f.context();
  const NodeRef self(statement);
  const PyExpr& annotation = *statement.annotation;
  // An annotation that requires parentheses is written with them on all paths below, and is not
  // offered as a target that may split.
  const bool always = parentheses_need(annotation, self, context) == ParenthesesNeed::Required;
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *statement.target, ParenthesesMode::AsInSource));
  f.write_fmt(E::static_text(":"), E::space());
  if (statement.value) {
    // The annotation plays the part of the target here: it is what stands before "=" and can be
    // split. The layout writes the "=" itself, so nothing is written between the colon and this
    // call.
    if (!always && annotation_can_split(annotation, context)) {
      TOLVO_TRY_VOID(format_assignment_value(f, {AssignmentValueLayout::Form::TargetAndValue, {&annotation},
                                                 AssignmentOperator::Assign, statement.value.get(), self}));
    } else {
      const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(NodeRef(annotation));
      // Comments on the annotation also lead to parentheses, which give them room for line breaks.
      const bool parenthesize = always || !own.leading.empty() || !own.trailing.empty();
      TOLVO_TRY_VOID(maybe_parenthesize_expression(f, annotation,
                                                   parenthesize ? ParenthesesMode::Always : ParenthesesMode::Never));
      f.write_fmt(E::space(), E::static_text("="), E::space());
      TOLVO_TRY_VOID(format_assignment_value(f, {AssignmentValueLayout::Form::ValueOnly, {},
                                                 AssignmentOperator::Assign, statement.value.get(), self}));
    }
  } else if (always) {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, annotation, ParenthesesMode::Always));
  } else {
    // Without a value the annotation ends the statement, so it is laid out like a value. The
    // operator in the layout is a mere filler and is not written.
    TOLVO_TRY_VOID(format_assignment_value(
        f, {AssignmentValueLayout::Form::ValueOnly, {}, AssignmentOperator::Assign, &annotation, self}));
  }
  keep_notebook_semicolon(f, self, statement.target->kind() == ExprKind::Name);
  return {};
}

FormatResult format_type_alias(PyFormatter& f, const StmtTypeAlias& statement) {
  const NodeRef self(statement);
  const PyExpr& value = *statement.value;
  f.write_fmt(E::static_text("type"), E::space());
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *statement.name, ParenthesesMode::AsInSource));
  switch (value.kind()) {
    case ExprKind::Named:
    case ExprKind::Await:
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
      // Values that need their parentheses keep them as written.
      if (statement.type_params) TOLVO_TRY_VOID(format_type_params(f, *statement.type_params));
      // These values skip the assignment layouts altogether, so the "=" has to be written here.
      f.write_fmt(E::space(), E::static_text("="), E::space());
      return maybe_parenthesize_expression(f, value, ParenthesesMode::AsInSource);
    default:
      break;
  }
  // The name is already written, so the left part consists of the type parameters alone, with a
  // null expression. The printer can then split either the parameters or the value. Without
  // parameters nothing on the left can split, and the value-only form is enough.
  if (statement.type_params) {
    return format_assignment_value(f, {AssignmentValueLayout::Form::TargetAndValue,
                                       {nullptr, statement.type_params.get()}, AssignmentOperator::Assign, &value, self});
  }
  f.write_fmt(E::space(), E::static_text("="), E::space());
  return format_assignment_value(
      f, {AssignmentValueLayout::Form::ValueOnly, {}, AssignmentOperator::Assign, &value, self});
}

FormatResult format_delete(PyFormatter& f, const StmtDelete& statement) {
  f.write_fmt(E::static_text("del"), E::space());
  const NodeRef self(statement);
  const auto targets = statement.targets.span();
  // An empty del still needs its "()" to be valid Python, and comments inside it are kept on
  // indented lines between the parentheses.
  if (targets.empty()) {
    f.write_element(E::static_text("("));
    TOLVO_TRY_VOID(indented_block(
        f, [&](PyFormatter& inner) -> FormatResult { return format_dangling_comments(inner, self); }, IndentBreaks::Hard));
    f.write_element(E::static_text(")"));
    return {};
  }
  if (targets.size() == 1)
    return parenthesize_in_position(f, self, targets.front(), ParenthesizePlacement::WhenBreakingBestFit);
  // Several targets stay bare as in "del a, b" while they fit; the parentheses come with the line
  // break.
  return breaking_parentheses_group(
      f,
      [&](PyFormatter& inner) -> FormatResult {
        CommaSeparatedList list(inner, statement.range.end(), false);
        for (const PyExpr& target : targets)
          list.add_entry(target.range().end(), [&](PyFormatter& item) -> FormatResult {
            return maybe_parenthesize_expression(item, target, ParenthesesMode::AsInSource);
          });
        return list.finish();
      },
      true);
}

FormatResult format_return(PyFormatter& f, const StmtReturn& statement) {
  f.write_element(E::static_text("return"));
  if (!statement.value) return {};
  const PyExpr& value = *statement.value;
  f.write_element(E::space());
  // A returned tuple can go without its parentheses as long as it fits. With leading comments it
  // takes the general value layout, which puts the comments in parentheses.
  if (const auto* tuple = value.get_if<ExprTuple>();
      tuple != nullptr && f.context().comments->leading_comments(NodeRef(value)).empty())
    return format_tuple_with_comments(f, TupleParentheses::OmissiblePair, *tuple);
  // The operator is again a filler, as the value-only form does not write one.
  return format_assignment_value(
      f, {AssignmentValueLayout::Form::ValueOnly, {}, AssignmentOperator::Assign, &value, NodeRef(statement)});
}

void keep_notebook_semicolon(PyFormatter& f, NodeRef statement, bool name_target) {
  const PythonFormatContext& context = f.context();
  // In a notebook a final semicolon suppresses the display of the cell's result, so dropping it
  // would change what the user sees. It is kept only for a plain name target in the last statement
  // of an IPython module.
  if (!name_target || context.options.source_kind != SourceKind::Ipython ||
      !context.node_level.is_last_module_statement())
    return;
  // The semicolon is repeated only if the source has one; it is not added to statements without
  // it.
  if (semicolon_follows(statement, context.source)) f.write_element(E::static_text(";"));
}

}  // namespace vesk
