// Byte searches over a slice of a text, many bytes at a time: for one byte,
// for one of a few bytes, for a member of a `ByteClass` (byte_class.h) or a
// byte that is not one, for a pair of neighbouring bytes of two classes, and
// their counts. The vector and the portable paths are in
// byte_search_paths.h; these call the one chosen for the build.
// For ASCII bytes (line breaks, quotes) a byte search over UTF-8 is exact:
// no byte of a multi-byte sequence is ASCII.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "vesk_source_file/byte_class.h"
#include "vesk_source_file/byte_search_paths.h"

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
  return byte_search_paths::Chosen::find_any3(text.data(), from, end, a, b, c);
}

/// The position of the first line feed or carriage return in text[from, end),
/// or `end` when there is none.
inline size_t find_line_break(std::string_view text, size_t from, size_t end) {
  return find_any_byte(text, from, end, '\n', '\r', '\n');
}

/// The position of the first member of kClass in text[from, end), or `end`
/// when there is none. Requires from <= end <= text.size().
template <ByteClass kClass>
size_t find_in_class(std::string_view text, size_t from, size_t end) {
  return byte_search_paths::Chosen::find<kClass, true>(text.data(), from, end);
}

/// The position of the first byte of text[from, end) that is not a member of
/// kClass, or `end` when there is none. Requires from <= end <= text.size().
template <ByteClass kClass>
size_t find_not_in_class(std::string_view text, size_t from, size_t end) {
  return byte_search_paths::Chosen::find<kClass, false>(text.data(), from, end);
}

/// The position of the first byte of 0x80 or more in text[from, end) (the
/// end of its ASCII run), or `end` when there is none.
inline size_t find_non_ascii(std::string_view text, size_t from, size_t end) {
  return find_in_class<kNonAsciiBytes>(text, from, end);
}

/// Whether every byte of `text` is a member of kClass (true for an empty
/// text). Short texts are read as a few overlapping words.
template <ByteClass kClass>
bool all_in_class(std::string_view text) {
  return byte_search_paths::Chosen::all<kClass, true>(text.data(), text.size());
}

/// Whether no byte of `text` is a member of kClass.
template <ByteClass kClass>
bool none_in_class(std::string_view text) {
  return byte_search_paths::Chosen::all<kClass, false>(text.data(), text.size());
}

/// Whether every byte of `text` is ASCII.
inline bool is_ascii(std::string_view text) { return none_in_class<kNonAsciiBytes>(text); }

/// Bit i (i < 16) set when at[i] is a member of kClass. Reads 16 bytes.
template <ByteClass kClass>
uint32_t class_mask16(const char* at) {
  return byte_search_paths::Chosen::mask16<kClass>(at);
}

/// Bit i (i < 16) set when at[i] is a member of kFirst and at[i + 1] one of
/// kSecond. Reads 17 bytes.
template <ByteClass kFirst, ByteClass kSecond>
uint32_t pair_mask16(const char* at) {
  return byte_search_paths::Chosen::pair_mask16<kFirst, kSecond>(at);
}

/// The number of `byte`s in text[from, end). Requires from <= end <= text.size().
inline size_t count_byte(std::string_view text, size_t from, size_t end, char byte) {
  return byte_search_paths::Chosen::count_byte(text.data(), from, end, byte);
}

/// The number of positions i of `text` where a member of kFirst is followed
/// by one of kSecond (text[i] and text[i + 1]).
template <ByteClass kFirst, ByteClass kSecond>
size_t count_pairs(std::string_view text) {
  return byte_search_paths::Chosen::count_pairs<kFirst, kSecond>(text.data(), text.size());
}

/// Calls found(i) for each position i of `text` where a member of kFirst is
/// followed by one of kSecond, in order.
template <ByteClass kFirst, ByteClass kSecond, class Found>
void for_each_pair(std::string_view text, Found&& found) {
  byte_search_paths::Chosen::for_each_pair<kFirst, kSecond>(text.data(), text.size(), found);
}

}  // namespace vesk
