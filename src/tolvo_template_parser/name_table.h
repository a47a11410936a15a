// NameTable: the names met so far in a walk over a tag's attributes or a
// node's variables, each with a value.
#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvo::template_parser {

/// A map from names to values for lookups while names are added. The
/// handful of names a tag usually carries is searched in order; past
/// `kLinear` names the table switches to a hash map, so any number of names
/// costs time linear in their count.
template <class V>
class NameTable {
 public:
  /// `expected`: about how many names will be added (room for them is made
  /// at once if the table switches to hashing).
  explicit NameTable(size_t expected = 0) : expected_(expected) {}

  /// The value of `name`, or null.
  const V* find(const std::string& name) const {
    if (many_.empty()) {
      for (const auto& [key, value] : few_)
        if (key == name) return &value;
      return nullptr;
    }
    auto found = many_.find(name);
    return found == many_.end() ? nullptr : &found->second;
  }

  /// Adds `name` (not yet in the table) with `value`.
  void add(std::string name, V value) {
    if (many_.empty()) {
      if (few_.size() < kLinear) {
        few_.emplace_back(std::move(name), std::move(value));
        return;
      }
      many_.reserve(std::max(2 * kLinear, expected_));
      for (auto& [key, item] : few_) many_.emplace(std::move(key), std::move(item));
      few_.clear();
    }
    many_.emplace(std::move(name), std::move(value));
  }

 private:
  static constexpr size_t kLinear = 16;
  size_t expected_;
  std::vector<std::pair<std::string, V>> few_;
  std::unordered_map<std::string, V> many_;  // in use once non-empty
};

}  // namespace tolvo::template_parser
