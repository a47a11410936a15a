// Which `{{ ... }}` elements share a line with another one: such an element
// is measured from its line's indentation, not from its column and the rest
// of its line, so that a line of many elements stays one line of them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/text_index.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The expression elements of one parsed template text and the lines they
/// stand on. An element "shares its line" when another expression element
/// ends on the line its "{{" stands on, before it, or starts on the line its
/// "}}" stands on, after it: a multi-line element thus shares its first line
/// with the elements before it and its last line with those after it, and
/// breaking an element over several lines never takes it out of its run nor
/// puts it into one. Every `{{ ... }}` of the template counts, those of
/// template attribute values and of bodies left as written included.
///
/// The elements' spans are collected only when a question is asked about a
/// line that holds a "}}" before the position or a "{{" after it: a text
/// whose lines hold one element each is never walked. The tree and the index
/// must outlive the object unchanged; one object serves one thread.
class ExpressionRuns {
 public:
  /// `body` is the parse of `index`'s text from offset `base` on (offsets
  /// of its tokens plus `base` are offsets of the text).
  ExpressionRuns(const TextIndex& index, const template_parser::SharedList<template_parser::TemplateElement>& body,
                 uint64_t base)
      : index_(index), body_(body), base_(base) {}

  /// Whether an expression element ends on the line of `position`, at or
  /// before it.
  bool ends_on_line_before(uint64_t position);
  /// Whether an expression element starts on the line of `position`, at or
  /// after it.
  bool starts_on_line_after(uint64_t position);
  /// Whether the expression element at `start`..`end` shares its line with
  /// another one (see the class comment).
  bool shares_line(uint64_t start, uint64_t end) {
    return ends_on_line_before(start) || starts_on_line_after(end);
  }
  /// The indentation of the line of `position`: the spaces and tabs that
  /// begin it, at most up to `position`.
  uint64_t line_indent(uint64_t position) const;

  /// Collects the spans now, so that every answer comes from them: the
  /// plain path, which the answers given from the scan of a line without
  /// them must equal.
  void collect_now() { collect(); }
  /// Whether the spans were collected (for tests: a text of one element a
  /// line never needs them).
  bool collected() const { return collected_; }

 private:
  // Collects the spans of every expression element, sorted, unless done.
  void collect();

  const TextIndex& index_;
  const template_parser::SharedList<template_parser::TemplateElement>& body_;
  uint64_t base_;
  bool collected_ = false;
  // The elements' (start, end) offsets in the text, ascending; elements
  // never overlap, so their ends ascend too.
  std::vector<std::pair<uint64_t, uint64_t>> spans_;
};

}  // namespace tolvo::template_formatter
