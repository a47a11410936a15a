// The canonical JSON writer.
#include "vesk_json/writer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "vesk_support/hex_digit.h"

namespace vesk::json {
namespace {

// For each byte: 0 when copied, else the letter of its short escape, or 'u'
// for \u00XX.
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// The bytes that stand for `byte` (which needs an escape) in a JSON
// string, written at `at`; returns their end.
char* write_escape_to(char* at, unsigned char byte) {
  const char escape = kEscape[byte];
  at[0] = '\\';
  if (escape != 'u') {
    at[1] = escape;
    return at + 2;
  }
  const char unicode[5] = {'u', '0', '0', hex_digit(byte >> 4), hex_digit(byte & 0xF)};
  std::memcpy(at + 1, unicode, 5);
  return at + 6;
}

using detail::copy_short_clean;
using detail::escape_mask;

// The length of the longest prefix of `text` that needs no escape.
size_t clean_prefix(std::string_view text) {
  return find_in_class<detail::kEscapedBytes>(text, 0, text.size());
}

}  // namespace

// Texts up to this size are appended through the bounded writer, with
// room for every byte escaped made at once: a few hundred bytes at most,
// in an output that grows by doubling anyway.
constexpr size_t kShortText = 32;

void write_string(std::string& out, std::string_view text) {
  if (text.size() <= kShortText) {
    const size_t size = out.size();
    out.resize_and_overwrite(size + string_bound(text.size()), [&](char* data, size_t) {
      return static_cast<size_t>(write_string_to(data + size, text) - data);
    });
    return;
  }
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  // Clean runs go in whole; most texts are one run.
  while (!text.empty()) {
    const size_t run = clean_prefix(text);
    out.append(text.data(), run);
    if (run == text.size()) break;
    char escape[6];
    out.append(escape, write_escape_to(escape, static_cast<unsigned char>(text[run])));
    text.remove_prefix(run + 1);
  }
  out += '"';
}

char* detail::write_string_in_full_to(char* at, std::string_view text) {
  *at++ = '"';
  at = write_string_body_to(at, text);
  *at++ = '"';
  return at;
}

namespace {

// Stores the `size` bytes (at most 64) at `from` at `at` as 64 bytes, so up
// to 64 bytes past both ends, which the caller has room for and may read:
// one store whatever the size, with no branch on it; returns the end of
// the copy.
char* copy_run_to(char* at, const char* from, size_t size) {
  std::memcpy(at, from, 64);
  return at + size;
}

}  // namespace

char* write_string_body_to(char* at, std::string_view text) {
  const char* data = text.data();
  const size_t size = text.size();
  size_t i = 0;
  // Long texts (compiled bundles, a line feed or a quote every few dozen
  // bytes) are taken 64 bytes at a time: the escapes of a block are found
  // at once, and each clean run between them is stored as 64 bytes. A
  // block is taken only when 64 bytes follow it, which those copies may
  // read; what they store past a run, the escape and the next run
  // overwrite, and the room for the rest of the text holds it.
  while (i + 128 <= size) {
    const char* block = data + i;
    uint64_t mask = uint64_t{escape_mask(block)} | uint64_t{escape_mask(block + 16)} << 16 |
                    uint64_t{escape_mask(block + 32)} << 32 | uint64_t{escape_mask(block + 48)} << 48;
    if (mask == 0) {
      std::memcpy(at, block, 64);
      at += 64;
      i += 64;
      continue;
    }
    size_t from = 0;
    do {
      const auto escape = static_cast<size_t>(__builtin_ctzll(mask));
      at = copy_run_to(at, block + from, escape - from);
      at = write_escape_to(at, static_cast<unsigned char>(block[escape]));
      from = escape + 1;
      mask &= mask - 1;
    } while (mask != 0);
    at = copy_run_to(at, block + from, 64 - from);
    i += 64;
  }
  // Sixteen bytes are stored whole even when some need an escape: the room
  // for the rest of the text (string_bound) holds them, and the escape and
  // the bytes after it overwrite the ones past it.
  bool copied = false;  // the sixteen bytes before `i` were copied as they are, just before `at`
  while (i + 16 <= size) {
    const uint32_t mask = escape_mask(data + i);
    std::memcpy(at, data + i, 16);
    if (mask == 0) {
      at += 16;
      i += 16;
      copied = true;
      continue;
    }
    const auto clean = static_cast<size_t>(__builtin_ctz(mask));
    at = write_escape_to(at + clean, static_cast<unsigned char>(data[i + clean]));
    i += clean + 1;
    copied = false;
  }
  // The last few bytes, which most texts (names, ids, paths) end with or
  // consist of, are checked and stored whole too when they need no escape.
  const size_t rest = size - i;
  if (copied && rest != 0) {
    // The sixteen bytes that end the text: those before `i` among them are
    // already there, so that storing all sixteen over them changes nothing.
    if ((escape_mask(data + size - 16) >> (16 - rest)) == 0) {
      std::memcpy(at - (16 - rest), data + size - 16, 16);
      return at + rest;
    }
  } else if (i == 0 && size >= 4) {
    if (char* end = copy_short_clean(at, data, size)) return end;
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (kEscape[byte] == 0) [[likely]] {
      *at++ = static_cast<char>(byte);
    } else {
      at = write_escape_to(at, byte);
    }
  }
  return at;
}

char* detail::write_long_u64_to(char* at, uint64_t value) {
  return std::to_chars(at, at + kU64Bound, value).ptr;
}

void write_u64(std::string& out, uint64_t value) {
  const size_t size = out.size();
  out.resize_and_overwrite(size + kU64Bound, [&](char* data, size_t) {
    return static_cast<size_t>(write_u64_to(data + size, value) - data);
  });
}

void write_i64(std::string& out, int64_t value) {
  char digits[21];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::string& ObjectWriter::key(std::string_view name) {
  std::string& out = *out_;
  const bool separate = has_member_;
  has_member_ = true;
  if (name.size() <= kShortText) {
    // The separator, the key and the colon with one check of the room.
    const size_t size = out.size();
    out.resize_and_overwrite(size + string_bound(name.size()) + 2, [&](char* data, size_t) {
      char* at = data + size;
      if (separate) *at++ = ',';
      at = write_string_to(at, name);
      *at++ = ':';
      return static_cast<size_t>(at - data);
    });
    return out;
  }
  if (separate) out += ',';
  write_string(out, name);
  out += ':';
  return out;
}

}  // namespace vesk::json
