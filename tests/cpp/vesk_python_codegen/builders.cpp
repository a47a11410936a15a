/*
 * Builds the two pieces of a test tree that need more than one initializer: calls and parameter
 * lists. A call splits its arguments into positional nodes and keywords, so their source order
 * survives only as start offsets. Parameter lists come from plain strings, with an optional
 * integer default after an equals sign.
 */
#include "builders.h"

namespace codegen_test {

PyExpr call(PyExpr func, std::vector<Arg> args) {
  Arguments arguments;
  TextSize offset = 0;
  for (Arg& arg : args) {
    // Starts run 0, 2, 4 with length 1, so ranges never overlap and comparing starts restores the
    // order.
    const TextRange range = TextRange::at(offset, 1);
    offset += 2;
    if (arg.kind == Arg::Kind::Positional) {
      // The merge reads the start of a positional argument from its node.
      arg.value.visit([&](auto& record) { record.range = range; });
      arguments.args.push_back(std::move(arg.value));
    } else {
      Keyword keyword{.range = range, .value = std::move(arg.value)};
      // A `**value` argument leaves `arg` unset, which tells it apart from `name=value`.
      if (arg.kind == Arg::Kind::Keyword) keyword.arg = Identifier{.id = Name(arg.keyword)};
      arguments.keywords.push_back(std::move(keyword));
    }
  }
  return ExprCall{.func = std::move(func), .arguments = std::move(arguments)};
}

namespace {

ParameterWithDefault parameter_with_default(const std::string& text) {
  const size_t eq = text.find('=');
  // Without an equals sign `eq` is npos, and `substr` takes the whole string as the name.
  ParameterWithDefault p{.parameter = Parameter{.name = Identifier{.id = Name(text.substr(0, eq))}}};
  // For "b=1", `eq` is 1 and the default is 1; text that does not start with a number makes
  // `stoull` throw.
  if (eq != std::string::npos) p.default_ = integer(std::stoull(text.substr(eq + 1)));
  return p;
}

ThinList<ParameterWithDefault> parameter_list(const std::vector<std::string>& names) {
  ThinList<ParameterWithDefault> list;
  for (const std::string& n : names) list.push_back(parameter_with_default(n));
  return list;
}

}  // namespace

Parameters parameters(std::vector<std::string> posonly, std::vector<std::string> args, std::string vararg,
                      std::vector<std::string> kwonly, std::string kwarg) {
  Parameters p{.posonlyargs = parameter_list(posonly), .args = parameter_list(args), .kwonlyargs = parameter_list(kwonly)};
  if (!vararg.empty()) p.vararg = Parameter{.name = Identifier{.id = Name(vararg)}};
  if (!kwarg.empty()) p.kwarg = Parameter{.name = Identifier{.id = Name(kwarg)}};
  return p;
}

}  // namespace codegen_test
