// Python values of the script analyses' records.
#include "tolvo_core_py/script_analysis_results.h"

#include "tolvo_core_py/convert.h"
#include "vesk_support/try.h"

namespace tolvo::py {

// Turns analysis records into plain Python tuples and lists, with one builder per record shape and
// list builders that call them for each element. A builder collects owned references in a vector
// and passes them to make_tuple or make_list at the end, so the push order fixes the tuple layout
// that Python code sees. When a conversion fails, the error is returned and the vector releases
// what was already built.
PyResult<PyRef> build_py_range_tuple(uint64_t start, uint64_t end) { return to_py_pair(start, end); }

PyResult<PyRef> build_free_identifier_tuple(const script_analysis::FreeIdentifier& identifier) {
  std::vector<PyRef> items;
  items.push_back(TOLVO_TRY(to_py(identifier.name)));
  items.push_back(TOLVO_TRY(to_py(identifier.start)));
  items.push_back(TOLVO_TRY(to_py(identifier.end)));
  return make_tuple(std::move(items));
}

PyResult<PyRef> build_free_identifier_list(std::vector<script_analysis::FreeIdentifier> identifiers) {
  std::vector<PyRef> items;
  items.reserve(identifiers.size());
  // One failed record fails the whole list, so a caller never gets a shortened one. No records
  // give an empty list.
  for (const script_analysis::FreeIdentifier& identifier : identifiers)
    items.push_back(TOLVO_TRY(build_free_identifier_tuple(identifier)));
  return make_list(std::move(items));
}

PyResult<PyRef> build_scope_write_tuple(const script_analysis::ScopeWrite& write) {
  std::vector<PyRef> items;
  // Property range first, then value range: a write with property 2 to 5 and value 7 to 9 gives
  // (name, 2, 5, 7, 9).
  items.push_back(TOLVO_TRY(to_py(write.name)));
  items.push_back(TOLVO_TRY(to_py(write.property_start)));
  items.push_back(TOLVO_TRY(to_py(write.property_end)));
  items.push_back(TOLVO_TRY(to_py(write.value_start)));
  items.push_back(TOLVO_TRY(to_py(write.value_end)));
  return make_tuple(std::move(items));
}

PyResult<PyRef> build_scope_write_list(std::vector<script_analysis::ScopeWrite> writes) {
  std::vector<PyRef> items;
  items.reserve(writes.size());
  for (const script_analysis::ScopeWrite& write : writes) items.push_back(TOLVO_TRY(build_scope_write_tuple(write)));
  return make_list(std::move(items));
}

PyResult<PyRef> build_source_fact_tuple(const script_analysis::SourceFact& fact) {
  // The references are converted first and nested as the last element. With references 4 to 7 and
  // 20 to 23 that element is [(4, 7), (20, 23)], and with none it is an empty list, not None.
  std::vector<PyRef> ranges;
  ranges.reserve(fact.references.size());
  for (const auto& [start, end] : fact.references) ranges.push_back(TOLVO_TRY(build_py_range_tuple(start, end)));
  std::vector<PyRef> items;
  items.push_back(TOLVO_TRY(to_py(fact.key)));
  items.push_back(TOLVO_TRY(to_py(fact.local)));
  items.push_back(TOLVO_TRY(to_py(fact.start)));
  items.push_back(TOLVO_TRY(to_py(fact.end)));
  items.push_back(TOLVO_TRY(make_list(std::move(ranges))));
  return make_tuple(std::move(items));
}

}  // namespace tolvo::py
