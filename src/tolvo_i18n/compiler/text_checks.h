// Small text helpers of the localisation records: the bidi-control test,
// the canonical decimal text and the quoted form of values in messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvo::i18n {

/// Whether `cp` is a bidi-control character: U+061C, U+200E, U+200F, U+202A
/// to U+202E or U+2066 to U+2069 (twelve code points).
constexpr bool is_bidi_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

/// The first bidi-control character of a text: its byte offset and length.
struct BidiControlAt {
  size_t offset;
  uint32_t length;  // 2 for U+061C, 3 for the others
};
std::optional<BidiControlAt> find_bidi_control(std::string_view text);

/// True when `text` holds a bidi-control character. Stops at the first one.
inline bool contains_bidi_control(std::string_view text) { return find_bidi_control(text).has_value(); }

/// The canonical form of a decimal text, or none when `text` is not one.
/// A decimal text is an optional "-", then "0" or a digit 1 to 9 followed by
/// ASCII digits, then optionally "." and one or more ASCII digits. The
/// canonical form drops trailing fraction zeros (and the "." when none
/// remain) and the sign of a zero value: "1.500" -> "1.5", "-0.00" -> "0",
/// "-0.50" -> "-0.5".
std::optional<std::string> canonical_decimal_text(std::string_view text);

/// `text` between double quotes with `"`, `\`, tab, CR, LF and NUL escaped
/// and characters a reader could not see written as \u{hex}: the quoted
/// form of values inside compiler messages. Of a long text only the first
/// `vesk::kQuotedCharacters` characters are quoted, "…" before the closing
/// quote.
std::string quoted_form(std::string_view text);

/// `message` kept to its first `vesk::kQuotedCharacters` characters, "…"
/// ending it where it was cut: a message that quotes a text from a record
/// of any length.
std::string bounded_message(std::string message);

/// "{", the texts of `names` in their order, each in quoted form, joined by
/// ", ", then "}": a name set inside messages ("{}" when empty).
template <class Range>
std::string quoted_set(const Range& names) {
  std::string out = "{";
  bool first = true;
  for (const auto& name : names) {
    if (!first) out += ", ";
    first = false;
    out += quoted_form(name);
  }
  return out + "}";
}

}  // namespace tolvo::i18n
