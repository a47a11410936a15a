// RepeatFinder: the first name of a list that repeats an earlier one.
#include "tolvo_template_parser/name_repeats.h"

#include <algorithm>
#include <array>
#include <span>

#include "vesk_source_file/word_scans.h"
#include "vesk_support/word_loads.h"

namespace tolvo::template_parser {
namespace {

uint32_t place_of(uint64_t entry) { return static_cast<uint32_t>(entry); }

/// Sorts `entries` by their top halves, keeping the order of equal ones:
/// four passes of eight bits, skipping a pass whose byte is the same in every
/// entry. `scratch` has the size of `entries`.
void radix_sort_by_hash(std::span<uint64_t> entries, std::span<uint64_t> scratch) {
  std::array<std::array<uint32_t, 256>, 4> counts{};
  for (const uint64_t entry : entries)
    for (size_t pass = 0; pass < 4; ++pass) ++counts[pass][(entry >> (32 + 8 * pass)) & 0xff];
  std::span<uint64_t> from = entries, to = scratch;
  for (size_t pass = 0; pass < 4; ++pass) {
    std::array<uint32_t, 256>& count = counts[pass];
    const unsigned shift = 32 + 8 * static_cast<unsigned>(pass);
    if (count[(from[0] >> shift) & 0xff] == from.size()) continue;
    uint32_t next = 0;
    for (uint32_t& c : count) next += std::exchange(c, next);
    for (const uint64_t entry : from) to[count[(entry >> shift) & 0xff]++] = entry;
    std::swap(from, to);
  }
  if (from.data() != entries.data()) std::ranges::copy(from, entries.begin());
}

}  // namespace

RepeatFinder::RepeatFinder(size_t capacity) : capacity_(capacity), hashed_(capacity > kScanned) {
  if (hashed_) many_.reserve(capacity);
}

std::optional<NameRepeat> RepeatFinder::first_repeat(Compare compare, Accept accept) {
  if (!hashed_) return first_repeat_scanned(compare, accept);
  return first_repeat_sorted(compare, accept, ~uint32_t{0});
}

std::optional<NameRepeat> RepeatFinder::first_repeat_scanned(Compare compare, Accept accept) const {
  const std::span<const uint64_t> added = entries();
  for (size_t k = 1; k < added.size(); ++k) {
    const uint32_t later = place_of(added[k]);
    for (size_t j = 0; j < k; ++j) {
      const uint32_t first = place_of(added[j]);
      if (compare(first, later) != 0) continue;
      if (accept({first, later})) return NameRepeat{first, later};
      break;  // only the earliest place of a name counts
    }
  }
  return std::nullopt;
}

std::optional<NameRepeat> RepeatFinder::first_repeat_sorted(Compare compare, Accept accept, uint32_t hash_mask) {
  VESK_ASSERT(hashed_);
  if (many_.size() < 2) return std::nullopt;
  const uint64_t mask = (uint64_t{hash_mask} << 32) | 0xffffffff;
  for (uint64_t& entry : many_) entry &= mask;
  std::vector<uint64_t> scratch(many_.size());
  radix_sort_by_hash(many_, scratch);

  std::optional<NameRepeat> best;
  const auto consider = [&](uint32_t first, uint32_t later) {
    if (best && later >= best->later) return true;  // cannot come earlier
    if (!accept({first, later})) return false;
    best = NameRepeat{first, later};
    return true;
  };
  // Within one hash the entries are in the order of their places.
  const auto end = many_.end();
  for (auto run = many_.begin(); run != end;) {
    const uint64_t hash = *run >> 32;
    auto run_end = run + 1;
    while (run_end != end && (*run_end >> 32) == hash) ++run_end;
    if (run_end - run == 2) {
      if (compare(place_of(run[0]), place_of(run[1])) == 0) consider(place_of(run[0]), place_of(run[1]));
    } else if (run_end - run > 2) {
      // Equal names next to each other, each name's places still in order.
      std::stable_sort(run, run_end,
                       [&](uint64_t a, uint64_t b) { return compare(place_of(a), place_of(b)) < 0; });
      for (auto group = run; group != run_end;) {
        const uint32_t first = place_of(*group);
        auto later = group + 1;
        while (later != run_end && compare(first, place_of(*later)) == 0 && !consider(first, place_of(*later)))
          ++later;
        group = later;
        while (group != run_end && compare(first, place_of(*group)) == 0) ++group;
      }
    }
    run = run_end;
  }
  return best;
}

uint32_t name_hash(std::string_view name, bool fold_case) {
  uint64_t hash = 0x9e3779b97f4a7c15 ^ name.size();
  const auto mix = [&](uint64_t word) {
    if (fold_case) word = vesk::lower_ascii(word);
    hash = (hash ^ word) * 0xff51afd7ed558ccd;
    hash ^= hash >> 32;
  };
  size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) mix(vesk::load_word(name.data() + at));
  if (at < name.size()) mix(vesk::short_tail_word(name.data() + at, name.size() - at));
  hash ^= hash >> 29;
  hash *= 0xc4ceb9fe1a85ec53;
  return static_cast<uint32_t>(hash >> 32);
}

}  // namespace tolvo::template_parser
