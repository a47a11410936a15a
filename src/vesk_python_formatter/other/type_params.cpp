// Type-parameter lists.
#include "vesk_python_formatter/other/type_params.h"

#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/comma_separated.h"

namespace vesk {
namespace {

using E = FormatElement;

// Writes type-parameter lists with their comments. format_type_params puts the list between "["
// and "]" and calls format_type_param for each entry; that chooses the stars by kind and leaves
// the name, bound and default to write_param, which comes here for the last two. A nested error is
// returned at once.
FormatResult write_bound_or_default(PyFormatter& f, std::string_view separator, const PyExpr& expr) {
  f.write_element(E::static_text(separator));
  f.write_element(E::space());
  return maybe_parenthesize_expression(f, expr, ParenthesesMode::AsInSource);
}

template <class Param>
FormatResult write_param(PyFormatter& f, const Param& param, std::string_view stars) {
  // A type variable passes an empty text here, and then no element is written at all.
  if (!stars.empty()) f.write_element(E::static_text(stars));
  TOLVO_TRY_VOID(write_source_slice(f, param.name.range));
  // The test runs at compile time, so parameter types without a bound member can share this
  // template.
  if constexpr (requires { param.bound; }) {
    if (param.bound) TOLVO_TRY_VOID(write_bound_or_default(f, ":", *param.bound));
  }
  if (param.default_) {
    // The colon follows the name directly but "=" has a space before it, as in "T: int = str"; the
    // space after both comes from write_bound_or_default.
    f.write_element(E::space());
    TOLVO_TRY_VOID(write_bound_or_default(f, "=", *param.default_));
  }
  return {};
}

}  // namespace

FormatResult format_type_param(PyFormatter& f, const TypeParam& param) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(param));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  if (const auto* var = param.get_if<TypeParamTypeVar>()) {
    TOLVO_TRY_VOID(write_param(f, *var, ""));
  } else if (const auto* tuple = param.get_if<TypeParamTypeVarTuple>()) {
    TOLVO_TRY_VOID(write_param(f, *tuple, "*"));
  } else {
    // The last branch dereferences without a test and so relies on there being just these three
    // kinds.
    TOLVO_TRY_VOID(write_param(f, *param.get_if<TypeParamParamSpec>(), "**"));
  }
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_type_params(PyFormatter& f, const TypeParams& params) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(params));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  auto entries = [&](PyFormatter& inner) -> FormatResult {
    CommaSeparatedList list(inner, params.range.end());
    for (const TypeParam& param : params.type_params)
      list.add_entry(param.range().end(),
                     [&](PyFormatter& item) -> FormatResult { return format_type_param(item, param); });
    return list.finish();
  };
  // Dangling comments of the list go inside the brackets, while leading and trailing ones stay
  // outside.
  TOLVO_TRY_VOID(write_in_parentheses(f, "[", own.dangling, entries, "]", false));
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk
