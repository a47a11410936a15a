// Searches for one byte value in a slice of a text, many bytes at a time
// (memchr and memrchr compare 16 or 32 bytes per step). Used for the ASCII
// line-break bytes, for which a byte search over UTF-8 is exact.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vesk {

/// The position of the first `byte` in text[from, end), or `end` when there is
/// none. Requires from <= end <= text.size() (an empty slice finds nothing).
inline size_t find_byte(std::string_view text, size_t from, size_t end, char byte) {
  if (from >= end) return end;
  const void* hit = std::memchr(text.data() + from, byte, end - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : end;
}

/// The position of the last `byte` in text[from, end), or
/// std::string_view::npos when there is none. Requires from <= end <= text.size().
inline size_t rfind_byte(std::string_view text, size_t from, size_t end, char byte) {
  if (from >= end) return std::string_view::npos;
  const void* hit = ::memrchr(text.data() + from, byte, end - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

}  // namespace vesk
