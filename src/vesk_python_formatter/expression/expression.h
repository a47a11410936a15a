// Writing Python expressions: the dispatcher over the expression kinds, the
// two entry operations that decide whether an expression gets parentheses
// (by mode, and by its slot in a parent), and the parenthesized layouts they
// produce.
//
// Every expression reaches the document through `format_expression_kind`,
// which writes the node's leading comments, the rule of its kind and its
// trailing comments. A rule writes only its own node's dangling comments.
// Every operation returns the first `FormatError`; the node level of the
// context is always restored, on failure too.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/context.h"

namespace vesk {

/// How `maybe_parenthesize_expression` treats parentheses.
enum class ParenthesesMode : uint8_t {
  AsInSource = 0,  // parentheses exactly when the source has them
  Always = 1,      // always parentheses; the comments are moved around them
  Never = 2,       // bare: the caller has its own brackets or needs none
};

/// How an expression standing in a parent's slot gets parentheses
/// (`parenthesize_in_position`).
enum class ParenthesizePlacement : uint8_t {
  PreserveOrNeeded = 0,     // source parentheses kept; else only where multiline needs them
  WhenBreakingBestFit = 1,  // best-fit parenthesize layout for expressions that cannot break
  WhenRequired = 2,         // only where the expression requires them
  WhenBreaking = 3,         // parentheses that print when the content breaks
  WhenBreakingNested = 4,   // as `WhenBreaking`, also inside enclosing parentheses
};

/// The deepest nesting of expressions the dispatcher formats. Formatting
/// recurses along the tree, about 2 KB of stack per level; member chains, as
/// deep as they are long, are written with loops and do not count. The parser
/// accepts about 200 levels of brackets, which this allows twice over within
/// 1 MiB of stack; deeper trees end the run with the syntax error
/// "Expression is nested too deeply to be formatted".
inline constexpr uint32_t kMaxExpressionDepth = 400;

/// Counts one level of expression nesting for as long as it lives. Every
/// rule that recurses into a nested expression without passing through the
/// dispatcher (the `else` chain of conditional expressions) takes one too.
class ExpressionDepthScope {
 public:
  explicit ExpressionDepthScope(PyFormatter& f) : ExpressionDepthScope(f.context_mut()) {}
  explicit ExpressionDepthScope(PythonFormatContext& context) : depth_(context.expression_depth) { ++depth_; }
  ~ExpressionDepthScope() { --depth_; }
  ExpressionDepthScope(const ExpressionDepthScope&) = delete;
  ExpressionDepthScope& operator=(const ExpressionDepthScope&) = delete;
  bool too_deep() const { return depth_ > kMaxExpressionDepth; }

