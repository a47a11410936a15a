// The records a formatting pass plans with: a replacement of a source range
// and a range no edit may touch.
#pragma once

#include <cstdint>

#include "tolvo_template_formatter/shared_text.h"

namespace tolvo::template_formatter {

/// Replace the source range [start, end) with `text`. The plans of a run
/// copy a replacement with the element it belongs to from pass to pass: its
/// text is shared, not copied.
struct Replacement {
  SharedText text;
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const Replacement&, const Replacement&) = default;
};

/// A range no edit may touch: the target of a "fmt: skip" (`skip` 1) or a
/// region switched off by "fmt: off" (`skip` 0).
struct ProtectedRange {
  uint64_t start = 0;
  uint64_t end = 0;
  uint8_t skip = 0;

  friend bool operator==(const ProtectedRange&, const ProtectedRange&) = default;
};

}  // namespace tolvo::template_formatter
