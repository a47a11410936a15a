// The paths of the expand pass by name, for the tests that hold every path
// this processor runs to the results of the portable one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vesk_formatter/format_element.h"
#include "vesk_formatter/propagate_expand.h"

namespace vesk_test {

struct ExpandPath {
  const char* name;
  vesk::expand_paths::Function run;  // nullptr where this processor (or build) lacks it
};

// Every path, the portable one first, and the portable one without its
// read-ahead last.
inline std::vector<ExpandPath> expand_paths() {
  return {{"portable", &vesk::expand_paths::portable},
          {"vector512", vesk::expand_paths::vector512()},
          {"vector512_vbmi", vesk::expand_paths::vector512_vbmi()},
          {"portable_without_read_ahead", &vesk::expand_paths::portable_without_read_ahead}};
}

// The names of the paths held to the portable one's results, for
// parameterised tests.
inline std::vector<std::string> compared_path_names() {
  return {"vector512", "vector512_vbmi", "portable_without_read_ahead"};
}

// The path named `name`; nullptr where this processor lacks it.
inline vesk::expand_paths::Function expand_path(const std::string& name) {
  for (const ExpandPath& path : expand_paths())
    if (name == path.name) return path.run;
  return nullptr;
}

// The span and flat width recorded in every group start tag, in printing
// order of the lists (a shared list once per use).
inline std::vector<std::pair<uint32_t, uint32_t>> plain_contents(std::span<const vesk::FormatElement> document) {
  std::vector<std::pair<uint32_t, uint32_t>> plain;
  std::vector<std::span<const vesk::FormatElement>> walk{document};
  while (!walk.empty()) {
    const std::span<const vesk::FormatElement> elements = walk.back();
    walk.pop_back();
    for (const vesk::FormatElement& e : elements) {
      if (e.is_start(vesk::TagKind::Group)) plain.emplace_back(e.flat_content_span(), e.flat_content_width());
      if (e.is(vesk::ElementKind::Shared)) walk.push_back(e.shared_elements());
      if (e.is(vesk::ElementKind::BestFitting)) walk.push_back(e.variants());
    }
  }
  return plain;
}

}  // namespace vesk_test
