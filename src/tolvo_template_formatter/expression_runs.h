// Which `{{ ... }}` elements share a line with another one: such an element
// is measured from its line's indentation, not from its column and the rest
// of its line, so that a line of many elements stays one line of them.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/text_index.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

/// The expression elements of one parsed template text and the lines they
/// stand on. A line here ends only at a line break outside start tags: the
/// line breaks between the attributes of a start tag and inside its
/// expression values are the formatter's to place (a tag is broken or joined
/// by where it stands), so an element must not leave or join a line when
/// they come or go (the values of template attributes are templates of their
/// own: their line breaks end lines). Two elements share a line when no such
/// line break stands between the end of the one and the start of the next;
/// a multi-line element thus shares its first line with the element before
/// it and its last line with the one after it, and breaking an element over
/// several lines never takes it out of its run nor puts it into one. Every
/// `{{ ... }}` of the template counts, those of template attribute values
/// and of bodies left as written included.
///
/// The spans are collected on the first question, in one walk of the tree
/// (template attribute values parsed again), and every answer is then a
/// binary search. The tree and the index must outlive the object unchanged;
/// one object serves one thread.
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
  /// Whether the expression element that starts at `start` shares its line
  /// with another one (see the class comment).
  bool shares_line(uint64_t start);
  /// The end of the last expression element that ends at or before
  /// `position`, if one does.
  std::optional<uint64_t> end_before(uint64_t position);
  /// The start of the first line of text of the line `position` stands on,
  /// a line continued back over the line breaks inside start tags (where
  /// `TextIndex::line_start` stops at every line break).
  uint64_t continued_line_start(uint64_t position);
  /// The indentation of the line `position` stands on: the spaces and tabs
  /// that begin its first line of text.
  uint64_t line_indent(uint64_t position);
  /// The (start, end) offsets of every expression element, in text order.
  const std::vector<std::pair<uint64_t, uint64_t>>& spans();
  /// The (start, end) offsets of the expression of every element (its
  /// `value`), in the order of `spans()`.
  const std::vector<std::pair<uint64_t, uint64_t>>& values();
  /// The place in text order of the expression element that starts at
  /// `start`, if one does.
  std::optional<size_t> order_of(uint64_t start);

 private:
  // Collects the spans of the elements and of the start tags, unless done.
  void collect();
  // Whether a line break that ends a line stands in `from`..`to`.
  bool line_ends_between(uint64_t from, uint64_t to);
  // The start of the first line of text of the line whose last physical
  // line starts at `line` (`tag_first_lines_` known for the tags before it).
  uint64_t first_line_start(uint64_t line) const;

  const TextIndex& index_;
  const template_parser::SharedList<template_parser::TemplateElement>& body_;
  uint64_t base_;
  bool collected_ = false;
  // The elements' (start, end) offsets in the text, ascending; elements
  // never overlap, so their ends ascend too.
  std::vector<std::pair<uint64_t, uint64_t>> spans_;
  // Per element, its expression's offsets.
  std::vector<std::pair<uint64_t, uint64_t>> values_;
  // Per element: whether it shares its line with another one.
  std::vector<uint8_t> shares_;
  // The start tags' (start, end) offsets, without the values of their
  // template attributes, ascending and disjoint: the line breaks in them end
  // no line.
  std::vector<std::pair<uint64_t, uint64_t>> tags_;
  // Per start tag of `tags_`, the start of the first line of text of the
  // line it starts on; made at the first `line_indent`.
  std::vector<uint64_t> tag_first_lines_;
  // The last line `line_indent` measured (its first line's start) and its
  // indentation.
  uint64_t indent_line_ = 0;
  uint64_t indent_ = 0;
  bool indent_known_ = false;
};

}  // namespace tolvo::template_formatter
