// Authored catalog intake.
#include "tolvo_i18n/compiler/catalog_intake.h"

#include <memory>
#include <variant>

#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// The bidi checks of one message or term: its value, then its attributes.
template <class Entry>
std::expected<void, I18nError> check_entry_literals(const Entry& entry, const fl::Pattern* value,
                                                    const CatalogSpec& catalog, std::string_view id) {
  if (value != nullptr) TOLVO_TRY_VOID(check_literal_bidi(*value, catalog, id));
  for (const fl::Attribute& attribute : entry.attributes) TOLVO_TRY_VOID(check_literal_bidi(attribute.value, catalog, id));
  return {};
}

// Where `key` goes in `map`: the first entry not below it, so that one
// search finds both an earlier definition and the place to insert. Catalogs
// are often written in order, so a key above the last one is placed at the
// end without a search.
template <class Map>
typename Map::iterator insert_place(Map& map, const std::string& key) {
  if (map.empty() || map.rbegin()->first < key) return map.end();
  return map.lower_bound(key);
}

I18nError duplicate_error(const CatalogSpec& catalog, std::string code, std::string message, std::string_view id,
                          const fl::SharedSourceSlice& later, const fl::SharedSourceSlice& earlier) {
  I18nError error = set_error_message_id(
      attach_location(I18nError(std::move(code), std::move(message)), catalog.path, catalog.source, later.start(),
                      later.end()),
      id);
  const LineColumn position = line_column(catalog.source, earlier.start());
  return add_related_location(std::move(error), RelatedLocation{"previous definition is here", catalog.path,
                                                                earlier.start(), earlier.end(), position.line,
                                                                position.column});
}

// The steps after parsing. A string literal can decode to a bidi-control
// character only through an escape when its raw text holds none, so a
// caller that knows the parsed text to be free of both (no control, no
// backslash) passes false for `literals_need_checks`.
std::expected<ParsedCatalog, I18nError> intake_tree(const CatalogSpec& catalog, fl::ParseResult parsed, std::string digest,
                                                    bool literals_need_checks) {
  if (!parsed.errors.empty()) {
    const fl::ParseError& first = parsed.errors.front();
    return std::unexpected(
        attach_location(I18nError("I18N_FTL_SYNTAX", first.text()), catalog.path, catalog.source, first.start, first.end));
  }
  // The catalog's messages and terms stay in the parse's tree; each pointer
  // to one keeps the whole parse (its storage included) alive.
  const auto tree = std::make_shared<const fl::ParseResult>(std::move(parsed));
  ParsedCatalog result;
  for (const fl::Entry& entry : tree->resource.entries) {
    if (std::holds_alternative<fl::Junk>(entry.value)) {
      return std::unexpected(
          I18nError("I18N_FTL_JUNK", "catalog " + quoted_form(catalog.path) + " contains an unparsed Junk entry"));
    }
    if (const auto* message = std::get_if<fl::Message>(&entry.value)) {
      const std::string id(message->id.name.text());
      if (literals_need_checks)
        TOLVO_TRY_VOID(check_entry_literals(*message, message->value ? &*message->value : nullptr, catalog, id));
      const auto place = insert_place(result.messages, id);
      if (place != result.messages.end() && place->first == id) {
        return std::unexpected(duplicate_error(catalog, "I18N_DUPLICATE_MESSAGE",
                                               "message " + quoted_form(id) + " is defined twice", id,
                                               message->id.name, place->second->id.name));
      }
      result.messages.emplace_hint(place, id, std::shared_ptr<const fl::Message>(tree, message));
    } else if (const auto* term = std::get_if<fl::Term>(&entry.value)) {
      const std::string name(term->id.name.text());
      const std::string id = "-" + name;
      if (literals_need_checks) TOLVO_TRY_VOID(check_entry_literals(*term, &term->value, catalog, id));
      const auto place = insert_place(result.terms, name);
      if (place != result.terms.end() && place->first == name) {
        return std::unexpected(duplicate_error(catalog, "I18N_DUPLICATE_TERM", "term " + id + " is defined twice", id,
                                               term->id.name, place->second->id.name));
      }
      result.terms.emplace_hint(place, name, std::shared_ptr<const fl::Term>(tree, term));
    }
  }
  result.digest = std::move(digest);
  return result;
}

}  // namespace

std::expected<ParsedCatalog, I18nError> intake_authored_catalog(const CatalogSpec& catalog) {
  return intake_authored_catalog(catalog, vesk::sha256_hex(catalog.source));
}

std::expected<ParsedCatalog, I18nError> intake_authored_catalog(const CatalogSpec& catalog, std::string digest) {
  if (const auto bidi = find_bidi_control(catalog.source)) {
    I18nError error("I18N_BIDI_CONTROL_CATALOG", "authored catalog contains a prohibited bidi-control character");
    return std::unexpected(
        attach_location(std::move(error), catalog.path, catalog.source, bidi->offset, bidi->offset + bidi->length));
  }
  // The source holds no bidi-control character: without a backslash it
  // holds no escape either, and its literals need no checks.
  const bool escapes = catalog.source.find('\\') != std::string::npos;
  return intake_tree(catalog, fl::parse_resource(fl::source_slice_from_str(catalog.source)), std::move(digest),
                     escapes);
}

std::expected<ParsedCatalog, I18nError> intake_parse_result(const CatalogSpec& catalog, fl::ParseResult parsed) {
  return intake_parse_result(catalog, std::move(parsed), vesk::sha256_hex(catalog.source));
}

std::expected<ParsedCatalog, I18nError> intake_parse_result(const CatalogSpec& catalog, fl::ParseResult parsed,
                                                            std::string digest) {
  return intake_tree(catalog, std::move(parsed), std::move(digest), true);
}

std::shared_ptr<const MessageIdRanges> build_message_id_ranges(const ParsedCatalog& catalog) {
  auto ranges = std::make_shared<MessageIdRanges>();
  ranges->reserve(catalog.terms.size() + catalog.messages.size());
  // Both maps are sorted and every "-" key sorts before every message id
  // (ids start with a letter), so the keys come in order and `sort` has
  // nothing to do; keys out of order would still be put in their place.
  std::string key;
  for (const auto& [id, term] : catalog.terms) {
    key.assign(1, '-');
    key += id;
    ranges->add(key, SourceRange{term->id.name.start(), term->id.name.end()});
  }
  for (const auto& [id, message] : catalog.messages)
    ranges->add(id, SourceRange{message->id.name.start(), message->id.name.end()});
  ranges->sort();
  return ranges;
}

std::shared_ptr<const MessageTable> build_message_table(const ParsedCatalog& catalog) {
  auto table = std::make_shared<MessageTable>();
  table->reserve(catalog.messages.size());
  for (const auto& [id, message] : catalog.messages) table->try_emplace(message->id.name.text(), message.get());
  return table;
}

}  // namespace tolvo::i18n
