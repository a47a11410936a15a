// The artifact loader: the compiled artifact read, verified and turned into
// one Fluent bundle per bundle locale.
#include "tolvo_i18n/compiler/artifact_loader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ranges>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "tolvo_i18n/compiler/bundle_language.h"
#include "tolvo_i18n/compiler/bundle_references.h"
#include "tolvo_i18n/compiler/check_canonical_locale.h"
#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/locale_bundle.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "vesk_fluent/entry_reuse.h"
#include "vesk_fluent/parser.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/large_blocks.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {
namespace {

std::unexpected<I18nError> fail(std::string_view code, std::string message) {
  return std::unexpected(I18nError(std::string(code), std::move(message)));
}

std::unexpected<I18nError> manifest_error(std::string_view output, std::string_view rest) {
  std::string message = "manifest output ";
  vesk::append_bounded_quote(message, output);
  message += rest;
  return fail("I18N_ARTIFACT_MANIFEST", std::move(message));
}

// The contract must be the interface's parameters with their type names.
bool contract_matches_interface(const ManifestEntry& entry) {
  const StringMap& contract = entry.contract();
  if (contract.size() != entry.interface().size()) return false;
  auto parameter = entry.interface().begin();
  for (const auto& [name, type_name] : contract) {
    if (name != parameter->first || type_name != parameter->second.type_name) return false;
    ++parameter;
  }
  return true;
}

// Ownership, in the record an output's entries share (an entry without a
// record has none) and in each entry's own fields.
bool record_has_ownership(const OutputRecord* record) {
  return record != nullptr && !record->owner.empty() && !record->owner_source_locale.empty() &&
         !record->definition_path.empty() && record->definition_start < record->definition_end;
}
bool entry_has_ownership(const ManifestEntry& entry) {
  return !entry.internal_id.empty() && !entry.selected_layer.empty() && !entry.selected_path.empty();
}

struct RecordHash {
  size_t operator()(const OutputRecord* record) const { return mix_hash_word(reinterpret_cast<uintptr_t>(record)); }
};

// One manifest entry as the internal-message check reads it, gathered by
// the manifest check while it reads the entry anyway, so that the last
// check touches the manifest only to name a failure.
struct EntryToFind {
  std::string_view internal_id;        // the entry's, in the manifest's texts
  LocaleManifest::value_type* output;  // its name and entry, in the manifest
  uint32_t bundle;  // the bundle locale's place among the keys of `artifacts`
  uint32_t locale;  // index into EntriesToFind::locales
};

struct BundleLocaleHash {
  size_t operator()(const std::string* locale) const { return mix_hash_word(reinterpret_cast<uintptr_t>(locale)); }
};

// The manifest's entries in manifest order and its locales, everything
// pointing into the artifact's records; and the positions of the entries
// grouped by the bundle locale they select: those of the bundle locale at
// place b of `artifacts` are grouped[starts[b], starts[b + 1]), in manifest
// order.
struct EntriesToFind {
  vesk::LargeVector<EntryToFind> entries;
  std::vector<std::string_view> locales;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> grouped;

