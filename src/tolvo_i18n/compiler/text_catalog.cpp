// TextCatalog: construction checks and formatting.
#include "tolvo_i18n/compiler/text_catalog.h"

#include <algorithm>
#include <unordered_set>

#include "tolvo_i18n/compiler/bundle_language.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "tolvo_i18n/locale/locale_aliases.h"
#include "tolvo_i18n/locale/locale_id.h"
#include "vesk_fluent/parser.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

using Kind = TextCatalogError::Kind;

// Builds a catalog of plain-text Fluent messages and answers lookups in it. build_text_catalog
// checks the locale, the parse, each entry and the bundle in that order, stopping at the first
// refusal, and then builds a hash index over the sorted entries. Lookups start at
// find_text_catalog_entry, whose result is a position valid both in the catalog's entries and in
// the index's entries, so neither list may be reordered alone. From there,
// text_catalog_verbatim_text gives text that needs no formatting, and format_text_catalog sends
// the pattern through the bundle. Refusals carry a kind and fillers, which
// TextCatalogError::message turns into words.
std::unexpected<TextCatalogError> refuse(Kind kind, std::vector<std::string> fillers) {
  return std::unexpected(TextCatalogError{kind, std::move(fillers)});
}

// "[", the texts joined by ", ", "]".
template <class Items, class Text>
std::string error_list(const Items& items, Text text) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += text(item);
  }
  return out + "]";
}

// Fills the last hole of "message {}{}": a dot and the name for an attribute, nothing for the main
// value.
std::string attribute_suffix(std::optional<std::string_view> attribute) {
  return attribute ? "." + vesk::bounded_quote(*attribute) : std::string();
}

// Building the index and searching it must share this hash; with another one, a search would start
// at the wrong slot and miss the id.
size_t id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

// The text of `pattern` when it formats exactly as written: one text element
// without a trailing line feed.
std::optional<std::string_view> verbatim_text(const vesk::fluent::Pattern& pattern) {
  // A pattern of several elements, or of none, has no single slice that could be returned.
  if (pattern.elements.size() != 1) return std::nullopt;
  const auto* text = std::get_if<vesk::fluent::TextElement>(&pattern.elements[0].value);
  if (text == nullptr || text->value.text().ends_with('\n')) return std::nullopt;
  return text->value.text();
}

}  // namespace

std::string TextCatalogError::message() const {
  // Each form fixes the order of its fillers, and the orders differ: an unsupported term names the
  // term and then the origin, invalid source names the origin first. A change to a form must be
  // matched wherever that kind is refused.
  const char* form = "";
  switch (kind) {
    case Kind::kInvalidLocale: form = "invalid Fluent locale {}: {}"; break;
    case Kind::kInvalidSource: form = "invalid Fluent source in {}: {}"; break;
    case Kind::kUnsupportedExpression:
      form = "unsupported Fluent expression in {}, message {}{}; TextCatalog accepts only text values and attributes";
      break;
    case Kind::kUnsupportedTerm: form = "unsupported Fluent term {} in {}; use CatalogCompiler for linked terms"; break;
    case Kind::kDuplicateMessage: form = "duplicate Fluent message ID {} in {}"; break;
    case Kind::kDuplicateAttribute: form = "duplicate Fluent attribute {} on message {} in {}"; break;
    case Kind::kBidiControl: form = "authored bidi-control character in {}, message {}{}"; break;
    case Kind::kInstallFailure: form = "could not install Fluent source {}: {}"; break;
    case Kind::kNoSuchMessage: form = "unknown Fluent message ID {}"; break;
    case Kind::kMissingPart: form = "message {} has no {}"; break;
    case Kind::kFormatFailure: form = "could not format Fluent message {}: {}"; break;
  }
  std::string out;
  size_t next = 0;
  // Only the form is searched for holes, so a "{}" inside a filler stays as it is. With fillers X
  // and Y, "message {} has no {}" becomes "message X has no Y".
  for (std::string_view rest = form; !rest.empty();) {
    const size_t hole = rest.find("{}");
    // When no hole is left, `hole` is npos and substr takes all the remaining text.
    out.append(rest.substr(0, hole));
    if (hole == std::string_view::npos) break;
    // A hole without a filler is left empty, and surplus fillers are ignored.
    if (next < fillers.size()) out += fillers[next++];
    rest.remove_prefix(hole + 2);
  }
  return out;
}

