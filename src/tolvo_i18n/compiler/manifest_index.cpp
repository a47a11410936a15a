// The hash index of a compiled catalog's manifest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "tolvo_i18n/compiler/compiled_catalog.h"
#include "vesk_support/stop.h"
#include "vesk_support/text_hash.h"

namespace tolvo::i18n {
namespace {

size_t text_hash(std::string_view text) { return vesk::hash_text(text); }

size_t output_hash(size_t locale_hash, std::string_view key) {
  return (locale_hash * 0x9E3779B97F4A7C15ull) ^ text_hash(key);
}

// The first slot of `hash` in a table of `size` slots: its low half scaled
// to the size (the high half is the slot's tag), so that the table may have
// any size.
size_t first_slot(size_t hash, size_t size) {
  return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(hash)) * size) >> 32);
}

}  // namespace

template <vesk::ReadAhead kReadAhead>
void ManifestIndex::build(const Manifest& manifest) {
  size_t count = 0;
  for (const auto& [locale, outputs] : manifest) count += outputs.size();
  reset(count);
  for (const auto& [locale, outputs] : manifest) add_locale<kReadAhead>(locale, outputs);
}

template void ManifestIndex::build<vesk::ReadAhead::On>(const Manifest&);
template void ManifestIndex::build<vesk::ReadAhead::Off>(const Manifest&);

void ManifestIndex::reset(size_t count) {
  // Places are 32-bit, 0 kept for an empty slot; slots are found by
  // scaling 32 bits to the size.
  if (count >= UINT32_MAX / 2) vesk::stop("manifest index past 32-bit places");
  // At most three quarters full: a probe seldom reads past the cache line
  // of its first slot, and the table of a large catalog, which the catalog
  // keeps, takes a third less room than one at most half full. Always one
  // empty slot at least, which ends every probe.
  slots_.assign(std::max<size_t>(16, count + count / 3 + 1), Slot{});
  capacity_ = count;
  locales_.clear();
  indexed_ = 0;
}

template <vesk::ReadAhead kReadAhead>
void ManifestIndex::add_locale(std::string_view locale, const LocaleManifest& outputs) {
  const auto start = static_cast<uint32_t>(indexed_);
  locales_.push_back(Locale{locale, outputs.empty() ? nullptr : &*outputs.begin(), start});
  indexed_ += outputs.size();
  if (indexed_ > capacity_) vesk::stop("manifest index past the count it was reset for");
  const size_t locale_hash = text_hash(locale);
  const size_t size = slots_.size();
  // The slots of a large index are far apart in memory: a group of
  // outputs is hashed and its slots fetched before any is filled.
  constexpr size_t kGroup = 16;
  size_t hashes[kGroup];
  uint32_t place = start;
  for (auto begin = outputs.begin(); begin != outputs.end();) {
    const auto count = static_cast<size_t>(std::min<std::ptrdiff_t>(kGroup, outputs.end() - begin));
    for (size_t i = 0; i < count; ++i) {
      hashes[i] = output_hash(locale_hash, begin[i].first);
      vesk::read_ahead_for_write<kReadAhead>(&slots_[first_slot(hashes[i], size)]);
    }
    for (size_t i = 0; i < count; ++i) {
      size_t at = first_slot(hashes[i], size);
      while (slots_[at].entry != 0) at = at + 1 == size ? 0 : at + 1;
      slots_[at] = Slot{static_cast<uint32_t>(hashes[i] >> 32), ++place};
    }
    begin += static_cast<std::ptrdiff_t>(count);
  }
}

template void ManifestIndex::add_locale<vesk::ReadAhead::On>(std::string_view, const LocaleManifest&);
template void ManifestIndex::add_locale<vesk::ReadAhead::Off>(std::string_view, const LocaleManifest&);

const ManifestIndex& LoadedCatalog::indexed_manifest() const {
  std::call_once(*index_once, [&] {
    if (!manifest_index.built()) manifest_index.build(manifest);
  });
  return manifest_index;
}

const ManifestEntry* ManifestIndex::find(std::string_view locale, std::string_view key) const {
  const size_t hash = output_hash(text_hash(locale), key);
  const auto tag = static_cast<uint32_t>(hash >> 32);
  const size_t size = slots_.size();
  for (size_t at = first_slot(hash, size); slots_[at].entry != 0; at = at + 1 == size ? 0 : at + 1) {
    const Slot& slot = slots_[at];
    if (slot.tag != tag) continue;
    const uint32_t place = slot.entry - 1;
    // The last locale starting at or before the place holds it (one
    // without entries starts where the next one does).
    const auto after = std::upper_bound(locales_.begin(), locales_.end(), place,
                                        [](uint32_t p, const Locale& each) { return p < each.start; });
    const Locale& holder = after[-1];
    const LocaleManifest::value_type& output = holder.first[place - holder.start];
    if (output.first == key && holder.name == locale) return &output.second;
  }
  return nullptr;
}

}  // namespace tolvo::i18n
