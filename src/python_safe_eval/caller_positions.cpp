// Positions of the wrapped text told in the caller's text.
#include "python_safe_eval/caller_positions.h"

namespace tolvo::safe_eval {

CallerLocation CallerPositions::location_of(vesk::TextSize position) {
  if (!line_index_) line_index_.emplace(wrapped_);
  const vesk::SourceLocation location = line_index_->source_location(position, wrapped_);
  return CallerLocation{location.row > 1 ? location.row - 1u : 1u, location.column};
}

}  // namespace tolvo::safe_eval