std::optional<TextCatalogError> check_plain_text_pattern(const vesk::fluent::Pattern& pattern, std::string_view origin,
                                                         std::string_view id,
                                                         std::optional<std::string_view> attribute) {
  // Elements are judged in order, so whichever comes first, a placeable or a bidi-control
  // character, decides the kind of error. A pattern without elements passes.
  for (const vesk::fluent::PatternElement& element : pattern.elements) {
    const auto* text = std::get_if<vesk::fluent::TextElement>(&element.value);
    if (text == nullptr) {
      return TextCatalogError{Kind::kUnsupportedExpression,
                              {vesk::bounded_quote(origin), quoted_form(id), attribute_suffix(attribute)}};
    }
    if (contains_bidi_control(text->value.text())) {
      return TextCatalogError{Kind::kBidiControl,
                              {vesk::bounded_quote(origin), quoted_form(id), attribute_suffix(attribute)}};
    }
  }
  return std::nullopt;
}

std::expected<TextCatalog, TextCatalogError> build_text_catalog(std::string_view locale, std::string_view source,
                                                                std::string_view origin) {
  // 1. The locale, canonical, as a bundle language identifier.
  auto parsed_locale = parse_locale_strict(locale);
  if (!parsed_locale) {
    return refuse(Kind::kInvalidLocale, {quoted_form(locale), std::string(describe(parsed_locale.error()))});
  }
  // Aliases are replaced before the canonical form is written, so the bundle's language comes from
  // the replaced id. The errors still quote the locale as the caller gave it.
  replace_locale_aliases(parsed_locale->id);
  auto language = bundle_language_identifier(write_canonical(*parsed_locale));
  if (!language) return refuse(Kind::kInvalidLocale, {quoted_form(locale), std::move(language.error())});

  // 2. The parse.
  vesk::fluent::ParseResult parsed = vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(std::string(source)));
  // One syntax error refuses the whole source; no catalog is built from the part that did parse.
  if (!parsed.errors.empty()) {
    return refuse(Kind::kInvalidSource,
                  {vesk::bounded_quote(origin), error_list(parsed.errors, [](const auto& e) { return e.text(); })});
  }

  // 3. The entries.
  std::vector<TextCatalogEntry> entries;
  // These sets hold views into the parsed tree, so they serve only until the tree is moved into
  // the bundle. The entries copy their names into strings of their own for the same reason.
  std::unordered_set<std::string_view> ids;
  std::unordered_set<std::string_view> attribute_names;
  for (const vesk::fluent::Entry& entry : parsed.resource.entries) {
    if (const auto* term = std::get_if<vesk::fluent::Term>(&entry.value)) {
      return refuse(Kind::kUnsupportedTerm, {quoted_form(term->id.name.text()), vesk::bounded_quote(origin)});
    }
    if (std::holds_alternative<vesk::fluent::Junk>(entry.value)) {
      return refuse(Kind::kInvalidSource, {vesk::bounded_quote(origin), "source contains a Junk entry"});
    }
    const auto* message = std::get_if<vesk::fluent::Message>(&entry.value);
    if (message == nullptr) continue;  // comments
    const std::string_view id = message->id.name.text();
    // A repeated id is refused here, which also keeps the ids unique for the index.
    if (!ids.insert(id).second) return refuse(Kind::kDuplicateMessage, {quoted_form(id), vesk::bounded_quote(origin)});
    // A message may have attributes alone. It is kept with has_value false, and asking for its
    // main value is refused later.
    if (message->value) {
      if (auto error = check_plain_text_pattern(*message->value, origin, id, std::nullopt)) {
        return std::unexpected(std::move(*error));
      }
    }
    TextCatalogEntry record{std::string(id), {}, message->value.has_value()};
    // Attribute names need to be unique only within one message, so the set is emptied for each.
    attribute_names.clear();
    for (const vesk::fluent::Attribute& attribute : message->attributes) {
      const std::string_view name = attribute.id.name.text();
      if (!attribute_names.insert(name).second) {
        return refuse(Kind::kDuplicateAttribute, {quoted_form(name), quoted_form(id), vesk::bounded_quote(origin)});
      }
      if (auto error = check_plain_text_pattern(attribute.value, origin, id, name)) {
        return std::unexpected(std::move(*error));
      }
      record.attribute_names.emplace_back(name);
    }
    // text_catalog_pattern searches these names with a binary search, which needs them sorted.
    std::sort(record.attribute_names.begin(), record.attribute_names.end());
    entries.push_back(std::move(record));
  }
  // Must come before the index is built, since its slots store positions in this list.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

  // 4. The bundle.
  vesk::fluent::FluentBundle bundle(std::move(*language));
  // With isolation off, the bundle puts no Unicode isolation marks around placeables.
  bundle.set_use_isolating(false);
  // The tree is given away here, so nothing below may use `parsed` or the views taken from it.
  std::vector<std::string> conflicts = bundle.add_resource(std::move(parsed));
  if (!conflicts.empty()) {
    return refuse(Kind::kInstallFailure,
                  {vesk::bounded_quote(origin), error_list(conflicts, [](const auto& c) { return c; })});
  }
  // The bundle moves into the catalog first and the index is filled from there, because the index
  // keeps pointers and views into the bundle's messages.
  TextCatalog catalog{std::string(origin), std::move(bundle), std::move(entries), nullptr};
  auto index = std::make_unique<TextCatalogIndex>();
  // The size is a power of two, so a mask can replace the remainder, and at least twice the count
  // of entries, so an empty slot is always left to end a search. 9 entries need 18 and get 32; 20
  // need 40 and get 64.
  size_t size = 16;
  while (size < 2 * catalog.entries.size()) size *= 2;
  index->slots.assign(size, TextCatalogIndex::Slot{});
  index->entries.reserve(catalog.entries.size());
  for (size_t i = 0; i < catalog.entries.size(); ++i) {
    const std::string& id = catalog.entries[i].id;
    TextCatalogIndex::Entry& indexed = index->entries.emplace_back();
    // Entry i of the index describes entry i of the catalog, which is why both are walked in the
    // same order.
    indexed.message = catalog.bundle.message(id);
    if (indexed.message == nullptr) vesk::stop("text catalog entry missing from its bundle");
    // This view points into the bundle's message, not into the string of the catalog entry.
    indexed.id = indexed.message->id.name.text();
    if (const auto& value = indexed.message->value) {
      if (auto verbatim = verbatim_text(*value)) {
        indexed.verbatim_value = *verbatim;
        // The flag tells a value that may be empty from one that must be formatted.
        indexed.has_verbatim_value = true;
      }
    }
    const size_t hash = id_hash(id);
    // On a collision the next slot is tried, wrapping from the last to the first: in a table of
    // 16, slot 15 is followed by slot 0.
    size_t at = hash & (size - 1);
    while (index->slots[at].entry != 0) at = (at + 1) & (size - 1);
    // Positions are stored plus one, since 0 marks an empty slot. The hash is cut to 32 bits and
    // serves only for comparison; the full hash chose the slot.
    index->slots[at] = TextCatalogIndex::Slot{static_cast<uint32_t>(hash), static_cast<uint32_t>(i + 1)};
  }
  catalog.index = std::move(index);
  return catalog;
}

