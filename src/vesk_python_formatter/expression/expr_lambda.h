// Lambdas: "lambda", the parameter list (never broken unless a comment
// stands inside it), ":" and the body.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// How the lambda rule lets its body expand.
enum class LambdaLayout : uint8_t {
  Plain = 0,             // the dispatcher's layout
  FitsExpandedBody = 1,  // the body may expand while the enclosing group stays flat
};

FormatResult format_lambda(PyFormatter& f, const ExprLambda& lambda, LambdaLayout layout);

}  // namespace vesk
