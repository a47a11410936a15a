// TemplateRule: the names of the template grammar's rules.
#include "tolvo_template_parser/grammar/template_rule.h"

#include <array>

#include "vesk_support/stop.h"

namespace tolvo::template_parser {
namespace {

// Turns a grammar rule into its printable name by using the rule's enum value as an index into a
// constant table. The link is position alone: `html_tag` is 39, so its name must stay the fortieth
// entry. A rule added, removed or moved in the enum needs the same change here and in
// `kTemplateRuleCount`. Too many entries fail to compile, but too few leave empty names at the
// end, and swapped ones go unnoticed by the compiler.
constexpr std::array<std::string_view, kTemplateRuleCount> kNames = {
    "EOI",
    "template",
    "template_element",
    "html_comment",
    "html_comment_content",
    "html_directive",
    "directive_content",
    "html_processing_instruction",
    "processing_instruction_content",
    "html_raw",
    "html_raw_start_tag",
    "html_raw_end_tag",
    "html_raw_content",
    "html_raw_tag_name",
    "html_text_container",
    "html_script",
    "html_script_start_tag",
    "html_script_end_tag",
    "html_script_content",
    "html_script_text",
    "html_script_tag_name",
    "html_style",
    "html_style_start_tag",
    "html_style_end_tag",
    "html_style_content",
    "html_style_text",
    "html_style_tag_name",
    "html_textarea",
    "html_textarea_start_tag",
    "html_textarea_end_tag",
    "html_textarea_content",
    "html_textarea_text",
    "html_textarea_tag_name",
    "html_title",
    "html_title_start_tag",
    "html_title_end_tag",
    "html_title_content",
    "html_title_text",
    "html_title_tag_name",
    "html_tag",
    "html_start_tag",
    "html_end_tag",
    "html_self_closing_tag",
    "html_tag_name",
    "html_attribute",
    "html_meta_attribute_name",
    "html_attribute_name",
    "html_attribute_value",
    "double_quoted_value",
    "single_quoted_value",
    "unquoted_value",
    "template_expression",
    "template_comment",
    "template_comment_content",
    "text",
    "python_expr",
    "python_comment",
    "python_str_triple_double",
    "python_str_triple_single",
    "python_str_double",
    "python_str_single",
    "python_esc",
    "python_nested_curly",
    "python_other_char",
    "fill_data_pattern",
    "fill_data_destructure",
    "fill_data_item",
    "fill_data_rest",
    "fill_data_field",
    "fill_data_identifier",
    "fill_data_ws",
    "fill_data_ws_required",
    "spacing",
    "spacing_with_whitespace",
    "WHITESPACE",
};

}  // namespace

std::string_view rule_name(TemplateRule rule) {
  auto index = static_cast<size_t>(rule);
  // The enum is stored in a `uint8_t`, so a cast can yield 75 to 255, which would index past the
  // table.
  VESK_ASSERT(index < kNames.size());
  // The view points at a string literal, so it stays valid for the whole run.
  return kNames[index];
}

}  // namespace tolvo::template_parser
