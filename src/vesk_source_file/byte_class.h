// `ByteClass`: a set of byte values, written as a few listed bytes and a few
// ranges, fixed at compile time, that the byte searches (byte_search.h) take
// as a template argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

/// A set of byte values: up to `kMaxBytes` listed bytes and up to
/// `kMaxRanges` ranges of bytes. Built at compile time (`of`, `plus`,
/// `plus_range`) and passed as a template argument, so that each search path
/// tests exactly the members listed: a vector path one compare per listed
/// byte and one or two per range, the portable path a table (`kByteClassTable`).
/// Its fields are public only because a template argument requires it.
struct ByteClass {
  static constexpr size_t kMaxBytes = 6;
  static constexpr size_t kMaxRanges = 3;

  /// The bytes from `first` to `last`, both included (first <= last).
  struct Range {
    unsigned char first = 0;
    unsigned char last = 0;
  };

  unsigned char bytes[kMaxBytes] = {};
  uint8_t byte_count = 0;
  Range ranges[kMaxRanges] = {};
  uint8_t range_count = 0;

  /// The class of the bytes of `listed` (at most kMaxBytes).
  static consteval ByteClass of(std::string_view listed) {
    ByteClass c;
    for (char byte : listed) c = c.plus(byte);
    return c;
  }

  /// This class with `byte` too.
  consteval ByteClass plus(char byte) const {
    ByteClass c = *this;
    c.bytes[c.byte_count++] = static_cast<unsigned char>(byte);  // past kMaxBytes: not a constant
    return c;
  }

  /// This class with the bytes from `first` to `last` too.
  consteval ByteClass plus_range(unsigned char first, unsigned char last) const {
    ByteClass c = *this;
    if (first > last) c.bytes[kMaxBytes] = 0;  // an empty range: not a constant
    c.ranges[c.range_count++] = {first, last};
    return c;
  }

  /// Whether `byte` is a member.
  constexpr bool contains(unsigned char byte) const {
    for (size_t i = 0; i < byte_count; ++i)
      if (bytes[i] == byte) return true;
    for (size_t i = 0; i < range_count; ++i)
      if (ranges[i].first <= byte && byte <= ranges[i].last) return true;
    return false;
  }
};

/// The members of `kClass` as a table indexed by byte value.
template <ByteClass kClass>
inline constexpr std::array<bool, 256> kByteClassTable = [] {
  std::array<bool, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = kClass.contains(static_cast<unsigned char>(b));
  return table;
}();

/// Bytes 0x80 to 0xFF: those of UTF-8 sequences of two bytes or more.
inline constexpr ByteClass kNonAsciiBytes = ByteClass{}.plus_range(0x80, 0xFF);

/// The line feed.
inline constexpr ByteClass kLineFeedByte = ByteClass::of("\n");

}  // namespace vesk
