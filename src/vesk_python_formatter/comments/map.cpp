// Adding to and looking up the comments map.
#include "vesk_python_formatter/comments/map.h"

#include "vesk_support/stop.h"

namespace vesk {
namespace {

size_t address_hash(const void* address) {
  // The table index is taken from the low bits, which barely differ between aligned addresses. The
  // shifts fold high bits into the low half and the multiplication spreads low bits upward. The
  // node's kind is not hashed: two nodes at one address share a probe sequence and are told apart
  // by comparison in `find`.
  auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
  bits ^= bits >> 33;
  bits *= 0xff51afd7ed558ccdULL;
  bits ^= bits >> 33;
  return static_cast<size_t>(bits);
}

}  // namespace

const CommentsMap::Entry* CommentsMap::find(NodeRef node) const {
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  // Probing ends at the node or at the first free slot. It terminates because `insert` keeps part
  // of the table free.
  for (size_t i = address_hash(node.ptr()) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.node == node) return &slot.entry;
    if (slot.node.is_none()) return nullptr;
  }
}

void CommentsMap::grow(size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  // `insert` counts each entry again, so the count restarts at 0. `slots` must be a power of two
  // for the mask and large enough that these inserts do not trigger another growth. Pointers
  // obtained from `find` are invalid afterwards.
  entry_count_ = 0;
  for (const Slot& slot : old)
    if (!slot.node.is_none()) insert(slot.node, slot.entry);
}

