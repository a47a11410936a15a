// The Fluent Syntax 1.0 parser over a shared source slice.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_fluent/parse_error.h"
#include "vesk_fluent/shared_source_slice.h"
#include "vesk_fluent/syntax_tree.h"
#include "vesk_fluent/tree_arena.h"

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
  /// Storage for a parse of `source`, a buffer holding the source from
  /// offset `base` on; `tree_bytes` is about what its tree is expected to
  /// take (the arena's first chunk).
  TreeStorage(std::shared_ptr<const std::string> source, uint64_t base, size_t tree_bytes = TreeArena::kChunkBytes)
      : source_(std::move(source), base), arena_(tree_bytes) {}
  TreeStorage(const TreeStorage&) = delete;
  TreeStorage& operator=(const TreeStorage&) = delete;

  std::pmr::memory_resource* arena() { return &arena_; }
  /// The buffer every slice of the tree borrows.
  const SourceBuffer& source() const { return source_; }

 private:
  SourceBuffer source_;
  TreeArena arena_;
};

/// A range [start, end) of a source, in absolute offsets.
struct SourceRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

/// A variable, term or message reference met in a numbered pattern (see
/// `Pattern::index`), a select's variants and nested placeables included.
struct PatternReference {
  enum class Kind : uint8_t { kVariable, kTerm, kMessage };
  Kind kind = Kind::kVariable;
  std::string_view id;         // the identifier, without "$" or "-"
  std::string_view attribute;  // of a term or message reference; empty when it names none
};

/// The tree of one parse and its errors. The parser's tree lives wholly in
/// the storage's arena and owns nothing outside it, so it is released with
/// the arena, without a walk over its nodes; the tree is const, so that no
/// node owning other memory can be put into it. A copy's tree is on the heap
/// and is released node by node.
struct ParseResult {
  /// A result holding `resource`, a tree built elsewhere (whose nodes are
  /// released one by one), and `errors`; it has no storage.
  ParseResult(Resource resource, std::vector<ParseError> errors);
  ParseResult(const ParseResult& other);
  ParseResult(ParseResult&& other) noexcept;
  ParseResult& operator=(const ParseResult& other);
  ParseResult& operator=(ParseResult&& other) noexcept;
  ~ParseResult();

  /// The source and the arena of `resource`; declared first, so that it
  /// outlives the tree. Copies of the result share it.
  std::shared_ptr<TreeStorage> storage;
  /// Every entry in source order; each error makes one Junk entry.
  union {
    const Resource resource;
  };
  /// The errors in source order, one per Junk entry.
  std::vector<ParseError> errors;
  /// The references of the numbered patterns in source order (the order of
  /// a walk of each pattern that visits an expression before the ones it
  /// holds), their views borrowing the source the storage keeps; the
  /// references of pattern n are those from `pattern_reference_ends[n - 1]`
  /// (0 for the first) up to `pattern_reference_ends[n]`. Entries that
  /// became Junk leave nothing here. Empty unless the parse was asked to
  /// note them, and in a result built elsewhere.
  std::vector<PatternReference> pattern_references;
  std::vector<size_t> pattern_reference_ends;

 private:
  friend ParseResult parse_resource(const SharedSourceSlice& source, uint32_t nesting_limit, bool note_references);
  friend ParseResult parse_ranges(const SharedSourceSlice& source, std::span<const SourceRange> ranges,
                                  uint32_t nesting_limit, bool note_references);
  /// The result of a parse: `resource` cut from `storage`'s arena.
  ParseResult(std::shared_ptr<TreeStorage> storage, Resource resource, std::vector<ParseError> errors);

  bool tree_in_arena_;  // `resource` is the parser's tree, released with the arena
};

/// Parses the Fluent resource `source` (valid UTF-8). Every slice of the
/// result borrows the buffer of `source`, which the result's storage keeps,
/// and carries absolute offsets. An
/// entry that breaks the grammar becomes Junk up to the next line that may
/// start an entry, with one error. Expressions nested deeper than
/// `nesting_limit` (at most kMaxNestingLimit) fail with "Expressions are
/// nested too deeply". With `note_references`, the result's
/// `pattern_references` and `pattern_reference_ends` are filled; else they
/// stay empty (the patterns are numbered either way). Takes time linear in
/// the source's length.
ParseResult parse_resource(const SharedSourceSlice& source, uint32_t nesting_limit = kAuthoredNestingLimit,
                           bool note_references = false);

/// Parses each of `ranges` of `source` (rising, not overlapping, inside
/// `source`) exactly as parse_resource parses a source holding only that
/// range's text, into one result: the entries and errors of each range in
/// range order, at their absolute offsets, and the patterns numbered on
/// through the ranges (the first pattern of a range takes the number after
/// the last one of the range before). Takes time linear in the ranges'
/// length; the whole source is kept by the result's storage.
ParseResult parse_ranges(const SharedSourceSlice& source, std::span<const SourceRange> ranges,
                         uint32_t nesting_limit = kAuthoredNestingLimit, bool note_references = false);

}  // namespace vesk::fluent
