// Authored catalog intake.
#include "tolvo_i18n/compiler/catalog_intake.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "tolvo_i18n/compiler/key_order.h"
#include "tolvo_i18n/compiler/pattern_facts.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_sha256/sha256.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/bounded_quote.h"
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

// A message or term of the parse: its id and its entry's index. The first
// eight bytes of the id, read as a big-endian number, order most pairs of
// ids without reading the source again. 24 bytes, which the passes of the
// sort move about: the id's length and the entry's index in 32 bits each,
// which a text of less than 4 GB cannot exceed (intake stops on a larger
// one).
struct Definition {
  uint64_t prefix;
  const char* id_data;
  uint32_t id_size;
  uint32_t entry;

  std::string_view id() const { return {id_data, id_size}; }
};

Definition definition(std::string_view id, size_t entry) {
  return Definition{message_id_order_word(id), id.data(), static_cast<uint32_t>(id.size()),
                    static_cast<uint32_t>(entry)};
}

// The first repeated definition in source order (`later`, SIZE_MAX when
// no id repeats) and the first definition of its id (`earlier`).
struct Repeat {
  size_t later = SIZE_MAX;
  size_t earlier = SIZE_MAX;
};

// Sorts `definitions` (in source order) by id (byte-wise, the tables'
// order), each id's definitions in source order, and finds the first
// repeat. Ids that share their first eight bytes are rare: only their runs
// are ordered by the rest of the id.
Repeat sort_and_find_repeat(std::vector<Definition>& definitions) {
  std::vector<Definition> room;
  sort_by_key_then_id(
      definitions, room, [](const Definition& d) { return d.prefix; }, [](const Definition& d) { return d.id(); });
  Repeat repeat;
  for (size_t i = 1; i < definitions.size(); ++i) {
    if (definitions[i].prefix != definitions[i - 1].prefix || definitions[i].id() != definitions[i - 1].id()) continue;
    // The run's second definition is its first repeat.
    if (i >= 2 && definitions[i - 2].id() == definitions[i].id()) continue;
    if (definitions[i].entry < repeat.later) repeat = Repeat{definitions[i].entry, definitions[i - 1].entry};
  }
  return repeat;
}

// A catalog source copied into the buffer its tree keeps, with what a look
// at its bytes tells: whether a byte is not ASCII (only then can the text
// hold a bidi-control character) and whether one is a backslash (only then
// can a string literal hold an escape).
struct CopiedSource {
  std::shared_ptr<const std::string> text;
  bool non_ascii = false;
  bool backslash = false;
};

CopiedSource copy_source(std::string_view text) {
  CopiedSource copied;
  copied.text = std::make_shared<const std::string>(text);
  copied.non_ascii = !vesk::is_ascii(text);
  copied.backslash = vesk::find_byte(text, 0, text.size(), '\\') != text.size();
  return copied;
}

I18nError duplicate_error(const CatalogSpec& catalog, std::string code, std::string message, std::string_view id,
                          const fl::SharedSourceSlice& later, const fl::SharedSourceSlice& earlier) {
  I18nError error = set_error_message_id(
      attach_location(I18nError(std::move(code), std::move(message)), catalog.path, catalog.source, later.start(),
                      later.end()),
      id);
  const vesk::LineCol position = line_column(catalog.source, earlier.start());
  return add_related_location(std::move(error), RelatedLocation{"previous definition is here", catalog.path,
                                                                earlier.start(), earlier.end(), position.line,
                                                                position.column});
}

