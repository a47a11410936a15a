// Decoding one UTF-8 character at a byte offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

/// One decoded character: its code point and its length in bytes (1 to 4).
struct Utf8Char {
  char32_t cp;
  uint32_t length;
};

/// Decodes the character that starts at `offset` (< text.size()). A byte
/// that does not start a well-formed sequence decodes as U+FFFD with length
/// 1, so a caller stepping by `length` never leaves the text.
inline Utf8Char decode_utf8(std::string_view text, size_t offset) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data()) + offset;
  const size_t left = text.size() - offset;
  const unsigned b0 = s[0];
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](size_t i) { return i < left && (s[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) return {char32_t(((b0 & 0x1F) << 6) | (s[1] & 0x3F)), 2};
  if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
    const char32_t cp = ((b0 & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
  } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
    const char32_t cp = ((b0 & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
  }
  return {0xFFFD, 1};
}

/// Whether `offset` (<= text.size()) lies on a character boundary.
inline bool is_char_boundary(std::string_view text, size_t offset) {
  return offset == text.size() || (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80);
}

/// Appends the UTF-8 encoding of `cp` (a Unicode scalar value) to `out`.
void append_utf8(char32_t cp, std::string& out);

}  // namespace vesk
