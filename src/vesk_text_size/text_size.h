// TextSize and TextRange: 32-bit byte offsets into one UTF-8 source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk_support/stop.h"

namespace vesk {

/// A byte offset into the UTF-8 text of one source (at most 4 GiB).
using TextSize = uint32_t;

/// A half-open range [start, end) of byte offsets; start is never after end.
class TextRange {
 public:
  constexpr TextRange() = default;
  /// Stops with "assertion failed: start.raw <= end.raw" when start > end.
  constexpr TextRange(TextSize start, TextSize end) : start_(start), end_(end) {
    if (start > end) [[unlikely]]
      stop("assertion failed: start.raw <= end.raw");
  }
  /// The empty range at `offset`.
  static constexpr TextRange empty(TextSize offset) { return TextRange(offset, offset); }
  /// The range of `len` bytes starting at `offset`.
  static constexpr TextRange at(TextSize offset, TextSize len) { return TextRange(offset, offset + len); }

  constexpr TextSize start() const { return start_; }
  constexpr TextSize end() const { return end_; }
  constexpr TextSize length() const { return end_ - start_; }
  constexpr bool is_empty() const { return start_ == end_; }

  /// Whether `offset` lies in [start, end).
  constexpr bool contains(TextSize offset) const { return start_ <= offset && offset < end_; }
  /// Whether `other` lies wholly inside this range.
  constexpr bool contains_range(TextRange other) const { return start_ <= other.start_ && other.end_ <= end_; }
  /// The smallest range covering both.
  constexpr TextRange cover(TextRange other) const {
    return TextRange(start_ < other.start_ ? start_ : other.start_, end_ > other.end_ ? end_ : other.end_);
  }
  /// The range moved by `offset` bytes.
  constexpr TextRange shifted(TextSize offset) const { return TextRange(start_ + offset, end_ + offset); }

  /// The slice of `text` this range covers (the range must lie inside it).
  std::string_view slice(std::string_view text) const { return text.substr(start_, end_ - start_); }

  friend constexpr bool operator==(TextRange, TextRange) = default;

 private:
  TextSize start_ = 0;
  TextSize end_ = 0;
};

/// Appends "start..end" (decimal, no spaces) to `out`.
void text_range_debug(TextRange range, std::string& out);
/// "start..end".
std::string to_string(TextRange range);

}  // namespace vesk
