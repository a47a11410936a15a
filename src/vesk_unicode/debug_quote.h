// The quoted debug form of a text: the text between double quotes, with the
// characters a reader could not see or tell apart written as escapes.
//
// Written as-is: every printable character (a single quote and a space
// included). Escaped: `\"`, `\\`, `\t`, `\r`, `\n`, `\0`, and `\u{hex}` (the
// code point in lower-case hexadecimal without leading zeros) for every other
// character that extends a grapheme (Grapheme_Extend) or is not printable
// (general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs except the space).
// The categories are those of general_category.h (Unicode 17.0), which also
// give the marks Mn and Me of Grapheme_Extend; its other members
// (Other_Grapheme_Extend) come from the linked ICU. A quoted text never holds
// a line break.
//
// Texts are UTF-8 by contract; a byte that does not start a valid sequence is
// written as `\u{fffd}` so the result stays valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk_unicode/utf8_decode.h"

namespace vesk {

/// Whether the quoted debug form writes `cp` as a `\u{...}` escape. ASCII
/// callers never need it: printable ASCII is written as-is.
bool is_debug_escaped(char32_t cp);

namespace detail {

/// Writes the escape of `cp` into `buf` and returns its length (at most 10).
uint32_t debug_escape(char32_t cp, char* buf);

}  // namespace detail

/// Writes `text` in its quoted debug form through `write`, a callable taking
/// a std::string_view and returning false when it refuses the text. Runs of
/// characters written as-is go out as one piece. Returns false as soon as one
/// write is refused, writing nothing after it.
template <class Write>
bool write_debug_quoted(std::string_view text, Write&& write) {
  if (!write(std::string_view("\""))) return false;
  size_t run = 0;  // start of the pending run of as-is characters
  size_t pos = 0;
  char escape[12];
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    uint32_t length = 1;
    char32_t cp = byte;
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      ++pos;
      continue;
    }
    if (byte >= 0x80) {
      const Utf8Char c = decode_utf8_at(text, pos, text.size());
      length = c.length;
      cp = c.code_point;
      // A byte that starts no valid sequence decodes as U+FFFD of length 1.
      const bool valid = !(cp == U'\uFFFD' && length == 1);
      if (valid && !is_debug_escaped(cp)) {
        pos += length;
        continue;
      }
    }
    if (run < pos && !write(text.substr(run, pos - run))) return false;
    if (!write(std::string_view(escape, detail::debug_escape(cp, escape)))) return false;
    pos += length;
    run = pos;
  }
  if (run < pos && !write(text.substr(run, pos - run))) return false;
  return write(std::string_view("\""));
}

/// Appends the quoted debug form of `text` to `out`.
void append_debug_quoted(std::string& out, std::string_view text);

/// Appends the quoted debug form of at most the first `vesk::kQuotedCharacters`
/// characters of `text` to `out`, with "…" before the closing quote when the
/// text is longer: how an error text quotes caller input.
void append_bounded_debug_quoted(std::string& out, std::string_view text);

}  // namespace vesk
