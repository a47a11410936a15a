// ParserContext: creating contexts and moving offsets of a parsed text into
// the source.
#include "tolvo_template_parser/parser_context.h"

#include "tolvo_template_parser/expression_parsing.h"
#include "tolvo_template_parser/parse_error.h"
#include "vesk_support/stop.h"

namespace tolvo::template_parser {

// Creates the contexts that tie a parsed text to its source. A top-level context owns or shares
// the whole source and starts at offset 0, while a nested one copies its parent's shared pointers
// and replaces only the three offsets. This overload copies the text, then leaves the rest to the
// one that takes a shared source.
ParserContext ParserContext::top_level(std::string_view text, std::shared_ptr<const ExpressionLanguage> language,
                                       std::shared_ptr<const TagRulesMap> user_rules,
                                       std::shared_ptr<ExpressionMemo> memo) {
  return top_level(std::make_shared<const std::string>(text), std::move(language), std::move(user_rules),
                   std::move(memo));
}

ParserContext ParserContext::top_level(std::shared_ptr<const std::string> source,
                                       std::shared_ptr<const ExpressionLanguage> language,
                                       std::shared_ptr<const TagRulesMap> user_rules,
                                       std::shared_ptr<ExpressionMemo> memo) {
  VESK_ASSERT(source != nullptr);
  if (user_rules == nullptr) user_rules = std::make_shared<const TagRulesMap>();
  if (memo == nullptr) memo = std::make_shared<ExpressionMemo>();
  // Must come before `source` is moved from in the return below, or the block would be made from a
  // null pointer.
  BlockRef<const TextBlock> source_text = TextBlock::of_source(source);
  return ParserContext{std::move(user_rules), std::move(language), std::move(source),
                       std::make_shared<NestedTemplateVariables>(), 0, 0, 0, std::move(memo),
                       std::move(source_text)};
}

ParserContext ParserContext::nested(const Token& token) const {
  ParserContext context = *this;
  context.byte_offset = static_cast<TextSize>(token.start_index);
  context.line_offset = static_cast<uint32_t>(token.line_col.line - 1);
  context.column_offset = static_cast<uint32_t>(token.line_col.column - 1);
  return context;
}

}  // namespace tolvo::template_parser
