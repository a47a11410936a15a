// The state of a compiled catalog: the artifact text it was loaded from and
// the loaded, verified catalog. Filled by the artifact loader, immutable
// after that and shared by pointer with the Python object that holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/manifest.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "vesk_fluent/bundle.h"
#include "vesk_fluent/parser.h"
#include "vesk_support/read_ahead.h"

namespace tolvo::i18n {

/// How deeply expressions may nest in a compiled text: one level more than
/// in authored catalogs, since lowering wraps every variable in a call.
inline constexpr uint32_t kCompiledNestingLimit = vesk::fluent::kAuthoredNestingLimit + 1;

/// The texts of the artifact's `artifacts` entries in key order, each kept
/// in a string of its own that never moves, with every occurrence of the
/// slot-marker prefix "__TOLVO_SLOT_" in them (overlapping ones included),
/// ordered by the text that starts there. Every slot marker starts with
/// that prefix, so a marker occurs in a text exactly when it starts at one
/// of these occurrences; a binary search finds it, whatever the texts' size.
/// The occurrences are found when first asked for (most catalogs are never
/// asked for a marker), once, also when several threads ask at once.
///
/// The texts are the catalog's only copy of the compiled texts: the
/// bundles' trees and the manifest entries' internal ids borrow them
/// (`part`), so each string lives on the heap and stays where it is when
/// the CompiledText moves.
class CompiledText {
 public:
  static constexpr std::string_view kMarkerPrefix = "__TOLVO_SLOT_";

  CompiledText() : markers_(std::make_unique<Markers>()) {}

  /// Keeps `artifact_text` as the next text, taking its bytes over without
  /// copying them; returns the kept text. Its prefix occurrences are
  /// recorded now when those of the texts before already are.
  std::string_view append(std::string artifact_text);

  /// The number of texts kept, and the string holding text `index` (in the
  /// order appended), at the same address for the life of this
  /// CompiledText, for slices that borrow it.
  size_t parts() const { return parts_.size(); }
  const std::string& part(size_t index) const { return *parts_[index]; }

  /// How many bytes at an occurrence order the occurrences: the length of
  /// a slot marker.
  static constexpr size_t kKeySize = 112;

  /// Each occurrence of the prefix, as the rest of its text from there on,
  /// ordered by the (at most) kKeySize bytes that start there.
  const std::vector<std::string_view>& markers() const;

  /// True when `marker`, which starts with kMarkerPrefix, occurs anywhere in
  /// a kept text: the same answer as a plain substring search of each.
  bool contains_marker(std::string_view marker) const;

 private:
  // On the heap, so that a move keeps the flag and the occurrences, which
  // view the texts, with them.
  struct Markers {
    std::once_flag found;
    bool recorded = false;  // set inside `found`'s call
    std::vector<std::string_view> occurrences;
  };
  std::vector<std::unique_ptr<std::string>> parts_;
  std::unique_ptr<Markers> markers_;
};

/// A hash index over a complete manifest, for lookups by locale and output
/// name: one probe sequence instead of two binary searches. It points
/// into the manifest's entries, so the manifest must not change while the
/// index is used. A copy is an empty index (the copy of a catalog points
/// into nothing of the original); a move keeps the index.
class ManifestIndex {
 public:
  ManifestIndex() = default;
  ManifestIndex(const ManifestIndex&) {}
  ManifestIndex& operator=(const ManifestIndex&) {
    slots_.clear();
    locales_.clear();
    capacity_ = 0;
    indexed_ = 0;
    return *this;
  }
  ManifestIndex(ManifestIndex&&) noexcept = default;
  ManifestIndex& operator=(ManifestIndex&&) noexcept = default;

  /// Indexes every entry of `manifest`. Each group of entries' slots is
  /// read ahead before any is filled; with kReadAhead Off they are not, for
  /// the benchmark line that shows that read-ahead's gain (instantiated for
  /// both).
  template <vesk::ReadAhead kReadAhead = vesk::ReadAhead::On>
  void build(const Manifest& manifest);
  /// Empties the index with room for `count` entries, for a caller that
  /// walks the manifest anyway and adds each locale's entries
  /// (`add_locale`) as it goes.
  void reset(size_t count);
  /// Indexes every output of `outputs` (its name and entry) under `locale`.
  /// The locale text and the entries must stay where they are; at most the
  /// count of `reset` entries in all.
  template <vesk::ReadAhead kReadAhead = vesk::ReadAhead::On>
  void add_locale(std::string_view locale, const LocaleManifest& outputs);
  bool built() const { return !slots_.empty(); }
  /// The entry of output `key` of `locale`, both compared byte for byte, or
  /// null. Only on a built index.
  const ManifestEntry* find(std::string_view locale, std::string_view key) const;

