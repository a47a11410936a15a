// The hash index of a compiled catalog's manifest.
#include <functional>

#include "tolvo_i18n/compiler/compiled_catalog.h"

namespace tolvo::i18n {
namespace {

size_t output_hash(std::string_view locale, std::string_view key) {
  const size_t h = std::hash<std::string_view>{}(locale);
  return (h * 0x9E3779B97F4A7C15ull) ^ std::hash<std::string_view>{}(key);
}

}  // namespace

void ManifestIndex::build(const Manifest& manifest) {
  size_t count = 0;
  for (const auto& [locale, outputs] : manifest) count += outputs.size();
  reset(count);
  for (const auto& [locale, outputs] : manifest) {
    for (const auto& [key, entry] : outputs) add(locale, key, entry);
  }
}

void ManifestIndex::reset(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot{});
}

void ManifestIndex::add(std::string_view locale, std::string_view key, const ManifestEntry& entry) {
  const size_t hash = output_hash(locale, key);
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at].entry != nullptr) at = (at + 1) & mask;
  slots_[at] = Slot{hash, locale, key, &entry};
}

const ManifestEntry* ManifestIndex::find(std::string_view locale, std::string_view key) const {
  const size_t hash = output_hash(locale, key);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at].entry != nullptr; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.hash == hash && slot.key == key && slot.locale == locale) return slot.entry;
  }
  return nullptr;
}

}  // namespace tolvo::i18n
