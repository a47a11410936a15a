// Unwrapping the template text of an attribute value.
#include "tolvo_template_formatter/attribute_fragment.h"

#include "tolvo_template_parser/attribute_parser.h"

namespace tolvo::template_formatter {

AttributeFragment unwrap_fragment(std::string_view text) {
  // The template parser decides what is a fragment; the formatter reads the
  // same content, so that a nested template it formats is the one parsed.
  const tolvo::template_parser::StrippedValue stripped = tolvo::template_parser::strip_fragment_value(text);
  if (!stripped.fragment) return {text, 0, false};
  return {stripped.fragment->content, stripped.fragment->start, true};
}

}  // namespace tolvo::template_formatter