void CommentsMap::reserve(size_t nodes) {
  // The same 70% limit as in `insert`: 11 nodes fit 16 slots (110 against 112), while 12 need 32
  // (120 against 112).
  size_t slots = 16;
  while (slots * 7 < nodes * 10) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void CommentsMap::insert(NodeRef node, const Entry& entry) {
  if ((entry_count_ + 1) * 10 > slots_.size() * 7) grow(slots_.empty() ? 16 : 2 * slots_.size());
  const size_t mask = slots_.size() - 1;
  size_t i = address_hash(node.ptr()) & mask;
  while (!slots_[i].node.is_none()) i = (i + 1) & mask;
  slots_[i] = Slot{node, entry};
  ++entry_count_;
}

CommentsMap::RunBound CommentsMap::next_bound() const {
  // The limit leaves room for `at + 1` as well, which the callers store as the end of a run of one
  // comment.
  if (runs_.size() >= UINT32_MAX - 1) stop("assertion failed: value < u32::MAX as usize");
  return static_cast<RunBound>(runs_.size() + 1);
}

CommentsMap::RunBound CommentsMap::entry_end(const InOrderEntry& entry) {
  // The last bound that is set is the end of the node's stretch. An entry with leading comments
  // only ends at `dangling_start`.
  if (entry.trailing_end != 0) return entry.trailing_end;
  if (entry.trailing_start != 0) return entry.trailing_start;
  return entry.dangling_start;
}

uint64_t CommentsMap::detach_entry(Entry& entry) {
  // Adds three lists in the order leading, dangling, trailing, which lookups rely on when they add
  // `which` to the first position. The old copies stay in `runs_`, since removing them would shift
  // the bounds of other entries.
  const uint64_t first = detached_lists_.size();
  for (int which = kLeading; which <= kTrailing; ++which) {
    const std::span<const SourceComment> comments = run(entry.in_order, which);
    detached_lists_.emplace_back(comments.begin(), comments.end());
  }
  entry = Entry::detached_at(first);
  return first;
}

void CommentsMap::add_leading(NodeRef node, SourceComment comment) {
  ++count_;
  Entry* found = find(node);
  if (found == nullptr) {
    const RunBound at = next_bound();
    runs_.push_back(comment);
    insert(node, Entry{{at, at + 1, 0, 0}});
    return;
  }
  Entry& entry = *found;
  // Extending in place needs two things: no later run of this node has begun, and its stretch ends
  // exactly where the next comment goes. If another node added a comment since, the second test
  // fails and the entry is detached.
  if (!entry.detached() && entry.in_order.trailing_start == 0 && entry_end(entry.in_order) == next_bound()) {
    runs_.push_back(comment);
    ++entry.in_order.dangling_start;
    return;
  }
  const uint64_t first = entry.detached() ? entry.first_list() : detach_entry(entry);
  detached_lists_[first + kLeading].push_back(comment);
}

void CommentsMap::add_dangling(NodeRef node, SourceComment comment) {
  ++count_;
  Entry* found = find(node);
  if (found == nullptr) {
    const RunBound at = next_bound();
    runs_.push_back(comment);
    insert(node, Entry{{at, at, at + 1, 0}});
    return;
  }
  Entry& entry = *found;
  if (!entry.detached() && entry.in_order.trailing_end == 0 && entry_end(entry.in_order) == next_bound()) {
    runs_.push_back(comment);
    InOrderEntry& e = entry.in_order;
    // With no dangling run yet, the first one starts at the end of the leading run. An entry {1,
    // 2, 0, 0} thus becomes {1, 2, 3, 0}, and {1, 2, 4, 0} with the next comment.
    e.trailing_start = e.trailing_start != 0 ? e.trailing_start + 1 : e.dangling_start + 1;
    return;
  }
  const uint64_t first = entry.detached() ? entry.first_list() : detach_entry(entry);
  detached_lists_[first + kDangling].push_back(comment);
}

void CommentsMap::add_trailing(NodeRef node, SourceComment comment) {
  ++count_;
  Entry* found = find(node);
  if (found == nullptr) {
    const RunBound at = next_bound();
    runs_.push_back(comment);
    insert(node, Entry{{at, at, at, at + 1}});
    return;
  }
  Entry& entry = *found;
  if (!entry.detached() && entry_end(entry.in_order) == next_bound()) {
    runs_.push_back(comment);
    InOrderEntry& e = entry.in_order;
    // From {1, 2, 0, 0} the first trailing comment gives {1, 2, 2, 3}, where equal middle bounds
    // mean an empty dangling run. From {1, 2, 3, 0} it gives {1, 2, 3, 4}, and one more only moves
    // the end to 5.
    if (e.trailing_start != 0 && e.trailing_end != 0) {
      ++e.trailing_end;
    } else if (e.trailing_start != 0) {
      e.trailing_end = e.trailing_start + 1;
    } else if (e.trailing_end == 0) {
      e.trailing_start = e.dangling_start;
      e.trailing_end = e.dangling_start + 1;
    } else {
      stop("internal error: entered unreachable code");
    }
    return;
  }
  const uint64_t first = entry.detached() ? entry.first_list() : detach_entry(entry);
  detached_lists_[first + kTrailing].push_back(comment);
}

std::span<const SourceComment> CommentsMap::run(const InOrderEntry& e, int which) const {
  // Bounds are positions + 1.
  auto slice = [&](RunBound from, RunBound to) {
    return std::span<const SourceComment>(runs_).subspan(from - 1, to - from);
  };
  switch (which) {
    case kLeading:
      return slice(e.leading_start, e.dangling_start);
    case kDangling:
      return e.trailing_start == 0 ? slice(e.dangling_start, e.dangling_start) : slice(e.dangling_start, e.trailing_start);
    default:
      if (e.trailing_start == 0) {
        if (e.trailing_end != 0) stop("Trailing end shouldn't be set if trailing start is none");
        return slice(e.dangling_start, e.dangling_start);
      }
      return e.trailing_end == 0 ? slice(e.trailing_start, e.trailing_start) : slice(e.trailing_start, e.trailing_end);
  }
}

std::span<const SourceComment> CommentsMap::lookup(NodeRef node, int which) const {
  const Entry* found = find(node);
  if (found == nullptr) return {};
  const Entry& entry = *found;
  if (entry.detached()) return detached_lists_[entry.first_list() + which];
  return run(entry.in_order, which);
}

LeadingDanglingTrailing CommentsMap::all_runs(NodeRef node) const {
  const Entry* found = find(node);
  if (found == nullptr) return {};
  const Entry& entry = *found;
  if (entry.detached()) {
    const uint64_t first = entry.first_list();
    return {detached_lists_[first], detached_lists_[first + 1], detached_lists_[first + 2]};
  }
  return {run(entry.in_order, kLeading), run(entry.in_order, kDangling), run(entry.in_order, kTrailing)};
}

SharedComments::SharedComments(CommentsMap map) : record_(new Record{1, std::move(map)}) {}

void SharedComments::release() noexcept { delete record_; }

// Constant-initialised, so reading it needs no guard.
constinit const CommentsMap SharedComments::kNoComments;

}  // namespace vesk
