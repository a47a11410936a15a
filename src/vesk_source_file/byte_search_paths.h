// The two paths of the byte searches: `Portable`, a byte at a time, which
// every build compiles and the tests hold the other to, and `Sse2`, sixteen
// bytes a step, on processors that have SSE2 (every x86-64). `Chosen` is the
// one byte_search.h calls. Both offer the same static functions with the same
// contracts (stated once, on `Portable`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "vesk_source_file/byte_class.h"
#include "vesk_support/word_loads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::byte_search_paths {

struct Portable {
  static constexpr const char* kName = "portable";

  /// Bit i set when byte at[i] is a member of kClass, for i < 16.
  template <ByteClass kClass>
  static uint32_t mask16(const char* at) {
    uint32_t mask = 0;
    for (unsigned i = 0; i < 16; ++i) mask |= uint32_t{kByteClassTable<kClass>[static_cast<unsigned char>(at[i])]} << i;
    return mask;
  }

  /// Bit i set when at[i] is a member of kFirst and at[i + 1] one of
  /// kSecond, for i < 16: reads 17 bytes.
  template <ByteClass kFirst, ByteClass kSecond>
  static uint32_t pair_mask16(const char* at) {
    return mask16<kFirst>(at) & mask16<kSecond>(at + 1);
  }

  /// The first i in [from, end) with data[i] a member of kClass (kMember) or
  /// not one (!kMember), or `end`.
  template <ByteClass kClass, bool kMember>
  static size_t find(const char* data, size_t from, size_t end) {
    for (size_t i = from; i < end; ++i)
      if (kByteClassTable<kClass>[static_cast<unsigned char>(data[i])] == kMember) return i;
    return end;
  }

  /// The first i in [from, end) with data[i] equal to a, b or c, or `end`.
  static size_t find_any3(const char* data, size_t from, size_t end, char a, char b, char c) {
    for (size_t i = from; i < end; ++i)
      if (data[i] == a || data[i] == b || data[i] == c) return i;
    return end;
  }

  /// Whether every byte of data[0, size) is a member of kClass (kMember) or
  /// none is (!kMember).
  template <ByteClass kClass, bool kMember>
  static bool all(const char* data, size_t size) {
    return find<kClass, !kMember>(data, 0, size) == size;
  }

  /// The number of bytes of data[from, end) equal to `byte`.
  static size_t count_byte(const char* data, size_t from, size_t end, char byte) {
    size_t count = 0;
    for (size_t i = from; i < end; ++i) count += data[i] == byte;
    return count;
  }

  /// The number of i with i + 1 < size, data[i] a member of kFirst and
  /// data[i + 1] one of kSecond.
  template <ByteClass kFirst, ByteClass kSecond>
  static size_t count_pairs(const char* data, size_t size) {
    size_t count = 0;
    for (size_t i = 0; i + 1 < size; ++i)
      count += kByteClassTable<kFirst>[static_cast<unsigned char>(data[i])] &&
               kByteClassTable<kSecond>[static_cast<unsigned char>(data[i + 1])];
    return count;
  }

  /// Calls found(i) for each i < size with data[i] a member of kClass, in
  /// order.
  template <ByteClass kClass, class Found>
  static void for_each(const char* data, size_t size, Found&& found) {
    for (size_t i = 0; i < size; ++i)
      if (kByteClassTable<kClass>[static_cast<unsigned char>(data[i])]) found(i);
  }

  /// Calls found(i) for each i with i + 1 < size, data[i] a member of kFirst
  /// and data[i + 1] one of kSecond, in order.
  template <ByteClass kFirst, ByteClass kSecond, class Found>
  static void for_each_pair(const char* data, size_t size, Found&& found) {
    for (size_t i = 0; i + 1 < size; ++i)
      if (kByteClassTable<kFirst>[static_cast<unsigned char>(data[i])] &&
          kByteClassTable<kSecond>[static_cast<unsigned char>(data[i + 1])])
        found(i);
  }
};

#if defined(__SSE2__)

struct Sse2 {
  static constexpr const char* kName = "sse2";

  static __m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
  static uint32_t bits(__m128i lanes) { return static_cast<uint32_t>(_mm_movemask_epi8(lanes)); }

