// The joined artifact texts of a compiled catalog and their marker index.
#include "tolvo_i18n/compiler/compiled_catalog.h"

#include <algorithm>

namespace tolvo::i18n {

size_t CompiledText::append(std::string_view artifact_text) {
  std::string& text = *text_;
  if (has_parts_) text += '\n';
  has_parts_ = true;
  const size_t base = text.size();
  text += artifact_text;
  // Restart one byte after each hit: the prefix ends with the "_" it starts
  // with, so occurrences may overlap.
  const auto first_new = static_cast<std::ptrdiff_t>(marker_offsets_.size());
  for (size_t at = artifact_text.find(kMarkerPrefix); at != std::string_view::npos;
       at = artifact_text.find(kMarkerPrefix, at + 1)) {
    marker_offsets_.push_back(base + at);
  }
  // The offsets before this text are in order already: order the new ones
  // and merge, rather than sorting everything again for every text.
  const auto by_key = [&](size_t a, size_t b) { return key_at(a) < key_at(b); };
  const auto middle = marker_offsets_.begin() + first_new;
  std::sort(middle, marker_offsets_.end(), by_key);
  std::inplace_merge(marker_offsets_.begin(), middle, marker_offsets_.end(), by_key);
  return base;
}

std::string_view CompiledText::key_at(size_t offset) const {
  return std::string_view(*text_).substr(offset, kKeySize);
}

bool CompiledText::contains_marker(std::string_view marker) const {
  const std::string_view text = *text_;
  if (marker.size() > kKeySize) {
    return std::ranges::any_of(marker_offsets_,
                               [&](size_t offset) { return text.substr(offset, marker.size()) == marker; });
  }
  // Ordered by their first kKeySize bytes, the occurrences are also ordered
  // by their first marker.size() bytes.
  auto first_bytes = [&](size_t offset) { return text.substr(offset, marker.size()); };
  auto found = std::ranges::lower_bound(marker_offsets_, marker, {}, first_bytes);
  return found != marker_offsets_.end() && first_bytes(*found) == marker;
}

}  // namespace tolvo::i18n