// The steps after parsing. A string literal can decode to a bidi-control
// character only through an escape when its raw text holds none, so a
// caller that knows the parsed text to be free of both (no control, no
// backslash) passes false for `literals_need_checks`.
std::expected<ParsedCatalog, I18nError> intake_tree(const CatalogSpec& catalog, fl::ParseResult parsed,
                                                    SourceDigest digest, bool literals_need_checks) {
  if (!parsed.errors.empty()) {
    const fl::ParseError& first = parsed.errors.front();
    return std::unexpected(
        attach_location(I18nError("I18N_FTL_SYNTAX", first.text()), catalog.path, catalog.source, first.start, first.end));
  }
  // The references the parser noted serve the pattern facts only: once
  // those are made, their memory goes back, for the next parse to reuse
  // instead of the cached catalog keeping it.
  std::shared_ptr<const PatternFactTable> facts = build_pattern_facts(parsed);
  std::vector<fl::PatternReference>().swap(parsed.pattern_references);
  std::vector<size_t>().swap(parsed.pattern_reference_ends);
  // The catalog's messages and terms stay in the parse's tree; each pointer
  // to one keeps the whole parse (its storage included) alive.
  const auto tree = std::make_shared<const fl::ParseResult>(std::move(parsed));
  const fl::List<fl::Entry>& entries = tree->resource.entries;
  // The definitions are gathered and sorted by id once, so that the maps
  // are filled in key order without a search per entry and a repeated id
  // shows as a neighbour. The errors are those of a walk in source order:
  // the first entry that is junk, holds a bad literal or repeats an id.
  // The walk in source order reads each entry once, where it lies in the
  // arena; what the steps in id order need of a message (whether it has a
  // comment) is taken on the way, so that they do not go back to the
  // scattered nodes. The hash table of the messages waits for the first
  // lookup: most catalogs a compile takes in are never looked up by id.
  if (catalog.source.size() > UINT32_MAX) vesk::stop("catalog source of 4 GB or more");
  std::vector<Definition> messages;
  std::vector<Definition> terms;
  messages.reserve(entries.size());
  // By entry: 1 for a message with a comment, later 1 + its place in id
  // order.
  std::vector<uint32_t> comment_place(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (const auto* message = std::get_if<fl::Message>(&entries[i].value)) {
      const std::string_view id = message->id.name.text();
      messages.push_back(definition(id, i));
      comment_place[i] = message->comment.has_value() ? 1 : 0;
    } else if (const auto* term = std::get_if<fl::Term>(&entries[i].value)) {
      terms.push_back(definition(term->id.name.text(), i));
    }
  }
  const Repeat message_repeat = sort_and_find_repeat(messages);
  const Repeat term_repeat = sort_and_find_repeat(terms);
  const size_t first_repeat = std::min(message_repeat.later, term_repeat.later);
  const size_t walked = std::min(entries.size(), first_repeat == SIZE_MAX ? SIZE_MAX : first_repeat + 1);
  for (size_t i = 0; i < walked; ++i) {
    const fl::Entry& entry = entries[i];
    if (std::holds_alternative<fl::Junk>(entry.value)) {
      return std::unexpected(
          I18nError("I18N_FTL_JUNK", "catalog " + quoted_form(catalog.path) + " contains an unparsed Junk entry"));
    }
    if (!literals_need_checks) continue;
    if (const auto* message = std::get_if<fl::Message>(&entry.value)) {
      TOLVO_TRY_VOID(check_entry_literals(*message, message->value ? &*message->value : nullptr, catalog,
                                          message->id.name.text()));
    } else if (const auto* term = std::get_if<fl::Term>(&entry.value)) {
      TOLVO_TRY_VOID(check_entry_literals(*term, &term->value, catalog, "-" + std::string(term->id.name.text())));
    }
  }
  if (first_repeat != SIZE_MAX) {
    if (first_repeat == message_repeat.later) {
      const auto& later = std::get<fl::Message>(entries[message_repeat.later].value).id.name;
      const auto& earlier = std::get<fl::Message>(entries[message_repeat.earlier].value).id.name;
      const std::string id(later.text());
      return std::unexpected(duplicate_error(catalog, "I18N_DUPLICATE_MESSAGE",
                                             "message " + quoted_form(id) + " is defined twice", id, later, earlier));
    }
    const auto& later = std::get<fl::Term>(entries[term_repeat.later].value).id.name;
    const auto& earlier = std::get<fl::Term>(entries[term_repeat.earlier].value).id.name;
    const std::string id = "-" + std::string(later.text());
    return std::unexpected(
        duplicate_error(catalog, "I18N_DUPLICATE_TERM",
                        "term -" + vesk::bounded_quote(later.text()) + " is defined twice", id, later, earlier));
  }
  ParsedCatalog result;
  result.messages.keep(tree);
  result.messages.reserve(messages.size());
  for (const Definition& message : messages)
    result.messages.append(message.id(), &std::get<fl::Message>(entries[message.entry].value));
  std::vector<uint32_t>& commented = result.commented.emplace();
  for (size_t i = 0; i < messages.size(); ++i) {
    uint32_t& place = comment_place[messages[i].entry];
    if (place != 0) place = static_cast<uint32_t>(i) + 1;
  }
  for (const uint32_t place : comment_place) {
    if (place != 0) commented.push_back(place - 1);
  }
  result.hash_lookups = true;
  result.terms.keep(tree);
  result.terms.reserve(terms.size());
  for (const Definition& term : terms) result.terms.append(term.id(), &std::get<fl::Term>(entries[term.entry].value));
  result.pattern_facts = std::move(facts);
  result.digest = std::move(digest);
  return result;
}

}  // namespace

