// The forms of the texts the Fluent parser cuts for a tree.
#include "vesk_fluent/producible_text.h"

#include "vesk_fluent/identifier_scan.h"

namespace vesk::fluent {
namespace {

using detail::is_alpha;
using detail::is_digit;
using detail::is_id_char;

// Checks, byte by byte and without changing anything, whether texts have the exact form that
// Fluent syntax needs. The name and literal checks are independent functions that must consume the
// whole text. The pattern check is a scanner that carries one flag from call to call, so one
// pattern's elements must be given to it in order.
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Whether `text` from `at` on starts with `count` hexadecimal digits.
bool hex_digits_at(std::string_view text, size_t at, size_t count) {
  // The size is unsigned, so `at` must not exceed it; the caller has already seen the character
  // before `at`.
  if (text.size() - at < count) return false;
  for (size_t i = at; i < at + count; ++i) {
    if (!is_hex_digit(text[i])) return false;
  }
  return true;
}

// Whether `text` from `at` on is one or more digits; `at` moves past them.
bool digits(std::string_view text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && is_digit(static_cast<unsigned char>(text[at]))) ++at;
  return at > start;
}

}  // namespace

bool is_identifier_name(std::string_view text) {
  if (text.empty() || !is_alpha(static_cast<unsigned char>(text[0]))) return false;
  for (const char c : text.substr(1)) {
    if (!is_id_char(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_callee_name(std::string_view text) {
  if (text.empty() || !is_upper(text[0])) return false;
  for (const char c : text.substr(1)) {
    if (!is_upper(c) && !is_digit(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

bool is_number_literal_text(std::string_view text) {
  size_t at = text.starts_with('-') ? 1 : 0;
  if (!digits(text, at)) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits(text, at)) return false;
  }
  // Leftover characters fail: "-1.50" ends at 5 and passes, while "1.5a" stops at 3 of 4.
  return at == text.size();
}

bool is_string_literal_text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\n') return false;
    if (c != '\\') continue;
    const char escaped = i + 1 < text.size() ? text[i + 1] : '\0';
    if (escaped == '\\' || escaped == '"') {
      ++i;
    } else if (escaped == 'u' || escaped == 'U') {
      const size_t count = escaped == 'u' ? 4 : 6;
      if (!hex_digits_at(text, i + 2, count)) return false;
      i += 1 + count;
    } else {
      return false;
    }
  }
  return true;
}

bool PatternTextScan::text(std::string_view text) {
  for (const char c : text) {
    if (c == '{' || c == '}') return false;
    if (c == '\n') {
      at_line_start_ = true;
    } else if (c != ' ') {
      // The flag outlives the call, so "a\n" followed by "  .b" is refused just like one joined
      // text.
      if (at_line_start_ && (c == '[' || c == '*' || c == '.')) return false;
      at_line_start_ = false;
    }
  }
  return true;
}

}  // namespace vesk::fluent
