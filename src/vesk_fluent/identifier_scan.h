// The byte classes of Fluent names and the scan of an identifier's bytes,
// shared by the parser and by whatever cuts a source at its entries.
#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::fluent::detail {

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_id_char(int c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }
constexpr bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Bytes that may start an entry at the start of a line: a message's or a
// term's first byte, or a comment's.
constexpr bool starts_entry_line(int c) { return is_alpha(c) || c == '-' || c == '#'; }

// Bytes that go on an identifier after its first letter.
inline constexpr auto kIdChars = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = is_id_char(c);
  return table;
}();

#if defined(__SSE2__)
// Unsigned ranges by signed compares: x in [lo, lo + n) exactly when
// x - lo - 128 (wrapping) is below n - 128.
inline __m128i bytes_in_range(__m128i bytes, char lo, char n) {
  return _mm_cmplt_epi8(_mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(lo + 128))),
                        _mm_set1_epi8(static_cast<char>(n - 128)));
}

// The ASCII letters among sixteen bytes, as a byte mask.
inline __m128i ascii_letters(__m128i bytes) {
  return bytes_in_range(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
}

// All ones in each of the sixteen bytes at `data` that is a line feed
// followed by a byte that may start an entry (starts_entry_line), zero in
// the others: the line breaks of one load and the entry starts of the load
// one byte further on, without a branch per line. Reads seventeen bytes.
inline __m128i entry_line_start_bytes(const char* data) {
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 1));
  const __m128i start = _mm_or_si128(ascii_letters(next), _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('-')),
                                                                       _mm_cmpeq_epi8(next, _mm_set1_epi8('#'))));
  return _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('\n')), start);
}

// The same as a bit for each byte.
inline unsigned entry_line_starts(const char* data) {
  return static_cast<unsigned>(_mm_movemask_epi8(entry_line_start_bytes(data)));
}

// The number of entry line starts (as entry_line_starts marks them) among
// the bytes of data[0, 16 * blocks), reading one byte more: each byte's
// mark counted in its lane, the lanes summed before any could overflow,
// without a bit count (an instruction the baseline target lacks).
inline size_t count_entry_line_starts(const char* data, size_t blocks) {
  size_t total = 0;
  const __m128i zero = _mm_setzero_si128();
  while (blocks > 0) {
    const size_t run = blocks < 255 ? blocks : 255;  // a lane holds up to 255
    __m128i lanes = zero;
    for (size_t b = 0; b < run; ++b, data += 16) lanes = _mm_sub_epi8(lanes, entry_line_start_bytes(data));
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    blocks -= run;
  }
  return total;
}
#endif

// The end of the run of identifier bytes in data[from, end): sixteen bytes
// a step where SSE2 is there, then one by one.
inline size_t identifier_end(const char* data, size_t from, size_t end) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i hyphen = _mm_set1_epi8('-');
  for (; i + 16 <= end; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i letter = ascii_letters(chunk);
    const __m128i digit = bytes_in_range(chunk, '0', 10);
    const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(chunk, underscore), _mm_cmpeq_epi8(chunk, hyphen));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), other)));
    if (mask != 0xFFFF) return i + static_cast<size_t>(__builtin_ctz(~mask));
  }
#endif
  while (i < end && kIdChars[static_cast<unsigned char>(data[i])]) ++i;
  return i;
}

}  // namespace vesk::fluent::detail
