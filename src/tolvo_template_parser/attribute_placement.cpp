// Where the client props directive and the meta attributes may stand.
#include <string>

#include "tolvo_template_parser/tag_tables.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_unicode/white_space.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

// Checks where certain attributes of an already parsed start tag may stand, without changing the
// tag. Both checks walk the attributes in order and return at the first offending one, with an
// error that spans that attribute's token in the source. The client props check recognises its
// directives by key, while the meta check relies on the Meta kind that attribute parsing has set,
// so it has to run after that.
std::unexpected<TemplateParseError> error_at_attribute(std::string_view source, const HtmlAttr& attr,
                                                       std::string message) {
  return std::unexpected(
      error_at_source_range(source, attr.token.start_index, attr.token.end_index, std::move(message)));
}

/// "'{key}' is not supported on '<{tag}>' (line L, column C). " with the
/// attribute's own line and column.
std::string not_supported_on(std::string_view key, const HtmlStartTag& tag, const HtmlAttr& attr) {
  // Key and tag name come from the template, so both go through bounded_quote. The closing space
  // lets callers append their advice directly.
  return "'" + vesk::bounded_quote(key) + "' is not supported on '<" + vesk::bounded_quote(tag.name.content) +
         ">' (line " +
         std::to_string(attr.token.line_col.line) + ", column " + std::to_string(attr.token.line_col.column) +
         "). ";
}

}  // namespace

std::expected<void, TemplateParseError> check_client_props_directives(const HtmlStartTag& tag,
                                                                      std::string_view source) {
  for (const HtmlAttr& attr : tag.attrs.flat()) {
    const std::string_view key = attr.key.content;
    // The key is first matched without regard to case, so that a spelling like '$C-Props' is
    // caught and reported by the exact comparison below instead of passing as an ordinary
    // attribute.
    const bool props = equal_ignoring_ascii_case(key, "$c-props");
    if (!props && !equal_ignoring_ascii_case(key, "c-$c-props")) continue;
    if (key != "$c-props" && key != "c-$c-props")
      return error_at_attribute(source, attr,
                                "Tolvo client directive names are lowercase. Write '$c-props' or 'c-$c-props' "
                                "instead of '" +
                                    vesk::bounded_quote(key) + "'.");
    // The value is required for '$c-props' alone; 'c-$c-props' passes this point with or without
    // one.
    if (props && (!attr.inner_value || vesk::trim_white_space(attr.inner_value->content).empty()))
      return error_at_attribute(source, attr,
                                "'$c-props' must have a non-empty client expression value, e.g. "
                                "$c-props=\"{ theme: currentTheme }\".");
    // Placement is tested last, so a directive that is misspelled or lacks its value gets that
    // error first, even on a wrong tag.
    if (!is_component_tag_name(tag.name.content))
      return error_at_attribute(source, attr,
                                not_supported_on(key, tag, attr) +
                                    "It is a client props directive and belongs on a Tolvo component tag, including "
                                    "'<c-component>'.");
  }
  return {};
}

std::expected<void, TemplateParseError> check_meta_attribute_placement(const HtmlStartTag& tag,
                                                                       std::string_view source) {
  for (const HtmlAttr& attr : tag.attrs.flat()) {
    if (attr.kind != HtmlAttrKind::Meta) continue;
    const std::string_view key = attr.key.content;
    // Both meta attributes are refused on reserved tag names and accepted on other tags; the
    // branches differ just in the advice they give.
    const bool structural = is_reserved_tag_name(tag.name.content);
    if (key == "#c-ignore") {
      if (structural)
        return error_at_attribute(source, attr,
                                  not_supported_on(key, tag, attr) +
                                      "It belongs on a plain HTML element (the ignored subtree) or on a component "
                                      "tag (the ignored component range).");
    } else if (key == "#c-key") {
      if (structural)
        return error_at_attribute(source, attr,
                                  not_supported_on(key, tag, attr) +
                                      "It belongs on a plain HTML element (the morph pairing key) or on a component "
                                      "tag (the key of the child instance).");
    } else {
      // decide_kind gives the Meta kind to '#c-key' and '#c-ignore' alone, so this branch catches
      // a tree built another way, or a new meta name that was given no placement rule here.
      return error_at_attribute(source, attr,
                                "Internal error: unexpected '#c-*' attribute '" + vesk::bounded_quote(key) +
                                    "' reached placement validation.");
    }
  }
  return {};
}

}  // namespace tolvo::template_parser
