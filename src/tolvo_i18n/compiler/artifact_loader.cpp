// The artifact loader: the compiled artifact read, verified and turned into
// one Fluent bundle per bundle locale.
#include "tolvo_i18n/compiler/artifact_loader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "tolvo_i18n/compiler/bundle_language.h"
#include "tolvo_i18n/compiler/check_canonical_locale.h"
#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/locale_bundle.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "vesk_fluent/parser.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

std::unexpected<I18nError> fail(std::string_view code, std::string message) {
  return std::unexpected(I18nError(std::string(code), std::move(message)));
}

std::unexpected<I18nError> manifest_error(std::string_view output, std::string_view rest) {
  std::string message = "manifest output ";
  message += output;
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

bool has_ownership(const ManifestEntry& entry) {
  return !entry.owner.empty() && !entry.owner_source_locale.empty() && !entry.definition_path.empty() &&
         !entry.internal_id.empty() && !entry.selected_layer.empty() && !entry.selected_path.empty() &&
         entry.definition_start < entry.definition_end;
}

struct ParametersHash {
  size_t operator()(const OutputParameters* parameters) const {
    return mix_hash_word(reinterpret_cast<uintptr_t>(parameters));
  }
};

// One manifest entry as the internal-message check reads it, gathered by
// the manifest check so that the last check need not find each entry's
// bundle again.
struct EntryToFind {
  const LocaleManifest::value_type* output;  // its name and entry, in the manifest
  uint32_t bundle;  // index into EntriesToFind::bundle_locales
  uint32_t locale;  // index into EntriesToFind::locales
};

struct BundleLocaleHash {
  size_t operator()(const std::string* locale) const { return mix_hash_word(reinterpret_cast<uintptr_t>(locale)); }
};

// The manifest's entries in manifest order, its locales, and the bundle
// locales the entries select (keys of `artifacts`), each once, in the
// order first selected. Everything points into the artifact's records.
struct EntriesToFind {
  std::vector<EntryToFind> entries;
  std::vector<std::string_view> locales;
  std::vector<const std::string*> bundle_locales;
};

// Checks every manifest locale and entry, indexes each entry in `index`
// and returns them for the internal-message check.
std::expected<EntriesToFind, I18nError> check_manifest(const Manifest& manifest, const StringMap& artifacts,
                                                       ManifestIndex& index) {
  size_t count = 0;
  for (const auto& [locale, outputs] : manifest) count += outputs.size();
  EntriesToFind found;
  std::vector<EntryToFind>& entries = found.entries;
  entries.reserve(count);
  FlatKeyTable<const std::string*, uint32_t, BundleLocaleHash> bundle_numbers;
  index.reset(count);
  // The entries of one output in every locale share their parameters:
  // a record found to match is not compared again.
  FlatKeyTable<const OutputParameters*, bool, ParametersHash> matching;
  for (const auto& [locale, outputs] : manifest) {
    TOLVO_TRY_VOID(check_canonical_locale(locale, "artifact manifest locale"));
    const auto locale_number = static_cast<uint32_t>(found.locales.size());
    found.locales.push_back(locale);
    // The entries of one locale nearly always share a bundle locale.
    const std::string* bundle_locale = nullptr;
    uint32_t bundle = 0;
    for (const auto& node : outputs) {
      const auto& [output, entry] = node;
      if (bundle_locale == nullptr || *bundle_locale != entry.bundle_locale) {
        const auto selected = artifacts.find(entry.bundle_locale);
        if (selected == artifacts.end()) {
          return manifest_error(output, " selects missing bundle " + std::string(entry.bundle_locale));
        }
        bundle_locale = &selected->first;
        const auto number = static_cast<uint32_t>(found.bundle_locales.size());
        const auto [known, added] = bundle_numbers.try_emplace(bundle_locale, number);
        if (added) found.bundle_locales.push_back(bundle_locale);
        bundle = *known;
      }
      const OutputParameters* parameters = entry.parameters.get();
      if (parameters == nullptr || matching.find(parameters) == nullptr) {
        if (!contract_matches_interface(entry)) {
          return fail("I18N_ARTIFACT_INTERFACE",
                      "manifest output " + std::string(output) + " has conflicting contract metadata");
        }
        if (parameters != nullptr) matching.try_emplace(parameters, true);
      }
      if (!has_ownership(entry)) return manifest_error(output, " has incomplete ownership metadata");
      entries.push_back(EntryToFind{&node, bundle, locale_number});
    }
    index.add_locale(locale, outputs);
  }
  return found;
}

// The index of the first entry whose internal message `bundles` lacks or
// holds without a value, or entries.size(). The entries are looked up a
// bundle at a time, many ids at once (FluentBundle::find_messages), and
// the first failure in the entries' order is the one returned.
size_t first_missing_internal_message(const EntriesToFind& to_find,
                                      const std::map<std::string, vesk::fluent::FluentBundle, std::less<>>& bundles) {
  const std::vector<EntryToFind>& entries = to_find.entries;
  // Positions of the entries grouped by bundle, in order within each.
  std::vector<uint32_t> starts(to_find.bundle_locales.size() + 1, 0);
  for (const EntryToFind& entry : entries) ++starts[entry.bundle + 1];
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  std::vector<uint32_t> grouped(entries.size());
  {
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < entries.size(); ++i) grouped[next[entries[i].bundle]++] = static_cast<uint32_t>(i);
  }
  size_t first = entries.size();
  std::vector<std::string_view> ids;
  std::vector<const vesk::fluent::Message*> messages;
  size_t largest = 0;
  for (size_t b = 0; b + 1 < starts.size(); ++b) largest = std::max<size_t>(largest, starts[b + 1] - starts[b]);
  ids.reserve(largest);
  messages.reserve(largest);
  for (size_t b = 0; b + 1 < starts.size(); ++b) {
    const auto bundle = bundles.find(*to_find.bundle_locales[b]);
    if (bundle == bundles.end()) vesk::stop("bundle checked above");
    const std::span<const uint32_t> group(grouped.data() + starts[b], starts[b + 1] - starts[b]);
    ids.clear();
    for (const uint32_t i : group) ids.push_back(entries[i].output->second.internal_id);
    messages.resize(ids.size());
    bundle->second.find_messages(ids, messages);
    for (size_t k = 0; k < group.size(); ++k) {
      if (messages[k] == nullptr || !messages[k]->value) {
        // Positions rise within a group: the first failure is its earliest.
        first = std::min<size_t>(first, group[k]);
        break;
      }
    }
  }
  return first;
}

