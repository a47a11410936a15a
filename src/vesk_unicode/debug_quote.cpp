// The escapes of the quoted debug form and the Unicode classes behind them.
#include "vesk_unicode/debug_quote.h"

#include <unicode/uchar.h>

#include "vesk_support/bounded_quote.h"
#include "vesk_support/hex_digit.h"
#include "vesk_unicode/general_category.h"

namespace vesk {

// Supplies the two helpers `write_debug_quoted` calls for each special character, and two wrappers
// that collect its output in a string. The template asks `is_debug_escaped` only about well-formed
// non-ASCII characters, then has `debug_escape` spell whatever must not appear as-is. The bounded
// wrapper cuts the text first and quotes the rest.
bool is_debug_escaped(char32_t cp) {
  // False for `"` and `\` too: `write_debug_quoted` escapes those itself.
  if (cp < 0x80) return cp < 0x20 || cp == 0x7F;
  switch (general_category(cp)) {
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Cn:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
    case GeneralCategory::Zs:  // the ASCII space never gets here
    case GeneralCategory::Mn:  // Grapheme_Extend is Mn, Me and Other_Grapheme_Extend
    case GeneralCategory::Me:
      return true;
    default:
      return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND);
  }
}

namespace detail {

uint32_t debug_escape(char32_t cp, char* buf) {
  buf[0] = '\\';
  switch (cp) {
    case '"':
      buf[1] = '"';
      return 2;
    case '\\':
      buf[1] = '\\';
      return 2;
    case '\t':
      buf[1] = 't';
      return 2;
    case '\r':
      buf[1] = 'r';
      return 2;
    case '\n':
      buf[1] = 'n';
      return 2;
    case 0:
      buf[1] = '0';
      return 2;
    default:
      break;
  }
  uint32_t n = 0;
  buf[n++] = '\\';
  buf[n++] = 'u';
  buf[n++] = '{';
  int shift = 28;
  while (shift > 0 && ((cp >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) buf[n++] = hex_digit((cp >> shift) & 0xF);
  buf[n++] = '}';
  return n;
}

}  // namespace detail

void append_debug_quoted(std::string& out, std::string_view text) {
  write_debug_quoted(text, [&out](std::string_view piece) {
    out.append(piece);
    // Appending never refuses a piece, so the overall result can be ignored.
    return true;
  });
}

void append_bounded_debug_quoted(std::string& out, std::string_view text) {
  std::string_view kept = leading_characters(text);
  append_debug_quoted(out, kept);
  // The closing quote is the last byte of `out`, so inserting at size - 1 puts the mark just
  // inside it.
  if (kept.size() < text.size()) out.insert(out.size() - 1, kElision);
}

}  // namespace vesk