std::expected<ParsedCatalog, I18nError> intake_authored_catalog(const CatalogSpec& catalog) {
  CopiedSource copied = copy_source(catalog.source);
  if (copied.non_ascii) {
    if (const auto bidi = find_bidi_control(catalog.source)) {
      I18nError error("I18N_BIDI_CONTROL_CATALOG", "authored catalog contains a prohibited bidi-control character");
      return std::unexpected(
          attach_location(std::move(error), catalog.path, catalog.source, bidi->offset, bidi->offset + bidi->length));
    }
  }
  // The source holds no bidi-control character: without a backslash it
  // holds no escape either, and its literals need no checks.
  const uint64_t size = catalog.source.size();
  const fl::SharedSourceSlice source(std::move(copied.text), 0, size, 0);
  auto intake = intake_tree(
      catalog, fl::parse_resource(source, fl::kAuthoredNestingLimit, /*note_references=*/true),
      SourceDigest::of_source(source.buffer()), copied.backslash);
  if (intake) intake->bidi_checked = true;
  return intake;
}

std::expected<ParsedCatalog, I18nError> intake_parse_result(const CatalogSpec& catalog, fl::ParseResult parsed) {
  return intake_tree(catalog, std::move(parsed), SourceDigest(vesk::sha256_hex(catalog.source)), true);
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
  for (const auto& [id, message] : catalog.messages) table->insert(id, message);
  return table;
}

std::shared_ptr<const MessageIdRanges> MessageIdRanges::of_catalog(std::shared_ptr<const ParsedCatalog> catalog) {
  auto view = std::make_shared<MessageIdRanges>();
  view->catalog_ = std::move(catalog);
  return view;
}

size_t MessageIdRanges::size() const {
  return catalog_ != nullptr ? catalog_->terms.size() + catalog_->messages.size() : entries_.size();
}

std::optional<SourceRange> MessageIdRanges::find_in_catalog(std::string_view id) const {
  // Keys of terms are their ids after a "-"; a message id starts with a
  // letter.
  if (id.starts_with('-')) {
    const auto found = catalog_->terms.find(id.substr(1));
    if (found == catalog_->terms.end()) return std::nullopt;
    return SourceRange{found->second->id.name.start(), found->second->id.name.end()};
  }
  const vesk::fluent::Message* message = catalog_->find_message(id);
  if (message == nullptr) return std::nullopt;
  return SourceRange{message->id.name.start(), message->id.name.end()};
}

}  // namespace tolvo::i18n
