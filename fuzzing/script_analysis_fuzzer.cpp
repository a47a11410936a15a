// Fuzz target of the script analyses: the first byte picks the browser mode
// (even: expression, odd: statement), the rest is the text, which both the
// browser analysis and the component analysis read. Every returned range
// lies within the text, free identifiers are sorted, facts and writes are
// sorted and distinct, and a failure carries no records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "fuzz_input.h"
#include "tolvo_script_analysis/browser_source.h"
#include "tolvo_script_analysis/component_script.h"

namespace sa = tolvo::script_analysis;
using vesk::fuzzing::require;

// Both analyses read the same text in one run, so a single input exercises the two of them. A
// broken rule is reported through `require`, and the return value only tells the fuzzer whether
// the input is worth keeping.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no mode byte, and `size - 1` below would wrap around; -1 keeps the input
  // out of the corpus.
  if (size == 0) return -1;
  // Offsets are checked against this view, so offset 0 is the byte after the mode byte.
  const std::string_view text = vesk::fuzzing::as_text(data + 1, size - 1);
  if (!vesk::is_valid_utf8(text)) return -1;
  const auto mode = (data[0] & 1) ? sa::BrowserSourceMode::Statement : sa::BrowserSourceMode::Expression;
  // The strict `start < end` rejects empty ranges: in a text of 5 bytes, (2, 5) passes and (5, 5)
  // fails.
  auto in_text = [&](uint64_t start, uint64_t end) { return start < end && end <= text.size(); };
  auto identifier_order = [](const sa::FreeIdentifier& a, const sa::FreeIdentifier& b) {
    return std::tie(a.start, a.end, a.name) < std::tie(b.start, b.end, b.name);
  };

  const sa::BrowserSourceAnalysis browser = sa::analyze_browser_source(text, mode);
  // A browser failure does not end the run: its empty list passes the next two checks, and the
  // component analysis still reads the text.
  require(browser.ok || browser.free_identifiers.empty());
  for (const sa::FreeIdentifier& identifier : browser.free_identifiers) require(in_text(identifier.start, identifier.end));
  // Equal neighbours pass here; for this list only the order is checked.
  require(std::is_sorted(browser.free_identifiers.begin(), browser.free_identifiers.end(), identifier_order));

  const sa::ComponentScriptAnalysis component = sa::analyze_component_script(text);
  if (!component.ok) {
    require(component.free_identifiers.empty() && component.source_facts.empty() && component.scope_writes.empty());
    return 0;
  }
  for (const sa::FreeIdentifier& identifier : component.free_identifiers) require(in_text(identifier.start, identifier.end));
  require(std::is_sorted(component.free_identifiers.begin(), component.free_identifiers.end(), identifier_order));
  // Comparing neighbours is enough because the list was just found sorted by start, end and name,
  // which puts identical identifiers side by side.
  require(std::adjacent_find(component.free_identifiers.begin(), component.free_identifiers.end()) ==
          component.free_identifiers.end());
  for (const sa::SourceFact& fact : component.source_facts) {
    require(in_text(fact.start, fact.end));
    for (const auto& [start, end] : fact.references) require(in_text(start, end));
    require(std::is_sorted(fact.references.begin(), fact.references.end()));
    require(std::adjacent_find(fact.references.begin(), fact.references.end()) == fact.references.end());
  }
  require(std::is_sorted(component.source_facts.begin(), component.source_facts.end(),
                         [](const sa::SourceFact& a, const sa::SourceFact& b) {
                           return std::tie(a.start, a.end, a.local) < std::tie(b.start, b.end, b.local);
                         }));
  for (const sa::ScopeWrite& write : component.scope_writes)
    require(in_text(write.property_start, write.property_end) && in_text(write.value_start, write.value_end));
  // The value range is not part of the key, so writes with the same property range and name may
  // stand in either order.
  require(std::is_sorted(component.scope_writes.begin(), component.scope_writes.end(),
                         [](const sa::ScopeWrite& a, const sa::ScopeWrite& b) {
                           return std::tie(a.property_start, a.property_end, a.name) <
                                  std::tie(b.property_start, b.property_end, b.name);
                         }));
  require(std::adjacent_find(component.scope_writes.begin(), component.scope_writes.end()) ==
          component.scope_writes.end());
  return 0;
}
