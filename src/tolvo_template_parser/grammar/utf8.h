// UTF-8 character steps and the Unicode identifier classes the grammar reads.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace tolvo::peg {

inline bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Byte length of the character starting at `pos` (< text.size()): its lead
/// byte's length, cut short at the first byte that is not a continuation byte
/// or at the end, so that malformed text never swallows an ASCII character.
inline uint32_t utf8_char_length(std::string_view text, vesk::TextSize pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  uint32_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  uint32_t length = 1;
  while (length < want && pos + length < text.size() &&
         is_utf8_continuation(static_cast<unsigned char>(text[pos + length])))
    ++length;
  return length;
}

/// The code point starting at `pos`, with its byte length in `length`; a
/// malformed sequence decodes as U+FFFD of the length `utf8_char_length` gives.
char32_t utf8_decode(std::string_view text, vesk::TextSize pos, uint32_t& length);

/// Unicode derived properties XID_Start and XID_Continue.
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

}  // namespace tolvo::peg
