// The joined artifact texts of a compiled catalog and their marker index.
#include "tolvo_i18n/compiler/compiled_catalog.h"

namespace tolvo::i18n {

void CompiledText::append(std::string_view artifact_text) {
  if (has_parts_) text_ += '\n';
  has_parts_ = true;
  const size_t base = text_.size();
  text_ += artifact_text;
  // Restart one byte after each hit: the prefix ends with the "_" it starts
  // with, so occurrences may overlap.
  for (size_t at = artifact_text.find(kMarkerPrefix); at != std::string_view::npos;
       at = artifact_text.find(kMarkerPrefix, at + 1)) {
    marker_offsets_.push_back(base + at);
  }
}

bool CompiledText::contains_marker(std::string_view marker) const {
  const std::string_view text = text_;
  for (size_t offset : marker_offsets_) {
    if (text.substr(offset, marker.size()) == marker) return true;
  }
  return false;
}

}  // namespace tolvo::i18n
