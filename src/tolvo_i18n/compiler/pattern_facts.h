// The facts the compile passes read of the value and attribute patterns of
// one catalog (the variables, term references and message references
// each one makes), taken from what the parser noted and found by the
// pattern's number instead of by its address.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "vesk_fluent/parser.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// The facts of a set of patterns, each a run of the shared arrays.
struct PatternFactTable {
  /// One pattern's runs: its variables (sorted byte-wise, unique) and its
  /// term references (ids without "-", in walk order with repetitions) in
  /// `names`, its message references (walk order, repetitions kept) in
  /// `references`.
  struct Entry {
    uint32_t variables = 0, variable_count = 0;
    uint32_t terms = 0, term_count = 0;
    uint32_t references = 0, reference_count = 0;
  };
  /// By the pattern's number in its parse (`Pattern::index`).
  std::vector<Entry> patterns;
  std::vector<std::string_view> names;  // views of the parsed source
  std::vector<OutputKey> references;

  /// The entry of `pattern`, a pattern of the parse the table was built
  /// from, when the parser numbered it; else null.
  const Entry* find(const vesk::fluent::Pattern& pattern) const {
    return pattern.index < patterns.size() ? &patterns[pattern.index] : nullptr;
  }
};

/// Walks `pattern` once and appends its facts to `table`'s arrays, filling
/// `entry`. `scratch` is working room, reused from call to call.
void add_pattern_facts(PatternFactTable& table, const vesk::fluent::Pattern& pattern, PatternFactTable::Entry& entry,
                       std::vector<std::string_view>& scratch);

/// The facts of every numbered pattern of `parse`, read from the references
/// the parser noted, without a walk over the tree. A catalog keeps the
/// table of the parse its messages and terms belong to, and only that one:
/// the table is looked up by the numbers of that parse.
std::shared_ptr<const PatternFactTable> build_pattern_facts(const vesk::fluent::ParseResult& parse);

}  // namespace tolvo::i18n