  // The ranges of a class as the vector path tests them: [0x80, 0xFF] and
  // a range from 0 up to below 0x80, when both are there, become one range
  // that wraps around, [0x80, last]: as signed bytes, those below last + 1.
  struct VectorRanges {
    ByteClass::Range ranges[ByteClass::kMaxRanges] = {};
    size_t count = 0;
  };
  static constexpr VectorRanges vector_ranges(const ByteClass& c) {
    VectorRanges out;
    size_t high = c.range_count;
    size_t low = c.range_count;
    for (size_t i = 0; i < c.range_count; ++i) {
      if (c.ranges[i].first == 0x80 && c.ranges[i].last == 0xFF) high = i;
      if (c.ranges[i].first == 0 && c.ranges[i].last < 0x7F) low = i;
    }
    for (size_t i = 0; i < c.range_count; ++i) {
      if (high != c.range_count && low != c.range_count) {
        if (i == low) continue;
        if (i == high) {
          out.ranges[out.count++] = {0x80, c.ranges[low].last};
          continue;
        }
      }
      out.ranges[out.count++] = c.ranges[i];
    }
    return out;
  }

  // All ones in each lane of `v` whose byte is in range (one from
  // `vector_ranges`).
  static __m128i in_range(__m128i v, ByteClass::Range range) {
    if (range.first == 0x80 && range.last < 0x80)
      return _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(range.last + 1)));
    if (range.first == 0x80 && range.last == 0xFF) return _mm_cmplt_epi8(v, _mm_setzero_si128());
    if (range.first == 0) {
      const __m128i last = _mm_set1_epi8(static_cast<char>(range.last));
      return _mm_cmpeq_epi8(_mm_max_epu8(v, last), last);
    }
    if (range.last == 0xFF) {
      const __m128i first = _mm_set1_epi8(static_cast<char>(range.first));
      return _mm_cmpeq_epi8(_mm_min_epu8(v, first), first);
    }
    // x in [first, first + n) exactly when x - first - 128 (wrapping) is
    // below n - 128 as a signed byte.
    const int n = range.last - range.first + 1;
    return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(range.first + 128))),
                          _mm_set1_epi8(static_cast<char>(n - 128)));
  }

  // All ones in each lane of `v` whose byte is a member of kClass.
  template <ByteClass kClass>
  static __m128i members(__m128i v) {
    static constexpr VectorRanges kRanges = vector_ranges(kClass);
    return [&]<size_t... kByte, size_t... kRange>(std::index_sequence<kByte...>, std::index_sequence<kRange...>) {
      __m128i hits = _mm_setzero_si128();
      ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kClass.bytes[kByte]))))), ...);
      ((hits = _mm_or_si128(hits, in_range(v, kRanges.ranges[kRange]))), ...);
      return hits;
    }(std::make_index_sequence<kClass.byte_count>{}, std::make_index_sequence<kRanges.count>{});
  }

  template <ByteClass kClass>
  static uint32_t mask16(const char* at) {
    return bits(members<kClass>(load(at)));
  }

  template <ByteClass kFirst, ByteClass kSecond>
  static uint32_t pair_mask16(const char* at) {
    return bits(_mm_and_si128(members<kFirst>(load(at)), members<kSecond>(load(at + 1))));
  }

  template <ByteClass kClass, bool kMember>
  static size_t find(const char* data, size_t from, size_t end) {
    size_t i = from;
    for (; i + 16 <= end; i += 16) {
      const uint32_t mask = kMember ? mask16<kClass>(data + i) : ~mask16<kClass>(data + i) & 0xFFFF;
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return Portable::find<kClass, kMember>(data, i, end);
  }

  static size_t find_any3(const char* data, size_t from, size_t end, char a, char b, char c) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    size_t i = from;
    for (; i + 16 <= end; i += 16) {
      const __m128i chunk = load(data + i);
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)), _mm_cmpeq_epi8(chunk, vc));
      if (const uint32_t mask = bits(hits)) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return Portable::find_any3(data, i, end, a, b, c);
  }

  // Texts of 16 bytes or more are read a block at a time, the last block
  // overlapping the one before; shorter ones of 4 bytes or more as their
  // first and last words (overlapping when the text is short), in one vector.
  template <ByteClass kClass, bool kMember>
  static bool all(const char* data, size_t size) {
    const auto holds = [](uint32_t mask, uint32_t lanes) { return (mask & lanes) == (kMember ? lanes : 0); };
    if (size >= 16) {
      for (size_t i = 0; size - i > 16; i += 16)
        if (!holds(mask16<kClass>(data + i), 0xFFFF)) return false;
      return holds(mask16<kClass>(data + size - 16), 0xFFFF);
    }
    if (size >= 8) {
      const __m128i both = _mm_set_epi64x(static_cast<int64_t>(load_word(data + size - 8)),
                                          static_cast<int64_t>(load_word(data)));
      return holds(bits(members<kClass>(both)), 0xFFFF);
    }
    if (size >= 4) {
      const __m128i both = _mm_cvtsi64_si128(
          static_cast<int64_t>(load_word<uint32_t>(data) | (uint64_t{load_word<uint32_t>(data + size - 4)} << 32)));
      return holds(bits(members<kClass>(both)), 0xFF);
    }
    return Portable::all<kClass, kMember>(data, size);
  }

  // The sum of the lanes of `count`, each of which is 0 or 1 per block,
  // added up over `blocks(i)` for i < n (at most 255, so that no lane
  // overflows): sixteen counts a step, without a bit count (an instruction
  // the baseline target lacks).
  template <class Block>
  static size_t count_blocks(size_t n, Block&& block) {
    size_t total = 0;
    const __m128i zero = _mm_setzero_si128();
    for (size_t done = 0; done < n;) {
      const size_t run = n - done < 255 ? n - done : 255;
      __m128i lanes = zero;
      for (size_t b = 0; b < run; ++b) lanes = _mm_sub_epi8(lanes, block(done + b));
      const __m128i sums = _mm_sad_epu8(lanes, zero);
      total += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
      done += run;
    }
    return total;
  }

  static size_t count_byte(const char* data, size_t from, size_t end, char byte) {
    if (from >= end) return 0;
    const __m128i v = _mm_set1_epi8(byte);
    const size_t blocks = (end - from) / 16;
    const size_t count =
        count_blocks(blocks, [&](size_t b) { return _mm_cmpeq_epi8(load(data + from + 16 * b), v); });
    return count + Portable::count_byte(data, from + 16 * blocks, end, byte);
  }

  template <ByteClass kFirst, ByteClass kSecond>
  static size_t count_pairs(const char* data, size_t size) {
    // A block's pairs read the byte after it: blocks while one follows.
    const size_t blocks = size > 16 ? (size - 1) / 16 : 0;
    const size_t count = count_blocks(blocks, [&](size_t b) {
      return _mm_and_si128(members<kFirst>(load(data + 16 * b)), members<kSecond>(load(data + 16 * b + 1)));
    });
    const size_t done = 16 * blocks;
    return count + Portable::count_pairs<kFirst, kSecond>(data + done, size - done);
  }

  // Lines are short: 32 bytes a step, each step's members taken from its
  // mask, rather than a search started again after each.
  template <ByteClass kClass, class Found>
  static void for_each(const char* data, size_t size, Found&& found) {
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
      for (uint32_t mask = mask16<kClass>(data + i) | mask16<kClass>(data + i + 16) << 16; mask != 0; mask &= mask - 1)
        found(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
    for (; i + 16 <= size; i += 16) {
      for (uint32_t mask = mask16<kClass>(data + i); mask != 0; mask &= mask - 1)
        found(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
    Portable::for_each<kClass>(data + i, size - i, [&](size_t at) { found(i + at); });
  }

  template <ByteClass kFirst, ByteClass kSecond, class Found>
  static void for_each_pair(const char* data, size_t size, Found&& found) {
    size_t i = 0;
    for (; i + 17 <= size; i += 16) {
      for (uint32_t mask = pair_mask16<kFirst, kSecond>(data + i); mask != 0; mask &= mask - 1)
        found(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
    Portable::for_each_pair<kFirst, kSecond>(data + i, size - i, [&](size_t at) { found(i + at); });
  }
};

using Chosen = Sse2;

#else

using Chosen = Portable;

#endif

}  // namespace vesk::byte_search_paths
