// Display widths of texts: `TextWidth`, `text_width` and its two paths (a
// portable one and one with 512-bit vector instructions, chosen once per
// process by what the processor offers), and the inline measure of short
// printable-ASCII texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "vesk_support/word_loads.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VESK_TEXT_WIDTH_VECTOR512 1
#endif

namespace vesk {

/// The width of a text: 0 (`spans_lines`) when the text holds a line feed,
/// otherwise its display width plus one, saturating at 2^32 - 1.
class TextWidth {
 public:
  static constexpr TextWidth spans_lines() { return TextWidth(0); }
  /// The width `columns` (stored as columns + 1, saturating).
  static constexpr TextWidth of(uint64_t columns) {
    return TextWidth(columns >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(columns + 1));
  }
  static constexpr TextWidth from_raw(uint32_t raw) { return TextWidth(raw); }

  constexpr bool is_spans_lines() const { return raw_ == 0; }
  /// The display width; requires `!is_spans_lines()`.
  constexpr uint32_t width() const { return raw_ - 1; }
  constexpr uint32_t raw() const { return raw_; }
  friend constexpr bool operator==(TextWidth, TextWidth) = default;

 private:
  explicit constexpr TextWidth(uint32_t raw) : raw_(raw) {}
  uint32_t raw_;
};

namespace text_width_paths {

/// `text_width` with eight-byte words of printable ASCII at a time.
TextWidth portable(std::string_view text, uint8_t tab_width);

/// `text_width` with 64-byte vectors; nullptr when this processor (or this
/// build) cannot run it.
using Function = TextWidth (*)(std::string_view text, uint8_t tab_width);
Function vector512();

/// The vector path without its read-ahead of the memory a kilobyte past a
/// short text, for the benchmark line that shows that read-ahead's gain;
/// nullptr where `vector512` is.
Function vector512_without_read_ahead();

}  // namespace text_width_paths

namespace detail {


#ifdef VESK_TEXT_WIDTH_VECTOR512
/// Set by the first measure on a processor that runs the vector path (never
/// cleared); from then on `text_width` calls that path directly, which costs
/// less than a call through a pointer.
extern std::atomic<bool> text_width_vector512_chosen;

/// The vector path; call it only once `text_width_vector512_chosen` is set.
__attribute__((target("avx512bw,bmi,bmi2"))) TextWidth text_width_vector512(
    std::string_view text, uint8_t tab_width);
/// The same without its read-ahead (`text_width_paths::vector512_without_read_ahead`).
__attribute__((target("avx512bw,bmi,bmi2"))) TextWidth text_width_vector512_without_read_ahead(
    std::string_view text, uint8_t tab_width);
#endif

/// `text_width` through the path chosen for this processor (the first call
/// chooses it; callers during static initialisation find it too).
TextWidth text_width_chosen(std::string_view text, uint8_t tab_width);

// The high bit of each byte of `word` that is not printable ASCII (0x20 to
// 0x7E); zero when all are. A byte of 0x80 or more sets its own bit; below
// that no carry or borrow crosses a byte, so 0x7F shows as a carry into the
// high bit and a byte below 0x20 as a borrow.
template <class Word>
constexpr Word unprintable_bytes(Word word) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word kHigh = kOnes * 0x80;
  return (word | (word + kOnes) | ((word - kOnes * 0x20) & ~word)) & kHigh;
}

}  // namespace detail

/// The width of `text` with a tab counting `tab_width` columns: printable
/// ASCII 1, controls (below U+0020, U+007F..U+009F) 0, other characters their
/// display width (display_width.h); `spans_lines` when it holds a line feed.
/// With 512-bit vector instructions a text of up to 128 bytes is measured
/// without a branch on its length, so that callers measuring texts of mixed
/// lengths (source lines, comments) do not mispredict, and the memory a
/// kilobyte past it is fetched ahead for the texts that follow it in a
/// source; for texts that are nearly all short, see `short_text_width`.
inline TextWidth text_width(std::string_view text, uint8_t tab_width) {
#ifdef VESK_TEXT_WIDTH_VECTOR512
  if (detail::text_width_vector512_chosen.load(std::memory_order_relaxed)) [[likely]]
    return detail::text_width_vector512(text, tab_width);
#endif
  return detail::text_width_chosen(text, tab_width);
}

/// Whether `text` of at most 16 bytes is all printable ASCII (0x20 to 0x7E),
/// read as two overlapping words without reading outside the text.
inline bool short_text_is_printable(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  if (n >= 8)
    return (detail::unprintable_bytes(load_word<uint64_t>(p)) |
            detail::unprintable_bytes(load_word<uint64_t>(p + n - 8))) == 0;
  if (n >= 4)
    return (detail::unprintable_bytes(load_word<uint32_t>(p)) |
            detail::unprintable_bytes(load_word<uint32_t>(p + n - 4))) == 0;
  bool printable = true;
  for (size_t i = 0; i < n; ++i) printable &= static_cast<unsigned char>(p[i] - 0x20) < 0x5F;
  return printable;
}

/// `text_width(text, tab_width)`, answered inline, without a call, for a text
/// of at most 16 bytes of printable ASCII (a name, most string bodies). For
/// callers whose texts are nearly all that short: where lengths are mixed the
/// length test mispredicts and costs more than it saves.
inline TextWidth short_text_width(std::string_view text, uint8_t tab_width) {
  if (text.size() <= 16 && short_text_is_printable(text)) return TextWidth::of(text.size());
  return text_width(text, tab_width);
}

}  // namespace vesk