// Follows the same probe path as the build and gives -1 at the first empty slot, where the id
// would have been placed. The catalog must already have its index.
ptrdiff_t find_text_catalog_entry(const TextCatalog& catalog, std::string_view id) {
  const std::vector<TextCatalogIndex::Slot>& slots = catalog.index->slots;
  const size_t hash = id_hash(id);
  const size_t mask = slots.size() - 1;
  for (size_t at = hash & mask; slots[at].entry != 0; at = (at + 1) & mask) {
    // Most other ids are passed over by this number alone. Equal hashes prove nothing, so the id
    // itself is compared next.
    if (slots[at].hash != static_cast<uint32_t>(hash)) continue;
    const size_t entry = slots[at].entry - 1;
    if (catalog.index->entries[entry].id == id) return static_cast<ptrdiff_t>(entry);
  }
  return -1;
}

// An empty result is not an error: it covers an unknown id, a missing part and text that has to be
// formatted. text_catalog_pattern tells these apart. A returned view lives as long as the
// catalog's bundle.
std::optional<std::string_view> text_catalog_verbatim_text(const TextCatalog& catalog, std::string_view message_id,
                                                           std::optional<std::string_view> attribute) {
  const ptrdiff_t found = find_text_catalog_entry(catalog, message_id);
  if (found < 0) return std::nullopt;
  const TextCatalogIndex::Entry& entry = catalog.index->entries[static_cast<size_t>(found)];
  if (!attribute) {
    if (!entry.has_verbatim_value) return std::nullopt;
    return entry.verbatim_value;
  }
  // Only main values are prepared in the index; an attribute is found and tested on each call.
  for (const vesk::fluent::Attribute& a : entry.message->attributes) {
    if (a.id.name.text() == *attribute) return verbatim_text(a.value);
  }
  return std::nullopt;
}

