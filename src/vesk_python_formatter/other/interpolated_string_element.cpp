// Replacement fields of f-strings and t-strings.
#include "vesk_python_formatter/other/interpolated_string_element.h"

#include <algorithm>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/string/implicit.h"
#include "vesk_python_formatter/string/normalize.h"
#include "vesk_source_file/line_ranges.h"

namespace vesk {
namespace {

using E = FormatElement;

// Whether spaces must separate the braces from the expression: its leftmost
// part, not in parentheses of its own, is a dict, set or comprehension of
// them, whose "{" would otherwise double the field's.
bool needs_bracket_spacing(const PyExpr& expr, const PythonFormatContext& context) {
  // A one-element tuple gets parentheses from the tuple rule.
  if (const auto* tuple = expr.get_if<ExprTuple>(); tuple != nullptr && !tuple->parenthesized && tuple->elts.size() == 1)
    return false;
  // Parentheses in the source put a "(" between the field's brace and the expression, so `{({1:
  // 2})}` needs no space. The same test is applied to each operand further down the walk.
  if (has_source_parentheses(expr, context)) return false;
  const PyExpr* e = &expr;
  // Follows the operand printed first until there is none or it has parentheses of its own. For
  // `{1: 2}["a"].b` the walk goes Attribute, Subscript, Dict and answers true; for `x[{1}]` it
  // goes Subscript and then the name `x`, and answers false, because the set is not at the left
  // edge.
  for (;;) {
    const PyExpr* next = nullptr;
    switch (e->kind()) {
      case ExprKind::BoolOp:
        next = &e->as<ExprBoolOp>().values[0];
        break;
      case ExprKind::If:
        next = e->as<ExprIf>().body.get();
        break;
      case ExprKind::Attribute:
        next = e->as<ExprAttribute>().value.get();
        break;
      // A slice without a lower bound gives a null `next`, which ends the walk at the slice itself
      // and so answers false.
      case ExprKind::Slice:
        next = e->as<ExprSlice>().lower.get();
        break;
      // A parenthesized or empty tuple leaves `next` null, since its own "(" is what follows the
      // brace. For `{1}, 2` without parentheses the first element decides.
      case ExprKind::Tuple: {
        const ExprTuple& tuple = e->as<ExprTuple>();
        if (!tuple.parenthesized && tuple.elts.size() > 0) next = &tuple.elts[0];
        break;
      }
      case ExprKind::BinOp:
        next = e->as<ExprBinOp>().left.get();
        break;
      case ExprKind::Compare:
        next = e->as<ExprCompare>().left.get();
        break;
      case ExprKind::Call:
        next = e->as<ExprCall>().func.get();
        break;
      case ExprKind::Subscript:
        next = e->as<ExprSubscript>().value.get();
        break;
      case ExprKind::Generator: {
        const ExprGenerator& generator = e->as<ExprGenerator>();
        if (!generator.parenthesized) next = generator.elt.get();
        break;
      }
      default:
        break;
    }
    // Stopping here leaves `e` at the parent, whose kind is not one of the four below, so a
    // parenthesized operand such as `({1: 2}).x` answers false.
    if (next == nullptr || has_source_parentheses(*next, context)) break;
    e = next;
  }
  switch (e->kind()) {
    case ExprKind::Dict:
    case ExprKind::Set:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
      return true;
    default:
      return false;
  }
}

// No conversion gives an empty view, which callers test with empty() before they write anything.
std::string_view conversion_text(ConversionFlag conversion) {
  switch (conversion) {
    case ConversionFlag::Str:
      return "!s";
    case ConversionFlag::Ascii:
      return "!a";
    case ConversionFlag::Repr:
      return "!r";
    case ConversionFlag::None:
      break;
  }
  return {};
}

// Sets the interpolated-string state for as long as it lives.
class InterpolationScope {
 public:
  // `saved_` is a copy taken before the context is overwritten, and it is also what tells nesting:
  // a field whose saved state is already inside an element becomes NestedInsideElement, an
  // outermost one InsideElement.
  InterpolationScope(PyFormatter& f, InterpolationContext inner) : f_(f), saved_(f.context().interpolated_string_state) {
    InterpolatedStringState state;
    state.kind = saved_.is_inside() ? InterpolatedStringState::Kind::NestedInsideElement
                                    : InterpolatedStringState::Kind::InsideElement;
    state.enclosing_flags = inner.flags.bits;
    state.layout = inner.multiline ? 1 : 0;
    f.context_mut().interpolated_string_state = state;
  }
  ~InterpolationScope() { f_.context_mut().interpolated_string_state = saved_; }
  // A copy would put the saved state back a second time, possibly while another scope is active.
  InterpolationScope(const InterpolationScope&) = delete;
  InterpolationScope& operator=(const InterpolationScope&) = delete;

