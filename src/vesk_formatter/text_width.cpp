// Display widths of texts: printable ASCII is counted by the byte, checked
// many bytes at a time; everything else goes through the per-character path.
#include "vesk_formatter/text_width.h"

#include <atomic>
#include <cstring>

#include "vesk_support/read_ahead.h"
#include "vesk_unicode/display_width.h"
#include "vesk_unicode/utf8_decode.h"

#ifdef VESK_TEXT_WIDTH_VECTOR512
#include <immintrin.h>
#endif

namespace vesk {

namespace {

// The width of text[i, n) added to `width`, the columns of text[0, i): one
// character at a time.
TextWidth finish_width(std::string_view text, size_t i, uint64_t width, uint8_t tab_width) {
  const size_t n = text.size();
  while (i < n) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\n') return TextWidth::spans_lines();
      if (byte == '\t') {
        width += tab_width;
      } else if (byte >= 0x20 && byte < 0x7F) {
        ++width;
      }
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8_at(text, i, n);
    width += display_width(c.code_point);
    i += c.length;
  }
  return TextWidth::of(width);
}

#ifdef VESK_TEXT_WIDTH_VECTOR512

// Added to every byte, 0xE0 maps printable ASCII (0x20..0x7E) onto 0x00..0x5E
// and every other byte above 0x5E.
constexpr char kShift = static_cast<char>(0xE0);
constexpr char kLast = 0x5E;

// The bytes of text[offset, offset + 64) selected by `present`, moved so that
// printable ASCII lies at or below `kLast` and nothing else does. Masked-off
// bytes are never read, so nothing outside the text is touched.
__attribute__((target("avx512bw"))) inline __m512i shifted_bytes(const char* data, __mmask64 present) {
  return _mm512_add_epi8(_mm512_maskz_loadu_epi8(present, data), _mm512_set1_epi8(kShift));
}

// The bytes selected by `present` of shifted bytes that are not printable.
__attribute__((target("avx512bw"))) inline uint64_t unprintable(__m512i shifted, __mmask64 present) {
  return _cvtmask64_u64(_mm512_mask_cmpgt_epu8_mask(present, shifted, _mm512_set1_epi8(kLast)));
}

// How a text of n <= 128 bytes is read: `mask[n]` selects its first
// min(n, 64) bytes, from its start and again from `tail[n]` = max(n - 64, 0);
// the two reads cover the text (the same bytes when n <= 64) and nothing past
// it. Tables, because one load each costs less than computing them.
struct ShortTextReads {
  uint64_t mask[129];
  uint8_t tail[129];
};

constexpr ShortTextReads short_text_reads() {
  ShortTextReads reads{};
  for (size_t n = 0; n <= 128; ++n) {
    reads.mask[n] = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    reads.tail[n] = static_cast<uint8_t>(n > 64 ? n - 64 : 0);
  }
  return reads;
}

alignas(64) constexpr ShortTextReads kShortTextReads = short_text_reads();

// How far past a short text the next texts are fetched ahead.
constexpr size_t kReadAheadBytes = 1024;

// 64 copies of a byte, read from memory (`load_vector`): as constants the
// compiler would build them in registers on every call.
struct alignas(64) ByteVector {
  char bytes[64];
};
constexpr ByteVector splat(char byte) {
  ByteVector v{};
  for (char& b : v.bytes) b = byte;
  return v;
}
constexpr ByteVector kShiftVector = splat(kShift);
constexpr ByteVector kLastVector = splat(kLast);

// The 64 bytes at `at` selected by `mask`, shifted as by `shifted_bytes`;
// masked-off bytes read as 0 (printable) and are never touched, so the 64
// bytes may run past the text. One instruction, the load folded into the add:
// no intrinsic spells that form without claiming to read all 64 bytes, and a
// separate masked load costs one more instruction on the formatter's hottest
// path.
__attribute__((target("avx512bw"))) inline __m512i masked_shifted_bytes(const char* at, uint64_t mask,
                                                                        __m512i shift) {
  __m512i shifted;
  __asm__("vpaddb %[bytes], %[shift], %[shifted]%{%[mask]%}%{z%}"
          : [shifted] "=v"(shifted)
          : [bytes] "m"(*reinterpret_cast<const char(*)[64]>(at)), [shift] "v"(shift),
            [mask] "Yk"(_cvtu64_mask64(mask)));
  return shifted;
}

// A vector of 64 `byte`s read from `v`, hidden from constant folding.
__attribute__((target("avx512bw"))) inline __m512i load_vector(const ByteVector& v) {
  __m512i loaded;
  __asm__("vmovdqa64 %[v], %[loaded]" : [loaded] "=v"(loaded) : [v] "m"(v));
  return loaded;
}

// Texts longer than 128 bytes, 64 bytes at a time.
__attribute__((target("avx512bw,bmi,bmi2"), noinline)) TextWidth long_text_width_vector512(std::string_view text,
                                                                                          uint8_t tab_width) {
  const size_t n = text.size();
  for (size_t i = 0;; i += 64) {
    const uint64_t present = n - i >= 64 ? ~uint64_t{0} : _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n - i));
    const uint64_t bad = unprintable(shifted_bytes(text.data() + i, present), present);
    if (bad != 0) return finish_width(text, i + _tzcnt_u64(bad), i + _tzcnt_u64(bad), tab_width);
    if (n - i <= 64) return TextWidth::of(n);
  }
}

