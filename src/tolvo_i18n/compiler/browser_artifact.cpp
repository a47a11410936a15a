// The browser artifact of a compiled catalog: request, selection, the
// closure of each bundle's needed messages, extraction and writing.
#include "tolvo_i18n/compiler/browser_artifact.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/pattern_walk.h"
#include "vesk_fluent/parser.h"
#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/try.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;
namespace json = vesk::json;

std::unexpected<I18nError> fail(std::string_view code, std::string message) {
  return std::unexpected(I18nError(std::string(code), std::move(message)));
}

// Both lists keep what the request holds, empty and repeated names included;
// `build_browser_artifact` rejects those.
struct BrowserRequest {
  std::vector<std::string> outputs;
  std::vector<std::string> messages;
};

json::Result<BrowserRequest> read_browser_request(std::string_view text) {
  static constexpr json::Field kFields[] = {{"outputs", false}, {"messages", false}};
  BrowserRequest request;
  TOLVO_TRY_VOID(json::read_whole(text, kRecordDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
    return json::read_record(reader, {"BrowserArtifactRequest", kFields}, [&](size_t index) -> json::Result<void> {
      // `index` is the field's position in `kFields`: 0 fills `outputs`, anything else `messages`.
      // Reordering or extending `kFields` means changing this choice too.
      request.*(index == 0 ? &BrowserRequest::outputs : &BrowserRequest::messages) =
          TOLVO_TRY(read_json_strings(reader));
      return {};
    });
  }));
  return request;
}

// One message of a stored bundle text.
struct BundleMessage {
  // The id and the references are views into the parse result, so they last only as long as
  // `parsed` in `extract_bundle`.
  std::string_view id;
  uint64_t start = 0;               // offset of its identifier
  std::vector<std::string_view> references;  // message ids, ascending, distinct
};

// The message ids referenced anywhere in `message`: its value and every
// attribute, an attribute reference counting as its message.
std::vector<std::string_view> message_references(const fl::Message& message) {
  std::vector<std::string_view> ids;
  // Only message references are collected; other kinds of expression add nothing to the closure.
  auto visit = [&](const fl::InlineExpression& expression) {
    if (const auto* reference = std::get_if<fl::MessageReference>(&expression.value)) {
      ids.push_back(reference->id.name.text());
    }
  };
  // A message may have attributes and no value, so the value is tested first.
  if (message.value) for_each_inline_expression(*message.value, visit);
  for (const fl::Attribute& attribute : message.attributes) for_each_inline_expression(attribute.value, visit);
  // `std::unique` drops only neighbouring repeats, so the sort has to come first: b, a, b becomes
  // a, b, b and then a, b.
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The messages of bundle text `text` that the internal ids `needed` reach,
// copied in source order.
std::expected<std::string, I18nError> extract_bundle(std::string_view text,
                                                     const std::set<std::string_view>& needed) {
  // The parse works on a copy with the same bytes as `text`, so offsets taken from the tree can
  // cut `text` itself further down.
  const fl::ParseResult parsed =
      fl::parse_resource(fl::source_slice_from_str(std::string(text)), kCompiledNestingLimit);
  if (!parsed.errors.empty()) {
    return fail("I18N_BROWSER_BUNDLE", "could not parse checked browser bundle: " + describe_parse_errors(parsed.errors));
  }
  std::vector<BundleMessage> messages;
  messages.reserve(parsed.resource.entries.size());
  for (const fl::Entry& entry : parsed.resource.entries) {
    const auto* message = std::get_if<fl::Message>(&entry.value);
    // The cuts below run from one message's identifier to the next, so a comment or term in
    // between would be copied along with the message before it. Such a bundle is refused instead.
    if (message == nullptr) return fail("I18N_BROWSER_BUNDLE", "checked browser bundle contains a non-message entry");
    messages.push_back({message->id.name.text(), message->id.name.start(), message_references(*message)});
  }
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(messages.size());
  // Of two messages with the same id the later position stays, so its references are the ones the
  // closure follows.
  for (size_t i = 0; i < messages.size(); ++i) index.insert_or_assign(messages[i].id, i);

  // The closure: ids taken from the top of the stack, the first time each.
  std::vector<std::string_view> stack(needed.begin(), needed.end());
  std::unordered_set<std::string_view> visited;
  while (!stack.empty()) {
    const std::string_view id = stack.back();
    stack.pop_back();
    // An id can be pushed many times but is expanded once, which also ends cycles. With `a`
    // needed, `a` referring to `b` and `b` back to `a`: `a` pushes `b`, `b` pushes `a`, and that
    // second `a` is skipped, leaving the stack empty.
    if (!visited.insert(id).second) continue;
    const auto found = index.find(id);
    // This covers a needed id as well as a referenced one. Failing here keeps a reference without
    // its message out of the extracted text.
    if (found == index.end()) {
      return fail("I18N_BROWSER_BUNDLE", "browser bundle closure refers to missing internal message " + vesk::bounded_quote(id));
    }
    const auto& references = messages[found->second].references;
    stack.insert(stack.end(), references.begin(), references.end());
  }
  // A message whose id is visited is copied, the earlier of two with the
  // same id included.
  std::string out;
  // Walking `messages` and not `visited` gives source order, so the text does not depend on the
  // order of the traversal or of the hash set.
  for (size_t i = 0; i < messages.size(); ++i) {
    if (!visited.contains(messages[i].id)) continue;
    // A message runs up to the next identifier, taking the line breaks between them with it, and
    // the last one runs to the end of the text. With starts 0, 20 and 45 in 60 bytes, keeping the
    // first and third copies 0..20 and 45..60.
    const uint64_t end = i + 1 < messages.size() ? messages[i + 1].start : text.size();
    out += text.substr(messages[i].start, end - messages[i].start);
  }
  return out;
}

// These bytes are also hashed by `browser_artifact_revision`, so a change to the keys or their
// order changes every revision of an artifact that has messages.
void write_browser_message_json(const BrowserMessage& message, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  json::write_string(object.key("bundle_locale"), message.bundle_locale);
  json::write_string(object.key("internal_id"), message.internal_id);
  write_string_map_json(message.contract, object.key("contract"));
  object.end();
}

}  // namespace

