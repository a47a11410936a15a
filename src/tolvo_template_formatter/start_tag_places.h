// Where the text of a start tag's attributes stands once a pass has laid the
// tag out: the place from which an expression element of a template
// attribute value is measured.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/protected_range_queries.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "tolvo_template_formatter/start_tag_rewrite.h"
#include "tolvo_template_formatter/text_index.h"
#include "vesk_support/function_ref.h"

namespace tolvo::template_formatter {

/// A column and the characters after a span up to the end of its line.
struct LinePlace {
  uint64_t column = 0;
  uint64_t suffix = 0;
};

/// The places of the items of one start tag in the layout the pass's
/// rewrite gives it (`start_tag_breaks`): on one line from the column its
/// first byte will stand at, one space before each item; or broken, each
/// item on a line of its own at `broken_item_column`. A tag is measured
/// so only when the rewrite writes every gap before an item and before the
/// delimiter as the layout says (`measure` where no protected range touches
/// the tag, `measure_around` where ranges protect parts of it). The places
/// do not follow edits of the pass inside the tag's items (an earlier
/// expression of the same value that changes length): those are the
/// text's, as everywhere in the plan.
class StartTagPlaces {
 public:
  /// Measures `layout` over `text` as the rewrite will lay it out;
  /// `start_column` is the column the tag's first byte will stand at. Fails
  /// as `start_tag_breaks` does.
  static std::expected<StartTagPlaces, TemplateFormatFailure> measure(std::string_view text,
                                                                      const StartTagLayout& layout,
                                                                      uint64_t start_column);

  /// The same for a tag that protected ranges may touch: `ranges` are those
  /// the pass has recorded up to the tag (its own suppression walk
  /// included), `newline` the pass's line ending. An attribute whose "="
  /// gap a range touches is measured as written, as the rewrite measures it.
  /// A gap before an item or before the delimiter that a range keeps other
  /// than the layout writes it (the rewrite drops its edit) keeps its text:
  /// what follows it stays on the line of what precedes it (a `fmt: skip`
  /// written right before its attribute keeps the attribute on the
  /// comment's line). None when such a gap holds a line break or follows the
  /// tag's name. (A `fmt: skip` that a blank separates from its attribute
  /// protects the attribute alone: the gaps around it are written as on any
  /// tag.)
  static std::expected<std::optional<StartTagPlaces>, TemplateFormatFailure> measure_around(
      std::string_view text, std::string_view newline, const StartTagLayout& layout, uint64_t start_column,
      ProtectedRangeQueries& ranges);

  /// The index of the item that starts at `start`, if one does.
  std::optional<size_t> item_at(uint64_t start) const;

  /// The place of the span [`start`, `end`) of `index`'s text inside the value of
  /// item `item`: the column `start` will stand at and the characters after
  /// `end` up to the end of its line. None when a line break of the item
  /// stands before `start` (the line is the value's own, placed where the
  /// text has it), or on one line when an item holds a line break (a tag
  /// too far right to break), or broken when an item that a kept gap joins
  /// to `item`'s line holds one.
  std::optional<LinePlace> place(const TextIndex& index, size_t item, uint64_t start, uint64_t end) const;

  /// The characters after `end`, a position inside the value of item
  /// `item` that a place stands before (`place` gave one for a span ending
  /// at or before it), up to the end of its line in the layout: the rest of
  /// its line in the value, and when the value ends on that line, what
  /// follows the value on the tag's line. None when an item that a kept gap
  /// joins to that line holds a line break.
  std::optional<uint64_t> suffix_after(const TextIndex& index, size_t item, uint64_t end) const;

  /// Whether the layout breaks the tag.
  bool broken() const { return broken_; }
  /// Whether the layout breaks the tag and puts its delimiter at the start
  /// of a line of its own, at the tag's column (no protected range keeps
  /// the gap before it).
  bool delimiter_starts_line() const { return broken_ && !kept_closing_; }
  /// Whether the layout changes which lines the tag stands on: it joins a
  /// tag the text writes over several lines, or breaks one the text writes
  /// on one line.
  bool relaid() const { return broken_ != written_broken_; }
  /// The characters of the tag's first line in the layout, from its first
  /// byte: its name when broken; on one line, the whole tag (with the gaps
  /// a protected range keeps) and the end tag of an empty body.
  uint64_t first_line_characters() const { return first_line_; }
  /// Where the text after the tag's first line goes on when the tag stays on
  /// one line: after its delimiter, or after the end tag of an empty body.
  uint64_t first_line_end() const { return first_line_end_; }

 private:
  // `measure`, with `keeps_gap(key_end, value_start)` telling whether an
  // attribute's "=" gap is kept as written.
  static std::expected<StartTagPlaces, TemplateFormatFailure> measure_with(
      std::string_view text, const StartTagLayout& layout, uint64_t start_column,
      vesk::FunctionRef<bool(uint64_t, uint64_t)> keeps_gap);

  // What a place reads of an item: its spans and the measure of its text.
  struct Item {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t key_start = 0;
    uint64_t key_end = 0;
    uint64_t value_start = 0;
    bool has_value = false;
    ItemMeasure measure;
    // Whether a protected range keeps the "=" gap: the item reads as written.
    bool keeps_equals = false;
    // The characters of the gap before the item when a protected range keeps
    // it other than the layout writes it (without a line break): the item
    // then follows the one before it on its line.
    std::optional<uint64_t> kept_gap;
  };

  // The characters the gap before item `item` takes on one line.
  uint64_t separator(size_t item) const;

  std::vector<Item> items_;
  bool broken_ = false;
  bool one_line_items_ = true;  // no item's text holds a line break
  uint64_t column_ = 0;         // the layout's column
  uint64_t start_column_ = 0;
  uint64_t head_ = 0;           // the characters of the tag's start up to the end of its name
  uint64_t delimiter_ = 0;      // the characters of its closing delimiter
  uint64_t delimiter_end_ = 0;
  // The characters the layout writes before the delimiter on one line
  // (`one_line_closing`).
  uint64_t closing_ = 0;
  // The characters of the gap before the delimiter when a protected range
  // keeps it (as `Item::kept_gap`).
  std::optional<uint64_t> kept_closing_;
  bool written_broken_ = false;  // the tag's text holds a line break
  uint64_t first_line_ = 0;
  uint64_t first_line_end_ = 0;
};

}  // namespace tolvo::template_formatter
