// The end-tag and double-escape checks of `script` and `style` bodies.
#include "tolvo_template_formatter/markup_delimiters.h"

#include <algorithm>
#include <cstring>

namespace tolvo::template_formatter {
namespace {

// Searches script and style bodies for markup that would end the element or change where it ends.
// forbidden_markup_delimiter picks the checks by variant, and the tag searches go through
// find_ignoring_case, which lowers only the text's side, so the searched word must already be
// lower case. The answer names a fixed delimiter, not the matched part of the text.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool ends_tag_name(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// The offset of the first case-insensitive occurrence of `lower` in `text`
// at or after `from`, or npos. `lower` starts with a byte that has no case.
size_t find_ignoring_case(std::string_view text, std::string_view lower, size_t from) {
  const char* const begin = text.data();
  const char* cursor = begin + std::min(from, text.size());
  const char* const end = begin + text.size();
  while (static_cast<size_t>(end - cursor) >= lower.size()) {
    // The length covers only starts where all of lower still fits, so the comparison below stays
    // inside text: 8 bytes and the 7 of "</style" leave offsets 0 and 1.
    const void* found = std::memchr(cursor, lower[0], static_cast<size_t>(end - cursor) - lower.size() + 1);
    if (found == nullptr) return std::string_view::npos;
    const char* at = static_cast<const char*>(found);
    if (std::equal(lower.begin() + 1, lower.end(), at + 1, [](char l, char c) { return l == ascii_lower(c); }))
      return static_cast<size_t>(at - begin);
    cursor = at + 1;
  }
  return std::string_view::npos;
}

}  // namespace

bool contains_ignoring_case(std::string_view text, std::string_view lower) {
  return find_ignoring_case(text, lower, 0) != std::string_view::npos;
}

bool opens_double_escaped_script(std::string_view text) {
  const size_t comment = text.find("<!--");
  if (comment == std::string_view::npos) return false;
  constexpr std::string_view kOpen = "<script";
  for (size_t at = comment + 4; (at = find_ignoring_case(text, kOpen, at)) != std::string_view::npos; ++at) {
    const size_t after = at + kOpen.size();
    // A longer name such as "<scripts" does not count, and the search goes on one byte later.
    if (after == text.size() || ends_tag_name(text[after])) return true;
  }
  return false;
}

std::optional<std::string_view> forbidden_markup_delimiter(std::string_view text, EmbeddedVariant variant) {
  if (variant == EmbeddedVariant::Style) {
    if (contains_ignoring_case(text, "</style")) return "</style";
    return std::nullopt;
  }
  if (contains_ignoring_case(text, "</script")) return "</script";
  if (opens_double_escaped_script(text)) return kDoubleEscapedScript;
  return std::nullopt;
}

}  // namespace tolvo::template_formatter
