// A module that is one expression.
#include "vesk_python_formatter/statement/expression_module.h"

#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"

namespace vesk {

// Writes the module's one expression between its leading and trailing comments, all into the same
// formatter, and hands back the first error at once, so nothing later is written after a failed
// step.
FormatResult format_expression_module(PyFormatter& f, const ModExpression& module) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(module));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *module.body, ParenthesesMode::AsInSource));
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk
