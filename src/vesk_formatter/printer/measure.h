// Fits measurement: whether the content ahead fits on the rest of the line.
//
// A measurement reads the document ahead of the printer through its own
// queue and call stack layered over the printer's, which it never changes;
// it adds up the width of the current line and stops at the first verdict:
// a line break that ends the line in time (fits), a width over the limit
// (does not fit), or the end of all content (fits). It writes the group
// modes it decides into the printer's table. Its vectors are lent by the
// printer and handed back emptied, so measuring allocates nothing.
#pragma once

#include <optional>
#include <vector>

#include "vesk_formatter/printer/printer_state.h"

namespace vesk::printer {

class Measurer {
 public:
  /// A measurement starting from the printer's line width, pending
  /// indentation and pending line suffixes. With `must_be_flat` (fills), any
  /// content that would break the line does not fit.
  Measurer(PrinterState& state, const PrintQueue& queue, const std::vector<Frame>& stack, bool must_be_flat);
  ~Measurer();
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  /// What `skip_plain_content` found.
  enum class Skip : uint8_t {
    Unusable,    // nothing done: the content must be measured element by element
    TooWide,     // the content does not fit on the line
    AfterGroup,  // the content fits; the measurement goes on at the group's end tag
  };
  /// For the start tag of a group with plain content (`flat_content_span`)
  /// that the printer has just taken from its top slice, and a frame of the
  /// group printed flat on top of the stack: adds the width of the content
  /// to the line without reading it, as `measure` would have, and goes on at
  /// the group's end tag. Unusable when the content lies past that slice, or
  /// has no width while indentation is pending (the content alone decides
  /// whether that indentation is written).
  Skip skip_plain_content(const FormatElement& start);
  /// Measures the elements ahead until a verdict; running out of content
  /// fits. None when the document is malformed: the state's `error` then
  /// says how.
  std::optional<bool> measure();
  /// Measures the next fill entry (item or separator) in `mode`, going on
  /// from where the previous entry of this measurement ended; none as for
  /// `measure`.
  std::optional<bool> measure_fill_entry(PrintMode mode);
  /// Whether the next element ahead (looking through shared lists) starts an
  /// entry.
  bool next_is_entry() {
    const FormatElement* e = queue_.peek_through_shared();
    return e != nullptr && e->is_start(TagKind::Entry);
  }

 private:
  // `Invalid`: the document is malformed, and the state's `error` says how.
  enum class Verdict : uint8_t { Yes, No, Maybe, Invalid };
  using Result = Verdict;
  /// Records `error` in the state.
  [[gnu::cold, gnu::noinline]] Verdict invalid(InvalidDocument error);

  /// Measures the elements of `slice` from its next one on while they only
  /// add to the line (run_class.h), are lines, or are tags that only push or
  /// pop a frame (indents, groups, plain end tags), and leaves the slice at
  /// the first other one; `Yes` or `No` when a verdict was reached (the
  /// slice then stands after the element that gave it). Requires no pending
  /// indentation.
  [[gnu::always_inline]] Verdict measure_run(Slice& slice);
  Result measure_element(const FormatElement& e);
  /// Measures the most frequent elements (text, spaces, lines, plain end
  /// tags) into `verdict` without building a result value; false leaves
  /// `e` to `measure_element`.
  [[gnu::always_inline]] bool measure_common(const FormatElement& e, Verdict& verdict);
  Verdict measure_line(const FormatElement& e, const Frame& args);
  Verdict measure_text(std::string_view text, TextWidth width, const Frame& args);
  Verdict measure_ascii(uint32_t length, const Frame& args);
  Result measure_group(TagKind kind, GroupMode mode, GroupId id);
  Result measure_tag(const FormatElement& e);

  PrinterState& state_;
  std::vector<Slice> own_queue_;
  std::vector<Frame> own_stack_;
  LayeredQueue queue_;
  LayeredStack stack_;
  uint32_t line_width_;
  Indentation pending_indentation_;
  bool has_line_suffix_;
  bool must_be_flat_;
};

}  // namespace vesk::printer
