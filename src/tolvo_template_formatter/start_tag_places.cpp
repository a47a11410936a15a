// The places of a start tag's attributes in the layout a pass gives the tag.
#include "tolvo_template_formatter/start_tag_places.h"

#include <algorithm>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/line_breaks.h"

namespace tolvo::template_formatter {

std::expected<StartTagPlaces, TemplateFormatFailure> StartTagPlaces::measure(std::string_view text,
                                                                             const StartTagLayout& layout,
                                                                             uint64_t start_column) {
  StartTagPlaces places;
  std::vector<ItemMeasure> measures;
  // No protected range touches the tag: every "=" gap is rewritten.
  auto broken = start_tag_breaks(text, layout, [](uint64_t, uint64_t) { return false; }, &measures);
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
    places.first_line_ = line.end() + places.delimiter_;
    places.first_line_end_ = layout.delimiter_end;
    if (layout.empty_body) {
      places.first_line_ += count_characters(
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

std::optional<LinePlace> StartTagPlaces::place(const TextIndex& index, size_t item, uint64_t start,
                                               uint64_t end) const {
  if (item >= items_.size()) return std::nullopt;
  const Item& it = items_[item];
  if (!it.has_value || start < it.value_start || end < start || end > it.end) return std::nullopt;
  // On the item's first line, in its text key "=" value: the key holds no
  // line break.
  if (index.line_start(start) > it.value_start) return std::nullopt;
  if (!broken_ && !one_line_items_) return std::nullopt;
  const uint64_t in_item = (index.column(it.key_end) - index.column(it.key_start)) + 1 +
                           (index.column(start) - index.column(it.value_start));
  LinePlace place;
  if (broken_) {
    place.column = broken_item_column(column_) + in_item;
  } else {
    OneLineItems line(start_column_ + head_);
    for (size_t j = 0; j < item; ++j) line.add(items_[j].measure.characters);
    place.column = line.add(it.measure.characters) + in_item;
  }
  place.suffix = suffix_after(index, item, end);
  return place;
}

uint64_t StartTagPlaces::suffix_after(const TextIndex& index, size_t item, uint64_t end) const {
  const Item& it = items_[item];
  // The rest of the value's line; on one line, then the items after it, the
  // delimiter and what follows the tag on its line.
  if (index.line_end(end) < it.end) return index.width_to_line_end(end);
  const uint64_t rest_of_item = index.column(it.end) - index.column(end);
  if (broken_) return rest_of_item;
  OneLineItems line(rest_of_item);
  for (size_t j = item + 1; j < items_.size(); ++j) line.add(items_[j].measure.characters);
  return line.end() + delimiter_ + index.width_to_line_end(delimiter_end_);
}

}  // namespace tolvo::template_formatter
