// Trimming text of characters with the Unicode property White_Space.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

/// Whether the ASCII byte `c` has White_Space: tab, line feed, vertical tab,
/// form feed, carriage return and space.
constexpr bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// Byte length of the run of White_Space characters that starts `text`.
size_t leading_white_space(std::string_view text);

/// Byte length of the run of White_Space characters that ends `text`.
size_t trailing_white_space(std::string_view text);

/// `text` without its leading and trailing White_Space characters.
inline std::string_view trim_white_space(std::string_view text) {
  text.remove_prefix(leading_white_space(text));
  text.remove_suffix(trailing_white_space(text));
  return text;
}

/// Whether `text` is empty or White_Space only.
inline bool is_blank(std::string_view text) { return leading_white_space(text) == text.size(); }

}  // namespace vesk
