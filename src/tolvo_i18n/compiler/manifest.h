// The compiled artifact's manifest: what every public output resolves to in
// every active locale, held as flat sorted arrays over one store of texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "vesk_support/populate_pages.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {

/// Texts that never move: each kept text is copied once into a chunk the
/// store owns, and its view stays valid for the life of the store, moves
/// of the store included. Interned texts are kept once per distinct value.
class TextStore {
 public:
  TextStore() = default;
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  TextStore(TextStore&&) noexcept = default;
  TextStore& operator=(TextStore&&) noexcept = default;

  /// A copy of `text` in the store.
  std::string_view keep(std::string_view text);
  /// The store's copy of `text`, the same view for equal texts.
  std::string_view intern(std::string_view text);
  /// Forgets every text; the views handed out become invalid.
  void clear();

 private:
  struct ViewHash {
    size_t operator()(std::string_view text) const { return mix_hash_word(std::hash<std::string_view>()(text)); }
  };
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;  // the unused end of the last chunk
  size_t left_ = 0;       // its size
  size_t next_chunk_ = 0;  // size of the next chunk; grows so that chunks stay few
  FlatKeyTable<std::string_view, std::string_view, ViewHash> interned_;  // text -> the store's copy
};

/// A view of a text kept elsewhere, its size in 32 bits and no padding:
/// twelve bytes instead of a string_view's sixteen, for the texts of the
/// manifest's entries, of which a large catalog keeps many. Reads and
/// compares as the string_view of the same text.
class [[gnu::packed]] EntryText {
 public:
  EntryText() = default;
  EntryText(std::string_view text) : data_(text.data()), size_(static_cast<uint32_t>(text.size())) {  // NOLINT
    if (text.size() > UINT32_MAX) vesk::stop("manifest text of 4 GB or more");
  }
  EntryText(const char* text) : EntryText(std::string_view(text)) {}  // NOLINT
  EntryText(const std::string& text) : EntryText(std::string_view(text)) {}  // NOLINT
  operator std::string_view() const { return {data_, size_}; }       // NOLINT
  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(EntryText a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(EntryText a, std::string_view b) { return a.view() <=> b; }
  template <class Stream>
    requires requires(Stream& out, std::string_view text) { out << text; }
  friend Stream& operator<<(Stream& out, EntryText text) {
    out << text.view();
    return out;
  }

 private:
  const char* data_ = nullptr;
  uint32_t size_ = 0;
};
static_assert(sizeof(EntryText) == 12);

/// What the manifest entries of one output share in every locale: its
/// owner, where it is defined, and its parameters. Its texts are views, as
/// an entry's are (see ManifestEntry).
struct OutputRecord {
  std::string_view owner;                // package owning the output's message
  std::string_view owner_source_locale;  // that package's source locale
  std::string_view definition_path;      // owner source catalog defining the output
  uint64_t definition_start = 0;
  uint64_t definition_end = 0;
  uint64_t definition_line = 0;
  uint64_t definition_column = 0;
  OutputParameters parameters;

  /// Equal texts and numbers, parameters by content.
  bool operator==(const OutputRecord&) const = default;
};

/// What one public output resolves to in one locale: its own fields, and
/// the record the output's entries in every locale share. Its texts are
/// views: into the store of the manifest that holds the entry
/// (`Manifest::set` copies an entry's texts in), or into texts that outlive
/// it.
struct ManifestEntry {
  EntryText bundle_locale;   // key of `artifacts` whose text holds the compiled message
  EntryText internal_id;     // the compiled message's id in that bundle
  EntryText selected_layer;  // layer of the catalog whose definition was selected
  EntryText selected_path;   // path of that catalog
  /// Owner, definition and parameters; null reads as an empty record.
  /// Never changed through the pointer: `edit` gives an entry its own copy.
  std::shared_ptr<const OutputRecord> record;

  std::string_view owner() const { return record_or_none().owner; }
  std::string_view owner_source_locale() const { return record_or_none().owner_source_locale; }
  std::string_view definition_path() const { return record_or_none().definition_path; }
  uint64_t definition_start() const { return record_or_none().definition_start; }
  uint64_t definition_end() const { return record_or_none().definition_end; }
  uint64_t definition_line() const { return record_or_none().definition_line; }
  uint64_t definition_column() const { return record_or_none().definition_column; }
  /// Parameter name -> type name.
  const StringMap& contract() const { return record_or_none().parameters.contract; }
  /// Parameter name -> metadata.
  const std::map<std::string, ParameterMetadata, std::less<>>& interface() const {
    return record_or_none().parameters.interface;
  }
  /// A record of this entry's own, starting as a copy of its record, for a
  /// reader or an editor to fill.
  OutputRecord& edit() {
    auto own = std::make_shared<OutputRecord>(record_or_none());
    OutputRecord& fields = *own;
    record = std::move(own);
    return fields;
  }
  OutputParameters& edit_parameters() { return edit().parameters; }

