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
#include <tuple>
#include <vector>

#include "tolvo_template_parser/ast.h"

namespace tolvo::template_parser {

/// Appends `text` (UTF-8) in double quotes. A backslash, a double quote, TAB,
/// CR, LF and NUL are written `\\`, `\"`, `\t`, `\r`, `\n`, `\0`; a character
/// that is a grapheme extender or not printable (general categories Cc, Cf,
/// Cs, Co, Cn, Zl, Zp, Zs except the space) is written `\u{hex}` in lower case;
/// every other character is copied. Each byte of an ill-formed sequence is
/// written as U+FFFD.
void write_debug_text(std::string& out, std::string_view text);
/// Appends `c` in single quotes, escaped as in a text except that a single
/// quote is written `\'` and a double quote is copied.
void write_debug_char(std::string& out, char32_t c);

inline void write_debug(std::string& out, const std::string& text) { write_debug_text(out, text); }
inline void write_debug(std::string& out, const TokenText& text) { write_debug_text(out, text); }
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
/// An element list `[...]`, nested bodies written from an explicit stack.
void write_debug(std::string& out, const SharedList<TemplateElement>& elements);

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
void write_debug(std::string& out, const SharedList<T>& items) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ", ";
    first = false;
    write_debug(out, item);
  }
  out += ']';
}

/// `None` or `Some(value)`, for `std::optional` and `Boxed`.
template <class O>
void write_debug_optional(std::string& out, const O& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  write_debug(out, *value);
  out += ')';
}

template <class T>
void write_debug(std::string& out, const std::optional<T>& value) {
  write_debug_optional(out, value);
}

template <class T>
void write_debug(std::string& out, const Boxed<T>& value) {
  write_debug_optional(out, value);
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

/// A named field of a printed record.
template <class T>
struct DebugField {
  const char* name;
  const T& value;
};
// Spelled out for compilers without deduction for aggregates (clang 16).
template <class T>
DebugField(const char*, const T&) -> DebugField<T>;

/// The two layouts of a record: the nested form `Name { a: x, b: y }`, and
/// the call form `Name(a=x, b=y)` in which Python objects print themselves.
/// Either way the field values are in the nested form.
enum class RecordLayout { Nested, Call };

/// Writes the fields alone: `a: x, b: y` (nested) or `a=x, b=y` (call).
template <class... T>
void write_fields(std::string& out, RecordLayout layout, const std::tuple<DebugField<T>...>& fields) {
  const char* separator = layout == RecordLayout::Nested ? ": " : "=";
  std::apply(
      [&](const auto&... field) {
        bool first = true;
        ((out += first ? "" : ", ", first = false, out += field.name, out += separator, write_debug(out, field.value)),
         ...);
      },
      fields);
}

/// Writes `name` and its fields in `layout`.
template <class... T>
void write_record(std::string& out, std::string_view name, RecordLayout layout,
                  const std::tuple<DebugField<T>...>& fields) {
  out += name;
  out += layout == RecordLayout::Nested ? " { " : "(";
  write_fields(out, layout, fields);
  out += layout == RecordLayout::Nested ? " }" : ")";
}

// The printed fields of the records, in declaration order.
inline auto debug_fields(const Token& t) {
  return std::tuple(DebugField{"content", t.content}, DebugField{"start_index", t.start_index},
                    DebugField{"end_index", t.end_index}, DebugField{"line_col", t.line_col});
}
inline auto debug_fields(const Comment& c) {
  return std::tuple(DebugField{"token", c.token}, DebugField{"value", c.value});
}
inline auto debug_fields(const Text& t) { return std::tuple(DebugField{"token", t.token}); }
inline auto debug_fields(const Expr& e) {
  return std::tuple(DebugField{"token", e.token}, DebugField{"value", e.value},
                    DebugField{"used_variables", e.used_variables}, DebugField{"comments", e.comments});
}
inline auto debug_fields(const FillDataField& f) {
  return std::tuple(DebugField{"source", f.source}, DebugField{"target", f.target});
}
inline auto debug_fields(const FillDataPattern& p) {
  return std::tuple(DebugField{"token", p.token}, DebugField{"whole", p.whole}, DebugField{"fields", p.fields},
                    DebugField{"rest", p.rest});
}
inline auto debug_fields(const HtmlAttr& a) {
  return std::tuple(DebugField{"token", a.token}, DebugField{"key", a.key}, DebugField{"value", a.value},
                    DebugField{"inner_value", a.inner_value}, DebugField{"quote_char", a.quote_char},
                    DebugField{"kind", a.kind}, DebugField{"comments", a.comments},
                    DebugField{"used_variables", a.used_variables},
                    DebugField{"fill_data_pattern", a.fill_data_pattern});
}
inline auto debug_fields(const HtmlStartTag& t) {
  return std::tuple(DebugField{"token", t.token}, DebugField{"name", t.name}, DebugField{"attrs", t.attrs},
                    DebugField{"is_self_closing", t.is_self_closing}, DebugField{"comments", t.comments});
}
inline auto debug_fields(const HtmlEndTag& t) {
  return std::tuple(DebugField{"token", t.token}, DebugField{"name", t.name}, DebugField{"comments", t.comments});
}
inline auto debug_fields(const StaticNamedSlot& s) {
  return std::tuple(DebugField{"token", s.token}, DebugField{"required", s.required});
}

/// The nested form of `value` as a new string.
template <class T>
std::string debug_string(const T& value) {
  std::string out;
  write_debug(out, value);
  return out;
}

}  // namespace tolvo::template_parser
