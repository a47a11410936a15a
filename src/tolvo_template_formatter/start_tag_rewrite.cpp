// The start-tag rewrite: measuring items, choosing the layout, pushing the
// gap edits.
#include "tolvo_template_formatter/start_tag_rewrite.h"

#include <string>
#include <utility>
#include <vector>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/line_breaks.h"

namespace tolvo::template_formatter {
namespace {

std::unexpected<TemplateFormatFailure> off_boundaries(uint64_t start, uint64_t end) {
  return std::unexpected(TemplateFormatFailure{std::pair{start, end},
                                               "formatter source span is not on UTF-8 boundaries", std::nullopt,
                                               TemplateFormatErrorKind::SourceSpan});
}

// Whether [start, end) is a span of `text` on character boundaries.
bool on_boundaries(std::string_view text, uint64_t start, uint64_t end) {
  return start <= end && is_char_boundary(text, start) && is_char_boundary(text, end);
}

// The measure of the item text: the item's source, or for an attribute with
// a value whose "=" gap may be rewritten (`keeps_gap` false), key "=" value.
// False, with `bad` the first span off the character boundaries, when a
// span is.
bool measure_item(std::string_view text, bool keeps_gap, const StartTagItem& item, ItemMeasure& measure,
                  std::pair<uint64_t, uint64_t>& bad) {
  const auto add = [&measure](std::string_view part) {
    const TextMeasure measured = measure_text(part);
    measure.characters += measured.characters;
    measure.has_line_break = measure.has_line_break || measured.has_line_break;
  };
  if (item.has_value == 1 && !keeps_gap) {
    if (!on_boundaries(text, item.key_start, item.key_end)) {
      bad = {item.key_start, item.key_end};
      return false;
    }
    if (!on_boundaries(text, item.value_start, item.value_end)) {
      bad = {item.value_start, item.value_end};
      return false;
    }
    // Mostly the gap is "=" already: the item reads as written, in one sweep.
    if (item.value_start == item.key_end + 1 && text[item.key_end] == '=') {
      add(text.substr(item.key_start, item.value_end - item.key_start));
      return true;
    }
    add(text.substr(item.key_start, item.key_end - item.key_start));
    measure.characters += 1;  // "="
    add(text.substr(item.value_start, item.value_end - item.value_start));
    return true;
  }
  if (!on_boundaries(text, item.start, item.end)) {
    bad = {item.start, item.end};
    return false;
  }
  add(text.substr(item.start, item.end - item.start));
  return true;
}

}  // namespace

uint64_t end_tag_characters(std::string_view end_tag) {
  uint64_t pairs = 0;
  for (size_t at = end_tag.find("\r\n"); at != std::string_view::npos; at = end_tag.find("\r\n", at + 2)) ++pairs;
  return count_characters(end_tag) - pairs;
}

std::string_view one_line_closing(std::string_view text, const StartTagLayout& layout) {
  if (layout.items.empty() || layout.delimiter_end - layout.delimiter_start != 2) return {};
  const StartTagItem& last = layout.items.back();
  if (last.has_value != 1 || last.value_start >= text.size()) return {};
  const char quote = text[last.value_start];
  if (quote == '"' || quote == '\'') return {};
  return kStartTagItemSpace;
}

std::expected<bool, TemplateFormatFailure> start_tag_breaks(std::string_view text, const StartTagLayout& layout,
                                                            vesk::FunctionRef<bool(uint64_t, uint64_t)> keeps_gap,
                                                            std::vector<ItemMeasure>* measures) {
  bool broken = false;
  OneLineItems line(0);  // the items on one line, from the end of the name
  std::pair<uint64_t, uint64_t> bad;
  if (measures != nullptr) measures->clear();
  for (const StartTagItem& item : layout.items) {
    ItemMeasure measure;
    const bool kept = item.has_value == 1 && keeps_gap(item.key_end, item.value_start);
    if (!measure_item(text, kept, item, measure, bad)) return off_boundaries(bad.first, bad.second);
    broken = broken || measure.has_line_break || (layout.items.size() >= 2 && measure.characters > kStartTagItemWidth);
    line.add(measure.characters);
    if (measures != nullptr) measures->push_back(measure);
  }
  broken = broken || layout.breaks_beside_expression;
  if (!broken) {
    if (!on_boundaries(text, layout.tag_start, layout.name_end)) return off_boundaries(layout.tag_start, layout.name_end);
    if (!on_boundaries(text, layout.delimiter_start, layout.delimiter_end))
      return off_boundaries(layout.delimiter_start, layout.delimiter_end);
    uint64_t width = layout.column + line.end() + one_line_closing(text, layout).size() +
                     count_characters(text.substr(layout.tag_start, layout.name_end - layout.tag_start)) +
                     count_characters(text.substr(layout.delimiter_start, layout.delimiter_end - layout.delimiter_start));
    if (layout.empty_body) {
      const auto [end_start, end_end] = *layout.empty_body;
      if (!on_boundaries(text, end_start, end_end)) return off_boundaries(end_start, end_end);
      width += end_tag_characters(text.substr(end_start, end_end - end_start));
    }
    broken = width > kStartTagLineWidth;
  }
  // A tag whose items would start at or past the line width stays on one
  // line: breaking it brings nothing within the width, and on a long line
  // (a page written on one line) every such tag would carry its whole column
  // as indentation, growing the text by the square of its length.
  return broken && broken_item_column(layout.column) < kStartTagLineWidth;
}

std::expected<void, TemplateFormatFailure> rewrite_start_tag(std::string_view text, std::string_view line_ending,
                                                             std::span<const ProtectedRange> ranges,
                                                             std::vector<SourceEdit>& edits,
                                                             const StartTagLayout& layout) {
  // Item texts and the layout decision.
  const auto keeps_gap = [ranges](uint64_t start, uint64_t end) { return touches_protected_range(ranges, start, end); };
  auto decided = start_tag_breaks(text, layout, keeps_gap, nullptr);
  if (!decided) return std::unexpected(std::move(decided.error()));
  const bool broken = *decided;

  // "=" without whitespace around it, in both layouts.
  for (const StartTagItem& item : layout.items) {
    if (item.has_value != 1 || holds_replacement(text, item.key_end, item.value_start, "=")) continue;
    if (auto pushed = push_source_edit(text, ranges, edits, item.key_end, item.value_start, "="); !pushed)
      return pushed;
  }

  // The gaps before each item and before the delimiter.
  if (layout.items.empty()) return push_source_edit(text, ranges, edits, layout.name_end, layout.delimiter_start, "");
  std::string separator(kStartTagItemSpace);
  std::string closing(one_line_closing(text, layout));
  if (broken) {
    separator.assign(line_ending).append(broken_item_column(layout.column), ' ');
    closing.assign(line_ending).append(layout.column, ' ');
  }
  uint64_t previous_end = layout.name_end;
  for (const StartTagItem& item : layout.items) {
    if (!holds_replacement(text, previous_end, item.start, separator)) {
      if (auto pushed = push_source_edit(text, ranges, edits, previous_end, item.start, separator); !pushed)
        return pushed;
    }
    previous_end = item.end;
  }
  if (holds_replacement(text, previous_end, layout.delimiter_start, closing)) return {};
  return push_source_edit(text, ranges, edits, previous_end, layout.delimiter_start, closing);
}

}  // namespace tolvo::template_formatter
