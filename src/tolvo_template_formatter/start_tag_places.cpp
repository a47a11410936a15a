// The places of a start tag's attributes in the layout a pass gives the tag.
#include "tolvo_template_formatter/start_tag_places.h"

#include <algorithm>
#include <string>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/source_edits.h"

namespace tolvo::template_formatter {

std::expected<StartTagPlaces, TemplateFormatFailure> StartTagPlaces::measure(std::string_view text,
                                                                             const StartTagLayout& layout,
                                                                             uint64_t start_column) {
  // No protected range touches the tag: every "=" gap is rewritten.
  return measure_with(text, layout, start_column, [](uint64_t, uint64_t) { return false; });
}

std::expected<std::optional<StartTagPlaces>, TemplateFormatFailure> StartTagPlaces::measure_around(
    std::string_view text, std::string_view newline, const StartTagLayout& layout, uint64_t start_column,
    ProtectedRangeQueries& ranges) {
  // The "=" gap lies between the key and the value: never empty.
  const auto keeps_gap = [&ranges](uint64_t start, uint64_t end) { return ranges.overlaps(start, end); };
  auto measured = measure_with(text, layout, start_column, keeps_gap);
  if (!measured) return std::unexpected(std::move(measured.error()));
  StartTagPlaces& places = *measured;
  for (size_t i = 0; i < layout.items.size(); ++i) {
    const StartTagItem& item = layout.items[i];
    places.items_[i].keeps_equals = item.has_value == 1 && keeps_gap(item.key_end, item.value_start);
  }
  // The gaps as the rewrite writes them. An edit touching a range (an
  // insertion or a span, as the edit set reads them) is dropped, and the gap
  // keeps its text: what follows it stays on the line of what precedes it.
  std::string separator(kStartTagItemSpace);
  std::string closing(one_line_closing(text, layout));
  if (places.broken_) {
    separator.assign(newline).append(broken_item_column(layout.column), ' ');
    closing.assign(newline).append(layout.column, ' ');
  }
  // The characters of the gap [start, end) when a range keeps it other than
  // `wanted`; none when it is written so. False when a kept gap cannot be
  // placed: it holds a line break, or it follows the name.
  const auto kept_gap = [&](uint64_t start, uint64_t end, std::string_view wanted,
                            std::optional<uint64_t>& kept) {
    kept.reset();
    if (start > end || end > text.size()) return false;
    const bool held = start == end ? ranges.holds(start) : ranges.overlaps(start, end);
    if (!held || holds_replacement(text, start, end, wanted)) return true;
    if (start == layout.name_end) return false;
    // The gap is whitespace between proved spans: on character boundaries.
    const TextMeasure gap = measure_text(text.substr(start, end - start));
    kept = gap.characters;
    return !gap.has_line_break;
  };
  uint64_t previous_end = layout.name_end;
  for (size_t i = 0; i < layout.items.size(); ++i) {
    if (!kept_gap(previous_end, layout.items[i].start, separator, places.items_[i].kept_gap)) return std::nullopt;
    previous_end = layout.items[i].end;
  }
  if (!layout.items.empty()) {
    if (!kept_gap(previous_end, layout.delimiter_start, closing, places.kept_closing_)) return std::nullopt;
    if (places.kept_closing_ && places.broken_) {
      if (layout.delimiter_start > layout.delimiter_end || layout.delimiter_end > text.size() ||
          !is_char_boundary(text, layout.delimiter_start) || !is_char_boundary(text, layout.delimiter_end))
        return std::nullopt;
      places.delimiter_ =
          count_characters(text.substr(layout.delimiter_start, layout.delimiter_end - layout.delimiter_start));
    }
  }
  if (!places.broken_) {
    // On one line, a kept gap takes its own characters in place of the
    // layout's space.
    for (size_t i = 0; i < places.items_.size(); ++i)
      places.first_line_ = places.first_line_ - kStartTagItemSpace.size() + places.separator(i);
    places.first_line_ = places.first_line_ - places.closing_ + places.kept_closing_.value_or(places.closing_);
  }
  return std::move(places);
}

std::expected<StartTagPlaces, TemplateFormatFailure> StartTagPlaces::measure_with(
    std::string_view text, const StartTagLayout& layout, uint64_t start_column,
    vesk::FunctionRef<bool(uint64_t, uint64_t)> keeps_gap) {
  StartTagPlaces places;
  std::vector<ItemMeasure> measures;
  auto broken = start_tag_breaks(text, layout, keeps_gap, &measures);
  if (!broken) return std::unexpected(std::move(broken.error()));
  places.broken_ = *broken;
  places.column_ = layout.column;
  places.start_column_ = start_column;
  places.items_.reserve(layout.items.size());
  for (size_t i = 0; i < layout.items.size(); ++i) {
    const StartTagItem& item = layout.items[i];
    places.items_.push_back(
        {item.start, item.end, item.key_start, item.key_end, item.value_start, item.has_value == 1, measures[i]});
    places.one_line_items_ = places.one_line_items_ && !measures[i].has_line_break;
  }
  // The spans were proved on character boundaries by `start_tag_breaks`
  // when the tag stays on one line, the only layout that reads them.
  if (!places.broken_) {
    places.head_ = count_characters(text.substr(layout.tag_start, layout.name_end - layout.tag_start));
    places.delimiter_ = count_characters(text.substr(layout.delimiter_start, layout.delimiter_end - layout.delimiter_start));
  }
  places.delimiter_end_ = layout.delimiter_end;
  // The tag's own span lies on character boundaries: the parse's tokens
  // were proved so when the layout record was made.
  places.written_broken_ = layout.tag_start <= layout.delimiter_end && layout.delimiter_end <= text.size() &&
                           has_line_break(text.substr(layout.tag_start, layout.delimiter_end - layout.tag_start));
  if (places.broken_) {
    places.first_line_ = count_characters(text.substr(layout.tag_start, layout.name_end - layout.tag_start));
    places.first_line_end_ = layout.name_end;
  } else {
    OneLineItems line(places.head_);
    for (const ItemMeasure& measure : measures) line.add(measure.characters);
    places.closing_ = one_line_closing(text, layout).size();
    places.first_line_ = line.end() + places.closing_ + places.delimiter_;
    places.first_line_end_ = layout.delimiter_end;
    if (layout.empty_body) {
      places.first_line_ += end_tag_characters(
          text.substr(layout.empty_body->first, layout.empty_body->second - layout.empty_body->first));
      places.first_line_end_ = layout.empty_body->second;
    }
  }
  return places;
}

std::optional<size_t> StartTagPlaces::item_at(uint64_t start) const {
  const auto at = std::partition_point(items_.begin(), items_.end(), [&](const Item& item) { return item.start < start; });
  if (at == items_.end() || at->start != start) return std::nullopt;
  return static_cast<size_t>(at - items_.begin());
}

uint64_t StartTagPlaces::separator(size_t item) const {
  return items_[item].kept_gap.value_or(kStartTagItemSpace.size());
}

std::optional<LinePlace> StartTagPlaces::place(const TextIndex& index, size_t item, uint64_t start,
                                               uint64_t end) const {
  if (item >= items_.size()) return std::nullopt;
  const Item& it = items_[item];
  if (!it.has_value || start < it.value_start || end < start || end > it.end) return std::nullopt;
  // On the item's first line, in its text key "=" value: the key holds no
  // line break. An attribute whose "=" gap is kept reads as written, from
  // its key, when its value starts on the key's line.
  if (index.line_start(start) > (it.keeps_equals ? it.key_start : it.value_start)) return std::nullopt;
  if (!broken_ && !one_line_items_) return std::nullopt;
  const uint64_t in_item = it.keeps_equals ? index.column(start) - index.column(it.key_start)
                                           : (index.column(it.key_end) - index.column(it.key_start)) + 1 +
                                                 (index.column(start) - index.column(it.value_start));
  LinePlace place;
  if (broken_) {
    // The line starts with the last item whose gap is written; the items
    // after it, each after a kept gap, follow on that line.
    size_t first = item;
    while (items_[first].kept_gap) --first;  // the first item's gap is never kept
    uint64_t column = broken_item_column(column_);
    for (size_t j = first; j < item; ++j) {
      if (items_[j].measure.has_line_break) return std::nullopt;
      column += items_[j].measure.characters + *items_[j + 1].kept_gap;
    }
    place.column = column + in_item;
  } else {
    uint64_t column = start_column_ + head_;
    for (size_t j = 0; j < item; ++j) column += separator(j) + items_[j].measure.characters;
    place.column = column + separator(item) + in_item;
  }
  const std::optional<uint64_t> suffix = suffix_after(index, item, end);
  if (!suffix) return std::nullopt;
  place.suffix = *suffix;
  return place;
}

std::optional<uint64_t> StartTagPlaces::suffix_after(const TextIndex& index, size_t item, uint64_t end) const {
  const Item& it = items_[item];
  // The rest of the value's line; then the items after it on that line (on
  // one line all of them, broken those after kept gaps), and the delimiter
  // and what follows the tag on its line when it stands there too.
  if (index.line_end(end) < it.end) return index.width_to_line_end(end);
  uint64_t suffix = index.column(it.end) - index.column(end);
  size_t next = item + 1;
  for (; next < items_.size() && (!broken_ || items_[next].kept_gap); ++next) {
    if (broken_ && items_[next].measure.has_line_break) return std::nullopt;
    suffix += separator(next) + items_[next].measure.characters;
  }
  if (broken_ && (next < items_.size() || !kept_closing_)) return suffix;
  return suffix + kept_closing_.value_or(broken_ ? 0 : closing_) + delimiter_ + index.width_to_line_end(delimiter_end_);
}

}  // namespace tolvo::template_formatter