  /// Equal texts, records by content.
  bool operator==(const ManifestEntry& other) const {
    return bundle_locale.view() == other.bundle_locale.view() && internal_id.view() == other.internal_id.view() &&
           selected_layer.view() == other.selected_layer.view() && selected_path.view() == other.selected_path.view() &&
           (record == other.record || record_or_none() == other.record_or_none());
  }

 private:
  const OutputRecord& record_or_none() const {
    static const OutputRecord kNone;
    return record != nullptr ? *record : kNone;
  }
};

namespace manifest_detail {

// A flat array of (key, value) pairs sorted by key bytes, keys unique, with
// the lookups of an ordered map. Pairs are appended in any order and put in
// order by `finish`, a later pair winning over an earlier one of the same
// key; lookups are only for a finished array.
template <class Value>
class SortedPairs {
 public:
  using value_type = std::pair<std::string_view, Value>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return pairs_.begin(); }
  iterator end() { return pairs_.end(); }
  const_iterator begin() const { return pairs_.begin(); }
  const_iterator end() const { return pairs_.end(); }
  size_t size() const { return pairs_.size(); }
  bool empty() const { return pairs_.empty(); }
  void reserve(size_t count) { pairs_.reserve(count); }
  /// `reserve`, with the pages of the room past the pairs mapped in one
  /// call rather than one fault each: for room about to be filled, which
  /// is fresh memory when it is large.
  void reserve_mapped(size_t count) {
    pairs_.reserve(count);
    vesk::populate_pages_for_writing(pairs_.data() + pairs_.size(),
                                     (pairs_.capacity() - pairs_.size()) * sizeof(value_type));
  }

  const_iterator lower_bound(std::string_view key) const {
    return std::lower_bound(pairs_.begin(), pairs_.end(), key,
                            [](const value_type& pair, std::string_view k) { return pair.first < k; });
  }
  iterator lower_bound(std::string_view key) {
    return std::lower_bound(pairs_.begin(), pairs_.end(), key,
                            [](const value_type& pair, std::string_view k) { return pair.first < k; });
  }
  const_iterator find(std::string_view key) const {
    const auto at = lower_bound(key);
    return at != pairs_.end() && at->first == key ? at : pairs_.end();
  }
  iterator find(std::string_view key) {
    const auto at = lower_bound(key);
    return at != pairs_.end() && at->first == key ? at : pairs_.end();
  }
  bool contains(std::string_view key) const { return find(key) != pairs_.end(); }

  bool operator==(const SortedPairs& other) const { return pairs_ == other.pairs_; }

 protected:
  // Appends a pair; `finish` restores the order.
  value_type& append(std::string_view key, Value value) {
    if (!pairs_.empty() && !(pairs_.back().first < key)) in_order_ = false;
    return pairs_.emplace_back(key, std::move(value));
  }
  // Appends a pair whose key comes after every key so far, as the caller
  // knows: nothing is compared.
  value_type& append_after(std::string_view key, Value value) { return pairs_.emplace_back(key, std::move(value)); }
  // The pair of `key`, inserted at its place (with a default value) when
  // missing; the array must be in order.
  value_type& place(std::string_view key, bool& inserted) {
    if (!in_order_) vesk::stop("sorted pairs changed before they were finished");
    const auto at = lower_bound(key);
    inserted = at == pairs_.end() || at->first != key;
    if (!inserted) return *at;
    return *pairs_.emplace(at, key, Value{});
  }
  // Sorts appended pairs by key, a later pair of a key winning.
  void finish() {
    if (in_order_) return;
    std::stable_sort(pairs_.begin(), pairs_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    // Of equal keys, the last (appended last) stays.
    auto out = pairs_.begin();
    for (auto at = pairs_.begin(); at != pairs_.end(); ++at) {
      const auto next = at + 1;
      if (next != pairs_.end() && next->first == at->first) continue;
      if (out != at) *out = std::move(*at);
      ++out;
    }
    pairs_.erase(out, pairs_.end());
    in_order_ = true;
  }
  void clear() {
    pairs_.clear();
    in_order_ = true;
  }

  std::vector<value_type> pairs_;
  bool in_order_ = true;  // every pair appended so far came after the one before
};

}  // namespace manifest_detail

class Manifest;

/// Output name (message id, or id "." attribute) -> its entry, for one
/// locale: one array in name order.
class LocaleManifest : public manifest_detail::SortedPairs<ManifestEntry> {
 public:
  const ManifestEntry& at(std::string_view name) const;
  ManifestEntry& at(std::string_view name);

