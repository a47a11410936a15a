// The canonical JSON writer.
#include "vesk_json/writer.h"

#include <array>
#include <charconv>
#include <cstring>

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

}  // namespace

void write_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* data = text.data();
  const size_t size = text.size();
  size_t run = 0;
  for (size_t i = 0; i < size; ++i) {
    const char escape = kEscape[static_cast<unsigned char>(data[i])];
    if (escape == 0) [[likely]]
      continue;
    out.append(data + run, i - run);
    run = i + 1;
    if (escape != 'u') {
      const char pair[2] = {'\\', escape};
      out.append(pair, 2);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(data[i]);
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      out.append(unicode, 6);
    }
  }
  out.append(data + run, size - run);
  out += '"';
}

char* write_string_to(char* at, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  *at++ = '"';
  for (const char c : text) {
    const char escape = kEscape[static_cast<unsigned char>(c)];
    if (escape == 0) [[likely]] {
      *at++ = c;
    } else if (escape != 'u') {
      at[0] = '\\';
      at[1] = escape;
      at += 2;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      const char unicode[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
      std::memcpy(at, unicode, 6);
      at += 6;
    }
  }
  *at++ = '"';
  return at;
}

char* write_u64_to(char* at, uint64_t value) { return std::to_chars(at, at + kU64Bound, value).ptr; }

void write_u64(std::string& out, uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

void write_i64(std::string& out, int64_t value) {
  char digits[21];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

std::string& ObjectWriter::key(std::string_view name) {
  if (has_member_) *out_ += ',';
  has_member_ = true;
  write_string(*out_, name);
  *out_ += ':';
  return *out_;
}

}  // namespace vesk::json