  std::span<const uint32_t> group(size_t bundle) const {
    return {grouped.data() + starts[bundle], starts[bundle + 1] - starts[bundle]};
  }
};

// Checks every manifest locale and entry and returns them for the
// internal-message check.
std::expected<EntriesToFind, I18nError> check_manifest(Manifest& manifest, const StringMap& artifacts) {
  size_t count = 0;
  size_t largest = 0;
  for (const auto& [locale, outputs] : manifest) {
    count += outputs.size();
    largest = std::max(largest, outputs.size());
  }
  EntriesToFind found;
  vesk::LargeVector<EntryToFind>& entries = found.entries;
  entries.reserve(count);
  // The keys of `artifacts` by their place in it.
  FlatKeyTable<const std::string*, uint32_t, BundleLocaleHash> bundle_numbers;
  for (const auto& [locale, text] : artifacts) {
    bundle_numbers.try_emplace(&locale, static_cast<uint32_t>(bundle_numbers.size()));
  }
  found.starts.assign(artifacts.size() + 1, 0);
  // The entries of one output in every locale share their record: a
  // record found to match its interface and to own the output is not
  // checked again. There are about as many records as outputs of the
  // largest locale. An output nearly always has the same place in every
  // locale: the record checked at each place is compared first, which
  // spares most entries the table.
  FlatKeyTable<const OutputRecord*, bool, RecordHash> checked;
  checked.reserve(largest);
  std::vector<const OutputRecord*> checked_at(largest, nullptr);
  // The entries of a locale take turns between its bundle locale and the
  // ones it falls back to: the texts found among the keys of `artifacts`
  // lately, by address, so that a turn back costs no search of the map.
  struct FoundBundle {
    std::string_view text;  // as an entry names it
    const std::string* locale = nullptr;
    uint32_t number = 0;
  };
  std::array<FoundBundle, 8> found_bundles{};
  for (auto& [locale, outputs] : manifest) {
    TOLVO_TRY_VOID(check_canonical_locale(locale, "artifact manifest locale"));
    const auto locale_number = static_cast<uint32_t>(found.locales.size());
    found.locales.push_back(locale);
    // The entries of one locale nearly always share a bundle locale.
    const std::string* bundle_locale = nullptr;
    std::string_view selected_text;  // the last entry's bundle locale, as it names it
    uint32_t bundle = 0;
    for (auto at = outputs.begin(); at != outputs.end(); ++at) {
      auto& node = *at;
      const auto& [output, entry] = node;
      // Entries share their bundle locale's one text in the manifest's
      // store: the text of the entry before settles nearly every entry by
      // its address.
      const bool same_as_before = bundle_locale != nullptr && entry.bundle_locale.data() == selected_text.data() &&
                                  entry.bundle_locale.size() == selected_text.size();
      if (!same_as_before) {
        if (bundle_locale == nullptr || !same_text(*bundle_locale, entry.bundle_locale)) {
          FoundBundle& seen =
              found_bundles[mix_hash_word(reinterpret_cast<uintptr_t>(entry.bundle_locale.data())) % found_bundles.size()];
          if (seen.locale == nullptr || seen.text.data() != entry.bundle_locale.data() ||
              seen.text.size() != entry.bundle_locale.size()) {
            const auto selected = artifacts.find(entry.bundle_locale);
            if (selected == artifacts.end()) {
              return manifest_error(output, " selects missing bundle " + vesk::bounded_quote(entry.bundle_locale));
            }
            seen = FoundBundle{entry.bundle_locale, &selected->first, *bundle_numbers.find(&selected->first)};
          }
          bundle_locale = seen.locale;
          bundle = seen.number;
        }
        selected_text = entry.bundle_locale;
      }
      const OutputRecord* record = entry.record.get();
      const OutputRecord*& checked_here = checked_at[static_cast<size_t>(at - outputs.begin())];
      if (record == nullptr || (record != checked_here && checked.find(record) == nullptr)) {
        if (!contract_matches_interface(entry)) {
          return fail("I18N_ARTIFACT_INTERFACE",
                      "manifest output " + vesk::bounded_quote(output) + " has conflicting contract metadata");
        }
        if (!record_has_ownership(record)) return manifest_error(output, " has incomplete ownership metadata");
        checked.try_emplace(record, true);
      }
      checked_here = record;
      if (!entry_has_ownership(entry)) return manifest_error(output, " has incomplete ownership metadata");
      entries.push_back(EntryToFind{entry.internal_id, &node, bundle, locale_number});
      ++found.starts[bundle + 1];
    }
  }
  for (size_t b = 1; b < found.starts.size(); ++b) found.starts[b] += found.starts[b - 1];
  found.grouped.resize(entries.size());
  std::vector<uint32_t> next(found.starts.begin(), found.starts.end() - 1);
  for (size_t i = 0; i < entries.size(); ++i) found.grouped[next[entries[i].bundle]++] = static_cast<uint32_t>(i);
  return found;
}

// Working lists of the internal-message check, reused for every bundle.
struct MessageLookups {
  std::vector<const vesk::fluent::Message*> found;  // by entry position: its message, once found
  std::vector<bool> found_at_place;  // by entry position: found where the manifest placed it
  std::vector<uint32_t> positions;  // of the entries looked up, into the entries to find
  std::vector<std::string_view> ids;
  std::vector<const vesk::fluent::Message*> messages;
  std::vector<std::string_view> kept_ids;
};

// The position of the first entry of `group` (positions into `to_find`'s
// entries, rising) whose internal message `bundle` lacks or holds without
// a value, or `none`. With `places` (by position: the place among the
// bundle's messages where the manifest says each entry's message lies),
// each entry's message is first sought there, and found when the message
// there has the entry's id; the others are looked up by id
// (FluentBundle::find_messages). Each entry found gets as its internal id
// the bundle's own view of it, in the compiled text, instead of the
// manifest's copy.
size_t first_missing_in_bundle(const EntriesToFind& to_find, std::span<const uint32_t> group,
                               std::span<const uint32_t> places, const vesk::fluent::FluentBundle& bundle,
                               size_t none, MessageLookups& lookups) {
  lookups.positions.clear();
  lookups.ids.clear();
  size_t missing = none;
  if (places.empty()) {
    for (const uint32_t i : group) lookups.positions.push_back(i);
  } else {
    for (const uint32_t i : group) {
      const EntryToFind& entry = to_find.entries[i];
      std::string_view kept_id;
      const vesk::fluent::Message* message = bundle.message_added_at(places[i], entry.internal_id, &kept_id);
      if (message == nullptr) {
        lookups.positions.push_back(i);
        continue;
      }
      // Later entries cannot come first; earlier ones still to look up may.
      if (!message->value) {
        missing = i;
        break;
      }
      lookups.found[i] = message;
      lookups.found_at_place[i] = true;
      entry.output->second.internal_id = kept_id;
    }
  }
  if (lookups.positions.empty()) return missing;
  for (const uint32_t i : lookups.positions) lookups.ids.push_back(to_find.entries[i].internal_id);
  lookups.messages.resize(lookups.ids.size());
  lookups.kept_ids.resize(lookups.ids.size());
  bundle.find_messages(lookups.ids, lookups.messages, lookups.kept_ids);
  for (size_t k = 0; k < lookups.positions.size(); ++k) {
    const uint32_t i = lookups.positions[k];
    if (i > missing) break;
    if (lookups.messages[k] == nullptr || !lookups.messages[k]->value) return i;
    lookups.found[i] = lookups.messages[k];
    to_find.entries[i].output->second.internal_id = lookups.kept_ids[k];
  }
  return missing;
}

// The first entry of `group` whose internal message (found, with a value)
// reads a variable, itself or through the messages it references, that
// its contract lacks, as "I18N_ARTIFACT_INTERFACE"; entries whose message
// was not found are the missing-message check's.
std::expected<void, I18nError> check_contract_variables(const EntriesToFind& to_find, std::span<const uint32_t> group,
                                                        std::span<const uint32_t> places, const MessageLookups& lookups,
                                                        const BundleReferences& references) {
  for (const uint32_t i : group) {
    const vesk::fluent::Message* message = lookups.found[i];
    if (message == nullptr) continue;
    const std::span<const std::string_view> variables = lookups.found_at_place[i]
                                                            ? references.value_variables_at(places[i])
                                                            : references.value_variables(*message);
    if (variables.empty()) continue;
    // Both sorted byte-wise: one walk along the two.
    const StringMap& contract = to_find.entries[i].output->second.contract();
    auto parameter = contract.begin();
    for (const std::string_view variable : variables) {
      while (parameter != contract.end() && std::string_view(parameter->first) < variable) ++parameter;
      if (parameter != contract.end() && parameter->first == variable) continue;
      const EntryToFind& entry = to_find.entries[i];
      return fail("I18N_ARTIFACT_INTERFACE",
                  bounded_message("manifest output " + std::string(entry.output->first) + " for " +
                                  std::string(to_find.locales[entry.locale]) + " reads $" + std::string(variable) +
                                  " outside its contract in compiled message " + std::string(entry.internal_id)));
    }
  }
  return {};
}

// "duplicate message <id>" (or "duplicate term -<id>") for every entry of
// `resource` whose id an earlier entry of the same kind holds, joined by
// "; " and shown as `vesk::append_bounded_join` shows a list. The bundle
// was new, so these are exactly its conflicts.
std::string describe_conflicts(const vesk::fluent::Resource& resource) {
  std::unordered_set<std::string_view> messages;
  std::unordered_set<std::string_view> terms;
  std::vector<std::pair<std::string_view, std::string_view>> repeats;  // (kind, id)
  for (const vesk::fluent::Entry& entry : resource.entries) {
    if (const auto* message = std::get_if<vesk::fluent::Message>(&entry.value)) {
      const std::string_view id = message->id.name.text();
      if (!messages.insert(id).second) repeats.emplace_back("message ", id);
    } else if (const auto* term = std::get_if<vesk::fluent::Term>(&entry.value)) {
      const std::string_view id = term->id.name.text();
      if (!terms.insert(id).second) repeats.emplace_back("term -", id);
    }
  }
  const auto described = repeats | std::views::transform([](const auto& repeat) {
                           return "duplicate " + std::string(repeat.first) + std::string(repeat.second);
                         });
  std::string out;
  vesk::append_bounded_join(out, described, "; ");
  return out;
}

// The bundle of bundle locale `locale` with its compiled `text` added,
// which the bundle's tree borrows and which must outlive it. The entries
// come through `reuse`, shared by every bundle of the artifact: a compiled
// message nearly always repeats the text of messages of other bundles (or
// of its own, under another id), and each such text is parsed once; a text
// `reuse` refuses is parsed whole.
// `references` gets the checked references of the bundle's patterns.
std::expected<vesk::fluent::FluentBundle, I18nError> build_bundle(const std::string& locale, const std::string& text,
                                                                  const FormatRegistrySpec& formats,
                                                                  vesk::fluent::EntryReuse& reuse,
                                                                  std::optional<BundleReferences>& references) {
  auto parsed_locale = parse_locale_strict(locale);
  if (!parsed_locale) {
    return fail("I18N_ARTIFACT_LOCALE",
                "invalid artifact locale " + vesk::bounded_quote(locale) + ": " +
                std::string(describe(parsed_locale.error())));
  }
  auto language = bundle_language_identifier(write_language_identifier(*parsed_locale));
  if (!language) return fail("I18N_ARTIFACT_LOCALE", "invalid Fluent locale " + vesk::bounded_quote(locale) + ": " +
                             language.error());
  vesk::fluent::FluentBundle bundle(std::move(*language));
  bundle.set_use_isolating(false);
  TOLVO_TRY_VOID(build_locale_bundle(bundle, *parsed_locale, formats));
  const vesk::fluent::SharedSourceSlice source(vesk::fluent::SharedSourceSlice::borrow(&text), 0, text.size(), 0);
  std::vector<std::string> conflicts;
  std::vector<vesk::fluent::HeldEntry> entries;
  if (auto pieces = reuse.parse(source, kCompiledNestingLimit)) {
    conflicts = bundle.add_entries(pieces->entries, pieces->storages);
    entries = std::move(pieces->entries);
  } else {
    vesk::fluent::ParseResult parsed = vesk::fluent::parse_resource(source, kCompiledNestingLimit);
    if (!parsed.errors.empty()) {
      return fail("I18N_ARTIFACT_SOURCE", "invalid linked artifact: " + describe_parse_errors(parsed.errors));
    }
    // The entries stay where they are when the parse moves into the bundle.
    for (const vesk::fluent::Entry& entry : parsed.resource.entries) {
      if (const auto* message = std::get_if<vesk::fluent::Message>(&entry.value)) {
        entries.push_back(vesk::fluent::HeldEntry{message->id.name.text(), message, nullptr});
      } else if (const auto* term = std::get_if<vesk::fluent::Term>(&entry.value)) {
        entries.push_back(vesk::fluent::HeldEntry{term->id.name.text(), nullptr, term});
      }
    }
    conflicts = bundle.add_resource(std::move(parsed));
  }
  if (!conflicts.empty()) {
    // The conflicts are described from a parse of the whole text.
    const vesk::fluent::ParseResult again = vesk::fluent::parse_resource(source, kCompiledNestingLimit);
    return fail("I18N_ARTIFACT_CONFLICT", "artifact resource conflict: " + describe_conflicts(again.resource));
  }
  auto checked = BundleReferences::check(bundle, entries, locale);
  if (!checked) return std::unexpected(std::move(checked.error()));
  references.emplace(std::move(*checked));
  return bundle;
}

}  // namespace

