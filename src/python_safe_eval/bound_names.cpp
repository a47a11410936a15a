// The names bound by enclosing lambdas and comprehensions.
#include "python_safe_eval/bound_names.h"

#include "vesk_support/stop.h"

namespace tolvo::safe_eval {

// Keeps the bindings of the open scopes in two forms: counts per name for lookup, and a list in
// binding order that tells `close_scope` what to undo. Binding updates both, and closing pops the
// list back to the scope's start while lowering the same counts.
void BoundNames::bind(std::string_view name, Binding binding) {
  Counts& counts = counts_[name];
  ++(binding == Binding::ComprehensionVariable ? counts.comprehension : counts.lambda);
  bound_.emplace_back(name, binding);
}

void BoundNames::close_scope() {
  VESK_ASSERT(!scope_starts_.empty());
  const size_t start = scope_starts_.back();
  scope_starts_.pop_back();
  while (bound_.size() > start) {
    const auto [name, binding] = bound_.back();
    bound_.pop_back();
    auto it = counts_.find(name);
    VESK_ASSERT(it != counts_.end());
    --(binding == Binding::ComprehensionVariable ? it->second.comprehension : it->second.lambda);
    // Erasing at zero keeps an empty map equal to "nothing is bound", which the early return in
    // `lookup` relies on.
    if (it->second.comprehension == 0 && it->second.lambda == 0) counts_.erase(it);
  }
}

std::optional<Binding> BoundNames::lookup_in_map(std::string_view name) const {
  auto it = counts_.find(name);
  if (it == counts_.end()) return std::nullopt;
  return it->second.comprehension > 0 ? Binding::ComprehensionVariable : Binding::LambdaParameter;
}

}  // namespace tolvo::safe_eval
