// The Python expression language.
#include "tolvo_template_parser/lang/python_language.h"

namespace tolvo::template_parser {

// FIXME: reads Python through the safe evaluator's `transform_source`, which
// is not in the tree yet; until it is, every Python expression is refused.
std::expected<ParsedExpression, std::string> parse_python_expression(std::string_view) {
  return std::unexpected(std::string("Python expression parsing is not yet implemented"));
}

// FIXME: the rendering of code nodes comes with the template compiler;
// nothing calls this before it does.
std::expected<std::string, std::string> PythonLanguage::generate_code(std::vector<CodeNode>) const {
  return std::unexpected(std::string("Python code generation is not yet implemented"));
}

}  // namespace tolvo::template_parser
