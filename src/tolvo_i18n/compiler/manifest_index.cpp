// The hash index of a compiled catalog's manifest.
#include <functional>

#include "tolvo_i18n/compiler/compiled_catalog.h"

namespace tolvo::i18n {
namespace {

size_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

size_t output_hash(size_t locale_hash, std::string_view key) {
  return (locale_hash * 0x9E3779B97F4A7C15ull) ^ text_hash(key);
}

}  // namespace

void ManifestIndex::build(const Manifest& manifest) {
  size_t count = 0;
  for (const auto& [locale, outputs] : manifest) count += outputs.size();
  reset(count);
  for (const auto& [locale, outputs] : manifest) {
    begin_locale(locale);
    for (const auto& output : outputs) add(output);
  }
}

void ManifestIndex::reset(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot{});
  locales_.clear();
}

void ManifestIndex::begin_locale(std::string_view locale) {
  locales_.push_back(locale);
  locale_hash_ = text_hash(locale);
}

void ManifestIndex::add(const LocaleManifest::value_type& output) {
  const size_t hash = output_hash(locale_hash_, output.first);
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at].output != nullptr) at = (at + 1) & mask;
  slots_[at] = Slot{static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(locales_.size() - 1), &output};
}

const ManifestEntry* ManifestIndex::find(std::string_view locale, std::string_view key) const {
  const size_t hash = output_hash(text_hash(locale), key);
  const auto tag = static_cast<uint32_t>(hash >> 32);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at].output != nullptr; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.tag == tag && slot.output->first == key && locales_[slot.locale] == locale) return &slot.output->second;
  }
  return nullptr;
}

}  // namespace tolvo::i18n
