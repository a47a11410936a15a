// Finding escapes of surrogate code points in string literal source.
#include "python_safe_eval/surrogate_escape.h"

#include <cstdint>
#include <optional>

#include "vesk_support/hex_digit.h"

namespace tolvo::safe_eval {
namespace {

// The value of the `digits` hexadecimal digits at the start of `text`, or
// none when they are not all there.
std::optional<uint32_t> hex_value(std::string_view text, size_t digits) {
  if (text.size() < digits) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = vesk::hex_digit_value(text[i]);
    if (digit < 0) return std::nullopt;
    // Eight digits fit: the value is shifted at most 28 bits before the last.
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::string_view find_surrogate_escape(std::string_view literal_source) {
  for (size_t i = literal_source.find('\\'); i != std::string_view::npos && i + 1 < literal_source.size();
       i = literal_source.find('\\', i)) {
    const char kind = literal_source[i + 1];
    const size_t digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    if (digits != 0) {
      const std::optional<uint32_t> value = hex_value(literal_source.substr(i + 2), digits);
      if (value && *value >= 0xD800 && *value <= 0xDFFF) return literal_source.substr(i, 2 + digits);
    }
    i += 2;  // the backslash and the character it escapes
  }
  return {};
}

}  // namespace tolvo::safe_eval
