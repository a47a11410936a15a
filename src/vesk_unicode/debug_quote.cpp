// The escapes of the quoted debug form and the Unicode classes behind them.
#include "vesk_unicode/debug_quote.h"

#include <unicode/uchar.h>

namespace vesk {

bool is_debug_escaped(char32_t cp) {
  if (cp < 0x80) return cp < 0x20 || cp == 0x7F;
  const auto c = static_cast<UChar32>(cp);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:  // the ASCII space never gets here
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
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
  static constexpr char kHex[] = "0123456789abcdef";
  uint32_t n = 0;
  buf[n++] = '\\';
  buf[n++] = 'u';
  buf[n++] = '{';
  int shift = 28;
  while (shift > 0 && ((cp >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) buf[n++] = kHex[(cp >> shift) & 0xF];
  buf[n++] = '}';
  return n;
}

}  // namespace detail

void append_debug_quoted(std::string& out, std::string_view text) {
  write_debug_quoted(text, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

}  // namespace vesk
