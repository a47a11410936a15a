// UTF-8 character boundaries: which byte offsets of a text start a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

/// Whether `offset` is a valid position between characters of the UTF-8
/// `text`: 0, text.size(), or an offset whose byte is not a continuation byte
/// (10xxxxxx). Offsets past the end are not boundaries.
constexpr bool is_char_boundary(std::string_view text, size_t offset) {
  if (offset >= text.size()) return offset == text.size();
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

/// Whether `text` begins with the byte order mark U+FEFF (EF BB BF).
constexpr bool starts_with_bom(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

/// The length in bytes of the byte order mark.
inline constexpr size_t kBomLength = 3;

}  // namespace vesk
