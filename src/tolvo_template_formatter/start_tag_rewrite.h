// The start-tag rewrite of a formatting pass: a tag stays on one line with one
// space before each attribute or tag comment, or, when an item spans lines or
// the tag is too long, puts every item on a line of its own; "=" loses the
// whitespace around it. Only the gaps between recorded spans change.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_formatter/source_edits.h"
#include "tolvo_template_formatter/source_inventory.h"
#include "vesk_support/function_ref.h"

namespace tolvo::template_formatter {

/// An item longer than this many characters breaks a tag of two or more items.
inline constexpr uint64_t kStartTagItemWidth = 50;
/// A tag whose line would be wider than this many characters breaks.
inline constexpr uint64_t kStartTagLineWidth = 100;

/// What the layout decision reads of one item's text: its characters and
/// whether it holds a line break.
struct ItemMeasure {
  uint64_t characters = 0;
  bool has_line_break = false;
};

/// Where `rewrite_start_tag` puts a tag's items. Broken, each item starts a
/// line of its own this many columns past the tag's column, and the
/// delimiter starts the line after the last item at the tag's column.
inline constexpr uint64_t kStartTagItemIndent = 2;
/// On one line, this stands before each item (and before the delimiter
/// only as `one_line_closing` says).
inline constexpr std::string_view kStartTagItemSpace = " ";

/// The characters the end tag after an empty body, `end_tag` (whose span
/// lies on character boundaries), counts in its start tag's one-line width:
/// each line break one, "\r\n" as "\n", so that a text formats alike with
/// either line ending.
uint64_t end_tag_characters(std::string_view end_tag);

/// What stands between the last item and the delimiter of the start tag
/// `layout` of `text` on one line: nothing, but one space where the tag ends
/// in "/>" right after an unquoted value, which would take the "/" in.
std::string_view one_line_closing(std::string_view text, const StartTagLayout& layout);

/// The column every item of a broken tag at `column` starts at.
constexpr uint64_t broken_item_column(uint64_t column) { return column + kStartTagItemIndent; }

/// The columns of a tag's items on one line, walked item by item from the
/// end of its name (or any column, for the width of the items after it).
class OneLineItems {
 public:
  explicit OneLineItems(uint64_t name_end) : end_(name_end) {}

  /// Adds the next item, of `characters` characters; returns the column its
  /// text starts at.
  uint64_t add(uint64_t characters) {
    const uint64_t start = end_ + kStartTagItemSpace.size();
    end_ = start + characters;
    return start;
  }
  /// The column after the last item added.
  uint64_t end() const { return end_; }

 private:
  uint64_t end_;
};

/// Whether `rewrite_start_tag` breaks the start tag `layout` of `text` (see
/// there). `keeps_gap(key_end, value_start)` tells whether the "=" gap of an
/// attribute touches a protected range, so that the attribute is measured as
/// written rather than as key "=" value. With `measures`, it receives the
/// measure of each item's text, in item order. A span that runs backwards or
/// lies off character boundaries fails as `rewrite_start_tag` says.
std::expected<bool, TemplateFormatFailure> start_tag_breaks(std::string_view text, const StartTagLayout& layout,
                                                            vesk::FunctionRef<bool(uint64_t, uint64_t)> keeps_gap,
                                                            std::vector<ItemMeasure>* measures);

/// Pushes the edits that lay out the start tag `layout` of `text` (the
/// pass's text, `line_ending` its pass line ending, `ranges` its sorted and
/// merged protected ranges) onto `edits`: the "=" of every attribute with a
/// value, then the gap before each item and before the delimiter, in that
/// order. A tag breaks when an item's text holds a line break, when one of
/// two or more items is longer than `kStartTagItemWidth` characters, or when
/// the tag's line (the layout's `column`, one space per item, the items,
/// the name, the delimiter and the end tag of an empty body) is wider than
/// `kStartTagLineWidth`, or when the plan breaks it beside an expression
/// (`breaks_beside_expression`); but a tag whose items would start at or past
/// `kStartTagLineWidth` (`broken_item_column`) always stays on one line. A
/// span that runs backwards or lies off character boundaries fails with kind `SourceSpan`, the span as range and "formatter
/// source span is not on UTF-8 boundaries"; so do the edits' own failures.
std::expected<void, TemplateFormatFailure> rewrite_start_tag(std::string_view text, std::string_view line_ending,
                                                             std::span<const ProtectedRange> ranges,
                                                             std::vector<SourceEdit>& edits,
                                                             const StartTagLayout& layout);

}  // namespace tolvo::template_formatter
