// Positions of the wrapped text told in the caller's text.
#include "python_safe_eval/caller_positions.h"

namespace tolvo::safe_eval {

vesk::LineCol CallerPositions::location_of(vesk::TextSize position) {
  if (!line_index_) line_index_.emplace(wrapped_);
  const vesk::LineCol location = line_index_->source_location(position, wrapped_);
  return {location.line > 1 ? location.line - 1 : 1, location.column};
}

}  // namespace tolvo::safe_eval
