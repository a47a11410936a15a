// Unwrapping the template text of an attribute value.
#include "tolvo_template_formatter/attribute_fragment.h"

namespace tolvo::template_formatter {

AttributeFragment unwrap_fragment(std::string_view text) {
  constexpr std::string_view kWhitespace = "\t\n\f\r ";
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string_view::npos) return {text, 0, false};
  const size_t last = text.find_last_not_of(kWhitespace);
  const std::string_view trimmed = text.substr(first, last + 1 - first);
  if (trimmed.size() > 4 && trimmed.starts_with("<>") && trimmed.ends_with("</>")) {
    return {trimmed.substr(2, trimmed.size() - 5), first + 2, true};
  }
  return {text, 0, false};
}

}  // namespace tolvo::template_formatter
