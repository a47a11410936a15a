// Python values of the script analyses' records: tuples and lists of str and
// int, ints from unsigned 64-bit offsets.
#pragma once

#include <cstdint>
#include <vector>

#include "tolvo_core_py/failure.h"
#include "tolvo_core_py/ref.h"
#include "tolvo_script_analysis/records.h"

namespace tolvo::py {

/// (start, end).
PyResult<PyRef> build_py_range_tuple(uint64_t start, uint64_t end);
/// (name, start, end).
PyResult<PyRef> build_free_identifier_tuple(const script_analysis::FreeIdentifier& identifier);
/// One (name, start, end) per record, in order; consumes the records.
PyResult<PyRef> build_free_identifier_list(std::vector<script_analysis::FreeIdentifier> identifiers);
/// (name, property_start, property_end, value_start, value_end).
PyResult<PyRef> build_scope_write_tuple(const script_analysis::ScopeWrite& write);
/// One scope-write tuple per record, in order; consumes the records.
PyResult<PyRef> build_scope_write_list(std::vector<script_analysis::ScopeWrite> writes);
/// (key, local, start, end, [(start, end), ...]).
PyResult<PyRef> build_source_fact_tuple(const script_analysis::SourceFact& fact);

}  // namespace tolvo::py
