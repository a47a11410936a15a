// Fluent values: number text and argument lookup.
#include "vesk_fluent/value.h"

#include <algorithm>
#include <cmath>

#include "vesk_support/float_digits.h"

namespace vesk::fluent {

// Writes numbers as text and keeps named arguments in a vector sorted by name without duplicates,
// an order that set maintains and the binary search in find relies on.
std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string out;
  // Negative zero is not below 0, so it gets no minus sign.
  if (value < 0) out += '-';
  append_positional(out, shortest_digits(std::fabs(value)));
  return out;
}

void FluentArgs::set(std::string name, FluentValue value) {
  // The comparison is strict, so a repeat of the last name goes on to the search: after "a" and
  // "c", "d" is appended here, "c" overwritten and "b" inserted between them.
  if (values_.empty() || values_.back().name < name) {  // names set in order
    values_.push_back(NamedValue{std::move(name), std::move(value)});
    return;
  }
  auto it = std::lower_bound(values_.begin(), values_.end(), name,
                             [](const NamedValue& a, const std::string& b) { return a.name < b; });
  if (it != values_.end() && it->name == name) {
    it->value = std::move(value);
    return;
  }
  values_.insert(it, NamedValue{std::move(name), std::move(value)});
}

// The pointer leads into the vector, so a later set may invalidate it.
const FluentValue* FluentArgs::find(std::string_view name) const {
  auto it = std::lower_bound(values_.begin(), values_.end(), name,
                             [](const NamedValue& a, std::string_view b) { return a.name < b; });
  return it != values_.end() && it->name == name ? &it->value : nullptr;
}

}  // namespace vesk::fluent
