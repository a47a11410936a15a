// Lambdas.
#include "vesk_python_formatter/expression/expr_lambda.h"

#include <algorithm>

#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/other/parameters.h"
#include "vesk_python_formatter/subtree.h"

namespace vesk {
namespace {

using E = FormatElement;

// The parameters bare; without a comment inside they are written flat, so
// the list never breaks.
[[gnu::noinline]] FormatResult lambda_parameters(PyFormatter& f, const Parameters& parameters) {
  // A comment inside needs real line breaks, so this path writes to `f` directly and lets the list
  // break.
  if (node_contains_comments(f.context().comments.map(), NodeRef(parameters)))
    return format_parameters(f, parameters, ParameterListStyle::Bare);
  // The writer below sends its elements through the flattening buffer on their way to `f`, so the
  // same parameter rule serves both paths.
  FlatContentBuffer<PythonFormatContext> flat(f);
  PyFormatter flat_formatter(flat);
  return format_parameters(flat_formatter, parameters, ParameterListStyle::Bare);
}

}  // namespace

FormatResult format_lambda(PyFormatter& f, const ExprLambda& lambda, LambdaLayout layout) {
  f.write_element(E::static_text("lambda"));
  // A copy of the handle is held for the whole function because the spans taken below point into
  // these comments.
  const SharedComments comments = f.context().comments;
  std::span<const SourceComment> body_comments = comments->dangling_comments(NodeRef(lambda));
  if (lambda.parameters) {
    const Parameters& parameters = *lambda.parameters;
    // In source order, comments ending before the parameters stand right after `lambda`; the
    // remainder is left in `body_comments` and goes to the body writer.
    const auto split = std::partition_point(body_comments.begin(), body_comments.end(), [&](const SourceComment& c) {
      return c.slice.end <= parameters.range.start();
    });
    const std::span<const SourceComment> before = body_comments.first(static_cast<size_t>(split - body_comments.begin()));
    body_comments = body_comments.subspan(before.size());
    if (!before.empty()) {
      TOLVO_TRY_VOID(format_dangling_comments(f, before));
    } else if (!comments->leading_comments(NodeRef(parameters)).empty()) {
      // The parameters write their own leading comments, so here they get a fresh line instead of
      // the space.
      f.write_element(E::line(LineMode::Hard));
    } else {
      f.write_element(E::space());
    }
    TOLVO_TRY_VOID(lambda_parameters(f, parameters));
  }
  f.write_element(E::static_text(":"));
  // With comments present the spacing after the colon is left to `format_lambda_body`, which
  // receives them.
  if (body_comments.empty()) f.write_element(E::space());
  const ParenthesesNeed need = parentheses_need(*lambda.body, NodeRef(lambda), f.context());
  // Both layouts write the same body; this one only wraps it in the fits-expanded pair, which must
  // be closed before returning.
  if (layout == LambdaLayout::FitsExpandedBody) {
    f.write_element(E::start_fits_expanded(std::nullopt, false));
    TOLVO_TRY_VOID(format_lambda_body(f, *lambda.body, body_comments, need));
    f.write_element(E::end(TagKind::FitsExpanded));
    return {};
  }
  return format_lambda_body(f, *lambda.body, body_comments, need);
}

}  // namespace vesk
