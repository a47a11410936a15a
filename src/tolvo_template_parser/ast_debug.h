// The nested form: the one text in which syntax-tree values are written inside
// printed objects, e.g. `Token { content: "x", start_index: 3, end_index: 4,
// line_col: (1, 4) }`.
//
// Records print as `Name { field: value, ... }`, lists as `[a, b]`, optional
// values as `None` or `Some(value)`, texts in double quotes and characters in
// single quotes with the escapes of `write_debug_text`, integers in decimal,
// booleans as `true`/`false`. Every writer appends to `out`. Printing a
// template walks nested bodies with an explicit stack.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// Appends `text` (UTF-8) in double quotes. A backslash, a double quote, TAB,
/// CR, LF and NUL are written `\\`, `\"`, `\t`, `\r`, `\n`, `\0`; a character
/// that is a grapheme extender or not printable (general categories Cc, Cf,
/// Cs, Co, Cn, Zl, Zp, Zs except the space) is written `\u{hex}` in lower case;
/// every other character is copied. An ill-formed byte sequence is written as
/// U+FFFD.
void write_debug_text(std::string& out, std::string_view text);
/// Appends `c` in single quotes, escaped as in a text except that a single
/// quote is written `\'` and a double quote is copied.
void write_debug_char(std::string& out, char32_t c);

inline void write_debug(std::string& out, const std::string& text) { write_debug_text(out, text); }
inline void write_debug(std::string& out, char32_t c) { write_debug_char(out, c); }
void write_debug(std::string& out, uint64_t value);
inline void write_debug(std::string& out, bool value) { out += value ? "true" : "false"; }

void write_debug(std::string& out, const LineCol& line_col);
void write_debug(std::string& out, const Token& token);
void write_debug(std::string& out, const Comment& comment);
void write_debug(std::string& out, const Text& text);
void write_debug(std::string& out, const Expr& expr);
/// The bare member name: `Static`, `Expression`, `Template` or `Meta`.
void write_debug(std::string& out, HtmlAttrKind kind);
void write_debug(std::string& out, const FillDataField& field);
void write_debug(std::string& out, const FillDataPattern& pattern);
void write_debug(std::string& out, const HtmlAttr& attr);
void write_debug(std::string& out, const HtmlStartTag& tag);
void write_debug(std::string& out, const HtmlEndTag& tag);
void write_debug(std::string& out, const StaticNamedSlot& slot);
/// `Template { elements: [...], comments: [...], used_variables: [...], slots: [...] }`.
void write_debug(std::string& out, const Template& t);
/// `SelfClosing { ... }` or `WithBody { ... }`, `contains_fills` included.
void write_debug(std::string& out, const Node& node);
/// `Node(...)`, `Expr(Expr { ... })` or `Text(Text { ... })`.
void write_debug(std::string& out, const TemplateElement& element);
/// An element list `[...]`.
void write_debug(std::string& out, const std::vector<TemplateElement>& elements);

template <class T>
void write_debug(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    write_debug(out, items[i]);
  }
  out += ']';
}

template <class T>
void write_debug(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  write_debug(out, *value);
  out += ')';
}

/// `{"key": value, ...}` in key order, `{}` when empty.
template <class V, class Less>
void write_debug(std::string& out, const std::map<std::string, V, Less>& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    write_debug_text(out, key);
    out += ": ";
    write_debug(out, value);
  }
  out += '}';
}

/// The nested form of `value` as a new string.
template <class T>
std::string debug_string(const T& value) {
  std::string out;
  write_debug(out, value);
  return out;
}

}  // namespace tolvo::template_parser
