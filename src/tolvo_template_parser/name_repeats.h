// RepeatFinder: the first name of a list that repeats an earlier one, found
// in time linear in the list however long it is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_support/function_ref.h"
#include "vesk_support/stop.h"

namespace tolvo::template_parser {

/// A name at `later` that the list already holds at `first` (its earliest
/// place).
struct NameRepeat {
  uint32_t first;
  uint32_t later;

  friend bool operator==(const NameRepeat&, const NameRepeat&) = default;
};

/// Finds, among names given in increasing order of their places in a list
/// (the places of the list that take part), the earliest place whose name an
/// earlier place already holds and which the caller accepts as a conflict.
/// The finder keeps places and hashes only; the caller compares the names of
/// two places.
///
/// Up to `kScanned` names are compared pair by pair. Past that the places
/// are sorted by hash (a radix sort over compact 8-byte entries, so that a
/// tag with 100,000 attributes is read in a few sequential passes rather
/// than by random lookups into tables larger than the caches), and only the
/// places of one hash are compared: ordered by name when more than two
/// share it, so even names chosen to collide cost O(n log n) comparisons.
class RepeatFinder {
 public:
  static constexpr size_t kScanned = 16;

  /// `capacity`: the most names that will be added.
  explicit RepeatFinder(size_t capacity);

  /// Whether `add` needs real hashes: false when the names are few enough
  /// to be compared pair by pair (any hash may then be given).
  bool wants_hashes() const { return hashed_; }

  /// Adds the name at `place`, after every place added before; equal names
  /// must have equal hashes. At most `capacity` names.
  void add(uint32_t place, uint32_t hash) {
    VESK_ASSERT(count_ < capacity_);
    const uint64_t entry = (uint64_t{hash} << 32) | place;
    if (hashed_) {
      many_.push_back(entry);
    } else {
      few_[count_] = entry;
    }
    ++count_;
  }

  /// Three-way order of the names at two places: negative, zero (the same
  /// name) or positive.
  using Compare = vesk::FunctionRef<int(uint32_t, uint32_t)>;
  /// Whether a repeat counts, always given with the name's earliest place as
  /// `first`. A plain test: it may be asked about repeats in any order, and
  /// about some that an earlier accepted one makes moot.
  using Accept = vesk::FunctionRef<bool(const NameRepeat&)>;

  /// The accepted repeat with the smallest `later`, or none. The entries
  /// are consumed (reordered); add no more names afterwards.
  std::optional<NameRepeat> first_repeat(Compare compare, Accept accept);

  /// The two ways `first_repeat` takes, for tests that hold them against
  /// each other. Pair by pair, whatever the number of names. By sorting
  /// (the finder must want hashes), with only the bits of `hash_mask` kept
  /// of each hash so that tests can make distinct names collide.
  std::optional<NameRepeat> first_repeat_scanned(Compare compare, Accept accept) const;
  std::optional<NameRepeat> first_repeat_sorted(Compare compare, Accept accept, uint32_t hash_mask);

 private:
  /// The entries added: hash in the top half, place in the bottom.
  std::span<const uint64_t> entries() const {
    return hashed_ ? std::span<const uint64_t>(many_) : std::span<const uint64_t>(few_.data(), count_);
  }

  size_t capacity_;
  bool hashed_;
  size_t count_ = 0;
  std::array<uint64_t, kScanned> few_;  // the entries while not hashed (nothing is allocated)
  std::vector<uint64_t> many_;          // the entries when hashed
};

/// A 32-bit hash of `name` with ASCII letters folded to lowercase when
/// `fold_case` (so names equal ignoring ASCII case hash alike).
uint32_t name_hash(std::string_view name, bool fold_case);

}  // namespace tolvo::template_parser