 private:
  // The context's counter: the context lives in the run's state, which every
  // buffer of the run shares, so the reference holds for the whole scope.
  uint32_t& depth_;
};

/// The error of an expression nested deeper than `kMaxExpressionDepth`.
FormatError nested_too_deeply();

/// The rule the dispatcher runs for one expression kind.
struct ExpressionRule {
  ExprKind kind;
  std::string_view name;  // the rule's function, for the tests of the table
  FormatResult (*format)(PyFormatter& f, const PyExpr& expr);
};

/// The dispatch table of `format_expression_kind`: one rule per kind, in the
/// order of `ExprKind`.
std::span<const ExpressionRule, kExprKindCount> expression_rules();

/// Writes `expr` with or without parentheses by `mode`.
FormatResult maybe_parenthesize_expression(PyFormatter& f, const PyExpr& expr, ParenthesesMode mode);

/// Writes `expr`, which stands in a slot of `parent`, with the parentheses
/// that `placement`, its comments, the node level and its needs-parentheses
/// decision call for.
FormatResult parenthesize_in_position(PyFormatter& f, NodeRef parent, const PyExpr& expr,
                                      ParenthesizePlacement placement);

/// Writes `expr`'s leading comments, the rule of its kind and its trailing
/// comments; no parentheses of its own.
FormatResult format_expression_kind(PyFormatter& f, const PyExpr& expr);

/// The content written inside added parentheses when the expression has
/// comments: the inner leading comments, the rule, the inner trailing ones.
FormatResult expression_inside_own_parentheses(PyFormatter& f, const PyExpr& expr,
                                               std::span<const SourceComment> leading,
                                               std::span<const SourceComment> trailing);

/// Whether `expr`, through starred expressions, is a list, tuple, set, dict
/// or comprehension other than a generator.
bool is_collection_through_starred(const PyExpr& expr);

/// Whether `expr` keeps its own brackets right against enclosing parentheses:
/// with the alternate layout, a list, tuple, set, dict or comprehension
/// (through starred expressions).
bool can_hug_brackets(const PyExpr& expr, const PythonFormatContext& context);

namespace detail {
/// Writes the opening of `write_in_parentheses` up to its content; returns
/// the node level to restore.
std::expected<NestingLevel, FormatError> write_in_parentheses_open(PyFormatter& f, std::string_view left,
                                                                   std::span<const SourceComment> dangling,
                                                                   bool hug);
void write_in_parentheses_close(PyFormatter& f, NestingLevel saved, std::string_view right, bool grouped);
}  // namespace detail

/// Writes `left`, `content` and `right`: the dangling comments (those after
/// the opening bracket on its line) right after `left`, the content indented
/// between soft line breaks in a group of its own (bare with `hug`). The
/// content sees the node level "inside parentheses". `left` and `right` must
/// outlive the document (static texts).
template <class Content>
FormatResult write_in_parentheses(PyFormatter& f, std::string_view left, std::span<const SourceComment> dangling,
                                  const Content& content, std::string_view right, bool hug) {
  const NestingLevel saved = f.context().node_level;
  auto opened = detail::write_in_parentheses_open(f, left, dangling, hug);
  if (!opened) {
    f.context_mut().node_level = saved;
    return std::unexpected(std::move(opened.error()));
  }
  const bool grouped = !dangling.empty() || !hug;
  FormatResult result = grouped ? indented_block(f, content, IndentBreaks::Soft) : f.write_fmt(content);
  if (!result) {
    f.context_mut().node_level = saved;
    return result;
  }
  detail::write_in_parentheses_close(f, saved, right, grouped);
  return {};
}

namespace detail {
NestingLevel omissible_parentheses_open(PyFormatter& f);
void omissible_parentheses_close(PyFormatter& f, NestingLevel saved);
}  // namespace detail

/// Writes `content` in a fresh group whose parentheses print only when it
/// breaks; nested rules see the node level "expression with this group".
template <class Content>
FormatResult omissible_parentheses_group(PyFormatter& f, const Content& content) {
  const NestingLevel saved = detail::omissible_parentheses_open(f);
  FormatResult result = f.write_fmt(content);
  if (!result) {
    f.context_mut().node_level = saved;
    return result;
  }
  detail::omissible_parentheses_close(f, saved);
  return {};
}

/// A format object writing each of a list of format objects in order; stops
/// at the first error.
template <class Item>
struct write_arguments {
  std::span<const Item> items;
  FormatResult fmt(PyFormatter& f) const {
    for (const Item& item : items) TOLVO_TRY_VOID(f.write_fmt(item));
    return {};
  }
};

/// A content written once and reused (see `MemoizedContent` of the buffers).
template <class Content>
using PyMemoizedContent = MemoizedContent<PythonFormatContext, Content>;

/// A content written at most once (see `FormatOnce` of the buffers).
template <class Content>
FormatOnce<PythonFormatContext, Content> py_format_once(Content content) {
  return FormatOnce<PythonFormatContext, Content>(std::move(content));
}

/// Fills the cell of `content` if it is empty and returns it.
template <class Content>
const MemoizedResult& memoized_format(PyFormatter& f, const PyMemoizedContent<Content>& content) {
  return content.memoized_format(f);
}

/// Writes the comments of `comments` not yet formatted as a run of dangling
/// comments: after a hard line (own-line first comment) or two spaces, each
/// comment followed by the line breaks it had.
FormatResult format_dangling_comments(PyFormatter& f, std::span<const SourceComment> comments);
/// The dangling comments of `node`, written as above.
FormatResult format_dangling_comments(PyFormatter& f, NodeRef node);

/// Writes an empty bracket pair holding only `comments` (end-of-line ones
/// first, then own-line ones indented on lines of their own).
FormatResult format_empty_parenthesized(PyFormatter& f, std::string_view left,
                                        std::span<const SourceComment> comments, std::string_view right);

/// Writes `content` between the best-fit parenthesize tags of `group`.
template <class Content>
FormatResult best_fit_parenthesize(PyFormatter& f, const Content& content, GroupId group) {
  f.write_element(FormatElement::start_best_fit_parenthesize(group));
  TOLVO_TRY_VOID(f.write_fmt(content));
  f.write_element(FormatElement::end(TagKind::BestFitParenthesize));
  return {};
}

/// Writes the source text of `range` (a name, an identifier, an escape
/// command) as a source slice with its width.
FormatResult write_source_slice(PyFormatter& f, TextRange range);

/// Whether the source encloses `expr` in parentheses of its own.
bool has_source_parentheses(const PyExpr& expr, const PythonFormatContext& context);

}  // namespace vesk
