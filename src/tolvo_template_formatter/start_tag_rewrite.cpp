// The start-tag rewrite: measuring items, choosing the layout, pushing the
// gap edits.
#include "tolvo_template_formatter/start_tag_rewrite.h"

#include <string>
#include <utility>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/line_breaks.h"

namespace tolvo::template_formatter {
namespace {

std::unexpected<TemplateFormatFailure> off_boundaries(uint64_t start, uint64_t end) {
  return std::unexpected(TemplateFormatFailure{std::pair{start, end},
                                               "formatter source span is not on UTF-8 boundaries", std::nullopt,
                                               TemplateFormatErrorKind::SourceSpan});
}

// The source of [start, end), or the boundary failure for that span.
std::expected<std::string_view, TemplateFormatFailure> checked_slice(std::string_view text, uint64_t start,
                                                                     uint64_t end) {
  if (start > end || !is_char_boundary(text, start) || !is_char_boundary(text, end)) return off_boundaries(start, end);
  return text.substr(start, end - start);
}

// What the layout decision reads of an item's text, measured without
// building it.
struct ItemMeasure {
  uint64_t characters = 0;
  bool has_line_break = false;

  void add(std::string_view part) {
    const TextMeasure measure = measure_text(part);
    characters += measure.characters;
    has_line_break = has_line_break || measure.has_line_break;
  }
};

// The item text: the item's source, or for an attribute with a value whose
// "=" gap may be rewritten, key "=" value.
std::expected<ItemMeasure, TemplateFormatFailure> measure_item(std::string_view text,
                                                               std::span<const ProtectedRange> ranges,
                                                               const StartTagItem& item) {
  ItemMeasure measure;
  if (item.has_value == 1 && !touches_protected_range(ranges, item.key_end, item.value_start)) {
    auto key = checked_slice(text, item.key_start, item.key_end);
    if (!key) return std::unexpected(std::move(key.error()));
    auto value = checked_slice(text, item.value_start, item.value_end);
    if (!value) return std::unexpected(std::move(value.error()));
    measure.add(*key);
    measure.characters += 1;  // "="
    measure.add(*value);
    return measure;
  }
  auto whole = checked_slice(text, item.start, item.end);
  if (!whole) return std::unexpected(std::move(whole.error()));
  measure.add(*whole);
  return measure;
}

}  // namespace

std::expected<void, TemplateFormatFailure> rewrite_start_tag(std::string_view text, std::string_view line_ending,
                                                             std::span<const ProtectedRange> ranges,
                                                             std::vector<SourceEdit>& edits,
                                                             const StartTagLayout& layout) {
  // Item texts and the layout decision.
  bool broken = false;
  uint64_t item_characters = 0;
  for (const StartTagItem& item : layout.items) {
    auto measure = measure_item(text, ranges, item);
    if (!measure) return std::unexpected(std::move(measure.error()));
    broken = broken || measure->has_line_break || (layout.items.size() >= 2 && measure->characters > kStartTagItemWidth);
    item_characters += measure->characters;
  }
  if (!broken) {
    auto name = checked_slice(text, layout.tag_start, layout.name_end);
    if (!name) return std::unexpected(std::move(name.error()));
    auto delimiter = checked_slice(text, layout.delimiter_start, layout.delimiter_end);
    if (!delimiter) return std::unexpected(std::move(delimiter.error()));
    uint64_t width = layout.column + layout.items.size() + item_characters + character_count(*name) +
                     character_count(*delimiter);
    if (layout.empty_body) {
      auto end_tag = checked_slice(text, layout.empty_body->first, layout.empty_body->second);
      if (!end_tag) return std::unexpected(std::move(end_tag.error()));
      width += character_count(*end_tag);
    }
    broken = width > kStartTagLineWidth;
  }
  // A tag whose items would start at or past the line width stays on one
  // line: breaking it brings nothing within the width, and on a long line
  // (a page written on one line) every such tag would carry its whole column
  // as indentation, growing the text by the square of its length.
  if (layout.column + 2 >= kStartTagLineWidth) broken = false;

  // "=" without whitespace around it, in both layouts.
  for (const StartTagItem& item : layout.items) {
    if (item.has_value != 1) continue;
    if (auto pushed = push_source_edit(text, ranges, edits, item.key_end, item.value_start, "="); !pushed)
      return pushed;
  }

  // The gaps before each item and before the delimiter.
  if (layout.items.empty()) return push_source_edit(text, ranges, edits, layout.name_end, layout.delimiter_start, "");
  std::string separator = " ";
  std::string closing;
  if (broken) {
    separator.assign(line_ending).append(layout.column + 2, ' ');
    closing.assign(line_ending).append(layout.column, ' ');
  }
  uint64_t previous_end = layout.name_end;
  for (const StartTagItem& item : layout.items) {
    if (auto pushed = push_source_edit(text, ranges, edits, previous_end, item.start, separator); !pushed)
      return pushed;
    previous_end = item.end;
  }
  return push_source_edit(text, ranges, edits, previous_end, layout.delimiter_start, closing);
}

}  // namespace tolvo::template_formatter
