// Identifier classes from the generated XID tables; white space from ICU.
#include "vesk_unicode/identifier_chars.h"

#include <unicode/uchar.h>

#include "vesk_unicode/xid.h"

namespace vesk {

bool is_identifier_start(char32_t c) {
  if (c < 0x80) return is_ascii_identifier_start(static_cast<char>(c));
  return is_xid_start(c);
}

bool is_identifier_continue(char32_t c) {
  if (c < 0x80) return is_ascii_identifier_continue(static_cast<char>(c));
  return is_xid_continue(c);
}

bool is_unicode_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

}  // namespace vesk
