// Compact canonical JSON written into one growing std::string.
//
// Strings are written between double quotes with only `"`, `\` and the bytes
// below 0x20 escaped: 0x08, 0x09, 0x0A, 0x0C, 0x0D as \b \t \n \f \r, every
// other such byte as \u00XX with lower-case hexadecimal digits. Every other
// byte (0x7F, the solidus and all of multi-byte UTF-8 included) is copied,
// so equal texts always give equal bytes. Integers are plain decimal, and
// nothing adds white space. Writing never fails.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vesk_source_file/byte_search.h"

namespace vesk::json {

/// Appends `text` as a JSON string.
void write_string(std::string& out, std::string_view text);
/// Appends `value` in decimal digits.
void write_u64(std::string& out, uint64_t value);
/// Appends `value` in decimal digits, with "-" when it is negative.
void write_i64(std::string& out, int64_t value);
inline void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void write_null(std::string& out) { out += "null"; }

/// Writing into room made beforehand, for records whose size is bounded:
/// the most bytes `write_string_to` writes for a text of `size` bytes (every
/// byte as \u00XX, and the quotes), and the most digits of a `uint64_t`.
constexpr size_t string_bound(size_t size) { return 6 * size + 2; }
inline constexpr size_t kU64Bound = 20;
/// Writes the bytes `write_string` appends at `at`, which has room for
/// `string_bound(text.size())` bytes; returns the end of what it wrote.
/// Inline for the short texts records hold (names, ids, paths), which most
/// often need no escape.
inline char* write_string_to(char* at, std::string_view text);
/// The same bytes without the quotes, with room for `6 * text.size()`
/// bytes: a long text written in pieces, each with the room it needs, is
/// the opening quote, the pieces' bodies in turn and the closing quote.
char* write_string_body_to(char* at, std::string_view text);

namespace detail {

// The eight decimal digits of `value` (below 10^8, leading zeros included)
// as one word, each digit's value in its own byte, the first digit in the
// lowest: `value` is split into two halves of four digits, those into
// pairs and the pairs into digits, every lane at once. A quotient by 100
// of a lane below 10^4 is its product by 10486 shifted right by 20, a
// quotient by 10 of a lane below 100 its product by 103 shifted right by
// 10; the lanes are wide enough that no product reaches the next one.
inline uint64_t digit_bytes(uint64_t value) {
  const uint64_t halves = value / 10000 | (value % 10000) << 32;
  const uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
  const uint64_t pairs = (halves - 100 * hundreds) << 16 | hundreds;
  const uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
  return (pairs - 10 * tens) << 8 | tens;
}

// The same for the four digits of a `value` below 10^4 (lines, columns,
// most offsets): v / 100 is v * 5243 >> 19 there.
inline uint32_t digit_bytes_4(uint32_t value) {
  const uint32_t hundreds = value * 5243 >> 19;
  const uint32_t pairs = (value - 100 * hundreds) << 16 | hundreds;
  const uint32_t tens = (pairs * 103 >> 10) & 0x000F000FU;
  return (pairs - 10 * tens) << 8 | tens;
}

// Numbers of nine digits and more, and every number where words are not
// stored lowest byte first.
char* write_long_u64_to(char* at, uint64_t value);

// `write_string_to` for every text, the short ones that need no escape
// included.
char* write_string_in_full_to(char* at, std::string_view text);

// The bytes that need an escape: controls, the quote and the backslash.
inline constexpr ByteClass kEscapedBytes = ByteClass::of("\"\\").plus_range(0x00, 0x1F);

// A bit for each of the 16 bytes at `data` that needs an escape.
inline uint32_t escape_mask(const char* data) { return class_mask16<kEscapedBytes>(data); }

// Copies a text of 4 to 32 bytes to `at` when none of its bytes needs an
// escape, and returns the end of the copy; else returns null. Its first and
// last words (overlapping when it is short) are checked and stored as they
// are: no byte outside the text is read or written.
inline char* copy_short_clean(char* at, const char* data, size_t size) {
  if (!none_in_class<kEscapedBytes>(std::string_view(data, size))) return nullptr;
  const auto copy_ends = [&]<size_t kWord>() {
    char first[kWord];
    char last[kWord];
    std::memcpy(first, data, kWord);
    std::memcpy(last, data + size - kWord, kWord);
    std::memcpy(at, first, kWord);
    std::memcpy(at + size - kWord, last, kWord);
  };
  if (size > 16) {
    copy_ends.template operator()<16>();
  } else if (size >= 8) {
    copy_ends.template operator()<8>();
  } else {
    copy_ends.template operator()<4>();
  }
  return at + size;
}

}  // namespace detail

inline char* write_string_to(char* at, std::string_view text) {
  // Texts of 4 to 32 bytes (the size wraps around below 4) are checked and
  // copied in two loads each, here; the rest and those with an escape go
  // through the full writer.
  if (text.size() - 4 <= 28) {
    if (char* end = detail::copy_short_clean(at + 1, text.data(), text.size())) {
      *at = '"';
      *end = '"';
      return end + 1;
    }
  }
  return detail::write_string_in_full_to(at, text);
}

/// Writes the bytes `write_u64` appends at `at`, which has room for
/// kU64Bound bytes; returns the end of what it wrote. Inline: records write
/// several numbers each, most of them short.
inline char* write_u64_to(char* at, uint64_t value) {
  // Offsets, lines and columns nearly all have fewer than nine digits:
  // those are made in registers and stored as one word, without their
  // leading zeros, which the room of kU64Bound bytes leaves space for.
  // (The word is stored lowest byte first.)
  if (std::endian::native != std::endian::little || value >= 100'000'000) return detail::write_long_u64_to(at, value);
  if (value < 100) {
    // Two digits: the tens digit is value * 103 >> 10 there.
    if (value < 10) {
      *at = static_cast<char>('0' + value);
      return at + 1;
    }
    const auto tens = static_cast<uint16_t>(value * 103 >> 10);
    const auto text = static_cast<uint16_t>(('0' + tens) | ('0' + value - 10 * tens) << 8);
    std::memcpy(at, &text, sizeof text);
    return at + 2;
  }
  if (value < 10'000) {
    const uint32_t digits = detail::digit_bytes_4(static_cast<uint32_t>(value));
    const auto leading_zeros = static_cast<unsigned>(__builtin_ctz(digits)) / 8;
    const uint32_t text = (digits + 0x30303030U) >> (8 * leading_zeros);
    std::memcpy(at, &text, sizeof text);
    return at + 4 - leading_zeros;
  }
  const uint64_t digits = detail::digit_bytes(value);
  const auto leading_zeros = static_cast<unsigned>(__builtin_ctzll(digits)) / 8;
  const uint64_t text = (digits + 0x3030303030303030ULL) >> (8 * leading_zeros);
  std::memcpy(at, &text, sizeof text);
  return at + 8 - leading_zeros;
}

/// An object being written: the output text and whether the object has had
/// a member yet. `begin` appends "{", `key` separates members with "," and
/// appends the key and ":", after which the caller appends the value;
/// `end` appends "}".
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(&out) {}

  /// Appends "{"; the object has no member yet.
  void begin() {
    *out_ += '{';
    has_member_ = false;
  }
  /// Appends "," unless this is the object's first member, then the key as
  /// a JSON string and ":". Returns the output for the value.
  std::string& key(std::string_view name);
  /// Appends "}".
  void end() { *out_ += '}'; }

  std::string& out() { return *out_; }

 private:
  std::string* out_;
  bool has_member_ = false;
};

/// Appends "," unless `first`, then sets `first` to false: the separator of
/// array elements written in a loop.
inline void write_separator(std::string& out, bool& first) {
  if (!first) out += ',';
  first = false;
}

}  // namespace vesk::json
