// The names that enclosing lambdas and comprehensions bind during a rewrite.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvo::safe_eval {

/// How a name is bound inside the expression.
enum class Binding : uint8_t {
  ComprehensionVariable,  // a target of an enclosing comprehension
  LambdaParameter,        // a parameter of an enclosing lambda
};

/// The names bound by the scopes that enclose the node being rewritten.
///
/// Scopes nest: `open_scope` starts one, `bind` adds names to the innermost,
/// and `close_scope` forgets every name bound since the matching
/// `open_scope`. A name bound by several scopes stays bound until the last
/// of them closes. The texts are not copied: each must outlive the scope
/// that binds it (the rewrite binds the texts of target and parameter
/// names, which it never moves).
class BoundNames {
 public:
  void open_scope() { scope_starts_.push_back(bound_.size()); }
  /// Forgets the names of the innermost scope; there must be one.
  void close_scope();
  void bind(std::string_view name, Binding binding);

  /// How `name` is bound, if it is: as a comprehension variable when any
  /// enclosing comprehension binds it, else as a lambda parameter.
  std::optional<Binding> lookup(std::string_view name) const {
    if (counts_.empty()) return std::nullopt;
    return lookup_in_map(name);
  }

 private:
  struct Counts {
    uint32_t comprehension = 0;
    uint32_t lambda = 0;
  };
  std::optional<Binding> lookup_in_map(std::string_view name) const;

  // How many open scopes bind each name, by kind; a name leaves the map when
  // both counts fall to zero.
  std::unordered_map<std::string_view, Counts> counts_;
  // Every binding made by an open scope, innermost last.
  std::vector<std::pair<std::string_view, Binding>> bound_;
  // Where each open scope's bindings begin in `bound_`.
  std::vector<size_t> scope_starts_;
};

}  // namespace tolvo::safe_eval
