// Message resolution: a locale, a message key and typed arguments to the
// formatted text and the facts of the translation that served it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/compiled_catalog.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/typed_arguments.h"

namespace tolvo::i18n {

/// The result of one resolution. The views point into the call's `locale`
/// argument and into the catalog, so a Resolution lives no longer than both.
struct Resolution {
  std::string text;
  std::string_view requested_locale;
  std::string_view selected_locale;
  std::string_view owner;
  std::string_view owner_source_locale;
  std::string_view selected_layer;
  std::string_view selected_path;
  bool used_fallback = false;  // selected_locale differs from requested_locale
};

/// The output key: `message_id`, or `message_id` "." `attribute`.
std::string output_key(std::string_view message_id, std::optional<std::string_view> attribute);

/// The manifest entry of the output `key` of `locale`, both looked up byte
/// for byte, or "I18N_OUTPUT_MISSING" naming both.
std::expected<const ManifestEntry*, I18nError> find_output(const LoadedCatalog& catalog, std::string_view locale,
                                                           std::string_view key);

/// Resolves the output `message_id` (or `message_id` "." `attribute`) of
/// `locale` (looked up byte for byte, no fallback) with the typed arguments
/// of `args_json`: finds the manifest entry, reads and checks the arguments
/// against its contract, formats the internal message of its bundle. Fails
/// with "I18N_OUTPUT_MISSING", "I18N_ARGUMENT_JSON", "I18N_ARGUMENT_SET",
/// the argument checks' codes, "I18N_ARTIFACT_BUNDLE",
/// "I18N_ARTIFACT_MESSAGE", "I18N_ARTIFACT_VALUE" or "I18N_FORMAT".
std::expected<Resolution, I18nError> resolve_message_json(const LoadedCatalog& catalog, std::string_view locale,
                                                          std::string_view message_id, std::string_view args_json,
                                                          std::optional<std::string_view> attribute);

/// The steps of `resolve_message_json` after the arguments are read: the
/// output `key` of `locale` found at `entry`, `arguments` checked against
/// its contract, its internal message formatted.
std::expected<Resolution, I18nError> resolve_message_arguments(const LoadedCatalog& catalog, std::string_view locale,
                                                               std::string_view key, const ManifestEntry& entry,
                                                               const ArgumentMap& arguments);

/// The resolution as compact JSON: text, requested_locale, selected_locale,
/// owner, owner_source_locale, selected_layer, selected_path, used_fallback.
std::string write_resolution_json(const Resolution& resolution);

/// Appends the members of the resolution JSON after `text`, each after a
/// ",": requested_locale to used_fallback. Shared with the rich JSON.
void append_resolution_facts(std::string& out, const Resolution& resolution);

}  // namespace tolvo::i18n
