// The compiled texts of a compiled catalog and their marker index.
#include "tolvo_i18n/compiler/compiled_catalog.h"

#include <algorithm>
#include <mutex>

#include "vesk_source_file/byte_search.h"

namespace tolvo::i18n {
namespace {

// Calls `found` with every offset of `text` where the marker prefix starts,
// in order, overlapping occurrences included. The prefix starts with two
// "_", which compiled texts hold almost nowhere else (every TOLVO_TEXT call
// holds one "_"): positions of two "_" in a row are found many at a step,
// and only those are compared with the prefix.
template <class Found>
void for_each_prefix(std::string_view text, Found&& found) {
  constexpr std::string_view kPrefix = CompiledText::kMarkerPrefix;
  static_assert(kPrefix.starts_with("__"));
  constexpr vesk::ByteClass kUnderscore = vesk::ByteClass::of("_");
  vesk::for_each_pair<kUnderscore, kUnderscore>(text, [&](size_t at) {
    if (text.substr(at, kPrefix.size()) == kPrefix) found(at);
  });
}

// Appends the prefix occurrences of `text` to `markers`, whose earlier
// ones are in order already, and orders them all: the new ones are
// ordered and merged, rather than everything sorted again.
void record_markers(std::string_view text, std::vector<std::string_view>& markers) {
  const auto first_new = static_cast<std::ptrdiff_t>(markers.size());
  for_each_prefix(text, [&](size_t at) { markers.push_back(text.substr(at)); });
  const auto by_key = [](std::string_view a, std::string_view b) {
    return a.substr(0, CompiledText::kKeySize) < b.substr(0, CompiledText::kKeySize);
  };
  const auto middle = markers.begin() + first_new;
  std::sort(middle, markers.end(), by_key);
  std::inplace_merge(markers.begin(), middle, markers.end(), by_key);
}

}  // namespace

std::string_view CompiledText::append(std::string artifact_text) {
  const std::string_view text = *parts_.emplace_back(std::make_unique<std::string>(std::move(artifact_text)));
  // The caller holds the only reference here: no lookup runs meanwhile.
  if (markers_->recorded) record_markers(text, markers_->occurrences);
  return text;
}

const std::vector<std::string_view>& CompiledText::markers() const {
  Markers& markers = *markers_;
  std::call_once(markers.found, [&] {
    for (const auto& part : parts_) record_markers(*part, markers.occurrences);
    markers.recorded = true;
  });
  return markers.occurrences;
}

bool CompiledText::contains_marker(std::string_view marker) const {
  const std::vector<std::string_view>& occurrences = markers();
  if (marker.size() > kKeySize) {
    return std::ranges::any_of(occurrences, [&](std::string_view rest) { return rest.starts_with(marker); });
  }
  // Ordered by their first kKeySize bytes, the occurrences are also ordered
  // by their first marker.size() bytes.
  auto first_bytes = [&](std::string_view rest) { return rest.substr(0, marker.size()); };
  auto found = std::ranges::lower_bound(occurrences, marker, {}, first_bytes);
  return found != occurrences.end() && first_bytes(*found) == marker;
}

}  // namespace tolvo::i18n