// Used both for the artifact and for its revision, so the two see the same bytes for the same
// messages.
void write_browser_messages_json(const BrowserMessages& messages, std::string& out) {
  json::ObjectWriter object(out);
  object.begin();
  for (const auto& [output, message] : messages) write_browser_message_json(message, object.key(output));
  object.end();
}

// Hashes a JSON array of the artifact's other fields in a fixed order: 1, the runtime, the two
// revisions, the locale, the messages and the bundles. Writing each text as a JSON string keeps
// neighbours apart: "ab","c" and "a","bc" give different input.
std::string browser_artifact_revision(std::string_view catalog_revision, std::string_view formats_revision,
                                      std::string_view requested_locale, const BrowserMessages& messages,
                                      const StringMap& bundles) {
  std::string out = "[1,";
  json::write_string(out, kBrowserRuntime);
  for (std::string_view text : {catalog_revision, formats_revision, requested_locale}) {
    out += ',';
    json::write_string(out, text);
  }
  out += ',';
  write_browser_messages_json(messages, out);
  out += ',';
  write_string_map_json(bundles, out);
  out += ']';
  return vesk::sha256_hex(out);
}

// The revision is computed from the same arguments, not from the bytes in `out`. A field added
// here must therefore also go into `browser_artifact_revision`, or a change in its value would
// leave the revision as it was.
std::string write_browser_artifact_json(std::string_view catalog_revision, std::string_view formats_revision,
                                        std::string_view requested_locale, const BrowserMessages& messages,
                                        const StringMap& bundles) {
  std::string out;
  json::ObjectWriter object(out);
  object.begin();
  write_json_u32_field(object, "schema_version", 1);
  json::write_string(object.key("runtime"), kBrowserRuntime);
  json::write_string(object.key("catalog_revision"), catalog_revision);
  json::write_string(object.key("formats_revision"), formats_revision);
  json::write_string(object.key("requested_locale"), requested_locale);
  write_browser_messages_json(messages, object.key("messages"));
  write_string_map_json(bundles, object.key("bundles"));
  json::write_string(object.key("revision"),
                     browser_artifact_revision(catalog_revision, formats_revision, requested_locale, messages, bundles));
  object.end();
  return out;
}

