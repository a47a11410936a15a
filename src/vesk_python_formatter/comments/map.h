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

  // Lookups: empty slices for a node without comments. Most texts have no
  // comments at all, so an empty map answers without a lookup.
  std::span<const SourceComment> leading_comments(NodeRef node) const {
    return entry_count_ == 0 ? std::span<const SourceComment>() : lookup(node, kLeading);
  }
  std::span<const SourceComment> dangling_comments(NodeRef node) const {
    return entry_count_ == 0 ? std::span<const SourceComment>() : lookup(node, kDangling);
  }
  std::span<const SourceComment> trailing_comments_of(NodeRef node) const {
    return entry_count_ == 0 ? std::span<const SourceComment>() : lookup(node, kTrailing);
  }
  LeadingDanglingTrailing leading_dangling_trailing(NodeRef node) const {
    return entry_count_ == 0 ? LeadingDanglingTrailing{} : all_runs(node);
  }

  bool has_comments(NodeRef node) const { return find(node) != nullptr; }
  bool empty() const { return entry_count_ == 0; }
  /// Makes room for the entries of `nodes` nodes.
  void reserve(size_t nodes);
  /// The number of comments added.
  size_t size() const { return count_; }
  /// Test observer: the nodes whose comments arrived interleaved and were
  /// moved to their own lists.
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
  // An in-order entry, or a detached one: `leading_start` 0 marks it, and
  // the position of its first list (leading; dangling and trailing follow)
  // is held in the two middle fields.
  struct Entry {
    InOrderEntry in_order;

    bool detached() const { return in_order.leading_start == 0; }
    uint64_t first_list() const { return uint64_t{in_order.trailing_start} << 32 | in_order.dangling_start; }
    static Entry detached_at(uint64_t first) {
      return {{0, static_cast<uint32_t>(first), static_cast<uint32_t>(first >> 32), 0}};
    }
  };
  // One slot of the open-addressing table of entries; empty when `node` is
  // no node.
  struct Slot {
    NodeRef node;
    Entry entry;
  };

  /// The position the next comment of `runs_` takes, as a bound; stops
  /// beyond the 32-bit range.
  RunBound next_bound() const;
  static RunBound entry_end(const InOrderEntry& entry);
  uint64_t detach_entry(Entry& entry);
  std::span<const SourceComment> run(const InOrderEntry& entry, int which) const;
  static constexpr int kLeading = 0;
  static constexpr int kDangling = 1;
  static constexpr int kTrailing = 2;
  std::span<const SourceComment> lookup(NodeRef node, int which) const;
  LeadingDanglingTrailing all_runs(NodeRef node) const;
  const Entry* find(NodeRef node) const;
  Entry* find(NodeRef node) { return const_cast<Entry*>(std::as_const(*this).find(node)); }
  /// Inserts the entry of a node that has none.
  void insert(NodeRef node, const Entry& entry);
  void grow(size_t slots);

  std::vector<SourceComment> runs_;
  std::vector<std::vector<SourceComment>> detached_lists_;
  // Entries by node identity, hashed by address, probed linearly; the slot
  // count is a power of two, at most 70% of it used.
  std::vector<Slot> slots_;
  size_t entry_count_ = 0;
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
  ~SharedComments() {
    if (record_ != nullptr && --record_->references == 0) release();
  }

  /// The map (an empty one for an empty handle).
  const CommentsMap& map() const { return record_ == nullptr ? kNoComments : record_->map; }
  const CommentsMap* operator->() const { return &map(); }
  bool empty() const { return record_ == nullptr || record_->map.empty(); }
  uint64_t use_count() const { return record_ == nullptr ? 0 : record_->references; }

 private:
  struct Record {
    uint64_t references;
    CommentsMap map;
  };
  // Frees the record after its last reference went.
  void release() noexcept;
  static const CommentsMap kNoComments;

  Record* record_ = nullptr;
};

}  // namespace vesk
