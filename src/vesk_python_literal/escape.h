// Quoting and escaping the contents of Python string and bytes literals.
//
// A text is written between quotes so that it reads back to exactly its own
// characters: tab, line feed, carriage return and backslash as `\t` `\n` `\r`
// `\\`, the chosen quote as a backslash and the quote, every other character
// that is not printable as a hexadecimal escape (`\x00`, `\u200b`,
// `\U0010ffff`, lower-case digits), and every printable character as itself.
// Texts are UTF-8; a malformed byte is written as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

/// Whether `cp` is written as itself in a string literal: U+0020 to U+007E,
/// and every non-ASCII character outside the general categories Cn, Cc, Cf,
/// Cs, Co, Zs, Zl and Zp (Unicode 17.0).
bool is_printable(char32_t cp);

/// How a text is laid out between quotes: the chosen quote character and the
/// length in bytes of the escaped contents. (The length cannot overflow: a
/// text of n bytes escapes to at most 4n.)
struct EscapeLayout {
  size_t escaped_length = 0;
  char quote = '\'';
};

/// The layout of `text` in a string literal that prefers `preferred_quote`
/// (`'` or `"`): the preferred quote when the text holds none of it, else the
/// other quote when the text holds none of that, else the preferred quote,
/// whose occurrences are then escaped.
EscapeLayout string_escape_layout(std::string_view text, char preferred_quote);

/// Appends `text` escaped for `layout.quote`, without the quotes. When nothing
/// needs escaping (`layout.escaped_length == text.size()`) the text is copied
/// unchanged. `layout` must be the one computed for `text`.
void append_escaped_string(std::string& out, std::string_view text, EscapeLayout layout);

/// Appends the literal text of an f-string or t-string part: every `{` and
/// `}` doubled, then, unless `raw`, escaped as above for `quote`, the part's
/// own quote (it is never switched, since the part's quotes are already
/// written). A raw part's text is otherwise copied as it is.
void append_interpolated_text(std::string& out, std::string_view text, char quote, bool raw);

/// The quote of a bytes literal whose contents are `bytes`, chosen by the rule
/// of `string_escape_layout` from the bytes 0x27 and 0x22.
char bytes_quote(std::string_view bytes, char preferred_quote);

/// Appends `bytes` escaped for `quote`, without the quotes: tab, line feed and
/// carriage return as `\t` `\n` `\r`; backslash and `quote` after a
/// backslash; other bytes below 0x20 or above 0x7E as `\x` and two lower-case
/// hexadecimal digits; the rest as themselves.
void append_escaped_bytes(std::string& out, std::string_view bytes, char quote);

}  // namespace vesk