std::expected<const vesk::fluent::Pattern*, TextCatalogError> text_catalog_pattern(
    const TextCatalog& catalog, std::string_view message_id, std::optional<std::string_view> attribute) {
  const ptrdiff_t found = find_text_catalog_entry(catalog, message_id);
  const vesk::fluent::Message* message =
      found < 0 ? nullptr : catalog.index->entries[static_cast<size_t>(found)].message;
  // Past this line `found` is not negative, so it can be used as an index below.
  if (message == nullptr) return refuse(Kind::kNoSuchMessage, {quoted_form(message_id)});
  const TextCatalogEntry& entry = catalog.entries[static_cast<size_t>(found)];
  if (attribute) {
    // The sorted names settle whether the attribute exists; the message's own list, in source
    // order, is then scanned for its pattern.
    if (std::binary_search(entry.attribute_names.begin(), entry.attribute_names.end(), *attribute)) {
      for (const vesk::fluent::Attribute& a : message->attributes) {
        if (a.id.name.text() == *attribute) return &a.value;
      }
    }
    return refuse(Kind::kMissingPart, {quoted_form(message_id), "attribute " + quoted_form(*attribute)});
  }
  if (!entry.has_value || !message->value) return refuse(Kind::kMissingPart, {quoted_form(message_id), "main value"});
  // The pointer leads into the bundle, so the catalog must outlive its use.
  return &*message->value;
}

std::expected<std::string, TextCatalogError> format_text_catalog(const TextCatalog& catalog,
                                                                 std::string_view message_id,
                                                                 std::optional<std::string_view> attribute) {
  auto pattern = text_catalog_pattern(catalog, message_id, attribute);
  if (!pattern) return std::unexpected(std::move(pattern.error()));
  std::vector<vesk::fluent::FormatError> errors;
  // No arguments are passed, because the build admitted only patterns made of text.
  std::string text = catalog.bundle.format_pattern(**pattern, vesk::fluent::FluentArgs(), errors);
  // Any reported error discards the text, so a caller never receives a partly formatted message.
  if (!errors.empty()) {
    return refuse(Kind::kFormatFailure,
                  {quoted_form(message_id), error_list(errors, [](const auto& e) { return e.description; })});
  }
  return text;
}

}  // namespace tolvo::i18n
