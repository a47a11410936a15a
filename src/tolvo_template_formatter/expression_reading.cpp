// Reading formatted expressions back as the template parser does.
#include "tolvo_template_formatter/expression_reading.h"

#include <string>

#include "tolvo_template_parser/grammar/template_grammar.h"
#include "vesk_source_file/byte_search.h"

namespace tolvo::template_formatter {

bool holds_enclosing_quote(std::string_view text, EnclosingQuotes quotes) {
  return (quotes.double_quote && text.find('"') != std::string_view::npos) ||
         (quotes.single_quote && text.find('\'') != std::string_view::npos);
}

bool reads_as_one_element(std::string_view element) {
  using template_parser::TemplateRule;
  // Without quotation marks and comments the grammar reads every character
  // but the braces as expression text, and the braces of a Python
  // expression outside strings pair up.
  if (vesk::find_any_byte(element, 0, element.size(), '"', '\'', '#') == element.size()) return true;
  // Behind the element stand the marks that could close a string the
  // grammar opened inside it: such a string would run over the closing
  // "}}", and the element would not end there.
  std::string probe;
  probe.reserve(element.size() + 8);
  probe.append(element).append("\"'\"\"\"'''");
  auto tree = template_parser::run_template_grammar(TemplateRule::template_, probe);
  if (!tree || tree->top_level().empty()) return false;
  const auto children = tree->top_level().front().inner();
  if (children.empty() || children.front().rule() != TemplateRule::template_element) return false;
  const auto first = children.front().inner();
  if (first.empty() || first.front().rule() != TemplateRule::template_expression) return false;
  const auto range = first.front().range();
  return range.start() == 0 && range.end() == element.size();
}

}  // namespace tolvo::template_formatter