 private:
  friend class Manifest;
};

/// Active locale -> its entries, locales in byte order; the texts of every
/// entry in one store. Entries stay where they are until the manifest is
/// changed (moves of the manifest included), so that an index may point
/// into them. A copy holds copies of the texts.
class Manifest : public manifest_detail::SortedPairs<LocaleManifest> {
 public:
  Manifest() = default;
  Manifest(const Manifest& other);
  Manifest& operator=(const Manifest& other);
  Manifest(Manifest&&) noexcept = default;
  Manifest& operator=(Manifest&&) noexcept = default;

  /// Building in bulk: `add_locale` starts a locale's entries and `add`
  /// appends one of them, its texts already in this manifest's store
  /// (`keep`, `intern`). Locales and outputs may come in any order; a
  /// locale given again replaces the entries given before it, and a later
  /// entry of an output in one locale the earlier one. `finish` puts
  /// everything in order and must come before any lookup or change.
  LocaleManifest& add_locale(std::string_view locale);
  void add(LocaleManifest& outputs, std::string_view name, ManifestEntry entry) {
    outputs.append(name, std::move(entry));
  }
  /// `add` for a caller that gives a locale's entries in name order, each
  /// name after every one before it (the caller has checked): their names
  /// are not compared again.
  void add_in_order(LocaleManifest& outputs, std::string_view name, ManifestEntry entry) {
    outputs.append_after(name, std::move(entry));
  }
  void finish();

  /// A copy of `text` in the store, for an entry of this manifest.
  std::string_view keep(std::string_view text) { return texts_.keep(text); }
  /// The store's one copy of `text`, for texts that many entries share.
  std::string_view intern(std::string_view text) { return texts_.intern(text); }
  /// A copy of internal id `text`, for an entry of this manifest, in a
  /// store of its own: a loaded catalog points each entry's internal id at
  /// the id its bundle holds and frees the copies
  /// (`drop_internal_id_copies`), so that what it keeps of every compile
  /// holds the ids once.
  std::string_view keep_internal_id(std::string_view text) { return internal_ids_.keep(text); }
  /// Frees every copy `keep_internal_id` made. Each entry's internal id
  /// must view another text by then, one that lives as long as the
  /// manifest's reader needs it.
  void drop_internal_id_copies() { internal_ids_.clear(); }

  /// Where each entry's internal message lies, as whoever built the
  /// manifest knew it: for every entry in manifest order (locales in order,
  /// each locale's outputs in order), the message's place among the
  /// messages of its bundle's text, in text order. A hint for the loader,
  /// which confirms each before it relies on it: never compared, carried by
  /// copies, empty when unknown, and dropped when the entries are put in
  /// another order or entries are added or removed after `finish`.
  const std::vector<uint32_t>& message_places() const { return message_places_; }
  void set_message_places(std::vector<uint32_t> places) { message_places_ = std::move(places); }

  /// Sets the entry of output `name` of `locale` (both added when missing)
  /// to `entry`, its texts copied into the store; the manifest stays in
  /// order. Returns the stored entry. Each call inserts into a sorted
  /// array: for a few entries, such as a test's; many are built with `add`
  /// and `finish`.
  ManifestEntry& set(std::string_view locale, std::string_view name, ManifestEntry entry);
  /// The entries of `locale`, an empty list added when missing.
  LocaleManifest& operator[](std::string_view locale);

  const LocaleManifest& at(std::string_view locale) const;
  LocaleManifest& at(std::string_view locale);
  /// Drops the entries of `locale`; true when it was there.
  bool erase(std::string_view locale);
  void clear();

  bool operator==(const Manifest& other) const { return SortedPairs::operator==(other); }

 private:
  // Copies every text of `entry` into the store, its record's included.
  // A record whose texts the store holds already stays shared; another is
  // replaced by a copy: the one `copies` holds for it (made and added when
  // missing), so that entries sharing a record share its copy, or without
  // `copies` one of the entry's own.
  using RecordCopies = std::map<const OutputRecord*, std::shared_ptr<const OutputRecord>>;
  void own_texts(ManifestEntry& entry, RecordCopies* copies = nullptr);

  TextStore texts_;
  TextStore internal_ids_;  // the copies of `keep_internal_id`
  std::vector<uint32_t> message_places_;
};

}  // namespace tolvo::i18n
