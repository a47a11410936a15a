// The comments map: every comment of a source attached to one node as a
// leading, dangling or trailing comment.
//
// Comments arrive in source order and nearly every node receives its
// comments in one uninterrupted stretch (leading, then dangling, then
// trailing), so such a node keeps three index ranges into one common vector
// ("in order"); only a node whose comments arrive interleaved with another
// node's gets three lists of its own ("detached"). The map is built once per
// formatting run (placement.h), then read by the formatting rules, which mark
// each comment formatted as they write it.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk_formatter/source_code.h"
#include "vesk_python_ast/node_ref.h"

namespace vesk {

/// Whether code precedes a comment on its line.
enum class LinePosition : uint8_t {
  EndOfLine = 0,  // code precedes the comment on its line
  OwnLine = 1,    // only blanks stand between the line start and the `#`
};

/// One comment: its range (from the `#` up to the line break), where it
/// stands on its line, and whether a writer has written it.
struct SourceComment {
  SourceCodeSlice slice;
  LinePosition line_position = LinePosition::OwnLine;
  /// Set by the writer that emits the comment, through any view of the map.
  mutable bool formatted = false;

  TextRange range() const { return slice.range(); }
  bool is_own_line() const { return line_position == LinePosition::OwnLine; }
  void mark_formatted() const { formatted = true; }
};

/// A node's three runs of comments.
struct LeadingDanglingTrailing {
  std::span<const SourceComment> leading;
  std::span<const SourceComment> dangling;
  std::span<const SourceComment> trailing;
};

/// The comments of one source by node. Keys are node identities (kind and
/// address).
class CommentsMap {
 public:
  // Adding, in source order of the placement decisions.
  void add_leading(NodeRef node, SourceComment comment);
  void add_dangling(NodeRef node, SourceComment comment);
  void add_trailing(NodeRef node, SourceComment comment);

  // Lookups: empty slices for a node without comments.
  std::span<const SourceComment> leading_comments(NodeRef node) const;
  std::span<const SourceComment> dangling_comments(NodeRef node) const;
  std::span<const SourceComment> trailing_comments_of(NodeRef node) const;
  LeadingDanglingTrailing leading_dangling_trailing(NodeRef node) const;

  bool has_comments(NodeRef node) const { return entries_.contains(node); }
  bool empty() const { return entries_.empty(); }
  /// The number of comments added.
  size_t size() const { return count_; }
  /// Nodes whose comments arrived interleaved and were moved to their own lists.
  size_t detached_count() const { return detached_lists_.size() / 3; }

 private:
  // Positions in `runs_` stored as position + 1; 0 is none.
  using RunBound = uint32_t;
  struct InOrderEntry {
    RunBound leading_start;
    RunBound dangling_start;
    RunBound trailing_start;  // 0: none
    RunBound trailing_end;    // 0: none
  };
  struct Entry {
    bool detached;
    InOrderEntry in_order;  // when not detached
    uint64_t first_list;    // when detached: leading, dangling, trailing lists follow
  };
  struct NodeHash {
    size_t operator()(NodeRef node) const {
      auto bits = reinterpret_cast<uintptr_t>(node.ptr());
      bits ^= bits >> 29;
      bits *= 0xbf58476d1ce4e5b9ULL;
      return static_cast<size_t>(bits ^ (bits >> 32));
    }
  };

  /// The position the next comment of `runs_` takes, as a bound; stops
  /// beyond the 32-bit range.
  RunBound next_bound() const;
  static RunBound entry_end(const InOrderEntry& entry);
  uint64_t detach_entry(Entry& entry);
  std::span<const SourceComment> run(const InOrderEntry& entry, int which) const;
  std::span<const SourceComment> lookup(NodeRef node, int which) const;

  std::vector<SourceComment> runs_;
  std::vector<std::vector<SourceComment>> detached_lists_;
  std::unordered_map<NodeRef, Entry, NodeHash> entries_;
  size_t count_ = 0;
};

/// The shared handle on a run's comments map, counted (not atomically): the
/// formatting context holds one for the whole run and rules take more while
/// they work. An empty handle refers to an empty map.
class SharedComments {
 public:
  SharedComments() = default;
  /// Takes `map` into a new record with one reference.
  explicit SharedComments(CommentsMap map);
  SharedComments(const SharedComments& other) : record_(other.record_) {
    if (record_ != nullptr) ++record_->references;
  }
  SharedComments(SharedComments&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  SharedComments& operator=(SharedComments other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~SharedComments();

  /// The map (an empty one for an empty handle).
  const CommentsMap& map() const;
  const CommentsMap* operator->() const { return &map(); }
  bool empty() const { return record_ == nullptr || record_->map.empty(); }
  uint64_t use_count() const { return record_ == nullptr ? 0 : record_->references; }

 private:
  struct Record {
    uint64_t references;
    CommentsMap map;
  };
  Record* record_ = nullptr;
};

}  // namespace vesk
