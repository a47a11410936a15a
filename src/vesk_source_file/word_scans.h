// Scans of a text a 64-bit word at a time: its character count, its measure
// for layout (characters and whether it breaks a line), and the ASCII case
// fold of a word. The paths are in word_scan_paths.h; these call the one
// chosen for the build. The byte searches (byte_search.h) answer the ASCII
// checks (`is_ascii`, `find_non_ascii`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_support/word_loads.h"
#include "vesk_source_file/word_scan_paths.h"

namespace vesk {

using word_scan_paths::TextMeasure;

/// The number of characters (Unicode scalar values) of UTF-8 `text`: its
/// bytes that do not continue a sequence. Reads no byte outside the text.
[[gnu::always_inline]] inline size_t count_characters(std::string_view text) {
  return text.size() - word_scan_paths::Chosen::continuation_bytes(text.data(), text.size());
}

/// The measure of UTF-8 `text`, in one sweep.
[[gnu::always_inline]] inline TextMeasure measure_text(std::string_view text) {
  return word_scan_paths::Chosen::measure(text.data(), text.size());
}

/// `word` with its ASCII capitals made small, eight bytes at once (an
/// ASCII case fold; bytes of 0x80 and above stay as they are).
[[gnu::always_inline]] inline uint64_t lower_ascii(uint64_t word) { return word_scan_paths::Chosen::lower_ascii(word); }

}  // namespace vesk
