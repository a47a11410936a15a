// The Fluent Syntax 1.0 parser over a shared source slice.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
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

/// What one parse's tree lives in: the source buffer its slices borrow and
/// the arena its nodes and lists are cut from, released at once with the
/// storage. Whoever keeps nodes of the tree (or copies of its slices) keeps
/// the storage.
class TreeStorage {
 public:
  /// Storage for a parse of `source`, with a first arena block sized for a
  /// source of `source_size` bytes.
  TreeStorage(std::shared_ptr<const std::string> source, size_t source_size);
  TreeStorage(const TreeStorage&) = delete;
  TreeStorage& operator=(const TreeStorage&) = delete;

  std::pmr::memory_resource* arena() { return &arena_; }

 private:
  std::shared_ptr<const std::string> source_;
  std::pmr::monotonic_buffer_resource arena_;
};

struct ParseResult {
  /// The source and the arena of `resource`; declared first, so that it
  /// outlives the tree. Copies of the result share it.
  std::shared_ptr<TreeStorage> storage;
  /// Every entry in source order; each error makes one Junk entry.
  Resource resource;
  /// The errors in source order, one per Junk entry.
  std::vector<ParseError> errors;
};

/// Parses the Fluent resource `source` (valid UTF-8). Every slice of the
/// result borrows the buffer of `source`, which the result's storage keeps,
/// and carries absolute offsets. An
/// entry that breaks the grammar becomes Junk up to the next line that may
/// start an entry, with one error. Expressions nested deeper than
/// `nesting_limit` (at most kMaxNestingLimit) fail with "Expressions are
/// nested too deeply". Takes time linear in the source's length.
ParseResult parse_resource(const SharedSourceSlice& source, uint32_t nesting_limit = kAuthoredNestingLimit);

}  // namespace vesk::fluent
