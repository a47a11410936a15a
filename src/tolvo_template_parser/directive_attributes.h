// The parts of directive parsing that other checks and the tests reach:
// `<c-for>` `each` values, `<c-fill>` `data` bindings and the identifier
// test of binding names. `parse_directive_attribute` (validation.h) runs
// them over the attributes of one start tag.
#pragma once

#include <expected>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"

namespace tolvo::template_parser {

/// The loop of `value` (the value token of an `each` or `c-for`
/// attribute): the context handler's `extract_loop_variables` of its text,
/// both lists moved into the source. Fails with "Failed to parse 'each'
/// attribute: " + the handler's message over the value, or at the later of
/// two loop names with the same NFKC form.
std::expected<LoopVariables, TemplateParseError> parse_each_attribute(const Token& value,
                                                                      const ParserContext& context);

/// A parsed `<c-fill>` `data` binding and the variables it introduces: the
/// whole-record name, or the field targets in order and then the rest.
struct FillDataBinding {
  FillDataPattern pattern;
  std::vector<Token> introduced;
};

/// The binding written in `value` (the value token of a `data` attribute):
/// one identifier, or `{ a, b as c, **rest }` with at least one item. Source
/// names must differ byte for byte, targets by their NFKC form, and a rest
/// comes last; every name must be a Python identifier.
std::expected<FillDataBinding, TemplateParseError> parse_fill_data_pattern(const Token& value,
                                                                          const ParserContext& context);

/// Succeeds when the Python handler reads `identifier`'s text as exactly one
/// variable spanning all of it, with no assignment and no comment; so
/// keywords, `None`, `True` and `False` fail. Python is asked whatever the
/// template's language.
std::expected<void, TemplateParseError> check_python_identifier(const Token& identifier,
                                                                const ParserContext& context);

}  // namespace tolvo::template_parser
