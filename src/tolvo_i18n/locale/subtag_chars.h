// ASCII character classes and case mapping of locale subtags. Locale
// identifiers are ASCII: every other byte fails these tests.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tolvo::i18n::locale_chars {

constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

constexpr char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

inline bool is_alpha_run(std::string_view s) { return std::all_of(s.begin(), s.end(), is_alpha); }
inline bool is_alnum_run(std::string_view s) { return std::all_of(s.begin(), s.end(), is_alnum); }

/// A lower-case copy of `s`.
inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_char(c);
  return out;
}

inline void upper_in_place(std::string& s) {
  for (char& c : s) c = upper(c);
}

}  // namespace tolvo::i18n::locale_chars
