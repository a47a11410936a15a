// Fast searches for one of a few ASCII bytes in UTF-8 text.
//
// Every byte searched for is ASCII, and no byte of a multi-byte UTF-8
// sequence is ASCII, so a byte search finds exactly the characters.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

/// Offset of the first `a` in `text` at or after `from`, or `text.size()`.
inline size_t find_byte(std::string_view text, size_t from, char a) {
  if (from >= text.size()) return text.size();
  const void* hit = std::memchr(text.data() + from, a, text.size() - from);
  return hit ? static_cast<const char*>(hit) - text.data() : text.size();
}

/// Offset of the first `a`, `b` or `c` in `text` at or after `from`, or
/// `text.size()`. Pass the same byte twice to search for two.
inline size_t find_any_byte(std::string_view text, size_t from, char a, char b, char c) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)),
                                    _mm_cmpeq_epi8(chunk, vc));
    if (const int mask = _mm_movemask_epi8(eq)) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < size; ++i) {
    const char x = data[i];
    if (x == a || x == b || x == c) return i;
  }
  return size;
}

/// Offset of the first line feed or carriage return at or after `from`, or
/// `text.size()`.
inline size_t find_line_break(std::string_view text, size_t from) {
  return find_any_byte(text, from, '\n', '\r', '\n');
}

}  // namespace vesk
