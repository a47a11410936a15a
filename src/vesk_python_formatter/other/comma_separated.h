// Comma-separated sequences: entries joined by a comma and a line break that
// is a space while the enclosing group stays flat, and the trailing comma
// that prints only when that group breaks (and that, written in the source,
// keeps the group broken).
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"
#include "vesk_support/try.h"

namespace vesk {

/// Whether the first token in `range` after trivia and closing parentheses
/// is a comma (always false when the options ignore the magic trailing
/// comma).
bool source_has_trailing_comma(TextRange range, const PythonFormatContext& context);

/// Writes the entries of one sequence; writes no brackets and no group: the
/// caller's group is the one the trailing comma and the forced expansion
/// refer to. After the first error every operation does nothing.
class CommaSeparatedList {
 public:
  /// `sequence_end`: the end of the node owning the sequence, up to which a
  /// trailing comma is looked for. `single_entry_comma`: a one-entry sequence
  /// also gets the conditional comma.
  CommaSeparatedList(PyFormatter& f, TextSize sequence_end, bool single_entry_comma = false)
      : f_(f), sequence_end_(sequence_end), single_entry_comma_(single_entry_comma) {}

  /// Writes one entry ending at `end` (its node's range end).
  template <class Content>
  CommaSeparatedList& add_entry(TextSize end, const Content& content) {
    if (!result_) return *this;
    if (entries_ != 0) {
      f_.write_element(FormatElement::static_text(","));
      f_.write_element(FormatElement::line(LineMode::SpaceOrBreak));
      entries_ = 2;
    } else {
      entries_ = 1;
    }
    last_end_ = end;
    // `result_` holds success here: only a failure changes it.
    if (FormatResult result = f_.write_fmt(content); !result) result_ = std::move(result);
    return *this;
  }

  /// Writes the trailing comma and returns the stored result.
  FormatResult finish();

 private:
  PyFormatter& f_;
  TextSize sequence_end_;
  bool single_entry_comma_;
  uint8_t entries_ = 0;  // 0 none, 1 one, 2 more
  TextSize last_end_ = 0;
  FormatResult result_;
};

/// The elements of a list or set display, comma-separated (no brackets).
FormatResult list_elements(PyFormatter& f, const ExprList& list);
FormatResult set_elements(PyFormatter& f, const ExprSet& set);

}  // namespace vesk
