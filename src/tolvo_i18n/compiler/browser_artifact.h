// Browser artifacts: the chosen outputs of one locale of a compiled catalog
// with exactly the compiled messages they need, for a web page's Fluent
// runtime.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/compiled_catalog.h"
#include "tolvo_i18n/compiler/i18n_error.h"

namespace tolvo::i18n {

/// The browser runtime the artifacts are written for.
inline constexpr std::string_view kBrowserRuntime = "@fluent/bundle@0.19.1";

/// What the browser needs of one selected output.
struct BrowserMessage {
  std::string bundle_locale;
  std::string internal_id;
  StringMap contract;  // parameter name -> type name
};
/// Output name -> its browser message, in byte order.
using BrowserMessages = std::map<std::string, BrowserMessage, std::less<>>;

/// Every output name of `outputs` equal to `message_id` or starting with it
/// and "." (the message's value and attributes), in ascending order, passed
/// to `yield(name)`.
template <class Yield>
void outputs_of_message(const LocaleManifest& outputs, std::string_view message_id, Yield&& yield) {
  for (auto it = outputs.lower_bound(message_id); it != outputs.end(); ++it) {
    const std::string_view name = it->first;
    if (!name.starts_with(message_id)) break;
    if (name.size() == message_id.size() || name[message_id.size()] == '.') yield(it->first);
  }
}

/// Appends `messages` as one compact JSON object.
void write_browser_messages_json(const BrowserMessages& messages, std::string& out);

/// The sha256_hex of the compact array [1, runtime, catalog revision,
/// formats revision, requested locale, messages, bundles].
std::string browser_artifact_revision(std::string_view catalog_revision, std::string_view formats_revision,
                                      std::string_view requested_locale, const BrowserMessages& messages,
                                      const StringMap& bundles);

/// The browser artifact object, its revision last.
std::string write_browser_artifact_json(std::string_view catalog_revision, std::string_view formats_revision,
                                        std::string_view requested_locale, const BrowserMessages& messages,
                                        const StringMap& bundles);

/// The browser artifact of `catalog` for the manifest locale `locale`
/// (exact bytes) and the request `request_json`, an object (or array) of
/// the optional string lists `outputs` and `messages`. Named outputs must be
/// non-empty and distinct ("I18N_BROWSER_OUTPUT"), named messages likewise
/// and each must have an output ("I18N_BROWSER_MESSAGE"); every selected
/// output must exist ("I18N_BROWSER_OUTPUT", the first in byte order). For
/// each bundle locale the outputs need, its stored text is parsed once and
/// the messages the outputs' internal ids reach through message references
/// are copied from it in source order ("I18N_BROWSER_BUNDLE" when the text
/// does not hold them as plain messages). Errors carry code and message.
std::expected<std::string, I18nError> build_browser_artifact(const LoadedCatalog& catalog, std::string_view locale,
                                                             std::string_view request_json);

}  // namespace tolvo::i18n
