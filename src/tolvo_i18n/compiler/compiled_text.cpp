// The compiled texts of a compiled catalog and their marker index.
#include "tolvo_i18n/compiler/compiled_catalog.h"

#include <algorithm>

namespace tolvo::i18n {

std::string_view CompiledText::append(std::string artifact_text) {
  const std::string_view text = *parts_.emplace_back(std::make_unique<std::string>(std::move(artifact_text)));
  // Restart one byte after each hit: the prefix ends with the "_" it starts
  // with, so occurrences may overlap.
  const auto first_new = static_cast<std::ptrdiff_t>(markers_.size());
  for (size_t at = text.find(kMarkerPrefix); at != std::string_view::npos; at = text.find(kMarkerPrefix, at + 1)) {
    markers_.push_back(text.substr(at));
  }
  // The occurrences before this text are in order already: order the new
  // ones and merge, rather than sorting everything again for every text.
  const auto by_key = [](std::string_view a, std::string_view b) {
    return a.substr(0, kKeySize) < b.substr(0, kKeySize);
  };
  const auto middle = markers_.begin() + first_new;
  std::sort(middle, markers_.end(), by_key);
  std::inplace_merge(markers_.begin(), middle, markers_.end(), by_key);
  return text;
}

bool CompiledText::contains_marker(std::string_view marker) const {
  if (marker.size() > kKeySize) {
    return std::ranges::any_of(markers_, [&](std::string_view rest) { return rest.starts_with(marker); });
  }
  // Ordered by their first kKeySize bytes, the occurrences are also ordered
  // by their first marker.size() bytes.
  auto first_bytes = [&](std::string_view rest) { return rest.substr(0, marker.size()); };
  auto found = std::ranges::lower_bound(markers_, marker, {}, first_bytes);
  return found != markers_.end() && first_bytes(*found) == marker;
}

}  // namespace tolvo::i18n
