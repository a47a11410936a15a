// Byte classes, element-name sets and the raw-text end search shared by the
// HTML scanners of this folder.
//
// Everything here works on UTF-8 bytes and looks only at ASCII, so a cut made
// next to a byte it matches never splits a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvo::html {

/// The void elements, lower case, in their documented order. The Python
/// module publishes the same list as `HTML_VOID_ELEMENTS`.
inline constexpr const char* kVoidElements[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                "input", "link", "meta", "param", "source", "track", "wbr"};

/// Tab, line feed, form feed, carriage return and space (not vertical tab).
constexpr bool is_ascii_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

/// Space, tab, line feed and carriage return: the whitespace of the event
/// tokenizer (no form feed).
constexpr bool is_xml_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

/// True when `a` and `b` have the same length and are equal after folding
/// A-Z onto a-z; other bytes compare exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

/// True when `name` is one of `kVoidElements`, ASCII case-insensitively.
bool is_void_element(std::string_view name);

/// True when `name` is script, style, textarea or title, ASCII
/// case-insensitively: elements whose body is text up to their own end tag.
bool is_raw_text_element(std::string_view name);

/// The offset of the `<` that closes the raw-text body of element `name`,
/// searching `html` from `from`: the first "</" followed by `name` (ASCII
/// case-insensitively) and then by the end of the input, ASCII whitespace,
/// `/` or `>`. Returns std::string_view::npos when there is none.
size_t find_raw_text_close(std::string_view html, size_t from, std::string_view name);

/// Whether `name` (UTF-8) may be written as an HTML attribute name: not
/// empty, and free of controls (U+0000 to U+001F, U+007F to U+009F), white
/// space (Unicode White_Space), `"`, `'`, `>`, `/`, `=` and noncharacters
/// (U+FDD0 to U+FDEF and the last two code points of every plane).
/// Ill-formed UTF-8 is refused too.
bool is_valid_attribute_name(std::string_view name);

/// Whether the `<` at `at` opens markup: it is followed by an ASCII letter,
/// `/`, `!` or `?`. Any other `<` (a last byte included) is text.
bool opens_markup(std::string_view html, size_t at);

/// The first offset at or after `from` whose byte is not ASCII whitespace
/// (`html.size()` when there is none).
size_t skip_ascii_whitespace(std::string_view html, size_t from);

}  // namespace tolvo::html
