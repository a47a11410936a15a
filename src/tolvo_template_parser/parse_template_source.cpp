// The template parser's entry.
#include "tolvo_template_parser/parse_template_source.h"

#include <utility>

#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/template_builder.h"

namespace tolvo::template_parser {

std::expected<Template, TemplateParseError> parse_template_source(std::string_view text,
                                                                  ExpressionLanguageCode language,
                                                                  std::shared_ptr<const TagRulesMap> user_rules) {
  if (language == ExpressionLanguageCode::NotGiven) language = ExpressionLanguageCode::Python;
  const ParserContext context =
      ParserContext::top_level(text, make_expression_language(language), std::move(user_rules));
  return build_template(*context.source, context);
}

}  // namespace tolvo::template_parser
