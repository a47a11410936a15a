// The Fluent Syntax 1.0 parser over a shared source slice.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk_fluent/parse_error.h"
#include "vesk_fluent/shared_source_slice.h"
#include "vesk_fluent/syntax_tree.h"

namespace vesk::fluent {

/// The nesting limit of authored catalogs: placeables and call argument
/// lists inside one another, each one level.
inline constexpr uint32_t kAuthoredNestingLimit = 16;

/// The largest nesting limit a caller may ask for; it bounds the depth of
/// the parser's calls and of every walk over the trees it builds.
inline constexpr uint32_t kMaxNestingLimit = 64;

struct ParseResult {
  /// Every entry in source order; each error makes one Junk entry.
  Resource resource;
  /// The errors in source order, one per Junk entry.
  std::vector<ParseError> errors;
};

/// Parses the Fluent resource `source` (valid UTF-8). Every slice of the
/// result shares the buffer of `source` and carries absolute offsets. An
/// entry that breaks the grammar becomes Junk up to the next line that may
/// start an entry, with one error. Expressions nested deeper than
/// `nesting_limit` (at most kMaxNestingLimit) fail with "Expressions are
/// nested too deeply". Takes time linear in the source's length.
ParseResult parse_resource(const SharedSourceSlice& source, uint32_t nesting_limit = kAuthoredNestingLimit);

}  // namespace vesk::fluent