 private:
  PyFormatter& f_;
  InterpolatedStringState saved_;
};

// The multiline form leaves the choice between space and line break to the printer; the other form
// can never break the line.
void write_spacing(PyFormatter& f, bool multiline) {
  f.write_element(multiline ? E::line(LineMode::SpaceOrBreak) : E::space());
}

// Writes everything between the braces except the dangling comments, which the caller puts out
// first. With spacing, `{ {1: 2} }` gets a space at both ends, while `{ {1: 2}!r}` and `{ {1:
// 2}:>5}` get only the first: the closing one is needed only where the expression's own "}" would
// touch the field's.
FormatResult format_interpolation_body(PyFormatter& f, const InterpolatedElement& element, InterpolationContext inner,
                                       bool spacing) {
  {
    // The fields of the format spec belong to the same string as this one:
    // they are written under the enclosing state, not as nested ones.
    InterpolationScope scope(f, inner);
    if (spacing) write_spacing(f, inner.multiline);
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *element.expression, ParenthesesMode::AsInSource));
  }
  const std::string_view conversion = conversion_text(element.conversion);
  if (!conversion.empty()) f.write_element(E::static_text(conversion));
  if (element.format_spec) {
    // A comment after the expression would otherwise run on into the ":" and the format spec, so a
    // possible line break is placed between them.
    if (!f.context().comments->trailing_comments_of(expr_as_node(*element.expression)).empty())
      f.write_element(E::line(LineMode::Soft));
    f.write_element(E::static_text(":"));
    // Spec text goes out as literal text, and a field inside the spec, as in `{x:{width}}`,
    // recurses through format_interpolated_element. It receives `inner`, not the caller's context,
    // so a field kept on one line keeps its spec's fields on one line too.
    for (const InterpolatedStringElement& spec_element : element.format_spec->elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&spec_element)) {
        TOLVO_TRY_VOID(write_literal_element(f, *literal, inner.flags));
      } else {
        TOLVO_TRY_VOID(format_interpolated_element(f, std::get<InterpolatedElement>(spec_element), inner));
      }
    }
  } else if (conversion.empty() && spacing) {
    write_spacing(f, inner.multiline);
  }
  return {};
}

FormatResult write_dangling(PyFormatter& f, std::span<const SourceComment> dangling) {
  for (const SourceComment& comment : dangling) {
    // The mark is checked before writing and set after it, so a comment that was already written
    // elsewhere is not repeated.
    if (comment.formatted) continue;
    TOLVO_TRY_VOID(trailing_end_of_line_comment(f, comment));
    comment.mark_formatted();
  }
  return {};
}

// Marks every comment of the field's subtree formatted: a self-documenting
// field is copied with them.
void mark_copied_comments(const CommentsMap& map, const InterpolatedElement& element) {
  if (map.empty()) return;
  // An explicit stack replaces recursion. The walk starts at the field itself, so comments
  // attached to the field are covered as well as those in its expression. The visiting order does
  // not matter, as marks are only set.
  std::vector<NodeRef> stack{NodeRef(element)};
  while (!stack.empty()) {
    const NodeRef node = stack.back();
    stack.pop_back();
    if (map.has_comments(node)) {
      const LeadingDanglingTrailing comments = map.leading_dangling_trailing(node);
      for (auto run : {comments.leading, comments.dangling, comments.trailing})
        for (const SourceComment& comment : run) comment.mark_formatted();
    }
    if (node.kind() != NodeKind::Identifier) append_child_nodes(node, stack);
  }
}