std::string describe_parse_errors(const std::vector<vesk::fluent::ParseError>& errors) {
  // A text of many broken lines has as many errors: only those the shown
  // list needs are described.
  const auto described = errors | std::views::transform([](const vesk::fluent::ParseError& error) {
                           return error.text() + " at " + std::to_string(error.start) + ".." +
                                  std::to_string(error.end);
                         });
  std::string out;
  vesk::append_bounded_join(out, described, "; ");
  return out;
}

namespace {

// The versions and the format registry with its revision; returns the
// validated registry.
std::expected<ValidatedFormatRegistry, I18nError> check_versions_and_formats(CompileResult& artifact) {
  if (artifact.schema_version != 1) {
    return fail("I18N_ARTIFACT_VERSION", "expected compiled schema 1, got " + std::to_string(artifact.schema_version));
  }
  if (artifact.compiler_version != kCompilerVersion) {
    return fail("I18N_COMPILER_VERSION", "artifact compiler version " + vesk::bounded_quote(artifact.compiler_version) +
                                             " does not match runtime version " + std::string(kCompilerVersion));
  }
  auto validated = validate_format_profiles(std::move(artifact.formats));
  if (!validated) return std::unexpected(std::move(validated.error()));
  if (validated->formats_revision != artifact.formats_revision) {
    return fail("I18N_FORMAT_REVISION", "compiled format registry revision does not match its contents");
  }
  return validated;
}

// Everything after the revision: the manifest checks, the bundles and the
// internal messages, then the catalog.
std::expected<LoadedCatalog, I18nError> build_loaded_catalog(CompileResult& artifact,
                                                             ValidatedFormatRegistry& validated) {
  LoadedCatalog loaded;
  auto entries = check_manifest(artifact.manifest, artifact.artifacts);
  if (!entries) return std::unexpected(std::move(entries.error()));

  loaded.revision = std::move(artifact.revision);
  loaded.formats_revision = std::move(validated.formats_revision);
  loaded.formats = std::move(validated.registry);
  loaded.set_artifact_texts(std::move(artifact.artifacts));
  // Each bundle's internal messages are looked up as soon as it is built,
  // while its tree and tables are still in the cache; the first missing
  // one in manifest order is reported once every bundle has been built.
  const size_t none = entries->entries.size();
  size_t missing = none;
  // Where the manifest's maker placed each entry's message, for an entry
  // each (else none are known).
  std::span<const uint32_t> places = artifact.manifest.message_places();
  if (places.size() != none) places = {};
  MessageLookups lookups;
  lookups.found.assign(none, nullptr);
  lookups.found_at_place.assign(none, false);
  size_t bundle_number = 0;
  vesk::fluent::EntryReuse reuse;
  std::optional<BundleReferences> references;
  for (const auto& [locale, text] : loaded.artifacts) {
    auto bundle = build_bundle(locale, loaded.compiled_text.part(bundle_number), loaded.formats, reuse, references);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    const auto placed = loaded.bundles.emplace_hint(loaded.bundles.end(), locale, std::move(*bundle));
    const std::span<const uint32_t> group = entries->group(bundle_number++);
    if (!group.empty() && group.front() < missing) {
      missing = std::min(missing, first_missing_in_bundle(*entries, group, places, placed->second, none, lookups));
    }
    TOLVO_TRY_VOID(check_contract_variables(*entries, group, places, lookups, *references));
  }
  if (missing < none) {
    const EntryToFind& entry = entries->entries[missing];
    return manifest_error(entry.output->first, " for " + vesk::bounded_quote(entries->locales[entry.locale]) +
                                                   " selects missing internal message " +
                                                   vesk::bounded_quote(entry.internal_id));
  }
  // Every entry's internal id now views its bundle's compiled text, which
  // the catalog keeps: the manifest's copies go.
  loaded.manifest = std::move(artifact.manifest);
  loaded.manifest.drop_internal_id_copies();
  loaded.manifest.set_message_places({});
  return loaded;
}

}  // namespace

