// UTF-8 decoding and the Unicode identifier classes (from ICU's character data).
#include "tolvo_template_parser/grammar/utf8.h"

#include <unicode/uchar.h>

namespace tolvo::peg {

// Decodes one character by joining the lead byte's payload with six bits from each continuation
// byte, and answers identifier-class queries through ICU.
char32_t utf8_decode(std::string_view text, vesk::TextSize pos, uint32_t& length) {
  length = utf8_char_length(text, pos);
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return lead;
  uint32_t want = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
  // Stray continuation bytes, leads from 0xF8 up and sequences cut short end here.
  if (want == 0 || want != length) return 0xFFFD;
  char32_t c = lead & (0x7F >> want);
  for (uint32_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, such as C0 80 giving 0 below the two-byte minimum 0x80, and
  // surrogates.
  if (c < kMin[want] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

bool is_xid_start(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START); }

bool is_xid_continue(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE); }

}  // namespace tolvo::peg
