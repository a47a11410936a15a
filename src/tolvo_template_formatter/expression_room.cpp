// The width of an expression element and the lines the caller writes the
// elements on.
#include "tolvo_template_formatter/expression_room.h"

#include <algorithm>

#include "tolvo_template_formatter/line_breaks.h"

namespace tolvo::template_formatter {

// Measures the room left for an expression on a 100-column line and decides, element by element,
// whether a pass follows the caller's line layout or its own text's. `CallerLines::note` records
// the caller's elements by order; `ExpressionLines` turns a start offset into that order through
// `runs_` and looks the record up. Where nothing is noted, the start has no order or the element
// counts differ, the pass's own text decides. At column 10 with 4 characters after, 20 are used
// and 80 remain.
uint64_t expression_width(uint64_t column, uint64_t suffix) {
  const uint64_t used = column + suffix + 6;  // "{{ " and " }}"
  return used >= 100 ? 0 : 100 - used;
}

namespace {

// Whether the span [`start`, `end`) of `text` holds a line break.
bool span_has_line_break(std::string_view text, uint64_t start, uint64_t end) {
  // `substr` throws when its start lies past the end, so a span outside the text counts as
  // unbroken.
  if (start > end || end > text.size()) return false;
  return has_line_break(text.substr(start, end - start));
}

}  // namespace

void CallerLines::note(ExpressionRuns& runs, std::string_view text) {
  const auto& spans = runs.spans();
  const auto& values = runs.values();
  over_lines_.clear();
  values_.clear();
  expressions_.clear();
  over_lines_.reserve(spans.size());
  values_.reserve(spans.size());
  for (size_t i = 0; i < spans.size() && i < values.size(); ++i) {
    const bool broken = span_has_line_break(text, spans[i].first, spans[i].second);
    over_lines_.push_back(broken ? 1 : 0);
    const auto [start, end] = values[i];
    const uint64_t at = expressions_.size();
    if (!broken && start <= end && end <= text.size()) expressions_.append(text.substr(start, end - start));
    // Pushed for broken elements too, as an empty range, so that `values_` stays indexed by
    // element order.
    values_.emplace_back(at, expressions_.size());
  }
  known_ = spans.size() == values.size();
}

std::string_view ExpressionLines::expression(uint64_t start, std::string_view value, std::string_view token) {
  if (caller_ == nullptr || !caller_->known() || !has_line_break(token)) return value;
  const std::optional<size_t> order = runs_.order_of(start);
  if (!order) return value;
  const size_t count = runs_.spans().size();
  // An unknown layout counts as over lines here, which keeps `value`.
  if (caller_->over_lines(*order, count).value_or(true)) return value;
  return caller_->expression(*order, count).value_or(value);
}

bool ExpressionLines::over_lines(uint64_t start, std::string_view token) {
  if (caller_ != nullptr && caller_->known()) {
    if (const std::optional<size_t> order = runs_.order_of(start)) {
      if (const std::optional<bool> caller = caller_->over_lines(*order, runs_.spans().size())) return *caller;
    }
  }
  return has_line_break(token);
}

bool ExpressionLines::as_the_caller_writes(uint64_t start, uint64_t end) {
  if (caller_ == nullptr || !caller_->known()) return true;
  if (!unlike_caller_) {
    // Set even if no element differs: an empty list then means "compared", and later calls skip
    // the loop.
    unlike_caller_.emplace();
    const auto& spans = runs_.spans();
    for (size_t i = 0; i < spans.size(); ++i) {
      const std::optional<bool> caller = caller_->over_lines(i, spans.size());
      if (caller && *caller != span_has_line_break(text_, spans[i].first, spans[i].second))
        unlike_caller_->push_back(spans[i].first);
    }
  }
  // The binary search relies on the spans coming in ascending order of start; an element starting
  // exactly at `end` is outside the range.
  const auto first = std::lower_bound(unlike_caller_->begin(), unlike_caller_->end(), start);
  return first == unlike_caller_->end() || *first >= end;
}

}  // namespace tolvo::template_formatter