#endif

TextWidth first_text_width(std::string_view text, uint8_t tab_width);

// The path this process takes: the first call chooses it by what the
// processor offers (constant-initialised, so callers during static
// initialisation find it too).
std::atomic<text_width_paths::Function> g_text_width{&first_text_width};

TextWidth first_text_width(std::string_view text, uint8_t tab_width) {
  text_width_paths::Function path = text_width_paths::vector512();
#ifdef VESK_TEXT_WIDTH_VECTOR512
  if (path != nullptr) detail::text_width_vector512_chosen.store(true, std::memory_order_relaxed);
#endif
  if (path == nullptr) path = &text_width_paths::portable;
  g_text_width.store(path, std::memory_order_relaxed);
  return path(text, tab_width);
}

}  // namespace

namespace detail {

#ifdef VESK_TEXT_WIDTH_VECTOR512

std::atomic<bool> text_width_vector512_chosen{false};

// Texts of up to 128 bytes, nearly every line of source, take two masked
// reads under one mask and no branch on their length. The function stays a
// leaf; the slow paths are reached by tail calls. Inlined into the vector
// path, and, without its read-ahead, into the path of that read-ahead's
// benchmark line.
template <ReadAhead kReadAhead>
__attribute__((target("avx512bw,bmi,bmi2"), always_inline)) inline TextWidth text_width_vector512_with(
    std::string_view text, uint8_t tab_width) {
  const char* data = text.data();
  const size_t n = text.size();
  if (__builtin_expect(n > 128, 0)) return long_text_width_vector512(text, tab_width);
  // Callers measure the texts of a source in order (lines, tokens, slices),
  // so the bytes a kilobyte on are the ones asked for next; fetching them now
  // hides the cache and address-translation misses that the hardware's own
  // prefetcher, which stops at page ends, leaves. A prefetch never faults
  // (the address is formed as an integer: it may lie past the text).
  read_ahead<kReadAhead>(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(data) + kReadAheadBytes));
  const uint64_t mask = kShortTextReads.mask[n];
  const size_t tail = kShortTextReads.tail[n];
  const __m512i shift = load_vector(kShiftVector);
  const __m512i last = load_vector(kLastVector);
  const __m512i head_bytes = masked_shifted_bytes(data, mask, shift);
  const __m512i tail_bytes = masked_shifted_bytes(data + tail, mask, shift);
  if (__builtin_expect(_mm512_cmpgt_epu8_mask(_mm512_max_epu8(head_bytes, tail_bytes), last) == 0, 1))
    return TextWidth::of(n);
  // The first byte outside printable ASCII: in the head, or else in the part
  // of the tail past the head.
  const uint64_t bad_head = _cvtmask64_u64(_mm512_cmpgt_epu8_mask(head_bytes, last));
  const size_t i = bad_head != 0 ? _tzcnt_u64(bad_head)
                                 : tail + _tzcnt_u64(_cvtmask64_u64(_mm512_cmpgt_epu8_mask(tail_bytes, last)));
  return finish_width(text, i, i, tab_width);
}

__attribute__((target("avx512bw,bmi,bmi2"))) TextWidth text_width_vector512(std::string_view text,
                                                                              uint8_t tab_width) {
  return text_width_vector512_with<ReadAhead::On>(text, tab_width);
}

__attribute__((target("avx512bw,bmi,bmi2"))) TextWidth text_width_vector512_without_read_ahead(
    std::string_view text, uint8_t tab_width) {
  return text_width_vector512_with<ReadAhead::Off>(text, tab_width);
}

#endif

TextWidth text_width_chosen(std::string_view text, uint8_t tab_width) {
  return g_text_width.load(std::memory_order_relaxed)(text, tab_width);
}

}  // namespace detail

namespace text_width_paths {

TextWidth portable(std::string_view text, uint8_t tab_width) {
  size_t i = 0;
  const size_t n = text.size();
  // Eight printable ASCII bytes at a time.
  for (; i + 8 <= n; i += 8) {
    if (detail::unprintable_bytes(load_word<uint64_t>(text.data() + i)) != 0) break;
  }
  return finish_width(text, i, i, tab_width);
}

Function vector512() {
#ifdef VESK_TEXT_WIDTH_VECTOR512
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
    return &detail::text_width_vector512;
  }
#endif
  return nullptr;
}

Function vector512_without_read_ahead() {
#ifdef VESK_TEXT_WIDTH_VECTOR512
  if (vector512() != nullptr) return &detail::text_width_vector512_without_read_ahead;
#endif
  return nullptr;
}

}  // namespace text_width_paths

}  // namespace vesk