// "duplicate message <id>" (or "duplicate term -<id>") for every entry of
// `resource` whose id an earlier entry of the same kind holds, joined by
// "; ". The bundle was new, so these are exactly its conflicts.
std::string describe_conflicts(const vesk::fluent::Resource& resource) {
  std::unordered_set<std::string_view> messages;
  std::unordered_set<std::string_view> terms;
  std::string out;
  auto note = [&](std::string_view kind, std::string_view id) {
    if (!out.empty()) out += "; ";
    out += "duplicate ";
    out += kind;
    out += id;
  };
  for (const vesk::fluent::Entry& entry : resource.entries) {
    if (const auto* message = std::get_if<vesk::fluent::Message>(&entry.value)) {
      const std::string_view id = message->id.name.text();
      if (!messages.insert(id).second) note("message ", id);
    } else if (const auto* term = std::get_if<vesk::fluent::Term>(&entry.value)) {
      const std::string_view id = term->id.name.text();
      if (!terms.insert(id).second) note("term -", id);
    }
  }
  return out;
}

// The bundle of bundle locale `locale` with its compiled `text` added: a
// part of `joined`, which the bundle's tree borrows and which must outlive
// it. Parse errors are described at offsets into `text`.
std::expected<vesk::fluent::FluentBundle, I18nError> build_bundle(const std::string& locale, const CompiledText& joined,
                                                                  std::string_view text,
                                                                  const FormatRegistrySpec& formats) {
  auto parsed_locale = parse_locale_strict(locale);
  if (!parsed_locale) {
    return fail("I18N_ARTIFACT_LOCALE",
                "invalid artifact locale " + locale + ": " + std::string(describe(parsed_locale.error())));
  }
  auto language = bundle_language_identifier(write_language_identifier(*parsed_locale));
  if (!language) return fail("I18N_ARTIFACT_LOCALE", "invalid Fluent locale " + locale + ": " + language.error());
  vesk::fluent::FluentBundle bundle(std::move(*language));
  bundle.set_use_isolating(false);
  TOLVO_TRY_VOID(build_locale_bundle(bundle, *parsed_locale, formats));
  // The tree's offsets are offsets into the joined text.
  const uint64_t start = static_cast<uint64_t>(text.data() - joined.text().data());
  const vesk::fluent::SharedSourceSlice source(vesk::fluent::SharedSourceSlice::borrow(joined.buffer()), start,
                                               start + text.size(), 0);
  vesk::fluent::ParseResult parsed = vesk::fluent::parse_resource(source, kCompiledNestingLimit);
  if (!parsed.errors.empty()) {
    return fail("I18N_ARTIFACT_SOURCE", "invalid linked artifact: " + describe_parse_errors(parsed.errors, start));
  }
  if (!bundle.add_resource(std::move(parsed)).empty()) {
    // The bundle took the resource over; its conflicts are described from
    // a second parse of the text.
    const vesk::fluent::ParseResult again = vesk::fluent::parse_resource(source, kCompiledNestingLimit);
    return fail("I18N_ARTIFACT_CONFLICT", "artifact resource conflict: " + describe_conflicts(again.resource));
  }
  return bundle;
}

}  // namespace

std::string describe_parse_errors(const std::vector<vesk::fluent::ParseError>& errors, uint64_t origin) {
  std::string out;
  for (const vesk::fluent::ParseError& error : errors) {
    if (!out.empty()) out += "; ";
    out += error.text();
    out += " at ";
    out += std::to_string(error.start - origin);
    out += "..";
    out += std::to_string(error.end - origin);
  }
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
    return fail("I18N_COMPILER_VERSION", "artifact compiler version " + artifact.compiler_version +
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
  // The index points into the manifest's entries, which the move into the
  // catalog below keeps where they are.
  auto entries = check_manifest(artifact.manifest, artifact.artifacts, loaded.manifest_index);
  if (!entries) return std::unexpected(std::move(entries.error()));

  loaded.revision = std::move(artifact.revision);
  loaded.formats_revision = std::move(validated.formats_revision);
  loaded.formats = std::move(validated.registry);
  loaded.set_artifact_texts(artifact.artifacts);
  for (const auto& [locale, text] : loaded.artifacts) {
    auto bundle = build_bundle(locale, loaded.compiled_text, text, loaded.formats);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    loaded.bundles.emplace(locale, std::move(*bundle));
  }
  loaded.manifest = std::move(artifact.manifest);
  if (const size_t missing = first_missing_internal_message(*entries, loaded.bundles);
      missing < entries->entries.size()) {
    const EntryToFind& entry = entries->entries[missing];
    const auto& [output, manifest_entry] = *entry.output;
    return manifest_error(output, " for " + std::string(entries->locales[entry.locale]) +
                                      " selects missing internal message " + std::string(manifest_entry.internal_id));
  }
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
