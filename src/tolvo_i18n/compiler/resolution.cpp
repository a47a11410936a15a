// Message resolution over a loaded catalog.
#include "tolvo_i18n/compiler/resolution.h"

#include <algorithm>
#include <ranges>

#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/compiler/typed_arguments.h"
#include "vesk_json/writer.h"

namespace tolvo::i18n {
namespace {

// "{", the names in byte order each quoted, joined by ", ", "}".
template <class Map>
std::string name_set(const Map& map) {
  return quoted_set(std::views::keys(map));
}

// Walks both maps in lockstep, so it holds only while A and B iterate their names in the same
// order. It compares names alone; the declared types are left to check_typed_argument. For
// example, {count, name} against {count, user} passes the first pair and fails on the second.
template <class A, class B>
bool same_names(const A& a, const B& b) {
  // Equal sizes are what keep `j` from running past the end of `b`, since the loop tests only `i`.
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (auto i = a.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first) return false;
  }
  return true;
}

}  // namespace

// "cart" with attribute "title" gives "cart.title", and without an attribute just "cart". An
// attribute that is present but empty still adds the dot, giving "cart.".
std::string output_key(std::string_view message_id, std::optional<std::string_view> attribute) {
  std::string key(message_id);
  if (attribute) key.append(".").append(*attribute);
  return key;
}

std::expected<const ManifestEntry*, I18nError> find_output(const LoadedCatalog& catalog, std::string_view locale,
                                                           std::string_view key) {
  if (const ManifestEntry* entry = catalog.indexed_manifest().find(locale, key)) return entry;
  return std::unexpected(
      I18nError("I18N_OUTPUT_MISSING", "no compiled output " + quoted_form(key) + " for " + quoted_form(locale)));
}

std::expected<Resolution, I18nError> resolve_message_json(const LoadedCatalog& catalog, std::string_view locale,
                                                          std::string_view message_id, std::string_view args_json,
                                                          std::optional<std::string_view> attribute) {
  const std::string key = output_key(message_id, attribute);
  // The lookup comes before the arguments are parsed, so an unknown output is reported as missing
  // even when `args_json` is malformed too.
  auto found = find_output(catalog, locale, key);
  if (!found) return std::unexpected(std::move(found.error()));
  const ManifestEntry* entry = *found;

  auto arguments = read_typed_arguments(args_json);
  if (!arguments) return std::unexpected(I18nError("I18N_ARGUMENT_JSON", "invalid message args: " + arguments.error().message()));
  return resolve_message_arguments(catalog, locale, key, *entry, *arguments);
}

// resolve_rich_json also enters here, with each slot's marker added as an argument under the
// slot's name, so slots pass through the same name and type checks as other arguments.
std::expected<Resolution, I18nError> resolve_message_arguments(const LoadedCatalog& catalog, std::string_view locale,
                                                               std::string_view key, const ManifestEntry& found,
                                                               const ArgumentMap& arguments) {
  const ManifestEntry* entry = &found;
  // The names must match exactly, with neither extra nor missing arguments. The loop below relies
  // on this when it looks up each contract name with `at`.
  if (!same_names(entry->contract(), arguments)) {
    return std::unexpected(I18nError("I18N_ARGUMENT_SET", "message " + quoted_form(key) + " expected args " +
                                                              name_set(entry->contract()) + ", got " +
                                                              name_set(arguments)));
  }

  vesk::fluent::FluentArgs fluent_args;
  fluent_args.reserve(entry->contract().size());
  // The first argument that fails its check, in contract order, ends the call with that check's
  // own error.
  for (const auto& [name, declared] : entry->contract()) {
    const TaggedArg& arg = arguments.at(name);
    if (auto checked = check_typed_argument(name, declared, arg); !checked) return std::unexpected(checked.error());
    fluent_args.set(name, arg.value);  // in byte order: appended
  }

  // The bundle is chosen by the entry's locale, not the requested one, because a fallback locale
  // may serve this output.
  auto bundle = catalog.bundles.find(entry->bundle_locale);
  if (bundle == catalog.bundles.end()) {
    return std::unexpected(I18nError("I18N_ARTIFACT_BUNDLE", "manifest points to a missing bundle"));
  }
  const vesk::fluent::Message* message = bundle->second.message(entry->internal_id);
  if (message == nullptr) {
    return std::unexpected(I18nError("I18N_ARTIFACT_MESSAGE", "manifest points to a missing message"));
  }
  // Attribute outputs are also read from a message value: the attribute is only part of the
  // manifest key, and `internal_id` names the message to format.
  if (!message->value) return std::unexpected(I18nError("I18N_ARTIFACT_VALUE", "linked internal message has no value"));

  std::vector<vesk::fluent::FormatError> errors;
  std::string text = bundle->second.format_pattern(*message->value, fluent_args, errors);
  // A single format error discards the whole text, so a partly formatted message is never
  // returned. The descriptions are joined as "[first, second]".
  if (!errors.empty()) {
    std::string list = "[";
    for (size_t i = 0; i < errors.size(); ++i) {
      if (i > 0) list += ", ";
      list += errors[i].description;
    }
    return std::unexpected(I18nError("I18N_FORMAT", "message format failed: " + list + "]"));
  }

  // The initialisers are positional and must follow the field order of Resolution; six
  // neighbouring fields are string views, so swapping two would still compile. A request for
  // "de-AT" served by bundle "de" sets `used_fallback` to true.
  return Resolution{std::move(text),
                    locale,
                    entry->bundle_locale,
                    entry->owner(),
                    entry->owner_source_locale(),
                    entry->selected_layer,
                    entry->selected_path,
                    entry->bundle_locale != locale};
}

// The leading comma means the caller must already have written a member to the open object: "text"
// in write_resolution_json, "segments" in resolve_rich_json. The array order is the order of the
// members in the JSON.
void append_resolution_facts(std::string& out, const Resolution& resolution) {
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"requested_locale", resolution.requested_locale}, {"selected_locale", resolution.selected_locale},
      {"owner", resolution.owner},                       {"owner_source_locale", resolution.owner_source_locale},
      {"selected_layer", resolution.selected_layer},     {"selected_path", resolution.selected_path}};
  for (const auto& [name, value] : fields) {
    out += ',';
    vesk::json::write_string(out, name);
    out += ':';
    vesk::json::write_string(out, value);
  }
  out += R"(,"used_fallback":)";
  vesk::json::write_bool(out, resolution.used_fallback);
}

std::string write_resolution_json(const Resolution& resolution) {
  std::string out;
  out.reserve(std::max<size_t>(128, resolution.text.size() + 128));
  vesk::json::ObjectWriter object(out);
  object.begin();
  object.key("text");
  vesk::json::write_string(out, resolution.text);
  // This writes straight to `out`, past `object`, which works because the facts bring their own
  // commas and only the closing of the object follows.
  append_resolution_facts(out, resolution);
  object.end();
  return out;
}

}  // namespace tolvo::i18n
