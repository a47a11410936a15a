// The manifest's store of texts and its sorted arrays.
#include "tolvo_i18n/compiler/manifest.h"

#include <cstring>

#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

// The same bytes at the same place (two empty views alike).
bool same_view(std::string_view a, std::string_view b) {
  // Addresses are compared, not bytes: an equal text held outside the store must count as
  // different, since its owner may free it.
  return a.size() == b.size() && (a.empty() || a.data() == b.data());
}

}  // namespace

std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  // What is left of the previous chunk is given up here, since only the last chunk's free end is
  // tracked.
  if (text.size() > left_) {
    // Chunks double up to a few hundred kilobytes: a small manifest takes
    // little room, a large one few allocations.
    constexpr size_t kFirstChunk = 1024;
    constexpr size_t kLargestChunk = size_t{256} << 10;
    next_chunk_ = next_chunk_ == 0 ? kFirstChunk : std::min(2 * next_chunk_, kLargestChunk);
    // A text larger than the planned chunk gets one of exactly its size, and the doubling goes on
    // unaffected. If the first text has 3000 bytes, the plan is 1024 and the chunk 3000, which
    // leaves no room; the next text opens a chunk of 2048.
    const size_t size = std::max(next_chunk_, text.size());
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = chunks_.back().get();
    left_ = size;
  }
  char* at = free_;
  std::memcpy(at, text.data(), text.size());
  free_ += text.size();
  left_ -= text.size();
  return {at, text.size()};
}

std::string_view TextStore::intern(std::string_view text) {
  if (text.empty()) return {};
  if (const std::string_view* found = interned_.find(text)) return *found;
  const std::string_view kept = keep(text);
  // The key is the kept copy, not the caller's view, which may not outlive the call.
  interned_.try_emplace(kept, kept);
  return kept;
}

void TextStore::clear() {
  chunks_.clear();
  free_ = nullptr;
  left_ = 0;
  next_chunk_ = 0;
  // The table's keys and values view the chunks freed above, so it has to be emptied with them.
  interned_ = {};
}

const ManifestEntry& LocaleManifest::at(std::string_view name) const {
  const auto found = find(name);
  if (found == end()) vesk::stop("manifest output is missing");
  return found->second;
}

ManifestEntry& LocaleManifest::at(std::string_view name) {
  const auto found = find(name);
  if (found == end()) vesk::stop("manifest output is missing");
  return found->second;
}

Manifest::Manifest(const Manifest& other) { *this = other; }

Manifest& Manifest::operator=(const Manifest& other) {
  if (this == &other) return *this;
  clear();
  reserve(other.size());
  // Maps each record of `other` to its copy here, so that entries sharing a record there share one
  // here too.
  RecordCopies copies;
  for (const auto& [locale, outputs] : other) {
    LocaleManifest& copy = add_locale(locale);
    copy.reserve(outputs.size());
    for (const auto& [name, entry] : outputs) {
      // The appended entry still views texts of `other` until `own_texts` points it at this store.
      ManifestEntry& added = copy.append(texts_.intern(name), entry).second;
      own_texts(added, &copies);
    }
  }
  finish();
  message_places_ = other.message_places_;
  return *this;
}

LocaleManifest& Manifest::add_locale(std::string_view locale) {
  // The returned reference holds only until the next locale is added, which may move the array.
  return append(texts_.intern(locale), LocaleManifest{}).second;
}

void Manifest::finish() {
  // Read before the base sorts, because sorting sets the flag back to true. A repeated key also
  // counts as out of order, since dropping the earlier pair shifts the places.
  bool in_order = in_order_;
  SortedPairs::finish();
  for (auto& [locale, outputs] : pairs_) {
    in_order = in_order && outputs.in_order_;
    outputs.finish();
  }
  if (!in_order) message_places_.clear();
}

void Manifest::own_texts(ManifestEntry& entry, RecordCopies* copies) {
  if (entry.record != nullptr) {
    const OutputRecord& record = *entry.record;
    const std::string_view owner = texts_.intern(record.owner);
    const std::string_view owner_source_locale = texts_.intern(record.owner_source_locale);
    const std::string_view definition_path = texts_.intern(record.definition_path);
    // A record whose texts are in the store already is kept, shared.
    if (!same_view(owner, record.owner) || !same_view(owner_source_locale, record.owner_source_locale) ||
        !same_view(definition_path, record.definition_path)) {
      std::shared_ptr<const OutputRecord>* copied = nullptr;
      if (copies != nullptr) copied = &(*copies)[&record];
      if (copied != nullptr && *copied != nullptr) {
        entry.record = *copied;
      } else {
        // `edit` gives this entry its own copy, parameters included, so other entries holding the
        // old record see no change. The old record may be freed here; the three texts were
        // interned beforehand.
        OutputRecord& own = entry.edit();
        own.owner = owner;
        own.owner_source_locale = owner_source_locale;
        own.definition_path = definition_path;
        if (copied != nullptr) *copied = entry.record;
      }
    }
  }
  entry.bundle_locale = texts_.intern(entry.bundle_locale);
  // Kept without looking for an equal text, so each call stores another copy, and it lies in
  // `texts_` even if the id came from `keep_internal_id`.
  entry.internal_id = texts_.keep(entry.internal_id);
  entry.selected_layer = texts_.intern(entry.selected_layer);
  entry.selected_path = texts_.intern(entry.selected_path);
}

ManifestEntry& Manifest::set(std::string_view locale, std::string_view name, ManifestEntry entry) {
  // `entry` is a copy: the insertion below may move an entry of this
  // manifest that the caller passed. Its texts are copied in first, for
  // `name` may view a text of the same entry.
  own_texts(entry);
  message_places_.clear();
  // `place` stores the key view as given, so the name must already be in the store.
  const std::string_view kept_name = texts_.intern(name);
  LocaleManifest& outputs = (*this)[locale];
  bool inserted = false;
  ManifestEntry& stored = outputs.place(kept_name, inserted).second;
  stored = std::move(entry);
  return stored;
}

LocaleManifest& Manifest::operator[](std::string_view locale) {
  bool inserted = false;
  auto& [key, outputs] = place(locale, inserted);
  if (inserted) {
    // A new pair's key still views the caller's text. Replacing it with the store's equal copy
    // leaves the order intact.
    key = texts_.intern(locale);
    message_places_.clear();
  }
  return outputs;
}

const LocaleManifest& Manifest::at(std::string_view locale) const {
  const auto found = find(locale);
  if (found == end()) vesk::stop("manifest locale is missing");
  return found->second;
}

LocaleManifest& Manifest::at(std::string_view locale) {
  const auto found = find(locale);
  if (found == end()) vesk::stop("manifest locale is missing");
  return found->second;
}

bool Manifest::erase(std::string_view locale) {
  const auto found = find(locale);
  if (found == end()) return false;
  // Later locales move down, so references to them no longer hold. The erased texts stay in the
  // store until `clear`.
  pairs_.erase(found);
  message_places_.clear();
  return true;
}

void Manifest::clear() {
  SortedPairs::clear();
  texts_.clear();
  internal_ids_.clear();
  message_places_.clear();
}

}  // namespace tolvo::i18n
