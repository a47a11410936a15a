// Searches for one of a few byte values in a slice of a text, many bytes at a
// time (memchr and memrchr, or SSE2 compares, take 16 or 32 bytes per step).
// Used for ASCII bytes (line breaks, quotes), for which a byte search over
// UTF-8 is exact: no byte of a multi-byte sequence is ASCII.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// The position of the first `a`, `b` or `c` in text[from, end), or `end`
/// when there is none. Requires from <= end <= text.size(). Pass one byte
/// twice to search for two.
inline size_t find_any_byte(std::string_view text, size_t from, size_t end, char a, char b, char c) {
  const char* data = text.data();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  for (; i + 16 <= end; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)),
                                      _mm_cmpeq_epi8(chunk, vc));
    if (const int mask = _mm_movemask_epi8(hits)) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < end; ++i) {
    const char x = data[i];
    if (x == a || x == b || x == c) return i;
  }
  return end;
}

/// The position of the first line feed or carriage return in text[from, end),
/// or `end` when there is none.
inline size_t find_line_break(std::string_view text, size_t from, size_t end) {
  return find_any_byte(text, from, end, '\n', '\r', '\n');
}

}  // namespace vesk
