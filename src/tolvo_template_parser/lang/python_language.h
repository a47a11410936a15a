// The Python expression language: the handler of templates whose `lang` is
// "python" or not given.
#pragma once

#include "tolvo_template_parser/expression_language.h"

namespace tolvo::template_parser {

/// Python's `parse_expression`: `text` is parsed as one parenthesised Python
/// expression and checked by the sandbox rewrite of the safe evaluator; the
/// result lists every name it reads that no lambda parameter or
/// comprehension target inside it binds (each occurrence, as written, by
/// start), every `:=` target, and every `#` comment outside string literals
/// (token from "#" to the end of its line, value from the byte after "#").
/// An empty or blank text is the empty tuple: three empty lists. Failure:
/// the evaluator's message unchanged, "Parse error: ..." with byte ranges
/// of `text`, or "Validation Error: ..." and the like for a construct the
/// sandbox refuses. Also called directly, whatever the template's language,
/// to check `<c-fill>` data identifiers.
std::expected<ParsedExpression, std::string> parse_python_expression(std::string_view text);

/// The Python handler.
class PythonLanguage final : public ExpressionLanguage {
 public:
  std::expected<ParsedExpression, std::string> parse_expression(std::string_view text) const override {
    return parse_python_expression(text);
  }
  std::expected<LoopVariables, std::string> extract_loop_variables(std::string_view each) const override;
  std::expected<std::string, std::string> generate_code(std::vector<CodeNode> nodes) const override;
};

}  // namespace tolvo::template_parser
