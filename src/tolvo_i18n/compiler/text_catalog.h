// TextCatalog: one authored Fluent source of plain text, checked whole at
// construction and formatted without the catalog compiler.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_fluent/bundle.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// One message of a text catalog.
struct TextCatalogEntry {
  std::string id;
  std::vector<std::string> attribute_names;  // in byte order
  bool has_value = false;
  bool operator==(const TextCatalogEntry&) const = default;
};

/// Why a text catalog refused its source or a format call; `message()` is
/// the ValueError text.
struct TextCatalogError {
  enum class Kind : uint8_t {
    kInvalidLocale,          // fillers: locale (quoted), reason
    kInvalidSource,          // origin, errors or "source contains a Junk entry"
    kUnsupportedExpression,  // origin, message id (quoted), attribute or empty
    kUnsupportedTerm,        // term id (quoted), origin
    kDuplicateMessage,       // message id (quoted), origin
    kDuplicateAttribute,     // attribute (quoted), message id (quoted), origin
    kBidiControl,            // origin, message id (quoted), attribute or empty
    kInstallFailure,         // origin, bundle errors
    kNoSuchMessage,          // message id (quoted)
    kMissingPart,            // message id (quoted), "main value" or "attribute " + quoted name
    kFormatFailure,          // message id (quoted), formatter errors
  };
  Kind kind;
  std::vector<std::string> fillers;  // in the order of the message's "{}"s, already quoted where due

  std::string message() const;
};

/// The lookup of a text catalog's entries by id: one probe sequence finds
/// the entry and the bundle's message.
struct TextCatalogIndex {
  /// What a lookup needs of one entry, kept together so that a lookup
  /// touches little memory.
  struct Entry {
    std::string_view id;  // in the bundle's source text
    /// The value's text when it formats exactly as written (one text
    /// element without a trailing line feed), in the source text.
    std::string_view verbatim_value;
    bool has_verbatim_value = false;
    const vesk::fluent::Message* message = nullptr;  // the bundle's message
  };
  /// In the order of the catalog's entries.
  std::vector<Entry> entries;
  /// Open addressing over the entries by the hash of their id. The size is
  /// a power of two of at least twice the entries, so probe sequences stay
  /// short.
  struct Slot {
    uint32_t hash = 0;   // the low bits of the id's hash, compared first
    uint32_t entry = 0;  // index into `entries` + 1; 0 for an empty slot
  };
  std::vector<Slot> slots;
};

/// A checked text catalog: immutable once built. Move-only, since `index`
/// points into `bundle`.
struct TextCatalog {
  std::string origin;
  vesk::fluent::FluentBundle bundle;
  std::vector<TextCatalogEntry> entries;  // by id, in byte order
  std::unique_ptr<const TextCatalogIndex> index;
};

/// The position in `catalog.entries` of the message `id`, or -1.
ptrdiff_t find_text_catalog_entry(const TextCatalog& catalog, std::string_view id);

/// Checks `pattern` of the message `id` (the attribute `attribute`, when
/// given): only text, without bidi-control characters.
std::optional<TextCatalogError> check_plain_text_pattern(const vesk::fluent::Pattern& pattern, std::string_view origin,
                                                         std::string_view id,
                                                         std::optional<std::string_view> attribute);

/// Builds the catalog of `source` for `locale`: the locale (strict parse,
/// aliases replaced, read as a bundle language identifier), the parse, the
/// entries (no terms, no expressions, no repeats, no bidi controls), the
/// bundle. The first failure is returned.
std::expected<TextCatalog, TextCatalogError> build_text_catalog(std::string_view locale, std::string_view source,
                                                                std::string_view origin);

/// The pattern of the value of `message_id`, or of its attribute
/// `attribute` (the no-such-message and missing-part failures).
std::expected<const vesk::fluent::Pattern*, TextCatalogError> text_catalog_pattern(
    const TextCatalog& catalog, std::string_view message_id, std::optional<std::string_view> attribute);

/// The text of the value of `message_id` (of its attribute `attribute`,
/// when given) when it formats exactly as written (one text element without
/// a trailing line feed), found without formatting; nullopt otherwise,
/// failures included (`format_text_catalog` gives those).
std::optional<std::string_view> text_catalog_verbatim_text(const TextCatalog& catalog, std::string_view message_id,
                                                           std::optional<std::string_view> attribute);

/// The text of the value of `message_id`, or of its attribute `attribute`.
std::expected<std::string, TextCatalogError> format_text_catalog(const TextCatalog& catalog,
                                                                 std::string_view message_id,
                                                                 std::optional<std::string_view> attribute);

}  // namespace tolvo::i18n
