// Display widths of texts: printable ASCII is counted by the byte, checked
// many bytes at a time; everything else goes through the per-character path.
#include "vesk_formatter/text_width.h"

#include <atomic>
#include <cstring>

#include "vesk_unicode/display_width.h"
#include "vesk_unicode/utf8_decode.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VESK_TEXT_WIDTH_VECTOR512 1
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

// The bytes of text[offset, offset + 64) selected by `present` that are not
// printable ASCII (0x20..0x7E), as a bit mask. Masked-off bytes are never
// read, so nothing past the text is touched.
__attribute__((target("avx512bw"))) inline __mmask64 unprintable(const char* data, __mmask64 present) {
  const __m512i chunk = _mm512_maskz_loadu_epi8(present, data);
  const __m512i shifted = _mm512_sub_epi8(chunk, _mm512_set1_epi8(0x20));
  return _mm512_mask_cmpge_epu8_mask(present, shifted, _mm512_set1_epi8(0x7F - 0x20));
}

// Texts longer than 128 bytes, 64 bytes at a time.
__attribute__((target("avx512bw,bmi,bmi2"), noinline)) TextWidth long_text_width_vector512(std::string_view text,
                                                                                          uint8_t tab_width) {
  const size_t n = text.size();
  for (size_t i = 0;; i += 64) {
    const uint64_t present = n - i >= 64 ? ~uint64_t{0} : _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n - i));
    const uint64_t bad = _cvtmask64_u64(unprintable(text.data() + i, present));
    if (bad != 0) return finish_width(text, i + _tzcnt_u64(bad), i + _tzcnt_u64(bad), tab_width);
    if (n - i <= 64) return TextWidth::of(n);
  }
}

// Texts of up to 128 bytes, nearly every line of source, take two masked
// loads and no branch on their length.
__attribute__((target("avx512bw,bmi,bmi2"))) TextWidth text_width_vector512(std::string_view text,
                                                                              uint8_t tab_width) {
  const char* data = text.data();
  const size_t n = text.size();
  if (__builtin_expect(n > 128, 0)) return long_text_width_vector512(text, tab_width);
  // Arithmetic rather than a condition, so that the compiler makes no
  // branch that line lengths would mispredict.
  const uint64_t beyond = (n - 64) & (uint64_t{0} - static_cast<uint64_t>(n > 64));
  const __mmask64 bad_low = unprintable(data, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(n)));
  const __mmask64 bad_high = unprintable(data + 64, _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(beyond)));
  if (__builtin_expect(_kortestz_mask64_u8(bad_low, bad_high), 1)) return TextWidth::of(n);
  const uint64_t low = _cvtmask64_u64(bad_low);
  const size_t i = low != 0 ? _tzcnt_u64(low) : 64 + _tzcnt_u64(_cvtmask64_u64(bad_high));
  return finish_width(text, i, i, tab_width);
}

#endif

TextWidth first_text_width(std::string_view text, uint8_t tab_width);

// The path this process takes: the first call chooses it by what the
// processor offers (constant-initialised, so callers during static
// initialisation find it too).
std::atomic<text_width_paths::Function> g_text_width{&first_text_width};

TextWidth first_text_width(std::string_view text, uint8_t tab_width) {
  text_width_paths::Function path = text_width_paths::vector512();
  if (path == nullptr) path = &text_width_paths::portable;
  g_text_width.store(path, std::memory_order_relaxed);
  return path(text, tab_width);
}

}  // namespace

namespace text_width_paths {

TextWidth portable(std::string_view text, uint8_t tab_width) {
  size_t i = 0;
  const size_t n = text.size();
  // Eight printable ASCII bytes at a time: no byte below 0x20 nor above 0x7E.
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
    const uint64_t above_tilde = ((word + kOnes * 0x01) | word) & kHighs;
    if ((below_space | above_tilde) != 0) break;
  }
  return finish_width(text, i, i, tab_width);
}

Function vector512() {
#ifdef VESK_TEXT_WIDTH_VECTOR512
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) {
    return &text_width_vector512;
  }
#endif
  return nullptr;
}

}  // namespace text_width_paths

TextWidth text_width(std::string_view text, uint8_t tab_width) {
  return g_text_width.load(std::memory_order_relaxed)(text, tab_width);
}

}  // namespace vesk
