// The bidi-control test, canonical decimals and the quoted form.
#include "tolvo_i18n/compiler/text_checks.h"

#include <cstdint>
#include <cstring>

#include "vesk_source_file/byte_search.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_unicode/debug_quote.h"
#include "vesk_unicode/utf8_decode.h"

namespace tolvo::i18n {
namespace {

// Scans text for bidi controls, reduces decimal texts to one spelling, and bounds or quotes text
// for messages. The functions share no state, and each works on its argument alone. The decimal
// parser moves one cursor through sign, integer and fraction, and accepts only if the cursor ends
// at the end of the text.
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<BidiControlAt> find_bidi_control(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Every member of the set is encoded with lead byte 0xD8 or 0xE2.
    if (byte < 0x80) {
      // Runs of ASCII, the bulk of most catalogs, are passed many bytes at
      // a time.
      pos = vesk::find_non_ascii(text, pos + 1, text.size());
      continue;
    }
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, pos, text.size());
    if (is_bidi_control(c.code_point)) return BidiControlAt{pos, c.length};
    pos += c.length;
  }
  return std::nullopt;
}

std::optional<std::string> canonical_decimal_text(std::string_view text) {
  size_t pos = 0;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (negative) ++pos;
  const size_t integer_start = pos;
  // Refuses "", "-" and "-.5": a digit must follow the optional sign.
  if (pos == text.size() || !is_ascii_digit(text[pos])) return std::nullopt;
  // A leading zero stands alone, so "007" stops after its first digit and fails the end check
  // below.
  if (text[pos] == '0') {
    ++pos;
  } else {
    while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
  }
  const std::string_view integer = text.substr(integer_start, pos - integer_start);
  std::string_view fraction;
  if (pos < text.size() && text[pos] == '.') {
    const size_t fraction_start = ++pos;
    while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
    if (pos == fraction_start) return std::nullopt;
    fraction = text.substr(fraction_start, pos - fraction_start);
  }
  if (pos != text.size()) return std::nullopt;
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string result;
  result.reserve(text.size());
  // Needs the trimmed fraction: "-0.0" has an empty one by now and loses its sign, while "-0.5"
  // keeps it. With no leading zeros, "0" is the only zero integer.
  if (negative && !(integer == "0" && fraction.empty())) result += '-';
  result += integer;
  if (!fraction.empty()) {
    result += '.';
    result += fraction;
  }
  return result;
}

std::string bounded_message(std::string message) {
  // Compares bytes with a limit in characters: a text has no more characters than bytes, so a
  // short one returns uncut.
  if (message.size() <= vesk::kQuotedCharacters) return message;
  return vesk::bounded_quote(message);
}

std::string quoted_form(std::string_view text) {
  std::string out;
  vesk::append_bounded_debug_quoted(out, text);
  return out;
}

}  // namespace tolvo::i18n
