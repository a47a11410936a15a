// The records the script analyses return: free identifiers, source facts
// and scope writes, all with UTF-8 byte offsets widened to 64 bits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvo::script_analysis {

/// An identifier reference that no declaration binds.
struct FreeIdentifier {
  std::string name;
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const FreeIdentifier&, const FreeIdentifier&) = default;
};

/// A name destructured from a component function's first parameter, with
/// every reference that resolves to its binding (ascending, no duplicates).
struct SourceFact {
  std::string key;
  std::string local;
  uint64_t start = 0;
  uint64_t end = 0;
  std::vector<std::pair<uint64_t, uint64_t>> references;

  friend bool operator==(const SourceFact&, const SourceFact&) = default;
};

/// A direct synchronous write of a property of the component's `scope`.
struct ScopeWrite {
  std::string name;
  uint64_t property_start = 0;
  uint64_t property_end = 0;
  uint64_t value_start = 0;
  uint64_t value_end = 0;

  friend bool operator==(const ScopeWrite&, const ScopeWrite&) = default;
};

/// The result of analyze_component_script; the failure value is `ok` false
/// with three empty lists.
struct ComponentScriptAnalysis {
  std::vector<FreeIdentifier> free_identifiers;
  std::vector<SourceFact> source_facts;
  std::vector<ScopeWrite> scope_writes;
  bool ok = false;
};

}  // namespace tolvo::script_analysis
