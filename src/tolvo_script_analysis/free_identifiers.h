// The order both analyses report free identifiers in.
#pragma once

#include <algorithm>
#include <tuple>
#include <vector>

#include "tolvo_script_analysis/records.h"

namespace tolvo::script_analysis {

/// Sorts stably by (start, end, name), names compared by their bytes.
inline void sort_free_identifiers(std::vector<FreeIdentifier>& identifiers) {
  std::stable_sort(identifiers.begin(), identifiers.end(), [](const FreeIdentifier& a, const FreeIdentifier& b) {
    return std::tie(a.start, a.end, a.name) < std::tie(b.start, b.end, b.name);
  });
}

}  // namespace tolvo::script_analysis
