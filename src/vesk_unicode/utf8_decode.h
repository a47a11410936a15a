// Decoding one UTF-8 character forwards or backwards inside a slice of a text.
//
// Texts are valid UTF-8 by contract; a malformed sequence still never reads
// outside the slice and decodes as U+FFFD of one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vesk_source_file/byte_search.h"

namespace vesk {

/// One decoded character and the number of bytes it takes.
struct Utf8Char {
  char32_t code_point;
  uint32_t length;
};

/// The number of bytes announced by a lead byte, or 0 for a continuation or
/// invalid byte.
constexpr uint32_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

/// The character starting at `pos` in text[pos, end); requires pos < end.
constexpr Utf8Char decode_utf8_at(std::string_view text, size_t pos, size_t end) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  uint32_t length = utf8_sequence_length(lead);
  if (length == 1) return {lead, 1};
  if (length == 0 || end - pos < length) return {U'\uFFFD', 1};
  char32_t cp = lead & (0x7F >> length);
  for (uint32_t i = 1; i < length; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {U'\uFFFD', 1};
    cp = (cp << 6) | (next & 0x3F);
  }
  return {cp, length};
}

/// The character ending just before `pos` in text[begin, pos); requires
/// begin < pos.
constexpr Utf8Char decode_utf8_before(std::string_view text, size_t begin, size_t pos) {
  size_t start = pos - 1;
  while (start > begin && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  Utf8Char c = decode_utf8_at(text, start, pos);
  if (start + c.length != pos) return {U'\uFFFD', 1};
  return c;
}

/// Whether `text` is well-formed UTF-8: no stray or overlong sequences, no
/// encoded surrogates, nothing above U+10FFFF, nothing cut short. Every text
/// the front end takes is; this checks bytes from elsewhere (files, fuzz
/// inputs) before they are handed over.
constexpr bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if !consteval {
      // Runs of ASCII, many bytes at a time.
      i = find_non_ascii(text, i, text.size());
      if (i == text.size()) break;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const uint32_t length = utf8_sequence_length(lead);
    if (length == 0 || text.size() - i < length) return false;
    if (length > 1) {
      // The second byte's range rules out overlong forms, surrogates and
      // code points above U+10FFFF.
      const auto second = static_cast<unsigned char>(text[i + 1]);
      const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > high) return false;
      for (uint32_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace vesk