// Checks run in a fixed order, and the first failure decides the error: request shape, locale,
// named outputs, named messages, unknown outputs, then bundles. Nothing is written until all have
// passed. A request with two empty lists passes them once its locale is found and gives an
// artifact with no messages and no bundles.
std::expected<std::string, I18nError> build_browser_artifact(const LoadedCatalog& catalog, std::string_view locale,
                                                             std::string_view request_json) {
  auto request = read_browser_request(request_json);
  if (!request) {
    return fail("I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: " + request.error().message());
  }
  // The locale is looked up as given; no related locale is tried here.
  const auto locale_outputs = catalog.manifest.find(locale);
  if (locale_outputs == catalog.manifest.end()) {
    return fail("I18N_BROWSER_LOCALE", "browser artifact locale " + vesk::bounded_quote(locale) + " is not compiled");
  }
  const LocaleManifest& outputs = locale_outputs->second;

  // Holds views of the request's strings, so `request` must stay unchanged until the last use of
  // this set.
  std::set<std::string_view> selected;
  for (const std::string& output : request->outputs) {
    if (output.empty() || !selected.insert(output).second) {
      return fail("I18N_BROWSER_OUTPUT", "browser output " + vesk::bounded_quote(output) + " is empty or repeated");
    }
  }
  // Kept apart from `selected` because a repeated message name is an error, while an output
  // reached twice is not. Naming output `x` and also a message that has `x` among its outputs
  // selects `x` once.
  std::set<std::string_view> named_messages;
  for (const std::string& message : request->messages) {
    if (message.empty() || !named_messages.insert(message).second) {
      return fail("I18N_BROWSER_MESSAGE", "browser message " + vesk::bounded_quote(message) + " is empty or repeated");
    }
    // Stays false when the message has no output in this locale, which is how an unknown message
    // is recognised.
    bool any = false;
    outputs_of_message(outputs, message, [&](std::string_view output) {
      selected.insert(output);
      any = true;
    });
    if (!any) {
      return fail("I18N_BROWSER_MESSAGE",
                  "unknown browser message " + vesk::bounded_quote(message) + " for locale " +
                  vesk::bounded_quote(locale));
    }
  }

  BrowserMessages messages;
  // An entry's bundle locale may differ from the requested one, so one request can draw on several
  // bundles. Grouping the ids first means each bundle is parsed once, however many outputs it
  // serves.
  std::map<std::string_view, std::set<std::string_view>> partitions;  // bundle locale -> internal ids
  for (std::string_view output : selected) {
    const auto found = outputs.find(output);
    // Outputs named in the request are first compared with the manifest here, so an unknown one is
    // reported only after every named message has been accepted.
    if (found == outputs.end()) {
      return fail("I18N_BROWSER_OUTPUT",
                  "unknown browser output " + vesk::bounded_quote(output) + " for locale " +
                  vesk::bounded_quote(locale));
    }
    const ManifestEntry& entry = found->second;
    // Outputs that share an internal message add its id once.
    partitions[entry.bundle_locale].insert(entry.internal_id);
    messages.emplace(std::string(output), BrowserMessage{std::string(entry.bundle_locale),
                                                         std::string(entry.internal_id), entry.contract()});
  }

  StringMap bundles;
  for (const auto& [bundle_locale, ids] : partitions) {
    const auto text = catalog.artifacts.find(bundle_locale);
    if (text == catalog.artifacts.end()) {
      return fail("I18N_BROWSER_BUNDLE", "browser partition refers to missing bundle " + vesk::bounded_quote(bundle_locale));
    }
    auto extracted = extract_bundle(text->second, ids);
    // The error passes through with the code and message `extract_bundle` gave it.
    if (!extracted) return std::unexpected(std::move(extracted.error()));
    bundles.emplace(std::string(bundle_locale), std::move(*extracted));
  }
  // `locale` is the requested one, while `bundles` is keyed by the locales the texts come from.
  return write_browser_artifact_json(catalog.revision, catalog.formats_revision, locale, messages, bundles);
}

}  // namespace tolvo::i18n
