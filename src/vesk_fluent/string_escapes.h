// The "\u" and "\U" escapes of the raw text of a Fluent string literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_support/hex_digit.h"

namespace vesk::fluent {

/// A "\u" or "\U" escape: the number its digits name and its length in
/// bytes (6 or 8, the backslash and letter included).
struct UnicodeEscape {
  uint32_t value;
  size_t length;
};

/// The escape that starts at raw[pos]: a backslash, "u" and 4 or "U" and 6
/// hexadecimal digits (either case), all present. None for anything else. The
/// value may be a surrogate or lie past U+10FFFF; what that means is the
/// caller's decision.
inline std::optional<UnicodeEscape> unicode_escape_at(std::string_view raw, size_t pos) {
  if (pos + 1 >= raw.size() || raw[pos] != '\\' || (raw[pos + 1] != 'u' && raw[pos + 1] != 'U')) return std::nullopt;
  const size_t digits = raw[pos + 1] == 'u' ? 4 : 6;
  if (raw.size() - pos - 2 < digits) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = pos + 2; i < pos + 2 + digits; ++i) {
    const int digit = hex_digit_value(raw[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return UnicodeEscape{value, 2 + digits};
}

}  // namespace vesk::fluent