// Rebuilds the field from source pieces: `{x = !r:>5}` comes out as "{", the leading text, `x`,
// the trailing text with " = ", "!r", ":", ">5" and "}". Nothing here writes the "=" itself; it
// comes with the debug text. Whitespace is kept because such a field prints its own source text at
// run time, so tidying it would change the program's output.
FormatResult format_debug_element(PyFormatter& f, const InterpolatedElement& element) {
  const DebugText& debug = *element.debug_text;
  f.write_element(E::static_text("{"));
  const SharedComments comments = f.context().comments;
  mark_copied_comments(comments.map(), element);
  TOLVO_TRY_VOID(write_debug_text(f, debug.leading()));
  TOLVO_TRY_VOID(verbatim_text(f, element.expression->range()));
  TOLVO_TRY_VOID(write_debug_text(f, debug.trailing()));
  const std::string_view conversion = conversion_text(element.conversion);
  if (!conversion.empty()) f.write_element(E::static_text(conversion));
  if (element.format_spec) {
    f.write_element(E::static_text(":"));
    // An empty spec, as in `{x=:}`, still keeps its ":" but has no text to copy.
    if (element.format_spec->range.length() > 0) TOLVO_TRY_VOID(verbatim_text(f, element.format_spec->range));
  }
  f.write_element(E::static_text("}"));
  return {};
}

}  // namespace

bool interpolation_layout_multiline(std::span<const InterpolatedStringElement> elements,
                                    const PythonFormatContext& context) {
  // Literal elements do not count, so line breaks in the plain text of a triple-quoted string
  // leave the layout flat. A field's range covers its format spec too, and no elements at all give
  // false.
  return std::any_of(elements.begin(), elements.end(), [&](const InterpolatedStringElement& element) {
    const auto* field = std::get_if<InterpolatedElement>(&element);
    return field != nullptr && contains_line_break(context.source, field->range);
  });
}

FormatResult write_debug_text(PyFormatter& f, std::string_view text) {
  if (text.empty()) return {};
  const NormalizedNewlines normalized = normalize_newlines(text);
  // The text is handed over as an owned copy because `normalized` ends with this function. Its
  // width is measured with the configured indent width.
  f.write_element(E::owned_text(normalized.text(), text_width(normalized.text(), f.context().options.indent_width)));
  return {};
}

FormatResult format_interpolated_element(PyFormatter& f, const InterpolatedElement& element,
                                         InterpolationContext context) {
  // Must come before any layout decision: a self-documenting field takes neither bracket spacing
  // nor the multiline layout.
  if (element.debug_text) return format_debug_element(f, element);
  const PythonFormatContext& format_context = f.context();
  const SharedComments comments = format_context.comments;
  const std::span<const SourceComment> dangling = comments->dangling_comments(NodeRef(element));
  // The head ends where the format spec starts, so a line break that occurs only in the spec does
  // not count as one in the field.
  const TextSize head_end = element.format_spec ? element.format_spec->range.start() : element.range.end();
  // The enclosing layout has to allow breaks first; then one of three things must hold. A
  // triple-quoted string may span lines anyway, Python 3.12 and later accept line breaks in the
  // fields of single-quoted strings, and a head that already contains a break shows that the
  // source relies on one.
  const bool own_multiline =
      context.multiline &&
      (is_triple_quoted(context.flags) || format_context.options.target_version.newer_than_3(11) ||
       contains_line_break(format_context.source, TextRange(element.range.start(), head_end)));
  const InterpolationContext inner{context.flags, own_multiline};
  const bool spacing = needs_bracket_spacing(*element.expression, format_context);
  f.write_element(E::static_text("{"));
  {
    NodeLevelScope level(f, NestingLevel::inside_parentheses());
    auto body = [&](PyFormatter& inner_f) { return format_interpolation_body(inner_f, element, inner, spacing); };
    // This asks the enclosing part's layout, not `own_multiline`, so a field can have the group
    // with its soft breaks and still get plain spaces as bracket spacing.
    if (context.multiline) {
      f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
      TOLVO_TRY_VOID(write_dangling(f, dangling));
      // With a format spec only the opening soft line is written, by hand. A line break between
      // the spec and "}" would become part of the spec and change its meaning.
      if (element.format_spec) {
        f.write_element(E::start(TagKind::Indent));
        f.write_element(E::line(LineMode::Soft));
        TOLVO_TRY_VOID(body(f));
        f.write_element(E::end(TagKind::Indent));
      } else {
        TOLVO_TRY_VOID(indented_block(f, body, IndentBreaks::Soft));
      }
      f.write_element(E::end(TagKind::Group));
    } else {
      FlatContentBuffer<PythonFormatContext> flat(f);
      PyFormatter flat_f(flat);
      // The result is held instead of returned at once so that the soft line cache is released on
      // failure too.
      FormatResult result = write_dangling(flat_f, dangling);
      if (result) result = format_interpolation_body(flat_f, element, inner, spacing);
      flat.release_soft_line_cache();
      if (!result) return result;
    }
  }
  f.write_element(E::static_text("}"));
  return {};
}

}  // namespace vesk
