// One parameter with its annotation and default.
#include "vesk_python_formatter/other/parameter_with_default.h"

#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_trivia/tokenizer.h"

namespace vesk {
namespace {

using E = FormatElement;

// Whether a comment right after "=" puts the default on the next line: the
// parameter has trailing comments, or the default has leading comments and
// nothing but "=" stands between the parameter and the first of them.
bool breaks_after_equals(const ParameterWithDefault& p, const PythonFormatContext& context) {
  // Dereferences `p.default_`, so callers must have checked that there is a default.
  const CommentsMap& map = context.comments.map();
  if (!map.trailing_comments_of(NodeRef(p.parameter)).empty()) return true;
  const std::span<const SourceComment> leading = map.leading_comments(expr_as_node(*p.default_));
  if (leading.empty()) return false;
  const TextSize from = p.parameter.range.end();
  const TextSize to = leading.front().slice.start;
  // A comment that starts before the parameter ends cannot follow "=", and the range built below
  // would run backwards.
  if (to < from) return false;
  SimpleTokenizer tokens = simple_tokenizer_new(context.source, TextRange(from, to));
  int count = 0;
  // In `a=  # note` only "=" is counted, so the answer is true. In `a=(  # note` the "(" makes the
  // count 2 and the answer false, as the comment belongs inside those parentheses. A ")" is
  // skipped because it may close parentheses around the annotation, as in `a: (int) =  # note`.
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    if (is_trivia(token->kind) || token->kind == SimpleTokenKind::RParen) continue;
    if (++count > 1) return false;
  }
  return true;
}

}  // namespace

FormatResult format_parameter(PyFormatter& f, const Parameter& parameter) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(parameter));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(write_source_slice(f, parameter.name.range));
  if (parameter.annotation) {
    const PyExpr& annotation = *parameter.annotation;
    f.write_element(E::static_text(":"));
    // Without parentheses in the source, a leading comment of the annotation starts on a new line
    // instead of following the colon.
    if (!comments->leading_comments(expr_as_node(annotation)).empty() &&
        !has_source_parentheses(annotation, f.context())) {
      f.write_element(E::line(LineMode::Hard));
    } else {
      f.write_element(E::space());
    }
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, annotation, ParenthesesMode::AsInSource));
  }
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_parameter_with_default(PyFormatter& f, const ParameterWithDefault& p) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(p));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  // The comments of the inner parameter are written by this call, between the leading and trailing
  // ones of the whole.
  TOLVO_TRY_VOID(format_parameter(f, p.parameter));
  if (p.default_) {
    const bool annotated = static_cast<bool>(p.parameter.annotation);
    // Gives `a=1`, `a: int = 1`, or, with a comment after "=", a line that ends in "=" with no
    // space behind it.
    const bool hard = breaks_after_equals(p, f.context());
    if (annotated) f.write_element(E::space());
    f.write_element(E::static_text("="));
    if (annotated && !hard) f.write_element(E::space());
    if (hard) f.write_element(E::line(LineMode::Hard));
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *p.default_, ParenthesesMode::AsInSource));
  }
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk
