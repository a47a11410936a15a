// The template text of an attribute value written in template syntax: the
// whole value, or the content of a "<>" … "</>" fragment.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo::template_formatter {

/// An attribute value's template text.
struct AttributeFragment {
  std::string_view content;  // the template text (a view of the value)
  uint64_t offset = 0;       // where `content` starts inside the value
  bool is_fragment = false;  // the value is a "<>" … "</>" fragment
};

/// Reads the attribute value `text` (without quotes) as the template parser
/// reads it: after trimming Unicode white space from both ends, a text longer
/// than 4 bytes that begins with "<>" and ends with "</>" is a fragment whose
/// content lies between them; any other value is its own content, whole.
AttributeFragment unwrap_fragment(std::string_view text);

}  // namespace tolvo::template_formatter
