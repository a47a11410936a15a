// The values of an f-string or t-string as CPython's own tree joins them.
//
// CPython keeps one list of values per f-string: adjacent literal text
// (plain parts concatenated with it, literal elements, and the source text of
// a self-documenting field `{x = }`) merged into one constant, empty text
// dropped, and a self-documenting field without conversion and format spec
// converted with `r`. Our tree keeps the parts and elements as written;
// `JoinedValues` walks them in CPython's shape for code that compares with
// or mimics CPython.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "vesk_python_ast/expr.h"

namespace vesk {

/// Joins the literal text of f-string values. Feed it plain text (`text`)
/// and element lists (`elements`) in source order, then call `flush` once at
/// the end; `literal(std::string_view)` receives each merged non-empty text
/// and `field(const InterpolatedElement&)` each replacement field, in order.
class JoinedValues {
 public:
  /// Adds plain text to the pending literal.
  void text(std::string_view value) { pending_ += value; }

  /// Walks `elements`: literal elements join the pending text; before each
  /// field the pending text (with the field's self-documenting source) is
  /// handed to `literal`, then the field to `field`.
  template <class Literal, class Field>
  void elements(const ThinList<InterpolatedStringElement>& elements, Literal&& literal, Field&& field) {
    for (const InterpolatedStringElement& element : elements) {
      if (const auto* piece = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        text(piece->value.view());
        continue;
      }
      const auto& interpolation = std::get<InterpolatedElement>(element);
      if (interpolation.debug_text) text(interpolation.debug_text->text());
      flush(literal);
      field(interpolation);
    }
  }

  /// Hands the pending text, when there is some, to `literal`.
  template <class Literal>
  void flush(Literal&& literal) {
    if (pending_.empty()) return;
    literal(std::string_view(pending_));
    pending_.clear();
  }

 private:
  std::string pending_;
};

/// The conversion CPython records for `field`: its own, or `r` for a
/// self-documenting field without conversion and format spec.
inline ConversionFlag joined_conversion(const InterpolatedElement& field) {
  if (field.conversion == ConversionFlag::None && field.debug_text && !field.format_spec) return ConversionFlag::Repr;
  return field.conversion;
}

}  // namespace vesk
