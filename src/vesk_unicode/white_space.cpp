// Trimming text of White_Space characters.
#include "vesk_unicode/white_space.h"

#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {

// Measures the white space at either end of a text, one function scanning forward and the other
// backward. Both step by whole characters and stop at the first that is not White_Space. A
// malformed byte decodes as U+FFFD, which also ends the run.
size_t leading_white_space(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      // ASCII, answered without a property lookup.
      if (!is_ascii_white_space(byte)) break;
      ++at;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, at, text.size());
    if (!is_unicode_white_space(c.code_point)) break;
    at += c.length;
  }
  return at;
}

size_t trailing_white_space(std::string_view text) {
  size_t at = text.size();
  while (at > 0) {
    const unsigned char byte = static_cast<unsigned char>(text[at - 1]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      --at;
      continue;
    }
    // Steps back over continuation bytes to the lead byte: U+3000 (E3 80 80) is taken off as 3
    // bytes.
    const Utf8Char c = decode_utf8_before(text, 0, at);
    if (!is_unicode_white_space(c.code_point)) break;
    at -= c.length;
  }
  return text.size() - at;
}

}  // namespace vesk
