// The byte classes of Fluent names and the scan of an identifier's bytes,
// shared by the parser and by whatever cuts a source at its entries.
#pragma once

#include <cstddef>
#include <string_view>

#include "vesk_source_file/byte_search.h"
#include "vesk_support/hex_digit.h"

namespace vesk::fluent::detail {

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_id_char(int c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }
// Bytes that may start an entry at the start of a line: a message's or a
// term's first byte, or a comment's.
constexpr bool starts_entry_line(int c) { return is_alpha(c) || c == '-' || c == '#'; }

// starts_entry_line as a byte class.
inline constexpr ByteClass kEntryLineStart = ByteClass::of("-#").plus_range('a', 'z').plus_range('A', 'Z');

// Bytes of an identifier after its first letter (is_id_char).
inline constexpr ByteClass kIdentifierPart =
    ByteClass::of("_-").plus_range('a', 'z').plus_range('A', 'Z').plus_range('0', '9');

// A bit for each of the sixteen bytes at `data` that is a line feed followed
// by a byte that may start an entry (starts_entry_line). Reads seventeen
// bytes.
inline unsigned entry_line_starts(const char* data) { return pair_mask16<kLineFeedByte, kEntryLineStart>(data); }

// The line feeds of `text` followed by a byte that may start an entry.
inline size_t count_entry_line_starts(std::string_view text) {
  return count_pairs<kLineFeedByte, kEntryLineStart>(text);
}

// The end of the run of identifier bytes in data[from, end).
inline size_t identifier_end(const char* data, size_t from, size_t end) {
  return find_not_in_class<kIdentifierPart>(std::string_view(data, end), from, end);
}

}  // namespace vesk::fluent::detail
