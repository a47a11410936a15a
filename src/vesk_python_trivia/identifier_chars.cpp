// Unicode identifier and white-space properties, from ICU's property tables.
#include "vesk_python_trivia/identifier_chars.h"

#include <unicode/uchar.h>

namespace vesk {

// XID_Start leaves out `_`, so a leading underscore can only be accepted by the ASCII branch.
bool is_identifier_start(char32_t c) {
  if (c < 0x80) return is_ascii_identifier_start(static_cast<char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_START);
}

bool is_identifier_continue(char32_t c) {
  if (c < 0x80) return is_ascii_identifier_continue(static_cast<char>(c));
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_XID_CONTINUE);
}

// Tests the Unicode White_Space property, which includes no-break spaces such as U+00A0; ICU's
// `u_isWhitespace` leaves those out.
bool is_unicode_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

}  // namespace vesk