 private:
  // 8 bytes, so that the table of a large manifest stays small: an entry
  // is named by its place among every indexed entry, and its locale is
  // found from that place.
  struct Slot {
    uint32_t tag = 0;    // the high half of the entry's hash
    uint32_t entry = 0;  // 1 + the entry's place among every indexed entry; 0: an empty slot
  };
  // A third more than the entries `reset` made room for, so at most three
  // quarters full. Plain heap memory, not a large block: the table lives as
  // long as its catalog, so a block kept for reuse would never come back.
  std::vector<Slot> slots_;
  // The entries of one locale: places [start, start + its size).
  struct Locale {
    std::string_view name;                            // in the manifest's keys
    const LocaleManifest::value_type* first = nullptr;  // its first entry
    uint32_t start = 0;
  };
  std::vector<Locale> locales_;  // in the order added, so by rising start
  size_t capacity_ = 0;          // the entries `reset` made room for
  size_t indexed_ = 0;           // entries indexed so far
};

/// The run-time state behind an artifact. All maps order their keys by
/// bytes and are looked up by exact bytes.
struct LoadedCatalog {
  std::string revision;         // the artifact's verified semantic revision
  std::string bundle_locales;   // the bundle locales in byte order, joined by LF
  std::string formats_revision;
  FormatRegistrySpec formats;
  /// locale -> output name (message id, or id "." attribute) -> entry;
  /// each entry's internal id views its message's id in `compiled_text`
  Manifest manifest;
  /// The index of `manifest`, once the manifest is complete: built by the
  /// first lookup (`indexed_manifest`), since most catalogs a compile makes
  /// are never looked up, or beforehand with `build`. Changed only there.
  mutable ManifestIndex manifest_index;
  /// the `artifacts` texts in key order with their index of slot-marker
  /// prefixes; the one copy of the compiled texts
  CompiledText compiled_text;
  /// bundle locale -> its compiled Fluent text: its part of `compiled_text`
  std::map<std::string, std::string_view, std::less<>> artifacts;
  /// bundle locale -> its bundle (isolation off, the compiled text added).
  /// A bundle's tree borrows its text in `compiled_text`, declared before,
  /// so that the bundles go first; moving the catalog moves neither.
  std::map<std::string, vesk::fluent::FluentBundle, std::less<>> bundles;
  /// Makes the first lookup build `manifest_index` once, also when several
  /// threads look up at once; on the heap, so that the catalog moves.
  std::unique_ptr<std::once_flag> index_once = std::make_unique<std::once_flag>();

  /// `manifest_index`, built over `manifest` now unless it is built.
  const ManifestIndex& indexed_manifest() const;

  /// Fills `compiled_text`, `artifacts` and `bundle_locales`, all empty,
  /// from `texts` (bundle locale -> compiled text, in key order): the
  /// texts of a map handed over (an rvalue) are taken over, leaving its
  /// values empty; those of any other are copied once.
  template <class Texts>
  void set_artifact_texts(Texts&& texts) {
    for (auto& [locale, text] : texts) {
      if (!bundle_locales.empty()) bundle_locales += '\n';
      bundle_locales += locale;
      std::string_view kept;
      if constexpr (std::is_rvalue_reference_v<Texts&&> && !std::is_const_v<std::remove_reference_t<Texts>>) {
        kept = compiled_text.append(std::move(text));
      } else {
        kept = compiled_text.append(std::string(text));
      }
      artifacts.emplace_hint(artifacts.end(), locale, kept);
    }
  }
};

/// What a CompiledCatalog holds: the artifact JSON it was loaded from, then
/// the loaded catalog.
struct CompiledCatalogState {
  std::string artifact_json;
  LoadedCatalog loaded;
};

}  // namespace tolvo::i18n