std::expected<LoadedCatalog, I18nError> load_compiled_artifact(std::string_view text) {
  auto read = read_compile_result(text);
  if (!read) return fail("I18N_ARTIFACT_JSON", "invalid compiled artifact: " + read.error().message());
  CompileResult& artifact = *read;
  auto validated = check_versions_and_formats(artifact);
  if (!validated) return std::unexpected(std::move(validated.error()));
  // Validation keeps the registry as read, so its canonical JSON is the
  // artifact's.
  const std::string semantic = write_artifact_semantic_json(artifact.compiler_version, artifact.artifacts,
                                                            artifact.manifest, artifact.source_maps,
                                                            artifact.diagnostics, validated->registry,
                                                            artifact.formats_revision);
  if (vesk::sha256_hex(semantic) != artifact.revision) {
    return fail("I18N_ARTIFACT_REVISION", "compiled artifact revision does not match its semantic contents");
  }
  return build_loaded_catalog(artifact, *validated);
}

std::expected<LoadedCatalog, I18nError> load_written_artifact(CompileResult result) {
  auto validated = check_versions_and_formats(result);
  if (!validated) return std::unexpected(std::move(validated.error()));
  // What reading the text would give back is the result itself; the source
  // maps and warnings served only the revision, which was hashed from the
  // written text.
  result.source_maps = {};
  result.source_maps_json = {};
  result.diagnostics = {};
  return build_loaded_catalog(result, *validated);
}

}  // namespace tolvo::i18n
